#!/usr/bin/env bash
# Fuzzes the film file loader with libFuzzer for a bounded time.
# Usage: scripts/fuzz.sh [seconds]   (default: 60)
# Builds in build-fuzz/ with clang++-14. The committed seeds are copied to a
# scratch corpus first, so that what the fuzzer adds never lands in the tree.
# Exits non-zero when the fuzzer found a failing input; it is kept in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

scripts/setup.sh ci
# The fuzzer needs neither the window nor the benchmarks.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DFILMBASE_BUILD_BENCH=OFF -DFILMBASE_BUILD_UI=OFF >/dev/null
cmake --build build-fuzz --target fuzz_film_file -j"$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/filmbase-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" build-fuzz/findings
cp tests/fuzz/seeds/* "$work/corpus/"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
build-fuzz/tests/fuzz/fuzz_film_file -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$PWD/build-fuzz/findings/" "$work/corpus" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz.sh: the fuzzer failed (exit $status); inputs in build-fuzz/findings/" >&2
  exit 1
fi
echo "fuzz.sh: no failure in ${seconds}s"
