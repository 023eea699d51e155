#!/usr/bin/env bash
# Starts a built filmbase under Xvfb, waits for its main window, checks that
# the window carries the program's icon (_NET_WM_ICON) and the WM_CLASS its
# desktop entry names (StartupWMClass), quits it with its "выход" button and
# checks that the program ends with exit code 0.
# Usage: scripts/ci-smoke.sh [path/to/filmbase]   (default build/ui/filmbase)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/ui/filmbase}
[[ -x $exe ]] || { echo "ci-smoke: no executable at $exe" >&2; exit 1; }
desktop=packaging/io.github.filmbase.Filmbase.desktop
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ -n $wm_class ]] || { echo "ci-smoke: no StartupWMClass in $desktop" >&2; exit 1; }

. scripts/x11.sh
app=
cleanup() {
    [[ -n $app ]] && kill "$app" 2>/dev/null
    x11_stop
}
trap cleanup EXIT
x11_start

echo "ci-smoke: LANG=${LANG-(unset)}"
QT_QPA_PLATFORM=xcb "$exe" &
app=$!
win=$(x11_main_window "$app")
echo "ci-smoke: main window $win is shown"

xprop -id "$win" WM_CLASS _NET_WM_NAME
# WM_CLASS(STRING) = "instance", "class"; the desktop entry names the class.
class=$(xprop -id "$win" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
if [[ $class != "$wm_class" ]]; then
    echo "ci-smoke: WM_CLASS class is \"$class\", the desktop entry names \"$wm_class\"" >&2
    exit 1
fi
# xprop draws each size of _NET_WM_ICON as "Icon (W x H):" and reads only
# the first few of them unless told a length.
sizes=$(xprop -len 100000000 -id "$win" _NET_WM_ICON |
    sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)):.*/\1x\2/p' | sort -n | tr '\n' ' ')
echo "ci-smoke: _NET_WM_ICON sizes: ${sizes:-none}"
for want in 16x16 32x32 48x48 256x256; do
    [[ " $sizes" == *" $want "* ]] || { echo "ci-smoke: no $want icon in _NET_WM_ICON" >&2; exit 1; }
done

pid=$app
app=
code=0
x11_quit "$pid" "$win" || code=$?
if [[ $code -ne 0 ]]; then
    echo "ci-smoke: exit code $code" >&2
    exit 1
fi
echo "ci-smoke: quit cleanly"
