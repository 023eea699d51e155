#!/usr/bin/env bash
# Builds the core library and its tests with the loader's SSE2 path turned
# off (-DFILMBASE_NO_SIMD=ON, which defines FILMBASE_NO_SIMD) in build-nosimd/
# and runs them: the plain path every processor without SSE2 takes. On x86-64
# it also checks the machine code: the SSE2 byte mask (pmovmskb) is in the
# loader of a default build and not in the one built without SSE2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ci
core=(-DFILMBASE_BUILD_UI=OFF -DFILMBASE_BUILD_BENCH=OFF)
scripts/build.sh build-nosimd "${core[@]}" -DFILMBASE_BUILD_TESTS=ON -DFILMBASE_NO_SIMD=ON
ctest --test-dir build-nosimd --output-on-failure -j"${FILMBASE_JOBS:-$(nproc)}"

if [[ $(uname -m) != x86_64 ]]; then
  echo "ci-nosimd: not x86-64, so no SSE2 path to compare against"
  exit 0
fi
cmake -S . -B build-simd "${core[@]}" -DFILMBASE_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build-simd --target filmtable -j"$(nproc)" >/dev/null
masks() { objdump -d --no-show-raw-insn "$1" | grep -c pmovmskb || true; }
with=$(masks build-simd/table/libfilmtable.a)
without=$(masks build-nosimd/table/libfilmtable.a)
echo "ci-nosimd: pmovmskb in the loader: $with with SSE2, $without without"
if [[ $with -eq 0 ]]; then
  echo "ci-nosimd: the default build has no SSE2 mask; this check no longer sees it" >&2
  exit 1
fi
if [[ $without -ne 0 ]]; then
  echo "ci-nosimd: FILMBASE_NO_SIMD still builds the SSE2 path" >&2
  exit 1
fi
echo "ci-nosimd: the core tests pass on the plain path"
