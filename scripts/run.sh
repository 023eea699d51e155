#!/usr/bin/env bash
# Sets up what building and running need, builds the program in build/ and
# starts it. Only the program is built (no tests or benchmarks), so neither
# GoogleTest nor Google Benchmark is needed. Arguments go to cmake at
# configure time.
# FILMBASE_RUN_SECONDS=N (for CI): stop the program after N seconds instead
# of waiting for it; the run counts as good only when the program was still
# running then, that is, it started and did not end or crash on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
scripts/build.sh build -DFILMBASE_BUILD_TESTS=OFF -DFILMBASE_BUILD_BENCH=OFF "$@"
seconds=${FILMBASE_RUN_SECONDS:-}
if [[ -z $seconds ]]; then
  exec build/ui/filmbase
fi
case "$seconds" in
  *[!0-9]* | 0) echo "run.sh: FILMBASE_RUN_SECONDS must be a whole number of seconds" >&2; exit 2 ;;
esac
rc=0
timeout "$seconds" build/ui/filmbase || rc=$?
if [[ $rc -ne 124 ]]; then
  echo "run.sh: the program ended by itself within $seconds s (exit status $rc)" >&2
  exit 1
fi
echo "run.sh: the program was still running after $seconds s; stopped it"
