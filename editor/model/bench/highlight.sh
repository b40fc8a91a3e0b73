#!/usr/bin/env bash
# Highlighting throughput of our highlighter and, in the same run on the same bytes, of
# kate-syntax-highlighter (package libkf5syntaxhighlighting-tools) with its PHP definition.
#   highlight.sh [BENCH_BINARY] [--scheme FILE] [FILE...]
# The scheme defaults to the program's own PHP rules (data/parsers/PHPParser.dat). Without files
# it measures two inputs: php-tcpdf's tcpdf.php, and about 10 MB of PHP made by joining the
# WordPress sources (package wordpress) over and over.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../../.."
bench="${1:-}"
if [ -z "$bench" ] || [ ! -x "$bench" ]; then
    bench="$root/build/bin/highlight-bench"
else
    shift
fi
scheme="$root/data/parsers/PHPParser.dat"
if [ "${1:-}" = "--scheme" ]; then
    scheme="$2"
    shift 2
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

measure() {  # measure LABEL FILE
    local label="$1" file="$2"
    local bytes lines
    bytes=$(stat -c %s "$file")
    lines=$(wc -l < "$file")
    echo "== $label: $bytes bytes, $lines lines"
    local ours peer="none"
    ours=$("$bench" --scheme "$scheme" --min-seconds 1 "$file")
    echo "$ours"
    if command -v kate-syntax-highlighter > /dev/null; then
        # Its 5.x command line has no null output: HTML is written to /dev/null.
        local start end
        start=$(date +%s.%N)
        kate-syntax-highlighter -s "PHP (HTML)" -f html -o /dev/null "$file"
        end=$(date +%s.%N)
        peer=$(awk -v b="$bytes" -v l="$lines" -v s="$start" -v e="$end" 'BEGIN {
            t = e - s;
            printf "kate-syntax-highlighter: %.2f MB/s, %.0f lines/s (%.2f s, HTML to /dev/null)\n",
                   b / 1e6 / t, l / t, t }')
        echo "$peer"
        peer="kate $(echo "$peer" | sed -n 's/^kate-syntax-highlighter: \([0-9.]* MB\/s\).*/\1/p')"
    else
        echo "kate-syntax-highlighter: not installed (package libkf5syntaxhighlighting-tools)"
    fi
    # The headline row for scripts/bench.sh (no goal is set for this figure).
    local rate
    rate=$(echo "$ours" | sed -n 's/^corvel: \([0-9.]* MB\/s\).*/\1/p')
    if [ -z "$rate" ]; then
        echo "GOAL | highlight-bench | $label | none | none | $peer | FAILED: no figure printed"
        exit 1
    fi
    echo "GOAL | highlight-bench | $label | $rate | none | $peer | NO GOAL"
}

if [ $# -gt 0 ]; then
    cat "$@" > "$tmp/input.php"
    measure "$# files joined" "$tmp/input.php"
    exit 0
fi

# The corpus root of the tests (tests/support/corpus.h).
corpus=${CORVEL_CORPUS_ROOT:-/usr/share}
tcpdf=$corpus/php/tcpdf/tcpdf.php
if [ -f "$tcpdf" ]; then
    measure "tcpdf.php" "$tcpdf"
else
    echo "tcpdf.php: not installed (package php-tcpdf)"
fi

mapfile -t sources < <(find "$corpus/wordpress" -name '*.php' 2>/dev/null | sort)
[ ${#sources[@]} -gt 0 ] || mapfile -t sources < <(find "$here/../tests/fixtures/samples" -type f | sort)
big="$tmp/ten-megabytes.php"
: > "$big"
while [ "$(stat -c %s "$big")" -lt 10000000 ]; do
    cat "${sources[@]}" >> "$big"
done
truncate -s 10000000 "$big"
measure "10 MB concatenation" "$big"
