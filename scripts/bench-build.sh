#!/usr/bin/env bash
# Build-time benchmark, run on its own (it is not part of scripts/bench.sh: it takes minutes and
# measures the build, not the program). Clones the committed tree twice into two temporary
# folders and builds both from scratch with a private, empty ccache: the first clone cold, the
# second warm from the first one's cache, the way CI builds a fresh clone in a new folder each
# run. Prints configure and build times and ccache's hit rate of each build.
#
#   bash scripts/bench-build.sh [revision]      (default HEAD)
#
# BENCH_JOBS (default 2) is the -j of both builds; BENCH_CPUS (default 0,1, empty for all) pins
# them to those processors with taskset, so an 8-core machine measures a 2-core one.
# BENCH_CMAKE_ARGS adds options to the configure step (e.g. "-DCORVEL_PCH=ON" to compare);
# BENCH_CI=1 configures as .ci/run does (warnings as errors, no debug information, no benchmark
# programs). BENCH_CI_RUN=1 then runs all of .ci/run as well, in a third fresh clone with an
# empty cache of its own, pinned the same way, and prints its stage times (an hour or more on
# two cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
jobs=${BENCH_JOBS:-2}
cpus=${BENCH_CPUS-0,1}

ci_args=()
if [ "${BENCH_CI:-0}" = 1 ]; then
    ci_args=(-DCORVEL_WERROR=ON -DCORVEL_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
fi

pin=()
if [ -n "$cpus" ] && command -v taskset >/dev/null; then
    pin=(taskset -c "$cpus")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/corvel-bench-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
export CCACHE_DIR=$work/ccache
mkdir -p "$CCACHE_DIR"

# Seconds since the epoch with two decimals.
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# ccache statistics as "hits misses uncacheable" (direct + preprocessed hits, misses, and calls
# that could not be cached at all).
stats() {
    ccache --print-stats | awk -F'\t' '
        $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hit += $2 }
        $1 == "cache_miss" { miss += $2 }
        $1 ~ /^(could_not_use_precompiled_header|could_not_use_modules|preprocessor_error|compiler_produced_stdout|compiler_produced_empty_output|unsupported_compiler_option|unsupported_source_language|unsupported_code_directive|multiple_source_files|autoconf_test|bad_compiler_arguments|compile_failed|internal_error|missing_cache_file|no_input_file|output_to_stdout|recache|bad_output_file|compiler_check_failed|could_not_find_compiler|error_hashing_extra_file|unsupported_environment_variable|called_for_link|called_for_preprocessing)$/ { unc += $2 }
        END { printf "%d %d %d\n", hit, miss, unc }'
}

# The task time of a build from its ninja log, by kind: compiled objects, moc (the autogen steps
# and the objects of their output), links (programs and libraries) and the rest; the objects
# split again by whose they are: the test programs', the benchmark programs' and the rest (the
# libraries, the program and its tools).
task_split() {
    # A task with several outputs has a line for each: counted once.
    awk 'NR > 1 && !seen[$1 " " $2 " " $5]++ {
        d = ($2 - $1) / 1000
        if ($4 ~ /_autogen/ || $4 ~ /mocs_compilation/) moc += d
        else if ($4 ~ /\.o$/) {
            obj += d
            if ($4 ~ /_tests?\.dir\//) tests += d
            else if ($4 ~ /[-_]bench\.dir\//) bench += d
            else libs += d
        }
        else if ($4 ~ /\.(a|so)$/ || $4 ~ /^bin\//) link += d
        else other += d
    } END {
        printf "      tasks: objects %.0fs, moc %.0fs, link %.0fs, other %.0fs\n", obj, moc, link, other
        printf "      objects: libraries and program %.0fs, test programs %.0fs, benchmarks %.0fs\n", libs, tests, bench
    }' "$1"
}

# clone DIR: a fresh clone of the revision in DIR.
clone() {
    local dir=$1
    git clone --quiet --no-local "$root" "$dir"
    git -C "$dir" checkout --quiet "$rev"
}

run() {
    local name=$1 dir=$work/$1
    clone "$dir"
    # The page scripts scripts/install-deps.sh vendors from pinned npm packages, outside the
    # build: taken from this tree.
    local vendored
    for vendored in scripts/jstools/dist scripts/diff/dist scripts/aichat/dist \
        scripts/terminal/dist; do
        if [ -d "$root/$vendored" ]; then
            cp -r "$root/$vendored" "$dir/$vendored"
        fi
    done
    ccache --zero-stats >/dev/null
    local t0 t1 t2 cpu
    t0=$(now)
    # shellcheck disable=SC2086 # the options are meant to split
    (cd "$dir" && "${pin[@]}" cmake -S . -B build -G Ninja "${ci_args[@]}" ${BENCH_CMAKE_ARGS:-} \
        >/dev/null)
    t1=$(now)
    # CPU time (user + system) of the build as well: on a busy machine it moves less than the
    # wall-clock time does.
    if ! cpu=$( { TIMEFORMAT='%U %S'; time (cd "$dir" && "${pin[@]}" cmake --build build \
        -j "$jobs" >"$work/$name.log" 2>&1); } 2>&1); then
        tail -n 30 "$work/$name.log"
        echo "The $name build failed." >&2
        exit 1
    fi
    cpu=$(awk '{ printf "%.0f", $1 + $2 }' <<<"$cpu")
    t2=$(now)
    read -r hit miss unc < <(stats)
    local calls=$((hit + miss + unc))
    local rate=0
    [ "$calls" -gt 0 ] && rate=$((100 * hit / calls))
    printf '%-5s configure %5ss  build %6ss (CPU %ss)  ccache: %d hits, %d misses, %d uncacheable (%d%% hit)\n' \
        "$name" "$(elapsed "$t0" "$t1")" "$(elapsed "$t1" "$t2")" "$cpu" "$hit" "$miss" "$unc" "$rate"
    task_split "$dir/build/.ninja_log"
}

echo "Building $(git -C "$root" rev-parse --short "$rev") with -j$jobs${cpus:+ on CPUs $cpus}" \
    "${ci_args[*]}" "${BENCH_CMAKE_ARGS:-}"
run cold
run warm

# All of CI, cold: a fresh clone (it vendors its page scripts itself) and an empty cache.
if [ "${BENCH_CI_RUN:-0}" = 1 ]; then
    dir=$work/ci
    clone "$dir"
    export CCACHE_DIR=$work/ccache-ci
    mkdir -p "$CCACHE_DIR"
    t0=$(now)
    status=0
    (cd "$dir" && "${pin[@]}" .ci/run >"$work/ci.log" 2>&1) || status=$?
    t1=$(now)
    sed -n '/^=== Stage times/,$p' "$work/ci.log"
    printf 'ci    .ci/run %ss (%.1f min), exit status %d\n' "$(elapsed "$t0" "$t1")" \
        "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 60 }')" "$status"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$work/ci.log"
        exit 1
    fi
fi
