#!/usr/bin/env bash
# Makes the Debian packages from debian/ with dpkg-buildpackage, in a copy of
# the source tree under OUTDIR (default build-pkg/), after installing the
# build dependencies that debian/control lists and nothing else. The last
# line printed is the path of the program's .deb file; the debug symbols'
# package lies beside it.
# Usage: scripts/package.sh [OUTDIR]
# DEB_BUILD_OPTIONS=nocheck leaves the tests out, as with any Debian package;
# the build runs as many jobs as there are cores (FILMBASE_JOBS, or a
# parallel= of DEB_BUILD_OPTIONS, says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-pkg}")

# The build dependencies, read from debian/control by apt itself.
if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    command -v dpkg-checkbuilddeps >/dev/null || {
      apt-get update -qq
      apt-get install -y -qq --no-install-recommends dpkg-dev
    }
    if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
      apt-get update -qq
      apt-get build-dep -y -qq --no-install-recommends ./
    fi
  else
    echo "Missing build dependencies; install them with:" >&2
    echo "  sudo apt-get build-dep ./" >&2
    dpkg-checkbuilddeps || true
    exit 1
  fi
fi

# A copy of exactly the tracked files as they are now (uncommitted changes
# included), so that no build folder or other leftover goes into the source
# package and the build starts clean.
version=$(dpkg-parsechangelog -S Version)
src=$out/filmbase-$version
rm -rf "$out"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [ -e "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xf - -C "$src"

# debhelper builds and tests one job at a time unless told otherwise.
if [[ " ${DEB_BUILD_OPTIONS:-} " != *" parallel="* ]]; then
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=${FILMBASE_JOBS:-$(nproc)}"
fi
(cd "$src" && dpkg-buildpackage -us -uc >"$out/build.log" 2>&1) || {
  tail -n 60 "$out/build.log" >&2
  echo "$0: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/filmbase_${version}_${arch}.deb
[ -f "$deb" ] || { echo "$0: no $deb" >&2; exit 1; }
echo "$deb"
