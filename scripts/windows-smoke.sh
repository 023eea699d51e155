#!/usr/bin/env bash
# The real Windows program under Wine on Xvfb with openbox, as a user runs
# it: the portable folder copied elsewhere, the main window, the table window
# with a list opened for editing through Qt's file dialog, a cell typed over
# in Russian, "Сохранить", "выход" and exit status 0; nothing written beside
# the program or to the registry; then the installer silently in and out.
# Screenshots go to build-windows/shots/. Needs scripts/windows.sh first.
# Usage: scripts/windows-smoke.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/wine-env.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
dist=$out/filmbase-$version-win64
shots=$out/shots
mkdir -p "$shots"
# The portable folder must bring every DLL it needs.
unset WINEPATH

echo "== the real program under Wine, Xvfb and openbox"
. scripts/x11.sh
app=
sample_dir=$(mktemp -d /tmp/filmbase-wine.XXXXXX)
cleanup() {
  [[ -n $app ]] && kill "$app" 2>/dev/null
  x11_stop
  wineserver -k 2>/dev/null || true
  rm -rf "$sample_dir"
}
trap cleanup EXIT
# A Wine server started before (by the offscreen tests) has its desktop on
# no display; the program's windows need one on this display.
wineserver -k 2>/dev/null || true
wineserver -w
x11_start --wm

sample=$sample_dir/films.fff
python3 - "$sample" <<'PY'
import sys
films = [
    ("Солярис", "фантастика", "1972", "166", "Андрей Тарковский", "5"),
    ("Брат", "драма", "1997", "100", "Алексей Балабанов", "4"),
]
with open(sys.argv[1], "wb") as f:
    for film in films:
        for field in film:
            f.write(field.encode("cp1251") + b"\r\n")
PY
before=$(sha256sum "$sample" | cut -d' ' -f1)
# The portable folder is run as a user would run it: from a copy anywhere.
run=$sample_dir/portable
cp -r "$dist" "$run"
ls -R "$run" >"$sample_dir/before.txt"

# Wine gives the X windows of a program its executable's name as WM_CLASS;
# the main window is the one shown at start, the table window is "Form2" (a
# title match on Cyrillic fails under LANG=C).
# Asked again and again rather than with --sync: a window that goes while
# xdotool walks the tree (Wine's own, short-lived ones) ends its search with
# an X error and no answer.
find_window() {  # xdotool search arguments
  local win=
  for _ in $(seq 150); do
    win=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n1) || true
    [[ -n $win ]] && { echo "$win"; return 0; }
    sleep 0.2
  done
  return 1
}
# The program's window that is not the table window (both have its class).
main_window() {
  local win name
  for _ in $(seq 150); do
    for win in $(xdotool search --onlyvisible --classname '^filmbase\.exe$' 2>/dev/null); do
      name=$(xdotool getwindowname "$win" 2>/dev/null) || continue
      [[ $name != Form2 ]] && { echo "$win"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
table_window() { find_window --name '^Form2$'; }
# Reg keys under HKCU\Software that the program could have made.
qt_keys() {
  local n=0
  wine reg query 'HKCU\Software\QtProject' >/dev/null 2>&1 && n=1
  wine reg query 'HKCU\Software' 2>/dev/null | grep -qi filmbase && n=$((n + 1))
  echo "$n"
}
# What an earlier program left (a Qt program of the user's, an older build).
wine reg delete 'HKCU\Software\QtProject' /f >/dev/null 2>&1 || true

LANGUAGE=ru LANG=ru_RU.UTF-8 wine "$run/filmbase.exe" &
app=$!
main=$(main_window) || { echo "windows-smoke: no main window" >&2; exit 1; }
echo "main window: $main"
xdotool mousemove 1000 750
sleep 1
import -window root "$shots/main.png"

# "открыть для редактирования", then the list's name in Qt's file dialog.
xdotool mousemove --window "$main" 124 164 click 1
sleep 3
import -window root "$shots/dialog.png"
xdotool type --delay 20 "$(winepath -w "$sample")"
xdotool key Return
table=$(table_window) || { echo "windows-smoke: no table window" >&2; exit 1; }
echo "table window: $table"
# Until the table window is drawn: its file name panel is green. The first
# file dialog of a fresh Wine prefix takes its time to go.
left=$(xwininfo -id "$table" | sed -n 's/.*Absolute upper-left X: *//p')
top=$(xwininfo -id "$table" | sed -n 's/.*Absolute upper-left Y: *//p')
drawn=
pixel=
for _ in $(seq 120); do
  pixel=$(import -window root -crop "1x1+$((left + 8))+$((top + 8))" +repage -depth 8 txt:- 2>/dev/null | tail -1)
  if [[ $pixel == *"#008000"* ]]; then drawn=1; break; fi
  sleep 0.5
done
[[ -n $drawn ]] || { import -window root "$shots/table.png"; echo "windows-smoke: the table window was not drawn ($pixel)" >&2; exit 1; }
sleep 1
import -window root "$shots/table.png"

# The first title's cell, given a Russian title through the clipboard: Wine
# reads the keyboard's map once, so neither xdotool's trick of mapping a
# spare key to each letter in turn nor a second layout reaches it as
# Cyrillic. Then "Сохранить".
eval "$(xdotool getwindowgeometry --shell "$table")"
printf 'Сталкер' | xclip -selection clipboard
xdotool mousemove --window "$table" 150 61 click 1
sleep 0.5
xdotool key ctrl+v
sleep 1
import -window root "$shots/typed.png"
xdotool mousemove --window "$table" 45 $((HEIGHT - 20)) click 1
after=$before
for _ in $(seq 50); do
  after=$(sha256sum "$sample" | cut -d' ' -f1)
  [[ $after != "$before" ]] && break
  sleep 0.2
done
sleep 1
import -window root "$shots/saved.png"
if [[ $before == "$after" ]]; then
  echo "windows-smoke: the save did not change the list" >&2
  exit 1
fi
python3 - "$sample" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
assert lines[0].decode("cp1251") == "Сталкер", lines[:6]
assert lines[6].decode("cp1251") == "Брат", lines[6:12]
print("saved list: first title", lines[0].decode("cp1251"))
PY


# The table window is closed as a user closes it (Alt+F4), then the
# program quits with "выход" and exit status 0.
close_and_quit() {  # what (for messages)
  xdotool windowactivate --sync "$table" 2>/dev/null || true
  xdotool key alt+F4
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Form2$' >/dev/null 2>&1 || break
    sleep 0.2
  done
  if xdotool search --onlyvisible --name '^Form2$' >/dev/null 2>&1; then
    echo "windows-smoke: $1: the table window did not close" >&2
    exit 1
  fi
  local pid=$app code=0
  app=
  x11_quit "$pid" "$main" || code=$?
  [[ $code -eq 0 ]] || { echo "windows-smoke: $1: exit status $code" >&2; exit 1; }
  echo "$1: quit with status 0"
}
close_and_quit program

# A list named on the command line, as Explorer passes it: the main window
# and the table window with it; closed again, the program quits with 0.
open_and_quit() {  # how (for messages), then the command that starts it
  local how=$1
  shift
  "$@" &
  app=$!
  main=$(main_window) || { echo "windows-smoke: $how: no main window" >&2; exit 1; }
  table=$(table_window) || { echo "windows-smoke: $how: no table window" >&2; exit 1; }
  echo "$how: main window $main and table window $table"
  sleep 1
  close_and_quit "$how"
}
open_and_quit "list by argument" wine "$run/filmbase.exe" "$(winepath -w "$sample")"

ls -R "$run" >"$sample_dir/after.txt"
diff "$sample_dir/before.txt" "$sample_dir/after.txt" ||
  { echo "windows-smoke: the program wrote beside itself" >&2; exit 1; }
if [[ $(qt_keys) -ne 0 ]]; then
  echo "windows-smoke: the program wrote to the registry (HKCU\\Software\\QtProject or a filmbase key)" >&2
  exit 1
fi
echo "program: nothing written beside it or to HKCU\\Software\\QtProject"

echo "== the installer, silently in and out"
setup=$out/filmbase-$version-win64-setup.exe
appdata=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
programs=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")"/Microsoft/Windows/Start Menu/Programs"
wine "$setup" /S
wineserver -w
installed=$appdata/Programs/filmbase
[[ -f $installed/filmbase.exe && -f $installed/platforms/qwindows.dll && -f $installed/uninstall.exe ]] ||
  { echo "windows-smoke: the installer did not install the program" >&2; exit 1; }
[[ -f "$programs/База фильмов.lnk" ]] || { echo "windows-smoke: no Start-menu entry" >&2; exit 1; }
wine reg query 'HKCU\Software\Classes\.fff' | grep -q filmbase.list ||
  { echo "windows-smoke: no .fff association" >&2; exit 1; }
wine reg query 'HKCU\Software\Classes\filmbase.list\shell\open\command' | grep -q 'filmbase.exe' ||
  { echo "windows-smoke: the association opens nothing" >&2; exit 1; }
echo "installer: program, Start-menu entry and .fff association in place"
# Opened as Explorer opens a list on a double click: with the command the
# association names, the list's name put for "%1". (Wine's own "start" does
# not look in HKCU\Software\Classes, where a per-user install puts it, so
# the command is read and run here as Windows would run it.)
command=$(wine reg query 'HKCU\Software\Classes\filmbase.list\shell\open\command' /ve |
  sed -n 's/.*REG_SZ *//p' | tr -d '\r')
[[ $command == *'"%1"'* ]] || { echo "windows-smoke: the association's command takes no file: $command" >&2; exit 1; }
registered=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$command")
open_and_quit "list through the association's command" wine "$registered" "$(winepath -w "$sample")"
# The uninstaller copies itself away and returns at once; the copy runs on.
wine "$installed/uninstall.exe" /S
wineserver -w
for _ in $(seq 50); do [[ -e $installed ]] || break; sleep 0.2; done
[[ ! -e $installed ]] || { echo "windows-smoke: left after uninstalling:" >&2; find "$installed" >&2; exit 1; }
[[ ! -e "$programs/База фильмов.lnk" ]] || { echo "windows-smoke: the Start-menu entry stayed" >&2; exit 1; }
if wine reg query 'HKCU\Software\Classes\.fff' >/dev/null 2>&1 ||
  wine reg query 'HKCU\Software\Classes\filmbase.list' >/dev/null 2>&1 ||
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\filmbase' >/dev/null 2>&1; then
  echo "windows-smoke: registry keys stayed after uninstalling" >&2
  exit 1
fi
echo "installer: uninstalled without a trace"
