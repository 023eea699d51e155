#!/usr/bin/env bash
# CI stage for Windows, under Wine: builds the Windows Qt (reused from the
# cache when there), the program, its tests, the zip and the installer
# (scripts/windows.sh); runs the core tests and the window tests under Wine
# (offscreen, through ctest); then the real program and the installer
# (scripts/windows-smoke.sh). Before any of that, what the downloads say
# about themselves: version, manifest, licences
# (scripts/windows-package-check.py, no Wine needed).
# Usage: scripts/ci-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)

bash scripts/windows.sh
. scripts/wine-env.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
python3 scripts/windows-package-check.py "$build" "$out/filmbase-$version-win64.zip" \
  "$out/filmbase-$version-win64-setup.exe"
wine --version

echo "== the command line: --version, --help and a refusal, in UTF-8, with their exit status"
# A program with windows has no console of its own: it writes to a
# redirected output (as here) in UTF-8, else to the console it was started
# from, else into a message box.
exe=$build/ui/filmbase.exe
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
said=$(scripts/wine-run.sh "$exe" --version)
[ "$said" = "filmbase $version" ] || { echo "ci-windows: --version said: $said" >&2; exit 1; }
scripts/wine-run.sh "$exe" -platform offscreen --help | grep -q '^Использование: filmbase' ||
  { echo "ci-windows: --help printed no Russian usage in UTF-8" >&2; exit 1; }
code=0
said=$(scripts/wine-run.sh "$exe" --bogus 2>&1 >/dev/null) || code=$?
[ "$code" -eq 2 ] && [[ $said == "filmbase: неизвестный параметр: --bogus"* ]] ||
  { echo "ci-windows: --bogus exited with $code and said: $said" >&2; exit 1; }
echo "command line: ok"

echo "== core tests under Wine"
# Each test program runs once, whole: ctest would start Wine once per test
# case, some 400 times.
for t in table/filmtable_tests fuzz/fuzz_seed_replay robust/save_out_of_memory_test; do
  echo "-- $t"
  scripts/wine-run.sh "$build/tests/$t.exe" --gtest_brief=1
done

echo "== window tests under Wine, offscreen (ctest runs each through Wine)"
# tst_palettes compares the colour of drawn text with the scheme's exactly;
# Windows' glyph rendering under Wine leaves the brightest text pixel a shade
# off (#fafcfe for #ffffff), so it runs on Linux only.
ctest --test-dir "$build" -L ui --output-on-failure -j"$(nproc)" --timeout 300 -E '^ui\.tst_palettes$'

bash scripts/windows-smoke.sh
echo "ci-windows: done in $(($(date +%s) - start)) s"
