#!/usr/bin/env bash
# Builds the Debian packages twice from the same tree, in folders of other
# names and depths, at other times, under another time zone, locale and
# umask, and fails unless both builds give byte-identical .deb files (the
# program's and its debug symbols'). The tests run in the packages' own build
# (scripts/ci-package.sh); here they are left out (nocheck).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

export DEB_BUILD_OPTIONS=nocheck
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 scripts/package.sh "$tmp/a") | tail -n1
sleep 2  # another second of the clock, whatever it is worth to a build
(umask 002 && TZ=Asia/Vladivostok LC_ALL=C scripts/package.sh "$tmp/b/elsewhere/deeper") | tail -n1

status=0
for a in "$tmp"/a/*.deb; do
  name=$(basename "$a")
  b=$tmp/b/elsewhere/deeper/$name
  if cmp -s "$a" "$b"; then
    echo "reproducible: $name ($(sha256sum <"$a" | cut -c1-16))"
  else
    status=1
    echo "NOT reproducible: $name" >&2
    mkdir -p "$tmp/x/a" "$tmp/x/b"
    dpkg-deb -R "$a" "$tmp/x/a" && dpkg-deb -R "$b" "$tmp/x/b" && diff -r "$tmp/x/a" "$tmp/x/b" >&2 || true
    rm -rf "$tmp/x"
  fi
done
ls "$tmp"/a/*.deb >/dev/null
exit "$status"
