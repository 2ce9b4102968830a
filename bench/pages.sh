#!/usr/bin/env bash
# The page renderer's figures, on the report of a 32,767-record score file (1,928 sheets):
#  - the raw run (brenk-report printing to a file), for scale;
#  - the same run printing to a PDF (--printer pdf:), the page printers' module loaded;
#  - brenk-printout: the raw printer file to text pages, and to a PDF (wall time, peak memory,
#    file size, page count);
#  - beside it, the print system's own text-to-PDF filter (cups-filters' texttopdf, run as a
#    CUPS filter) on the same sheets as UTF-8 text, as brenk-printout's text writer gives them.
# Each timed figure is the median of BRENK_BENCH_REPEATS runs [5]; memory is the largest.
#   bench/pages.sh [RELEASE_BUILD_DIR [RUN_DIR]]
# Without a build directory the release preset is built; RUN_DIR holds the score file SCORES.DAT
# (bench/run passes its own); without one it is made as bench/run makes it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/deps.sh
need_packages "the page benchmarks" "${BUILD_PACKAGES[@]}" poppler-utils cups-filters python3 time
bin=${1:-}
run=${2:-}
repeats=${BRENK_BENCH_REPEATS:-5}
texttopdf=/usr/lib/cups/filter/texttopdf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$bin" ]; then
    bin=$top/build/release
    if ! { cmake --preset release && cmake --build --preset release; } >"$work/build.log" 2>&1; then
        tail -n 30 "$work/build.log" >&2
        exit 1
    fi
fi
bin=$(cd "$bin" && pwd)

# Runs a command with standard input from $1 and standard output to $2; prints its wall time
# in milliseconds, its peak resident memory in KiB (from GNU time, a small C program, so the
# figure is the command's own) and its exit status.
measure() {
    python3 - "$work/rss" "$@" <<'EOF'
import os, subprocess, sys, time
rss, stdin, stdout, argv = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
with open(stdin, 'rb') as i, open(stdout, 'wb') as o:
    start = time.monotonic()
    code = subprocess.run(['/usr/bin/time', '-f', '%M', '-o', rss] + argv, stdin=i, stdout=o).returncode
    ms = (time.monotonic() - start) * 1000
with open(rss) as f:
    kib = f.read().split()[-1]
print(f"{ms:.1f} {kib} {code}")
EOF
}
# median of the first column, the largest second column, the last third column
median() { sort -n | awk '{ a[NR] = $1; if ($2 > m) m = $2; c = $3 } END { print a[int((NR + 1) / 2)], m, c }'; }
repeat() { for _ in $(seq "$repeats"); do "$@"; done | median; }

if [ -z "$run" ]; then
    awk -v n=32767 'BEGIN {
        for (i = 1; i <= n; i++) {
            printf "STUDENT %d,CLASS %d,ROOM %d,TERM %d,", i, i % 7, i % 13, i % 3
            for (j = 0; j < 10; j++) printf "%d%s", (i * 37 + j * 11) % 1000, j < 9 ? "," : "\n"
        }
    }' >"$work/students.csv"
    run=$work/run
    mkdir -p "$run"
    "$bin/brenk-scores" import --force "$work/students.csv" "$run/SCORES.DAT"
fi
run=$(cd "$run" && pwd)
printf 'SCORES.DAT\r' >"$work/keys"
# The report of the score file to $1 (a raw file or pdf:PATH), the file removed first.
report_run() {
    rm -f "${1#pdf:}"
    (cd "$run" && measure "$work/keys" /dev/null "$bin/brenk-report" --printer "$1" \
        --paper letter --clock '2026-03-01 09:05:07.49' 2>/dev/null)
}
read -r raw_ms raw_kib raw_status < <(repeat report_run "$work/report.prn")
raw=$work/report.prn
echo "raw run (brenk-report to a file, exit $raw_status): ${raw_ms} ms, peak ${raw_kib} KiB"
read -r run_ms run_kib run_status < <(repeat report_run "pdf:$work/run.pdf")
echo "the same run to a PDF (--printer pdf:, exit $run_status): ${run_ms} ms, peak ${run_kib} KiB," \
    "$(stat -c %s "$work/run.pdf") bytes"
raw_bytes=$(stat -c %s "$raw")

printout() { measure /dev/null /dev/null "$bin/brenk-printout" --paper letter "$@" "$raw"; }
read -r text_ms text_kib _ < <(repeat printout --text "$work/sheets.txt")
read -r pdf_ms pdf_kib pdf_status < <(repeat printout --pdf "$work/report.pdf")
read -r filter_ms filter_kib filter_status < <(repeat measure "$work/sheets.txt" "$work/filter.pdf" \
    "$texttopdf" 1 user title 1 '')
if [ "$pdf_status" -ne 0 ] || [ "$filter_status" -ne 0 ]; then
    echo "a conversion failed" >&2
    exit 1
fi

pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }
pdf_pages=$(pages "$work/report.pdf")
filter_pages=$(pages "$work/filter.pdf")
pdf_size=$(stat -c %s "$work/report.pdf")
filter_size=$(stat -c %s "$work/filter.pdf")

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "printer file: $raw_bytes bytes; as text sheets: $(stat -c %s "$work/sheets.txt") bytes"
echo "brenk-printout --text: ${text_ms} ms, peak ${text_kib} KiB"
echo "brenk-printout --pdf: ${pdf_ms} ms, peak ${pdf_kib} KiB, $pdf_size bytes, $pdf_pages pages"
echo "texttopdf on the same sheets: ${filter_ms} ms, peak ${filter_kib} KiB, $filter_size bytes, $filter_pages pages"
awk -v r="$run_ms" -v p="$pdf_ms" -v f="$filter_ms" -v n="$pdf_pages" -v ps="$pdf_size" -v fs="$filter_size" \
    -v k="$pdf_kib" 'BEGIN {
        printf "  PDF time / texttopdf time: %.2f (target: at most 1)\n", p / f
        printf "  the whole run to a PDF / texttopdf time: %.2f\n", r / f
        printf "  PDF size / texttopdf size: %.2f (target: under 1)\n", ps / fs
        printf "  peak memory %.1f MiB (target: under 40)\n", k / 1024
        printf "  cost per page: %.0f us, %.0f bytes\n", p * 1000 / n, ps / n
    }'
