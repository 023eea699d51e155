#!/usr/bin/env bash
# The real program opens a list named on its command line, as a file manager
# starts it: under Xvfb with openbox, `filmbase LIST` shows the main window
# and the table window with LIST open for editing and the keyboard in the
# table. A title typed there and saved with Tab and Space reaches the file;
# then the table window is closed with its close box and the program quits
# with its "выход" button and exit code 0.
# Usage: scripts/ci-open-file.sh [path/to/filmbase]   (default build/ui/filmbase)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build/ui/filmbase}")
[[ -x $exe ]] || { echo "ci-open-file: no executable at $exe" >&2; exit 1; }

. scripts/x11.sh
tmp=$(mktemp -d)
app=
cleanup() {
    [[ -n $app ]] && kill "$app" 2>/dev/null
    x11_stop
    rm -rf "$tmp"
}
trap cleanup EXIT
x11_start --wm

# One film, "Солярис", in Windows-1251; a relative name, as some file
# managers pass it.
mkdir "$tmp/Фильмы"
printf '\xD1\xEE\xEB\xFF\xF0\xE8\xF1\r\n\r\n1972\r\n\r\n\r\n\r\n' >"$tmp/Фильмы/list.fff"
(cd "$tmp/Фильмы" && QT_QPA_PLATFORM=xcb exec "$exe" list.fff) &
app=$!
main=$(x11_main_window "$app")
table=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form2( .*)?$' | head -n1) || true
[[ -n $table ]] || { echo "ci-open-file: the table window did not appear" >&2; exit 1; }
echo "ci-open-file: main window $main and table window $table are shown"
xdotool windowactivate --sync "$table"
sleep 0.5
# The keyboard is in the table, on row 1's title: typing replaces it.
xdotool type --delay 50 Z
xdotool key --delay 100 Return Tab space
for _ in $(seq 50); do
    [[ $(head -c 3 "$tmp/Фильмы/list.fff") == $'Z\r\n' ]] && break
    sleep 0.1
done
expected=$(printf 'Z\r\n\r\n1972\r\n\r\n\r\n\r\n' | od -c)
actual=$(od -c <"$tmp/Фильмы/list.fff")
[[ $actual == "$expected" ]] || {
    echo "ci-open-file: the saved list is not the typed one:" >&2
    echo "$actual" >&2
    exit 1
}
echo "ci-open-file: the typed title was saved to the list named on the command line"
xdotool windowactivate --sync "$table" key alt+F4
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Form2( .*)?$' >/dev/null 2>&1 || break
    sleep 0.1
done
pid=$app
app=
code=0
x11_quit "$pid" "$main" || code=$?
[[ $code -eq 0 ]] || { echo "ci-open-file: exit code $code" >&2; exit 1; }
echo "ci-open-file: quit cleanly"
