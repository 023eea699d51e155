#!/usr/bin/env bash
# Runs the package's own tests (debian/tests) with autopkgtest on this
# machine (the null runner), on the .deb given: it installs the package and
# what the tests depend on, runs them against /usr/bin/filmbase and the
# package is removed again. Run as root, on a machine that may be changed.
# Usage: scripts/ci-autopkgtest.sh path/to/filmbase_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:?usage: $0 DEB}")
[[ $(id -u) -eq 0 ]] || { echo "ci-autopkgtest: run as root: it installs the package" >&2; exit 1; }
command -v autopkgtest >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends autopkgtest >/dev/null
if dpkg-query -W -f='${Status}' filmbase 2>/dev/null | grep -q 'install ok installed'; then
  echo "ci-autopkgtest: filmbase is installed already; not replacing it" >&2
  exit 1
fi
# The tests take the source tree as committed, not the build folders beside
# it, which autopkgtest would copy whole.
src=$(mktemp -d)
cleanup() {
  rm -rf "$src"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq filmbase >/dev/null 2>&1 || true
}
trap cleanup EXIT
git archive --format=tar HEAD | tar -xf - -C "$src"
autopkgtest "$deb" "$src" -- null
