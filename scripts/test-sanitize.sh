#!/usr/bin/env bash
# Builds the headless libraries' tests (foundation, the editor model, the rule files, and the
# language analysis' JavaScript item tree and parser) with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs them. Any report fails the run.
# Nothing else is built there: no other test program and no benchmark.
# scripts/sanitize.supp silences what Qt's own headers trip over.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Line tables are all the reports need of the debug information (-g1), and a third of the
# build's time goes with the rest.
cmake -S . -B build-sanitize -G Ninja -DCORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" "$@" >/dev/null
tests=(foundation_tests editor_model_tests schemes_tests language_sanitize_tests)
cmake --build build-sanitize --target "${tests[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitize.supp
# Each test program runs whole, in one process: under the sanitizers the start of a process
# costs more than most tests, and the leak check at its end covers every test it ran. The
# programs run side by side, one per processor; a failing one prints its output.
cd build-sanitize/bin
printf '%s\n' "${tests[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    './{} --gtest_brief=1 > ../{}.log 2>&1 && echo "{}: passed" || { cat ../{}.log; echo "{}: FAILED"; exit 1; }'
