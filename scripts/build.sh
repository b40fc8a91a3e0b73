#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/. Arguments go to the
# configure step (e.g. -DCORVEL_BENCHMARKS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja "$@"
cmake --build build
