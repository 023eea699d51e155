#!/usr/bin/env bash
# Builds a Release version in build-pkg/ and makes a Debian package of it.
# The last line printed is the path of the .deb file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ci
dir=build-pkg
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
  -DFILMBASE_BUILD_TESTS=OFF -DFILMBASE_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
if [ ! -f "$dir/CPackConfig.cmake" ]; then
  echo "$0: no packaging set up in $dir (is the filmbase program target there?)" >&2
  exit 1
fi
rm -f "$dir"/filmbase_*.deb
(cd "$dir" && cpack -G DEB)
debs=("$dir"/filmbase_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "$0: expected one filmbase_*.deb in $dir, found: ${debs[*]}" >&2
  exit 1
fi
echo "$PWD/${debs[0]}"
