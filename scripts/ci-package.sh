#!/usr/bin/env bash
# Makes the Debian package (scripts/package.sh), validates the desktop entry
# and the AppStream metainfo of the installed tree, then installs the package,
# starts the installed program under Xvfb, waits for its main window, quits it
# with its "выход" button, checks the exit status and removes the package.
# Installing needs root; as another user that part is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=io.github.filmbase.Filmbase
title="База фильмов"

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

echo "== installed tree: validating the desktop entry and the metainfo"
cmake --install build-pkg --prefix "$tmp/usr" >/dev/null
desktop-file-validate "$tmp/usr/share/applications/$app_id.desktop"
echo "desktop-file-validate: ok"
appstreamcli validate --no-net "$tmp/usr/share/metainfo/$app_id.metainfo.xml"

if [ "$(id -u)" -ne 0 ]; then
  echo "== not root: skipping installing the package and the run of the installed program"
  echo "   (as root: apt-get install -y $deb)"
  exit 0
fi

echo "== installing $deb"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb"

echo "== running the installed /usr/bin/filmbase under Xvfb"
mkdir -m 700 "$tmp/runtime"
# The main window has no keyboard shortcuts and, with no window manager
# under Xvfb, no close box, so the program is quit as a user does it: a
# click on the bottom button "выход" (233 x 57 at left 7, top 264).
# shellcheck disable=SC2016  # expanded by the inner shell
XDG_RUNTIME_DIR=$tmp/runtime TITLE=$title xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  QT_QPA_PLATFORM=xcb /usr/bin/filmbase &
  pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^$TITLE\$" | head -n1) || true
  if [ -z "$wid" ]; then
    echo "the main window \"$TITLE\" did not appear within 30 s" >&2
    kill "$pid" 2>/dev/null; wait "$pid"
    exit 1
  fi
  echo "main window \"$TITLE\" is there (window $wid)"
  for attempt in 1 2 3; do
    xdotool mousemove --sync --window "$wid" 123 292 click 1
    for i in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit after clicking \"выход\"" >&2
    kill "$pid"; wait "$pid"
    exit 1
  fi
  rc=0; wait "$pid" || rc=$?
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
