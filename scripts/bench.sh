#!/usr/bin/env bash
# Builds everything and runs every benchmark (the tests labelled "bench"), printing their figures.
# The build installs what is missing first, the npm packages whose parsers some benchmarks are
# measured beside included; a benchmark whose reference still cannot run is reported skipped.
#
# Every benchmark runs even when one fails. At the end one table gathers the headline rows the
# benchmarks print ("GOAL | program | row | figure | goal | anchor | verdict"), and the run ends
# non-zero when a benchmark failed or a row says FAILED.
#   bench.sh [ctest arguments...]   e.g. bench.sh -R remote_bench
set -euo pipefail
cd "$(dirname "$0")/.."
# With the benchmark programs whatever an earlier configure of build/ chose (CI leaves them out).
bash scripts/build.sh -DCORVEL_BENCHMARKS=ON
log=build/bench-output.txt
status=0
ctest --test-dir build -L bench -V --timeout 1800 "$@" 2>&1 | tee "$log" || status=$?
bash scripts/bench-table.sh "$log" || status=1
exit "$status"
