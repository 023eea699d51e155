#!/usr/bin/env bash
# The real program opens a list named on its command line, as a file manager
# starts it: under Xvfb with openbox, `filmbase LIST` shows the main window
# and the table window with LIST open for editing and the keyboard in the
# table. A title typed there and saved with Tab and Space reaches the file;
# with --unchanged nothing is typed, and the list saved back is the file it
# was, byte for byte. Then the table window is closed with its close box and
# the program quits with its "выход" button and exit code 0.
# Usage: scripts/ci-open-file.sh [--unchanged] [path/to/filmbase]
#        (default build/ui/filmbase; debian/tests runs the installed one)
set -euo pipefail
cd "$(dirname "$0")/.."
unchanged=0
if [[ ${1:-} == --unchanged ]]; then unchanged=1; shift; fi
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

# Two films in Windows-1251, "Солярис" (1972) and "Сталкер" with a director
# and an empty field between; a relative name, as some file managers pass it.
mkdir "$tmp/Фильмы"
list=$tmp/Фильмы/list.fff
printf '\xD1\xEE\xEB\xFF\xF0\xE8\xF1\r\n\r\n1972\r\n\r\n\r\n\r\n' >"$list"
printf '\xD1\xF2\xE0\xEB\xEA\xE5\xF0\r\n\xF4\xE0\xED\xF2\xE0\xF1\xF2\xE8\xEA\xE0\r\n1979\r\n163\r\n' >>"$list"
printf '\xD2\xE0\xF0\xEA\xEE\xE2\xF1\xEA\xE8\xE9\r\n10\r\n' >>"$list"
if [[ $unchanged -eq 1 ]]; then
    cp "$list" "$tmp/expected"
else
    { printf 'Z\r\n'; tail -c +10 "$list"; } >"$tmp/expected"
fi
stamp() { stat -c '%i %y' "$list"; }
before=$(stamp)
(cd "$tmp/Фильмы" && QT_QPA_PLATFORM=xcb exec "$exe" list.fff) &
app=$!
main=$(x11_main_window "$app")
# The window manager shows the title with the program's name after it.
table=$(timeout 30 xdotool search --sync --onlyvisible --name '^Form2( .*)?$' | head -n1) || true
[[ -n $table ]] || { echo "ci-open-file: the table window did not appear" >&2; exit 1; }
echo "ci-open-file: main window $main and table window $table are shown"
# The application's display name follows the window's own title there.
title=$(xdotool getwindowname "$table")
[[ $title == "Form2 — База фильмов" ]] ||
    { echo "ci-open-file: the table window is titled \"$title\"" >&2; exit 1; }
xdotool windowactivate --sync "$table"
sleep 0.5
# The keyboard is in the table, on row 1's title: typing replaces it.
if [[ $unchanged -eq 0 ]]; then
    xdotool type --delay 50 Z
    xdotool key --delay 100 Return
fi
xdotool key --delay 100 Tab space
# A save that writes the same bytes shows only in the file's time stamp
# (or its inode, when it is replaced).
for _ in $(seq 50); do
    [[ $(stamp) != "$before" ]] && cmp -s "$list" "$tmp/expected" && break
    sleep 0.1
done
[[ $(stamp) != "$before" ]] || { echo "ci-open-file: the list was not saved" >&2; exit 1; }
cmp -s "$list" "$tmp/expected" || {
    echo "ci-open-file: the saved list is not the expected one:" >&2
    od -c "$list" >&2
    exit 1
}
if [[ $unchanged -eq 1 ]]; then
    echo "ci-open-file: the list saved unchanged is the file it was, byte for byte"
else
    echo "ci-open-file: the typed title was saved to the list named on the command line"
fi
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
