#!/usr/bin/env bash
# Builds Qt 6 (qtbase: Core, Gui, Widgets, Test, PrintSupport) for 64-bit
# Windows with MinGW from Debian's own qt6-base source package, and installs
# it into a cache folder outside the clone, keyed by the Qt version and the
# build options. A later run with the same key reuses what is there, so CI
# on the same machine builds it once.
# Usage: scripts/windows-qt.sh            (prints the Qt folder on its last line)
#        scripts/windows-qt.sh --describe (prints the source package, the
#                                          compiler and the options)
# Environment: FILMBASE_CACHE (default ~/.cache/filmbase), JOBS (default nproc).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

cache=${FILMBASE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/filmbase}
jobs=${JOBS:-$(nproc)}

# The host tools (moc, rcc, uic) come from the Linux Qt, which must be the
# same version as the source; so the source is asked for at that version.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
upstream=${version%%+*}

# Everything that changes the result goes into the key: a change of options
# makes a new folder instead of reusing a stale one.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl_dynamic=ON
  # Debian's source has no wintab.h, which tablet events need.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_printsupport=ON
  # The bundled copies: the Windows build has no system libraries to use.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF
  # FreeType only for the offscreen platform, which the window tests run on.
  -DFEATURE_freetype=ON
)
compiler=x86_64-w64-mingw32-g++-posix
key=$(printf '%s\n' "$version" "${options[@]}" "$("$compiler" -dumpfullversion)" |
  sha256sum | cut -c1-12)
prefix="$cache/qt-$upstream-mingw-$key"

# What the Windows downloads say about the Qt they carry (its licence note):
# the source package, the compiler and the options, one a line.
if [ "${1:-}" = --describe ]; then
  echo "qt6-base $version"
  echo "$compiler $("$compiler" -dumpfullversion)"
  printf '%s\n' "${options[@]}"
  exit 0
fi

if [ -f "$prefix/.complete" ]; then
  echo "Windows Qt: reusing $prefix" >&2
  echo "$prefix"
  exit 0
fi

bash "$here/setup.sh" windows

# apt-get source needs a deb-src entry; it is added for the same mirror and
# suites as the machine's own deb entry.
if ! apt-get source --print-uris "qt6-base=$version" >/dev/null 2>&1; then
  [ "$(id -u)" -eq 0 ] || { echo "apt-get source needs a deb-src entry; run as root to add it" >&2; exit 1; }
  mirror=$(grep -rhoE '^(URIs: |deb )\S*deb\.debian\.org/debian/?(\s|$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
    head -1 | sed -E 's/^(URIs: |deb )//; s/\s+$//' || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  cat >/etc/apt/sources.list.d/filmbase-deb-src.sources <<EOF
Types: deb-src
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get update -qq
fi

work="$cache/tmp-qt-$key"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
start=$(date +%s)
apt-get source -qq --download-only "qt6-base=$version" >/dev/null
dpkg-source --no-check -x qt6-base_*.dsc src >/dev/null

cat >toolchain.cmake <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

cmake -S src -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
cmake --build build --parallel "$jobs" >build.log 2>&1 || { grep -m20 -B2 -A8 'error' build.log >&2; exit 1; }
rm -rf "$prefix"
cmake --install build >install.log 2>&1 || { tail -20 install.log >&2; exit 1; }
# The toolchain file goes with the Qt it built, for the program's build.
cp toolchain.cmake "$prefix/mingw-toolchain.cmake"
echo "built in $(($(date +%s) - start)) s with $jobs jobs" >"$prefix/.complete"
cd /
rm -rf "$work"
echo "Windows Qt: built $prefix ($(cat "$prefix/.complete"))" >&2
echo "$prefix"
