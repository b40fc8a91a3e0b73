#!/usr/bin/env bash
# Builds everything and runs every benchmark (the tests labelled "bench"), printing their figures.
# The build installs what is missing first, the npm packages whose parsers some benchmarks are
# measured beside included; a benchmark whose reference still cannot run is reported skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build -L bench -V --timeout 1800
