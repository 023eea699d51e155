#!/usr/bin/env bash
# The one way the scripts get an X display and drive the real program on it.
#
# Run:     scripts/x11.sh [--wm] command [args...]
#          runs the command on a fresh Xvfb display (with openbox as window
#          manager after --wm) and returns its exit status.
# Source:  . scripts/x11.sh   then
#          x11_start [--wm]        starts the display, exports DISPLAY
#          x11_stop                ends it (and the window manager)
#          x11_main_window PID     prints the id of the program's main window
#                                  once it is shown (fails after 30 s)
#          x11_quit PID WINDOW     quits the program as a user does, with its
#                                  "выход" button, and returns its exit status
#
# Windows are found by their WM_CLASS, which does not depend on the locale:
# a title match fails under LANG=C, where the UTF-8 title cannot be matched.

x11_xvfb_pid=
x11_wm_pid=
x11_dir=

# Fails, saying so, unless each named program is installed.
x11_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "x11: $tool is missing" >&2; return 1; }
    done
}

x11_start() {
    # A display alone needs Xvfb; finding and driving the program's windows
    # needs xdotool too, which only those functions ask for.
    x11_need Xvfb || return 1
    x11_dir=$(mktemp -d "${TMPDIR:-/tmp}/filmbase-x11.XXXXXX")
    # Xvfb picks a free display itself and writes its number once it is ready.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$x11_dir/display" >/dev/null 2>&1 &
    x11_xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $x11_dir/display ]] && break
        kill -0 "$x11_xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -s $x11_dir/display ]] || { echo "x11: Xvfb did not start" >&2; return 1; }
    DISPLAY=:$(head -n1 "$x11_dir/display")
    export DISPLAY
    if [[ ${1:-} == --wm ]]; then
        x11_need openbox xprop || return 1
        openbox --sm-disable >/dev/null 2>&1 &
        x11_wm_pid=$!
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
            sleep 0.1
        done
        echo "x11: openbox did not start" >&2
        return 1
    fi
}

x11_stop() {
    [[ -n $x11_wm_pid ]] && kill "$x11_wm_pid" 2>/dev/null
    [[ -n $x11_xvfb_pid ]] && kill "$x11_xvfb_pid" 2>/dev/null
    [[ -n $x11_dir ]] && rm -rf "$x11_dir"
    x11_wm_pid=''
    x11_xvfb_pid=''
    x11_dir=''
    return 0
}

x11_main_window() {
    local pid=$1 win
    x11_need xdotool || return 1
    # The hidden table window has the same class; only the main window is
    # shown at start-up.
    win=$(timeout 30 xdotool search --sync --onlyvisible --classname '^filmbase$' | head -n1) || true
    if [[ -z $win ]]; then
        echo "x11: the main window did not appear within 30 s" >&2
        return 1
    fi
    kill -0 "$pid" 2>/dev/null || { echo "x11: the program ended" >&2; return 1; }
    echo "$win"
}

x11_quit() {
    local pid=$1 win=$2 rc=0
    x11_need xdotool || return 1
    # "выход" is the bottom button, 233 x 57 at left 7, top 264; the menu has
    # no keyboard shortcuts. A click can be lost while the window is still
    # being mapped, so it is repeated.
    for _ in 1 2 3; do
        xdotool mousemove --sync --window "$win" 123 292 click 1
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break 2
            sleep 0.1
        done
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "x11: the program did not quit after clicking \"выход\"" >&2
        kill "$pid"
        wait "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid" || rc=$?
    return "$rc"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    wm=
    if [[ ${1:-} == --wm ]]; then wm=--wm; shift; fi
    [[ $# -gt 0 ]] || { echo "usage: $0 [--wm] command [args...]" >&2; exit 2; }
    trap x11_stop EXIT
    x11_start $wm
    rc=0
    "$@" || rc=$?
    exit "$rc"
fi
