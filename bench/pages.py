#!/usr/bin/env python3
"""The page printers' figures, each a pair of commands run side by side: A, B, A, B, ... for
ROUNDS rounds, so that the machine's changes of speed meet both alike. For each command the
median wall time with its spread (lowest to highest) and its largest peak memory; for the pair
the median of the rounds' ratios A / B with its spread.

    bench/pages.py BIN_DIR RUN_DIR ROUNDS

BIN_DIR is a release build (with bench/brenk-bench-print-server for the cups pair, built with
-DBRENK_BENCHMARKS=ON); RUN_DIR holds SCORES.DAT, the 32,767-record score file."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TEXTTOPDF = "/usr/lib/cups/filter/texttopdf"
CLOCK = "2026-03-01 09:05:07.49"


def run_once(cmd, stdin, stdout, cwd, env, ok=(0,), memory=False):
    """Wall time in ms of one run, or with `memory` its peak resident memory in KiB (GNU time's
    figure: time is a small C program, so the figure is the command's own, where a child of
    this Python process would count the pages of the Python process it started as); fails on
    an exit status not in `ok`."""
    rss = os.path.join(tempfile.gettempdir(), f"brenk-bench-rss-{os.getpid()}")
    wrap = ["/usr/bin/time", "-f", "%M", "-o", rss] if memory else []
    with open(stdin, "rb") as i, open(stdout, "wb") as o:
        start = time.monotonic()
        code = subprocess.run(wrap + cmd, stdin=i, stdout=o, stderr=subprocess.DEVNULL, cwd=cwd,
                              env=env).returncode
        ms = (time.monotonic() - start) * 1000
    if code not in ok:
        sys.exit(f"{cmd[0]} ended with {code}")
    if not memory:
        return ms
    with open(rss) as f:
        kib = int(f.read().split()[-1])
    os.unlink(rss)
    return kib


class Command:
    def __init__(self, name, cmd, stdin="/dev/null", stdout="/dev/null", cwd=None, env=None,
                 ok=(0,)):
        self.name, self.cmd, self.stdin, self.stdout, self.ok = name, cmd, stdin, stdout, ok
        self.cwd, self.env = cwd, env or dict(os.environ)
        self.ms, self.kib = [], 0

    def once(self):
        self.ms.append(run_once(self.cmd, self.stdin, self.stdout, self.cwd, self.env, self.ok))

    def memory(self):
        self.kib = run_once(self.cmd, self.stdin, self.stdout, self.cwd, self.env, self.ok, True)

    def figure(self):
        m = statistics.median(self.ms)
        return f"{m:.1f} ms ({min(self.ms):.1f}-{max(self.ms):.1f}), peak {self.kib / 1024:.1f} MiB"


def pair(title, a, b, rounds, target=None):
    a.memory(), b.memory()  # also the warm-up
    a.ms, b.ms = [], []
    for _ in range(rounds):
        a.once()
        b.once()
    ratios = [x / y for x, y in zip(a.ms, b.ms)]
    print(f"{title}")
    print(f"  A {a.name}: {a.figure()}")
    print(f"  B {b.name}: {b.figure()}")
    line = (f"  A / B: {statistics.median(ratios):.2f} "
            f"({min(ratios):.2f}-{max(ratios):.2f}) over {rounds} rounds")
    print(line + (f" (target: at most {target})" if target else ""))
    return statistics.median(ratios)


def pages(pdf):
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    return next(l.split()[1] for l in out.splitlines() if l.startswith("Pages:"))


def main():
    bin_dir, run_dir, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    work = tempfile.mkdtemp()
    try:
        keys = os.path.join(work, "keys")
        with open(keys, "wb") as f:
            f.write(b"SCORES.DAT\r")
        report = os.path.join(bin_dir, "brenk-report")
        printout = os.path.join(bin_dir, "brenk-printout")

        # The 32,767-record report ends with "Illegal function call" (status 3).
        # The paper is named for the page printers only: a raw printer takes none.
        def report_run(name, printer, cwd=run_dir, env=None, prefix=()):
            paper = ["--paper", "letter"] if ":" in printer else []
            return Command(name, [*prefix, report, "--printer", printer, *paper, "--clock",
                                  CLOCK], stdin=keys, cwd=cwd, env=env, ok=(0, 3))

        # The inputs: the raw report, its sheets as text (what texttopdf is given).
        raw = os.path.join(work, "report.prn")
        run_once([report, "--printer", raw, "--clock", CLOCK], keys, "/dev/null", run_dir,
                 dict(os.environ), (0, 3))
        sheets = os.path.join(work, "sheets.txt")
        run_once([printout, "--paper", "letter", "--text", sheets, raw], "/dev/null",
                 "/dev/null", None, dict(os.environ))
        small = os.path.join(work, "small")
        os.mkdir(small)
        with open(os.path.join(run_dir, "SCORES.DAT"), "rb") as f:
            with open(os.path.join(small, "SCORES.DAT"), "wb") as g:
                g.write(f.read(10 * 80))

        print(f"machine: {os.cpu_count()} CPUs; {rounds} rounds a pair after one warm-up "
              f"(which measures the peak memory); wall time median (lowest-highest)")
        print(f"printer file: {os.path.getsize(raw)} bytes; as text sheets: "
              f"{os.path.getsize(sheets)} bytes")
        run_pdf, filter_pdf = os.path.join(work, "run.pdf"), os.path.join(work, "filter.pdf")
        texttopdf = Command("texttopdf on the same sheets as text",
                            [TEXTTOPDF, "1", "user", "title", "1", ""], stdin=sheets,
                            stdout=filter_pdf)
        whole = report_run("the whole run to a PDF (--printer pdf:, 1,928 sheets)",
                           "pdf:" + run_pdf)
        pair("1. the report as a PDF against texttopdf (the sheets' streams on the "
             "machine's worker threads)", whole, texttopdf, rounds, 0.1)
        # On one core the program makes every stream itself; texttopdf on the same core.
        one = ["taskset", "-c", "0"]
        pair("1b. the same on one core (taskset -c 0, both)",
             report_run("the whole run to a PDF on one core", "pdf:" + run_pdf, prefix=one),
             Command(texttopdf.name + " on one core", one + texttopdf.cmd, stdin=sheets,
                     stdout=filter_pdf), rounds, 0.2)
        out_pdf = os.path.join(work, "printout.pdf")
        conv = Command("brenk-printout --pdf", [printout, "--paper", "letter", "--pdf", out_pdf,
                                                raw])
        texttopdf2 = Command(texttopdf.name, texttopdf.cmd, stdin=sheets, stdout=filter_pdf)
        pair("2. brenk-printout --pdf against texttopdf", conv, texttopdf2, rounds, 0.5)
        print(f"  sizes: the run's PDF {os.path.getsize(run_pdf)} bytes, {pages(run_pdf)} pages; "
              f"brenk-printout's {os.path.getsize(out_pdf)} bytes; texttopdf's "
              f"{os.path.getsize(filter_pdf)} bytes, {pages(filter_pdf)} pages; "
              f"{os.path.getsize(run_pdf) / os.path.getsize(filter_pdf):.3f} x "
              f"(target: at most 0.15)")

        pair("3. a 10-record report as a PDF against the raw run",
             report_run("10 records to a PDF", "pdf:" + os.path.join(work, "small.pdf"), small),
             report_run("10 records raw", os.path.join(work, "small.prn"), small), rounds, 2)

        server = os.path.join(bin_dir, "bench", "brenk-bench-print-server")
        if not os.path.exists(server):
            print("4. cups against pdf: left out: no", server, "(build with -DBRENK_BENCHMARKS=ON)")
            return
        cupsd = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True)
        env = dict(os.environ)
        env.pop("LPDEST", None)
        env.pop("PRINTER", None)
        for line in cupsd.stdout:
            line = line.strip()
            if line == "ready":
                break
            name, value = line.split("=", 1)
            env[name] = value
        try:
            pair("4. the report to the print system against the same run to a PDF",
                 report_run("--printer cups:brenk (a private cupsd)", "cups:brenk", env=env),
                 report_run("--printer pdf:", "pdf:" + run_pdf), rounds, 1.1)
        finally:
            cupsd.stdin.close()
            cupsd.wait()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
