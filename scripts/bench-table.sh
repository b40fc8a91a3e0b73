#!/usr/bin/env bash
# The goal table of a benchmark run: reads the output of `ctest -L bench -V` (a file, or standard
# input) and prints one table of the "GOAL | program | row | figure | goal | anchor | verdict"
# lines the benchmarks print, then the benchmarks that printed none and those CTest counted
# failed. Ends non-zero when a row says FAILED or a benchmark failed.
#   bench-table.sh [OUTPUT_FILE]
set -euo pipefail
input="${1:-/dev/stdin}"
awk '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
# ctest -V puts "<test number>: " before each line of a test.
# Colour codes of a terminal may stand before a row.
{ line = $0; sub(/^[0-9]+: /, "", line); at = index(line, "GOAL | "); if (at > 1) line = substr(line, at) }
# The test each number belongs to: "N: Test command: ..." then "Test #N: name".
match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: [^ ]+/) {
    s = substr($0, RSTART, RLENGTH); sub(/^.*#[0-9]+: /, "", s); name = s
    ran[name] = 1
    if ($0 ~ /\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Not Run/) failedTest[name] = 1
    if ($0 ~ /\*\*\*Skipped/) skippedTest[name] = 1
}
line ~ /^GOAL [|]/ {
    count = split(line, f, "|")
    if (count < 7) next
    rows++
    for (i = 2; i <= 7; i++) cell[rows, i] = trim(f[i])
    # a verdict with bars of its own keeps them
    for (i = 8; i <= count; i++) cell[rows, 7] = cell[rows, 7] "/" trim(f[i])
    printed[cell[rows, 2]] = 1
    for (i = 2; i <= 7; i++) if (length(cell[rows, i]) > width[i]) width[i] = length(cell[rows, i])
}
END {
    split("program row figure goal anchor verdict", head, " ")
    for (i = 2; i <= 7; i++) if (length(head[i - 1]) > width[i]) width[i] = length(head[i - 1])
    if (width[3] > 70) width[3] = 70
    if (width[6] > 40) width[6] = 40
    printf "\n==== Benchmark goals ====\n"
    printf "%-*s | %-*s | %-*s | %-*s | %-*s | %s\n", width[2], "program", width[3], "row", \
        width[4], "figure", width[5], "goal", width[6], "anchor", "verdict"
    met = missed = skipped = failed = nogoal = 0
    for (r = 1; r <= rows; r++) {
        v = cell[r, 7]
        if (v == "MET") met++
        else if (v == "MISSED") missed++
        else if (v ~ /^SKIPPED/) skipped++
        else if (v ~ /^FAILED/) failed++
        else nogoal++
        printf "%-*s | %-*s | %-*s | %-*s | %-*s | %s\n", width[2], cell[r, 2], \
            width[3], substr(cell[r, 3], 1, width[3]), width[4], cell[r, 4], \
            width[5], cell[r, 5], width[6], substr(cell[r, 6], 1, width[6]), v
    }
    printf "\n%d rows: %d met, %d missed, %d failed, %d skipped, %d without a goal\n", \
        rows, met, missed, failed, skipped, nogoal
    silent = ""
    for (t in ran) if (!(t in printed)) silent = silent " " t
    if (silent != "") printf "benchmarks that printed no goal row:%s\n", silent
    broken = ""
    for (t in failedTest) broken = broken " " t
    if (broken != "") printf "benchmarks that failed:%s\n", broken
    exit (failed > 0 || broken != "") ? 1 : 0
}
' "$input"
