#!/usr/bin/env bash
# Configures and builds the project in build/ (or the folder given as $1).
# Extra arguments are passed to cmake at configure time; without them the
# program, the tests and the benchmarks are built (see the options at the top
# of CMakeLists.txt), which needs scripts/setup.sh test.
# With ccache installed the compiler runs through it, its cache kept in
# ~/.cache/filmbase-ccache (or $CCACHE_DIR); FILMBASE_CCACHE=0 builds without.
# FILMBASE_JOBS=N compiles N at a time (default: every core), for a machine
# shared with others.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
# An empty launcher also clears one that an earlier configuration left.
launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=)
if [[ ${FILMBASE_CCACHE:-1} != 0 ]] && command -v ccache >/dev/null; then
  [[ -n ${HOME:-} ]] && export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/filmbase-ccache}
  # Continuous integration builds a fresh clone in a new folder each time:
  # paths taken relative to the clone, and the folder left out of the hash
  # of objects with debug information, let one clone's objects serve the
  # next. Such an object's debug information names the folder it was first
  # compiled in.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" -j"${FILMBASE_JOBS:-$(nproc)}"
