#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Windows with MinGW, the
# Qt of scripts/windows-qt.sh and GoogleTest from Debian's own sources, and
# makes in build-windows/:
#   filmbase-VERSION-win64/            the portable folder
#   filmbase-VERSION-win64.zip         that folder, zipped
#   filmbase-VERSION-win64-setup.exe   the installer (NSIS)
# Usage: scripts/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
jobs=${JOBS:-$(nproc)}
start=$(date +%s)

bash scripts/setup.sh windows
qt=$(bash scripts/windows-qt.sh | tail -1)
toolchain=$qt/mingw-toolchain.cmake
mkdir -p "$out"

# GoogleTest, built once per build folder from the sources Debian ships.
gtest=$out/googletest
if [ ! -f "$gtest/.complete" ]; then
  rm -rf "$gtest" "$out/googletest-build"
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$out/googletest-build" --parallel "$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
  touch "$gtest/.complete"
fi

build=$out/build
"$qt/bin/qt-cmake" -S . -B "$build" -G Ninja \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$gtest" -DGTest_DIR="$gtest/lib/cmake/GTest" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
  -DCMAKE_BUILD_TYPE=Release -DFILMBASE_BUILD_BENCH=OFF >"$out/configure.log" ||
  { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "$jobs"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cached CMAKE_PROJECT_VERSION)
name=filmbase-$version-win64
dist=$out/$name

# The portable folder, laid out as Qt's own deployment does: Qt finds its
# plugins and translations beside the program when its libraries are there.
rm -rf "$dist"
mkdir -p "$dist/platforms" "$dist/styles" "$dist/translations"
cp "$build/ui/filmbase.exe" "$dist/"
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
# Qt's Russian texts (buttons of message boxes and dialogs): the same file on
# every system, from Debian's qt6-translations-l10n.
cp /usr/share/qt6/translations/qtbase_ru.qm "$dist/translations/"
cp "$build/ui/filmbase.ico" "$dist/"

# The licences, beside the program and in licenses\: the program's own,
# Qt's and the compiler's run-time libraries', whose notices are those of
# Debian's packages they were built from. Windows-style line ends, for
# Notepad.
crlf() { sed 's/\r$//; s/$/\r/'; }
mkdir -p "$dist/licenses"
crlf <LICENSE >"$dist/LICENSE.txt"
crlf </usr/share/common-licenses/LGPL-3 >"$dist/licenses/LGPL-3.txt"
crlf </usr/share/common-licenses/GPL-3 >"$dist/licenses/GPL-3.txt"
# A note's @NAME@ placeholders, filled from the environment.
fill() { perl -pe 's/@([A-Z_]+)@/exists $ENV{$1} ? $ENV{$1} : die "no $1\n"/ge' "$1"; }
describe=$(bash scripts/windows-qt.sh --describe)
QT_PACKAGE=$(sed -n '1s/^qt6-base //p' <<<"$describe")
QT_VERSION=${QT_PACKAGE%%+*}
QT_VERSION_MINOR=${QT_VERSION%.*}
QT_PACKAGE_URL=${QT_PACKAGE//+/%2B}
QT_COMPILER=$(sed -n 2p <<<"$describe")
QT_OPTIONS=$(sed -n '3,$s/^/  /p' <<<"$describe")
QT_TRANSLATIONS_PACKAGE=$(dpkg-query -W -f='${Version}' qt6-translations-l10n)
GCC_PACKAGE="gcc-mingw-w64 $(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix-runtime)"
MINGW_PACKAGE=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
export QT_PACKAGE QT_VERSION QT_VERSION_MINOR QT_PACKAGE_URL QT_COMPILER QT_OPTIONS \
  QT_TRANSLATIONS_PACKAGE GCC_PACKAGE MINGW_PACKAGE
{
  fill packaging/windows/licenses/Qt.txt.in
  cat /usr/share/doc/libqt6core6/copyright
  printf '\n\n'
  cat /usr/share/doc/qt6-translations-l10n/copyright
} | crlf >"$dist/licenses/Qt.txt"
{
  fill packaging/windows/licenses/MinGW-runtime.txt.in
  cat /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
  printf '\n\n'
  cat /usr/share/doc/mingw-w64-x86-64-dev/copyright
} | crlf >"$dist/licenses/MinGW-runtime.txt"

# Every DLL the program and its plugins load, found by following their
# imports through Qt's and the compiler's run-time folders; Windows' own
# DLLs are not among those and stay out.
gccdir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
search=("$qt/bin" "$gccdir" /usr/x86_64-w64-mingw32/lib)
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$dist/filmbase.exe" "$dist/platforms/qwindows.dll" "$dist/styles/qwindowsvistastyle.dll")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(imports "$file"); do
    [ -e "$dist/$dll" ] && continue
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$dist/"
        queue+=("$dist/$dll")
        break
      fi
    done
  done
done
x86_64-w64-mingw32-strip --strip-unneeded "$dist"/*.dll "$dist"/*/*.dll "$dist/filmbase.exe"

rm -f "$out/$name.zip"
(cd "$out" && zip -qr9 "$name.zip" "$name")

# The installer's lists of files: what it puts in place is what its
# uninstaller removes, and nothing else.
lists=$out/nsis-files
: >"$lists-install.nsh"
: >"$lists-uninstall.nsh"
(cd "$dist" && find . -type d | sort) | while read -r d; do
  d=${d#./}
  [ "$d" = . ] && continue
  echo "CreateDirectory \"\$INSTDIR\\${d//\//\\}\"" >>"$lists-install.nsh"
done
(cd "$dist" && find . -type f | sort) | while read -r f; do
  f=${f#./}
  w=${f//\//\\}
  echo "SetOutPath \"\$INSTDIR\\$(dirname "$w" | sed 's/^\.$//')\"" >>"$lists-install.nsh"
  echo "File \"/oname=\$INSTDIR\\$w\" \"$dist/$f\"" >>"$lists-install.nsh"
  echo "Delete \"\$INSTDIR\\$w\"" >>"$lists-uninstall.nsh"
done
echo "SetOutPath \"\$INSTDIR\"" >>"$lists-install.nsh"
(cd "$dist" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
  d=${d#./}
  echo "RMDir \"\$INSTDIR\\${d//\//\\}\"" >>"$lists-uninstall.nsh"
done
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE="$dist" \
  -DOUTFILE="$out/$name-setup.exe" -DFILES="$lists" \
  -DPUBLISHER="$(cached FILMBASE_COMPANY)" -DCOPYRIGHT="$(cached FILMBASE_COPYRIGHT)" \
  packaging/windows/filmbase.nsi

echo "windows.sh: $out/$name.zip, $out/$name-setup.exe ($(($(date +%s) - start)) s)"
