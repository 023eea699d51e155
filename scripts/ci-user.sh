#!/usr/bin/env bash
# As an ordinary user, as a developer and a distribution's build server
# are: makes a user, clones the repository into its home, runs the README's
# test command (scripts/test.sh) there as that user, then builds the Debian
# package as that user with dpkg-buildpackage -us -uc -b, its tests
# included. The .deb files are copied to OUTDIR (for autopkgtest). The user
# goes at the end with its home, and with it its ccache cache, which is
# cold each time: the one kept between runs is root's.
# Run as root, after scripts/setup.sh ci (a user cannot install anything).
# Usage: scripts/ci-user.sh OUTDIR
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:?usage: $0 OUTDIR}")
mkdir -p "$out"
[[ $(id -u) -eq 0 ]] || { echo "ci-user: run as root: it makes the user" >&2; exit 1; }

# The package's build dependencies are root's to install, as on a build
# server; debhelper is not among the developer's packages.
if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends ./ >/dev/null
fi

user=filmbase-ci
if id "$user" >/dev/null 2>&1; then
  echo "ci-user: user $user exists already; not touching it" >&2
  exit 1
fi
useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
cleanup() {
  userdel --remove "$user" 2>/dev/null || echo "ci-user: could not remove user $user" >&2
}
trap cleanup EXIT

# A clone of its own, owned by the user (git refuses a repository of
# another owner).
git clone -q --no-hardlinks . "$home/repo"
chown -R "$user:" "$home/repo"

# A login shell: the user's own HOME and environment, nothing of root's
# but FILMBASE_JOBS (scripts/build.sh) on a shared machine.
jobs=${FILMBASE_JOBS:-$(nproc)}
as_user() { su --login "$user" --command "cd ~/repo && export FILMBASE_JOBS=$jobs && $1"; }

echo "== as $user: scripts/test.sh"
as_user 'scripts/test.sh'

echo "== as $user: dpkg-buildpackage -us -uc -b"
as_user "DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b >../package.log 2>&1" || {
  tail -n 60 "$home/package.log" >&2
  echo "ci-user: dpkg-buildpackage failed as $user" >&2
  exit 1
}
grep -E '^[0-9]+% tests passed' "$home/package.log"
cp "$home"/filmbase_*.deb "$out"/
ls "$out"/filmbase_*.deb
