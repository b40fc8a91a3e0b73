#!/usr/bin/env bash
# Builds the code index's database and scanner tests and the remote worker's tests, and only
# what they need, with ThreadSanitizer into build-tsan/ and runs them. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -G Ninja -DCORVEL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" "$@" >/dev/null
cmake --build build-tsan --target codeindex_tsan_tests remote_tests

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The File Transfer window's and the dialogs' tests run Qt's own thread pool, which is not built
# for the sanitizer: its hand-offs are invisible to it and every one reads as a race inside Qt.
# The worker, the event gate and the progress throttle they rest on are checked by the other rows.
ctest --test-dir build-tsan -L '^(codeindex_tsan|remote)$' \
    -E '^(TransferWindow|ProjectDialogs|FtpOptionsDialog)\.' --output-on-failure -j "$(nproc)"
