#!/usr/bin/env bash
# Starts a built filmbase under Xvfb, waits for its main window, closes it
# and checks that the program ends with exit code 0.
# Usage: scripts/ci-smoke.sh [path/to/filmbase]   (default build/ui/filmbase)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/ui/filmbase}
[[ -x $exe ]] || { echo "ci-smoke: no executable at $exe" >&2; exit 1; }
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "ci-smoke: $tool is missing" >&2; exit 1; }
done

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
    [[ -n $app ]] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$exe" &
app=$!
if ! win=$(timeout 20 xdotool search --sync --onlyvisible --name "База фильмов" | head -n1) ||
    [[ -z $win ]]; then
    echo "ci-smoke: the main window did not appear" >&2
    exit 1
fi
echo "ci-smoke: main window $win is shown"

# No window manager runs here, so nothing turns Alt+F4 into a close request
# and xdotool's windowclose would destroy the window under Qt's feet. Send
# WM_DELETE_WINDOW, which is what a close box does.
python3 - "$win" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
dpy = x.XOpenDisplay(None)
if not dpy:
    sys.exit("ci-smoke: cannot open the display")
win = int(sys.argv[1])
ev = ClientMessage()
ev.type = 33  # ClientMessage
ev.window = win
ev.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
ev.format = 32
ev.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
ev.data[1] = 0  # CurrentTime
x.XSendEvent(dpy, win, 0, 0, ctypes.byref(ev))
x.XFlush(dpy)
x.XCloseDisplay(dpy)
PY
for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
    echo "ci-smoke: the program did not end within 10 s of closing its window" >&2
    exit 1
fi
set +e
wait "$app"
code=$?
set -e
app=
if [[ $code -ne 0 ]]; then
    echo "ci-smoke: exit code $code" >&2
    exit 1
fi
echo "ci-smoke: closed cleanly"
