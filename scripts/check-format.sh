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

# One clang-format per file, as many at a time as there are processors; each prints its name
# when the file is not formatted.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
    'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' check | sort)
if [ ${#bad[@]} -gt 0 ]; then
    echo "Not formatted as .clang-format says (${#bad[@]} of ${#files[@]} files):"
    printf '    %s\n' "${bad[@]}"
    echo "Fix with: clang-format -i FILE..."
    exit 1
fi
echo "Formatting: ${#files[@]} files checked, all follow .clang-format."
