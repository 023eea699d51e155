#!/usr/bin/env bash
# Configures and builds the project in build/ (or the folder given as $1).
# Extra arguments are passed to cmake at configure time; without them the
# program, the tests and the benchmarks are built (see the options at the top
# of CMakeLists.txt), which needs scripts/setup.sh test.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
