#!/usr/bin/env bash
# Builds the code index's database and scanner tests, the remote worker's tests, the AI
# tools' content and glob search tests, the tool rounds' tests and the Add Files picker's
# loading tests, and only what they need, with ThreadSanitizer into build-tsan/ and runs them.
# Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Unoptimised (-O0): these tests run for seconds, and building the libraries they need is most of
# the stage; -O0 builds them in a seventh less time than -O1. Line tables (-g1) are all the
# reports need of the debug information.
cmake -S . -B build-tsan -G Ninja -DCORVEL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O0" "$@" >/dev/null
cmake --build build-tsan --target codeindex_tsan_tests remote_tests \
    assistant_search_tsan_tests assistant_addfile_tsan_tests assistant_round_tsan_tests

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The windows' tests (the File Transfer and Browse FTP windows, the dialogs, the connections tree,
# the local pane, the remote file commands over a shown list, the publish dialog and the File
# Explorer's FTP view beside its folder models) run Qt's own thread pool and the folder models'
# gathering thread, which are not built for the sanitizer: their hand-offs are invisible to it and
# every one reads as a race inside Qt. The worker, the event gate and the progress throttle they
# rest on are checked by the other rows.
windows='TransferWindow|ProjectDialogs|FtpOptionsDialog|FtpConnections|FtpLocalPaneTest'
windows+='|RemoteFileCommands|BrowseFtpWindow|Publishing|FilexFtpView'
ctest --test-dir build-tsan -L '^(codeindex_tsan|remote|assistant_search_tsan|assistant_addfile_tsan|assistant_round_tsan)$' \
    -E "^($windows)\\." --output-on-failure -j "$(nproc)"
