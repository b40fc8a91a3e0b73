#!/usr/bin/env bash
# Highlighting throughput of our highlighter and, in the same run on the same bytes, of
# kate-syntax-highlighter (package libkf5syntaxhighlighting-tools) with its PHP definition.
#   highlight.sh [BENCH_BINARY] [--scheme FILE] [FILE...]
# Without files it takes the PHP files of WordPress (package wordpress), else those of
# php-tcpdf, else the samples in tests/fixtures. The files are joined into one temporary file so
# that both programs read the same text in one process start.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-}"
if [ -z "$bench" ] || [ ! -x "$bench" ]; then
    bench="$here/../../../build/bin/highlight-bench"
else
    shift
fi
scheme_args=()
if [ "${1:-}" = "--scheme" ]; then
    scheme_args=(--scheme "$2")
    shift 2
fi
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    if [ -d /usr/share/wordpress/wp-includes ]; then
        mapfile -t files < <(find /usr/share/wordpress/wp-includes -name '*.php' | sort | head -n 400)
    elif [ -d /usr/share/php/tcpdf ]; then
        mapfile -t files < <(find /usr/share/php/tcpdf -name '*.php' | sort)
    else
        mapfile -t files < <(find "$here/../tests/fixtures/samples" -type f ! -name '*.dump' | sort)
    fi
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
all="$tmp/all.php"
cat "${files[@]}" > "$all"
bytes=$(stat -c %s "$all")
lines=$(wc -l < "$all")
echo "input: ${#files[@]} files joined, $bytes bytes, $lines lines"

"$bench" "${scheme_args[@]}" --min-seconds 1 "$all"

if command -v kate-syntax-highlighter > /dev/null; then
    # Its 5.x command line has no null output: HTML is written to /dev/null.
    start=$(date +%s.%N)
    kate-syntax-highlighter -s "PHP (HTML)" -f html -o /dev/null "$all"
    end=$(date +%s.%N)
    awk -v b="$bytes" -v l="$lines" -v s="$start" -v e="$end" 'BEGIN {
        t = e - s;
        printf "kate-syntax-highlighter: %.2f MB/s, %.0f lines/s (%.2f s, HTML to /dev/null)\n",
               b / 1e6 / t, l / t, t }'
else
    echo "kate-syntax-highlighter: not installed (package libkf5syntaxhighlighting-tools)"
fi
