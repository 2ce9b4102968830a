#!/usr/bin/env bash
# The page printers' figures on the report of a 32,767-record score file (1,928 Letter sheets),
# each a pair of commands run side by side, in turn, for BRENK_BENCH_REPEATS rounds [9]
# (bench/pages.py):
#  1. the whole run printing to a PDF (--printer pdf:) against the print system's own
#     text-to-PDF filter (cups-filters' texttopdf, run as a CUPS filter) on the same sheets as
#     UTF-8 text, as brenk-printout's text writer gives them, on the machine's cores and both
#     pinned to one core (taskset -c 0, where the program starts no worker); the files' sizes;
#  2. brenk-printout --pdf on the raw printer file against texttopdf;
#  3. a 10-record report as a PDF against the same report printed raw;
#  4. the whole run to the print system (--printer cups, a private cupsd of the tests) against
#     the same run to a PDF.
#   bench/pages.sh [RELEASE_BUILD_DIR [RUN_DIR]]
# Each figure is the median wall time with its spread, and the largest peak memory (GNU time).
# Without a build directory the release preset is built with the benchmark programs; RUN_DIR
# holds the score file SCORES.DAT (bench/run passes its own); without one it is made as
# bench/run makes it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/deps.sh
need_packages "the page benchmarks" "${BUILD_PACKAGES[@]}" poppler-utils cups-filters \
    cups-daemon python3 time
bin=${1:-}
run=${2:-}
repeats=${BRENK_BENCH_REPEATS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$bin" ]; then
    bin=$top/build/release
    if ! { cmake --preset release -DBRENK_BENCHMARKS=ON && cmake --build --preset release; } \
        >"$work/build.log" 2>&1; then
        tail -n 30 "$work/build.log" >&2
        exit 1
    fi
fi
bin=$(cd "$bin" && pwd)

if [ -z "$run" ]; then
    awk -v n=32767 'BEGIN {
        for (i = 1; i <= n; i++) {
            printf "STUDENT %d,CLASS %d,ROOM %d,TERM %d,", i, i % 7, i % 13, i % 3
            for (j = 0; j < 10; j++) printf "%d%s", (i * 37 + j * 11) % 1000, j < 9 ? "," : "\n"
        }
    }' >"$work/students.csv"
    run=$work/run
    mkdir -p "$run"
    "$bin/brenk-scores" import --force "$work/students.csv" "$run/SCORES.DAT" >/dev/null
fi
python3 bench/pages.py "$bin" "$(cd "$run" && pwd)" "$repeats"
