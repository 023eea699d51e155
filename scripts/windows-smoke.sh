#!/usr/bin/env bash
# The real Windows program under Wine on Xvfb with openbox, as a user runs
# it: the portable folder copied elsewhere, the main window, the table window
# with a list opened for editing through the system's file dialog, a cell
# typed over in Russian, "Сохранить", "выход" and exit status 0; a new list
# saved under a bare name, which lands in Documents; a list under a path of
# over 300 characters opened by its name, edited and saved; nothing written
# beside the program or to the registry. Then the installer silently in and
# out, beside another program's .fff (the user's, the machine's, or chosen
# after installing) and without: .fff after each, the uninstall entry, the
# licences, the shortcut's working folder, a list opened through the
# association. Screenshots go to build-windows/shots/. Needs
# scripts/windows.sh first.
# Usage: scripts/windows-smoke.sh
set -Eeuo pipefail
# A command that fails says so: many here (Wine's, the installer) say
# nothing themselves.
trap 'echo "windows-smoke: line $LINENO: \"$BASH_COMMAND\" failed with status $?" >&2' ERR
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
# The portable folder is run as a user would run it: from a copy anywhere.
run=$sample_dir/portable
cp -r "$dist" "$run"
ls -R "$run" >"$sample_dir/before.txt"

# Wine gives the X windows of a program its executable's name as WM_CLASS;
# the main window is the one shown at start, the table window is "Form2"
# (with " — База фильмов" after it where the window manager adds the
# program's name; a title match on Cyrillic fails under LANG=C).
table_title='^Form2( .*)?$'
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
      [[ ! $name =~ $table_title ]] && { echo "$win"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
table_window() { find_window --name "$table_title"; }
# Reg keys under HKCU\Software that the program could have made.
qt_keys() {
  local n=0
  wine reg query 'HKCU\Software\QtProject' >/dev/null 2>&1 && n=1
  wine reg query 'HKCU\Software' 2>/dev/null | grep -qi filmbase && n=$((n + 1))
  echo "$n"
}
# What an earlier program left (a Qt program of the user's, an older build).
wine reg delete 'HKCU\Software\QtProject' /f >/dev/null 2>&1 || true

# While the file dialog is open Wine prints "Read access denied for
# device Z:" some thirty times (it reads no volume label for Z:, the whole
# Linux tree); those lines say nothing about the program and are dropped.
LANGUAGE=ru LANG=ru_RU.UTF-8 wine "$run/filmbase.exe" 2> >(grep -v --line-buffered '^wine: Read access denied for device' >&2) &
app=$!
main=$(main_window) || { echo "windows-smoke: no main window" >&2; exit 1; }
echo "main window: $main"
xdotool mousemove 1000 750
sleep 1
import -window root "$shots/main.png"

# "открыть для редактирования", then the list's name in the file dialog.
xdotool mousemove --window "$main" 124 164 click 1
sleep 3
import -window root "$shots/dialog.png"
xdotool type --delay 20 "$(winepath -w "$sample")"
xdotool key Return
table=$(table_window) || { echo "windows-smoke: no table window" >&2; exit 1; }
echo "table window: $table"

# Until the table window is drawn: its file name panel is green (looked for
# along its top edge, where a long name's white letters do not reach). The
# first file dialog of a fresh Wine prefix takes its time to go.
wait_drawn() {  # screenshot name
  local left top drawn= pixel=
  left=$(xwininfo -id "$table" | sed -n 's/.*Absolute upper-left X: *//p')
  top=$(xwininfo -id "$table" | sed -n 's/.*Absolute upper-left Y: *//p')
  for _ in $(seq 120); do
    pixel=$(import -window root -crop "40x2+$((left + 8))+$((top + 2))" +repage -depth 8 txt:- 2>/dev/null | grep -m1 '#008000' || true)
    if [[ $pixel == *"#008000"* ]]; then drawn=1; break; fi
    sleep 0.5
  done
  [[ -n $drawn ]] || { import -window root "$shots/$1.png"; echo "windows-smoke: the table window was not drawn ($pixel)" >&2; exit 1; }
  sleep 1
  import -window root "$shots/$1.png"
}

# The first title's cell, given a Russian title through the clipboard: Wine
# reads the keyboard's map once, so neither xdotool's trick of mapping a
# spare key to each letter in turn nor a second layout reaches it as
# Cyrillic. Then "Сохранить", and the list checked byte for byte: the new
# first title, the second film as it was.
edit_and_save() {  # list, title, prefix of the screenshots' names
  local list=$1 title=$2 before after
  before=$(sha256sum "$list" | cut -d' ' -f1)
  eval "$(xdotool getwindowgeometry --shell "$table")"
  printf '%s' "$title" | xclip -selection clipboard
  xdotool mousemove --window "$table" 150 61 click 1
  sleep 0.5
  xdotool key ctrl+v
  sleep 1
  import -window root "$shots/${3}typed.png"
  xdotool mousemove --window "$table" 45 $((HEIGHT - 20)) click 1
  after=$before
  for _ in $(seq 50); do
    after=$(sha256sum "$list" | cut -d' ' -f1)
    [[ $after != "$before" ]] && break
    sleep 0.2
  done
  sleep 1
  import -window root "$shots/${3}saved.png"
  if [[ $before == "$after" ]]; then
    echo "windows-smoke: the save did not change the list" >&2
    exit 1
  fi
  python3 - "$list" "$title" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
assert lines[0].decode("cp1251") == sys.argv[2], lines[:6]
assert lines[6].decode("cp1251") == "Брат", lines[6:12]
print("saved list: first title", lines[0].decode("cp1251"))
PY
}

wait_drawn table
edit_and_save "$sample" "Сталкер" ""


# The table window is closed as a user closes it (Alt+F4), then the
# program quits with "выход" and exit status 0.
close_and_quit() {  # what (for messages)
  xdotool windowactivate --sync "$table" 2>/dev/null || true
  xdotool key alt+F4
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$table_title" >/dev/null 2>&1 || break
    sleep 0.2
  done
  if xdotool search --onlyvisible --name "$table_title" >/dev/null 2>&1; then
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
open_list() {  # how (for messages and the screenshot), then the command that starts it
  local how=$1
  shift
  "$@" &
  app=$!
  main=$(main_window) || { echo "windows-smoke: $how: no main window" >&2; exit 1; }
  table=$(table_window) || {
    import -window root "$shots/no-table.png"
    echo "windows-smoke: $how: no table window (see $shots/no-table.png)" >&2
    exit 1
  }
  echo "$how: main window $main and table window $table"
}
open_and_quit() {  # how, then the command that starts it
  open_list "$@"
  sleep 1
  close_and_quit "$1"
}

# A new list saved under a bare name, the program started in its own folder
# (as a shortcut without a working folder starts it): the save dialog is the
# system's and starts in the user's Documents, where the list lands, not
# beside the program.
documents=$(winepath -u "$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
  /v Personal 2>/dev/null | sed -n 's/.*REG_SZ *//p' | tr -d '\r')")
bare=filmbase-smoke-$$
(cd "$run" && exec wine ./filmbase.exe) &
app=$!
main=$(main_window) || { echo "windows-smoke: bare name: no main window" >&2; exit 1; }
xdotool mousemove --window "$main" 124 40 click 1
table=$(table_window) || { echo "windows-smoke: bare name: no table window" >&2; exit 1; }
wait_drawn new
eval "$(xdotool getwindowgeometry --shell "$table")"
xdotool mousemove --window "$table" 45 $((HEIGHT - 20)) click 1
sleep 3
import -window root "$shots/save-dialog.png"
xdotool type --delay 20 "$bare"
xdotool key Return
for _ in $(seq 50); do [[ -f $documents/$bare.fff ]] && break; sleep 0.2; done
[[ -f $documents/$bare.fff ]] ||
  { echo "windows-smoke: a new list saved as \"$bare\" is not in Documents ($documents)" >&2; exit 1; }
rm -f "$documents/$bare.fff"
echo "new list by a bare name: saved in $documents"
close_and_quit "new list by a bare name"

echo "== the installer, silently in and out, beside other programs' .fff"
setup=$out/filmbase-$version-win64-setup.exe
appdata=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')")
programs=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")"/Microsoft/Windows/Start Menu/Programs"
installed=$appdata/Programs/filmbase
shortcut="$programs/База фильмов/База фильмов.lnk"
classes='HKCU\Software\Classes'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\filmbase'

# A key and its subkeys as the text of a .reg file (UTF-8; "reg query"
# prints Russian as question marks), or nothing when the key is not there.
reg_text() {  # key
  local file=$sample_dir/export.reg
  rm -f "$file"
  wine reg export "$1" "$(winepath -w "$file")" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'
}
# The user's .fff in short: "absent", or its default and the names under
# its OpenWithProgids ("-" for none), e.g. "default=A progids=A,B".
fff_state() {
  reg_text "$classes\\.fff" | python3 -c '
import re, sys
text = sys.stdin.read()
if not text:
    sys.exit(print("absent"))
default, progids, section = "-", [], ""
for line in text.splitlines():
    if line.startswith("["):
        section = line
    elif line.startswith("@=") and section.endswith("\\.fff]"):
        default = line[3:-1]
    elif section.endswith("\\OpenWithProgids]") and line.startswith("\""):
        progids.append(re.match(r"\"([^\"]*)\"", line).group(1))
names = ",".join(sorted(progids, key=str.lower)) or "-"
print("default=" + default + " progids=" + names)'
}
# Registry changes made as a .reg file is imported: one Wine start for all.
reg_import() {  # lines of a .reg file
  local file=$sample_dir/import.reg
  printf 'REGEDIT4\r\n\r\n' >"$file"
  printf '%s\r\n' "$@" >>"$file"
  wine regedit /S "$(winepath -w "$file")"
}
# Another program's file type for .fff (a raw-photo editor's, say), with
# its name under OpenWithProgids: in the user's classes or the machine's.
other=Other.Raw
other_takes() {  # HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE
  local root="$1\\Software\\Classes"
  reg_import "[$root\\$other\\shell\\open\\command]" '@="\"C:\\raw\\raw.exe\" \"%1\""' \
    "[$root\\.fff]" "@=\"$other\"" "[$root\\.fff\\OpenWithProgids]" "\"$other\"=\"\""
}
forget_fff() {
  local root lines=()
  for root in HKEY_CURRENT_USER HKEY_LOCAL_MACHINE; do
    lines+=("[-$root\\Software\\Classes\\.fff]" "[-$root\\Software\\Classes\\$other]")
  done
  reg_import "${lines[@]}"
}
# Wine returns when the installer ends. (No "wineserver -w", which waits
# the server's seconds of grace out and starts the next Wine cold.)
install_silently() {
  wine "$setup" /S
  [[ -f $installed/filmbase.exe && -f $installed/platforms/qwindows.dll && -f $installed/uninstall.exe ]] ||
    { echo "windows-smoke: the installer did not install the program" >&2; exit 1; }
}
# The uninstaller copies itself away and returns at once; the copy runs on,
# removes the uninstall entry last and is waited for, so that the next
# installer does not start beside it.
uninstall_silently() {
  wine "$installed/uninstall.exe" /S
  for _ in $(seq 100); do
    [[ ! -e $installed && -z $(reg_text "$uninstall_key") ]] &&
      ! pgrep -f '\\Un(_[A-Z])?\.exe ' >/dev/null && break
    sleep 0.1
  done
  [[ ! -e $installed ]] || { echo "windows-smoke: left after uninstalling:" >&2; find "$installed" >&2; exit 1; }
}

# What the first install puts in place beside .fff: the uninstall entry, the
# licences, the shortcut (which starts the program in the user's Documents)
# and an association that opens a list.
check_installed() {
  local entry documents lnk_dir command registered
  entry=$(reg_text "$uninstall_key")
  # As a .reg file writes them: backslashes and quotes escaped.
  local dir exe
  dir=$(winepath -w "$installed" | sed 's/\\/\\\\/g')
  exe="\\\"$dir\\\\filmbase.exe\\\""
  local want=(
    '"DisplayName"="База фильмов"'
    "\"DisplayVersion\"=\"$version\""
    "\"Publisher\"=\"$(sed -n 's/^FILMBASE_COMPANY:INTERNAL=//p' "$build/CMakeCache.txt")\""
    "\"InstallLocation\"=\"$dir\""
    "\"DisplayIcon\"=\"$exe,0\""
    "\"UninstallString\"=\"\\\"$dir\\\\uninstall.exe\\\"\""
    "\"QuietUninstallString\"=\"\\\"$dir\\\\uninstall.exe\\\" /S\""
    '"NoModify"=dword:00000001'
    '"NoRepair"=dword:00000001'
  )
  local line
  for line in "${want[@]}"; do
    grep -qxF -- "$line" <<<"$entry" || { echo "windows-smoke: the uninstall entry has no $line:" >&2; echo "$entry" >&2; exit 1; }
  done
  # EstimatedSize is in KiB: the folder's size, within a tenth.
  local size actual
  size=$((16#$(sed -n 's/^"EstimatedSize"=dword://p' <<<"$entry")))
  actual=$(du -sk "$installed" | cut -f1)
  ((size > actual * 9 / 10 && size < actual * 11 / 10)) ||
    { echo "windows-smoke: EstimatedSize $size KiB for a folder of $actual KiB" >&2; exit 1; }
  for file in LICENSE.txt licenses/Qt.txt licenses/LGPL-3.txt licenses/GPL-3.txt licenses/MinGW-runtime.txt; do
    [[ -s $installed/$file ]] || { echo "windows-smoke: no $file in the install folder" >&2; exit 1; }
  done
  [[ -f $shortcut ]] || { echo "windows-smoke: no Start-menu entry" >&2; exit 1; }
  documents=$(reg_text 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' |
    sed -n 's/^"Personal"="\(.*\)"$/\1/p' | sed 's/\\\\/\\/g')
  lnk_dir=$(python3 - "$shortcut" <<'PY'
import struct, sys
# A shell link: the header, the item list and link info when flagged, then
# counted strings (name, relative path, working folder, ...).
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x01:
    at += 2 + struct.unpack_from("<H", data, at)[0]
if flags & 0x02:
    at += struct.unpack_from("<I", data, at)[0]
unicode = flags & 0x80
for bit in (0x04, 0x08, 0x10):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        size = count * 2 if unicode else count
        text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "mbcs").rstrip("\0")
        at += 2 + size
        if bit == 0x10:
            print(text)
PY
)
  [[ -n $documents && $lnk_dir == "$documents" ]] ||
    { echo "windows-smoke: the shortcut starts in \"$lnk_dir\", not in Documents (\"$documents\")" >&2; exit 1; }
  echo "installer: uninstall entry, licences and a shortcut starting in $lnk_dir"
  # Opened as Explorer opens a list on a double click: with the command the
  # association names, the list's name put for "%1". (Wine's own "start"
  # does not look in HKCU\Software\Classes, where a per-user install puts
  # it, so the command is read and run here as Windows would run it.)
  command=$(reg_text "$classes\\Filmbase.List\\shell\\open\\command" | sed -n 's/^@="\(.*\)"$/\1/p' |
    sed 's/\\"/"/g; s/\\\\/\\/g')
  [[ $command == *'"%1"'* ]] || { echo "windows-smoke: the association's command takes no file: $command" >&2; exit 1; }
  registered=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$command")
  open_and_quit "list through the association's command" wine "$registered" "$(winepath -w "$sample")"
}

# Each case: where another program has .fff (none; the user's classes or the
# machine's, before installing; the user's, set after installing, as when
# the user picks another program), then .fff after installing and after
# uninstalling. The program's own file type goes with the uninstaller in
# every case, and so does the uninstall entry.
cases=(
  "nothing else||default=Filmbase.List progids=Filmbase.List|absent"
  "another program's, the user's|HKCU|default=$other progids=Filmbase.List,$other|default=$other progids=$other"
  "another program's, the machine's|HKLM|default=- progids=Filmbase.List|absent"
  "another program chosen after installing|after|default=Filmbase.List progids=Filmbase.List|default=$other progids=$other"
)
first=1
for case in "${cases[@]}"; do
  IFS='|' read -r name where installed_state uninstalled_state <<<"$case"
  forget_fff
  case $where in
    HKCU) other_takes HKEY_CURRENT_USER ;;
    HKLM) other_takes HKEY_LOCAL_MACHINE ;;
  esac
  install_silently
  state=$(fff_state)
  [[ $state == "$installed_state" ]] ||
    { echo "windows-smoke: $name: .fff after installing is \"$state\", not \"$installed_state\"" >&2; exit 1; }
  [[ -n $first ]] && check_installed
  first=
  [[ $where == after ]] && other_takes HKEY_CURRENT_USER
  uninstall_silently
  state=$(fff_state)
  [[ $state == "$uninstalled_state" ]] ||
    { echo "windows-smoke: $name: .fff after uninstalling is \"$state\", not \"$uninstalled_state\"" >&2; exit 1; }
  if [[ -n $(reg_text "$classes\\Filmbase.List") || -n $(reg_text "$uninstall_key") ]]; then
    echo "windows-smoke: $name: the program's file type or uninstall entry stayed after uninstalling" >&2
    exit 1
  fi
  [[ ! -e $shortcut && ! -e $(dirname "$shortcut") ]] || { echo "windows-smoke: $name: the Start-menu entry stayed" >&2; exit 1; }
  echo "installer, $name: .fff \"$installed_state\" once installed, \"$uninstalled_state\" once uninstalled"
done
forget_fff

echo "== a list under a long path"
# The portable program again, for a list kept deep in folders with long
# Russian names: its Windows path is over 300 characters, past the old
# limit of 260, which Windows lifts for a program whose manifest says
# longPathAware (Wine has no such limit: what this shows is that nothing in
# the program cuts or mangles the name). Opened by its name, edited and
# saved. Its Windows name is made here: winepath cuts names at 260
# characters.
# The program is started under a UTF-8 locale that exists (C.UTF-8): under
# a missing one Wine hands it a command line with the Russian letters cut
# to 7 bits.
sample_windows=$(winepath -w "$sample_dir")
IFS=$'\n' read -r -d '' long long_windows < <(python3 - "$sample_windows" "$sample_dir" <<'PY'
import os, sys
windows, unix = sys.argv[1], sys.argv[2]
part = "Фильмы, которые стоит пересмотреть зимними вечерами всей семьёй"
rel = ["длинный путь"]
while len("\\".join([windows] + rel + ["список фильмов.fff"])) < 300:
    rel.append(f"{part} {len(rel)}")
print(os.path.join(unix, *rel, "список фильмов.fff"))
print("\\".join([windows] + rel + ["список фильмов.fff"]))
PY
) || true
mkdir -p "$(dirname "$long")"
cp "$sample" "$long"
open_list "list under a long path" env LANG=C.UTF-8 wine "$run/filmbase.exe" "$long_windows"
echo "long path: $(python3 -c 'import sys; print(len(sys.argv[1]))' "$long_windows") characters, opened by name"
wait_drawn long
edit_and_save "$long" "Зеркало" long-
close_and_quit "list under a long path"

# What the portable program did beside itself, in all its runs.
ls -R "$run" >"$sample_dir/after.txt"
diff "$sample_dir/before.txt" "$sample_dir/after.txt" ||
  { echo "windows-smoke: the program wrote beside itself" >&2; exit 1; }
if [[ $(qt_keys) -ne 0 ]]; then
  echo "windows-smoke: the program wrote to the registry (HKCU\\Software\\QtProject or a filmbase key)" >&2
  exit 1
fi
echo "program: nothing written beside it or to HKCU\\Software\\QtProject"
