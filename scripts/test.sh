#!/usr/bin/env bash
# Sets everything up, builds and runs all tests (FILMBASE_JOBS=N: N at a
# time, as in scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/build.sh build -DFILMBASE_BUILD_TESTS=ON -DFILMBASE_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"${FILMBASE_JOBS:-$(nproc)}"
