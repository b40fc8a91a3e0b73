#!/usr/bin/env bash
# Runs the command census (every built-in command in the assembled window) and writes its table
# to docs/commands.md, which the census test compares with the program from then on. Review the
# change as a diff: each line is a command and what it did (the first line of text it changed,
# what a dialog's Cancel and OK left, what a program it started was given), why it refuses, or
# why it is greyed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmake -S . -B build -G Ninja > /dev/null
cmake --build build --target app_census_tests
table=$(mktemp)
trap 'rm -f "$table"' EXIT
# The census fails while commands are inert or refuse unreviewed; its table is written all the
# same, and only a run that wrote one replaces the file.
(cd build/bin && QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} CORVEL_CENSUS_WRITE="$table" \
    ./app_census_tests --gtest_brief=1) || true
test -s "$table" || { echo "the census wrote no table" >&2; exit 1; }
cp "$table" docs/commands.md
git diff --stat -- docs/commands.md || true
