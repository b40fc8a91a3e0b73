#!/usr/bin/env bash
# Checks that C++ sources follow .clang-format, changing nothing; lists every file that does not
# and fails. Without arguments it checks every tracked source; with arguments only those files.
#   bash scripts/check-format.sh [FILE...]
# To fix a file: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
fi
[ ${#files[@]} -gt 0 ] || exit 0

# clang-format over batches of files, as many batches at a time as there are processors; each
# file that is not formatted is named in the warnings it prints ("FILE:LINE:COL: error: ...").
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" sh -c \
    'clang-format --dry-run --Werror "$@" 2>&1 >/dev/null | sed -n "s/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p"' check |
    sort -u)
if [ ${#bad[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format says (${#bad[@]} of ${#files[@]} files):"
    printf '    %s\n' "${bad[@]}"
    echo "Fix with: clang-format -i FILE..."
    exit 1
fi
echo "Formatting: ${#files[@]} files checked, all follow .clang-format."
