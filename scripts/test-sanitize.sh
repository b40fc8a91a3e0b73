#!/usr/bin/env bash
# Builds the headless libraries' tests (foundation, the editor model, the rule files, and the
# language analysis' JavaScript item tree and parser) with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs them. Any report fails the run.
# scripts/sanitize.supp silences what Qt's own headers trip over.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cmake -S . -B build-sanitize -G Ninja -DCORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" "$@" >/dev/null
cmake --build build-sanitize --target foundation_tests editor_model_tests schemes_tests \
    language_tests

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitize.supp
ctest --test-dir build-sanitize -L '^(foundation|editor_model|schemes)$' -LE '^bench$' \
    --output-on-failure -j "$(nproc)"
# The item trees: copies, sorted insertion, removal and freeing, the parser's deep nesting.
ctest --test-dir build-sanitize -L '^language$' -R '^(JsItems|JsMemberWords|JsParser)\.' \
    --output-on-failure -j "$(nproc)"
