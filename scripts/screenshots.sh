#!/usr/bin/env bash
# Takes docs/main-window.png and docs/table-window.png under Xvfb: the main
# window as started, and the table window with a small Russian list,
# ~/Фильмы/films.fff, opened for editing through the main window and Qt's
# file dialog.
# Usage: scripts/screenshots.sh [path/to/filmbase]   (default build/ui/filmbase)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/ui/filmbase}
[[ -x $exe ]] || { echo "screenshots: no executable at $exe" >&2; exit 1; }
for tool in import python3; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done

# The list lies where a person keeps one, ~/Фильмы/films.fff, since the
# table window shows its path. Nothing of the user's is touched: the folder
# is made when missing and removed again, and an existing films.fff there
# stops the script.
sample_dir=$HOME/Фильмы
sample=$sample_dir/films.fff
made_dir=0
if [[ ! -d $sample_dir ]]; then
    mkdir "$sample_dir"
    made_dir=1
fi
if [[ -e $sample || -L $sample ]]; then
    echo "screenshots: $sample exists; move it away to take the screenshots" >&2
    [[ $made_dir -eq 1 ]] && rmdir "$sample_dir"
    exit 1
fi

. scripts/x11.sh
app=
cleanup() {
    [[ -n $app ]] && kill "$app" 2>/dev/null
    x11_stop
    rm -f "$sample"
    [[ $made_dir -eq 1 ]] && rmdir "$sample_dir"
    return 0
}
trap cleanup EXIT

# Three films, six CR LF lines each, in Windows-1251.
python3 - "$sample" <<'PY'
import sys
films = [
    ("Солярис", "фантастика", "1972", "166", "Андрей Тарковский", "5"),
    ("Ирония судьбы", "комедия", "1975", "184", "Эльдар Рязанов", "5"),
    ("Брат", "драма", "1997", "100", "Алексей Балабанов", "4"),
]
with open(sys.argv[1], "wb") as f:
    for film in films:
        for field in film:
            f.write(field.encode("cp1251") + b"\r\n")
PY

x11_start

LANGUAGE=ru QT_QPA_PLATFORM=xcb "$exe" &
app=$!
main=$(x11_main_window "$app")
# Keep the pointer off the flat buttons, which show a border under it.
xdotool mousemove 1000 750
sleep 1
mkdir -p docs
import -window "$main" docs/main-window.png

# "открыть для редактирования" is the third button, 136 px from the top.
xdotool mousemove --window "$main" 124 164 click 1
sleep 1.5
# Qt's dialog starts with the focus in its file name field.
xdotool type --delay 20 "$sample"
xdotool key Return
table=$(timeout 20 xdotool search --sync --onlyvisible --name "^Form2( .*)?$" | head -n1)
xdotool mousemove 1000 750
sleep 1
import -window "$table" docs/table-window.png
echo "screenshots: docs/main-window.png docs/table-window.png"
