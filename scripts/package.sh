#!/usr/bin/env bash
# Builds a Release version in build-pkg/ with Debian's hardening flags and
# makes a Debian package of it. The last line printed is the path of the
# .deb file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ci
dir=build-pkg
# The flags a Debian package is built with, hardening all on: stack
# protector, _FORTIFY_SOURCE, format checks, full RELRO and bind-now. CMake
# has no CPPFLAGS, so the preprocessor's go in with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
  -DFILMBASE_BUILD_TESTS=OFF -DFILMBASE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j"$(nproc)"
rm -f "$dir"/filmbase_*.deb
(cd "$dir" && cpack -G DEB)
debs=("$dir"/filmbase_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "$0: expected one filmbase_*.deb in $dir, found: ${debs[*]}" >&2
  exit 1
fi
echo "$PWD/${debs[0]}"
