#!/usr/bin/env bash
# Makes the Debian packages from debian/ (scripts/package.sh, tests included),
# checks them with lintian (any error or warning fails, pedantic tags
# included), validates the desktop entry, the AppStream metainfo and the file
# type in the package, checks that the version is the changelog's everywhere,
# then installs the package, checks the .fff type and its opener, --version,
# starts the installed program under Xvfb, waits for its main window, quits it
# with its "выход" button, checks the exit status and removes the package.
# Installing needs root; as another user that part is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=io.github.filmbase.Filmbase

tmp=$(mktemp -d)
installed=0
cleanup() {
  local rc=$?
  if [ "$installed" -eq 1 ]; then
    echo "== removing the package after a failure"
    apt-get remove -y -qq filmbase || rc=1
  fi
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT

echo "== package"
# Not tee /dev/stderr: reopening it would truncate a log file it points to.
scripts/package.sh | tee "$tmp/package.log"
deb=$(tail -n1 "$tmp/package.log")
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

echo "== lintian on the source and binary packages, pedantic (fails on any error or warning)"
lintian --pedantic --display-info --display-experimental --fail-on error,warning \
  "${deb%/*}"/filmbase_*.changes
echo "lintian: no error or warning"

echo "== the package's files: validating the desktop entry, the metainfo and the file type"
dpkg-deb -x "$deb" "$tmp"
desktop-file-validate "$tmp/usr/share/applications/$app_id.desktop"
echo "desktop-file-validate: ok"
appstreamcli validate --no-net "$tmp/usr/share/metainfo/$app_id.metainfo.xml"
# The list files' type: shared-mime-info reads the package's file into a type.
update-mime-database "$tmp/usr/share/mime"
[ -f "$tmp/usr/share/mime/application/x-filmbase-list.xml" ] ||
  { echo "update-mime-database made no application/x-filmbase-list" >&2; exit 1; }
echo "mime type file: ok"

if [ "$(id -u)" -ne 0 ]; then
  echo "== not root: skipping installing the package and the run of the installed program"
  echo "   (as root: apt-get install -y $deb)"
  exit 0
fi

echo "== installing $deb"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb"

echo "== the version is the changelog's: filmbase --version, the manual page, the metainfo"
version=$(dpkg-parsechangelog -S Version)
[ "$(/usr/bin/filmbase --version)" = "filmbase $version" ] ||
  { echo "filmbase --version says $(/usr/bin/filmbase --version), not $version" >&2; exit 1; }
grep -q "^\.TH FILMBASE 1 .*\"filmbase $version\"" packaging/filmbase.1 ||
  { echo "the manual page's .TH line does not carry $version" >&2; exit 1; }
grep -q "<release version=\"$version\"" packaging/$app_id.metainfo.xml ||
  { echo "the metainfo has no release $version" >&2; exit 1; }
echo "version $version everywhere"

echo "== a .fff file is the program's type, and the program opens it"
printf 'x\r\n\r\n\r\n\r\n\r\n\r\n' >"$tmp/list.fff"
type=$(xdg-mime query filetype "$tmp/list.fff")
echo "xdg-mime query filetype list.fff: $type"
[ "$type" = application/x-filmbase-list ] || { echo "the .fff type is not installed" >&2; exit 1; }
opener=$(xdg-mime query default application/x-filmbase-list)
echo "xdg-mime query default: ${opener:-none}"
[ "$opener" = "$app_id.desktop" ] || { echo "the program is not the .fff files' opener" >&2; exit 1; }

echo "== running the installed /usr/bin/filmbase under Xvfb"
mkdir -m 700 "$tmp/runtime"
# shellcheck disable=SC2016  # expanded by the inner shell
XDG_RUNTIME_DIR=$tmp/runtime scripts/x11.sh bash -c '
  set -u
  . scripts/x11.sh
  QT_QPA_PLATFORM=xcb /usr/bin/filmbase &
  pid=$!
  wid=$(x11_main_window "$pid") || { kill "$pid" 2>/dev/null; exit 1; }
  echo "main window is there (window $wid)"
  rc=0
  x11_quit "$pid" "$wid" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "the program exited with status $rc" >&2
    exit 1
  fi
  echo "the program quit with status 0"
'

echo "== removing the package"
apt-get remove -y -qq filmbase
installed=0
echo "== all packaging checks passed"
