#!/usr/bin/env python3
"""scripts/run-sample as a user meets it: from a pipe, run after run, with the printers the
arguments name; and on a terminal (tmux), where the hint has to stay readable until the user
starts the program and the program's closing line has to say where the report went.

The script builds the release preset of the checkout it belongs to and runs the sample in the
directory BRENK_SAMPLE_RUN names (here one of the test's own), so the checkout's sample-run/ is
left alone.

    run_sample_e2e.py --script scripts/run-sample --work DIR CASE
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_e2e import PROMPT, Failure, Terminal, screen_80  # noqa: E402

CLOCK = "2026-03-01 09:05:07.49"
# The script may have to build the release preset first.
BUILD_WAIT_S = 300.0
# How long the hint has to stay on the screen untouched while no key is pressed.
HOLD_S = 2.0
POLL_S = 0.02


def header_line():
    """The first line of every page, from the layout: the page-start byte 140 in column 1, the
    title from column 30, the date from column 55, the time from column 70, then CR LF."""
    line, column = b"\x8c", 2
    for at, text in ((30, b"BRENK STUDENT REPORT"), (55, b"03-01-2026"), (70, b"09:05:07")):
        line += b" " * (at - column) + text
        column = at + len(text)
    return line + b"\r\n"


def check_one_report(data, students, what):
    """DATA is one whole report of STUDENTS students: it opens with the page header, and holds
    one page-start byte for each page of seventeen students."""
    if not data.startswith(header_line()):
        raise Failure("%s does not open with the page header: %r" % (what, data[:90]))
    pages = data.count(b"\x8c")
    if pages != (students + 16) // 17:
        raise Failure("%s holds %d pages for %d students" % (what, pages, students))


class Sample:
    """The script run from a pipe, in a directory of its own."""

    def __init__(self, options, name):
        self.script = options.script
        self.work = os.path.join(options.work, name)
        shutil.rmtree(self.work, ignore_errors=True)
        self.run_dir = os.path.join(self.work, "run")
        os.makedirs(self.run_dir)

    def path(self, name):
        return os.path.join(self.run_dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def students(self):
        # The score file holds one 80-byte record a student.
        return os.path.getsize(self.path("SCORES.DAT")) // 80

    def run(self, keys, *args):
        env = dict(os.environ, BRENK_SAMPLE_RUN="run")
        result = subprocess.run([self.script, "--clock", CLOCK] + list(args), cwd=self.work,
                                env=env, input=keys, capture_output=True, timeout=BUILD_WAIT_S)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def run_expecting(self, keys, args, status, closing):
        """The program's closing line is the last line of standard error."""
        got, out, err = self.run(keys, *args)
        last = err.splitlines()[-1] if err else ""
        if got != status or not re.fullmatch(closing, last):
            raise Failure("run-sample %s with keys %r: status %d, closing line %r, expected %d, %r"
                          "\nstandard error:\n%s" % (" ".join(args), keys, got, last, status,
                                                     closing, err))
        return out, err


# The closing line's beginning before the sample's students are known.
ANY_REPORT = r"brenk-report: \d+ pages? \(\d+ students?\)"


def report_line(students, where):
    """The closing line of a run that printed the whole report of STUDENTS students: the pages
    (seventeen students a page), the students, then WHERE (a pattern)."""
    pages = (students + 16) // 17
    return (re.escape("brenk-report: %d page%s (%d students)" % (pages, "" if pages == 1 else "s",
                                                                 students)) + where)


def thousands(n):
    return "{:,}".format(n)


def case_pipe_runs(options):
    """Two runs from a pipe: the report file holds one report after each, the same one."""
    s = Sample(options, "pipe_runs")
    reports = []
    for attempt in (1, 2):
        s.run_expecting(b"SCORES.DAT\r", [], 0, ANY_REPORT + r": [\d,]+ bytes to LPT1\.PRN")
        data = s.read("LPT1.PRN")
        check_one_report(data, s.students(), "LPT1.PRN after run %d" % attempt)
        reports.append(data)
    if reports[0] != reports[1]:
        raise Failure("the second run's report differs from the first's")
    s.run_expecting(b"SCORES.DAT\r", [], 0,
                    report_line(s.students(), re.escape(": %s bytes to LPT1.PRN"
                                                        % thousands(len(reports[0])))))


def case_pipe_printers(options):
    """Where the report goes, and what the closing line says, for the printers the arguments
    name; a file the user names is never emptied; the default one is removed before every run. A machine without
    a printer ends the report with a run-time error (status 3), and so does a key source that
    ends before Enter."""
    s = Sample(options, "pipe_printers")
    s.run_expecting(b"SCORES.DAT\r", [], 0, ANY_REPORT + r": [\d,]+ bytes to LPT1\.PRN")
    report = s.read("LPT1.PRN")
    old = b"AN OLD REPORT\r\n"
    size = thousands(len(report))

    def whole(where):
        return report_line(s.students(), re.escape(where))

    # (keys, arguments, status, closing line, file, what the file holds after the run)
    rows = [
        (b"NOPE.DAT\r",   [],                                0, re.escape("brenk-report: nothing was printed to LPT1.PRN"),          "LPT1.PRN", None),
        (b"SCORES.DAT\r", ["--printer", "mine.prn"],         0, whole(": appended %s bytes to mine.prn (it held %d bytes before)" % (size, len(old))), "mine.prn", old + report),
        (b"SCORES.DAT\r", ["--printer=mine.prn"],            0, whole(": appended %s bytes to mine.prn (it held %d bytes before)" % (size, len(old))), "mine.prn", old + report),
        (b"SCORES.DAT\r", ["--printer", "new.prn"],          0, whole(": %s bytes to new.prn" % size),                               "new.prn",  report),
        (b"SCORES.DAT\r", ["--printer", "none"],             3, re.escape("brenk-report: nothing was printed: the machine has no printer (--printer none)"), "LPT1.PRN", None),
        (b"SCORES.DAT\r", ["--printer", "|cat > cmd.prn"],   0, whole(": %s bytes into the command 'cat > cmd.prn'" % size),        "cmd.prn",  report),
        (b"",             [],                                3, re.escape("brenk-report: nothing was printed to LPT1.PRN"),          "LPT1.PRN", None),
    ]
    for keys, args, status, closing, name, holds in rows:
        for leftover in ("LPT1.PRN", "mine.prn", "new.prn", "cmd.prn"):
            if os.path.exists(s.path(leftover)):
                os.remove(s.path(leftover))
        s.write("LPT1.PRN", old)
        s.write("mine.prn", old)
        _, err = s.run_expecting(keys, args, status, closing)
        if keys == b"" and "brenk-report: the keys ran out: " not in err:
            raise Failure("standard error does not say the keys ran out: %r" % err)
        if holds is None:
            if os.path.exists(s.path(name)):
                raise Failure("%s is there after %r: %r" % (name, args, s.read(name)))
        elif s.read(name) != holds:
            raise Failure("%s after %r holds %r..." % (name, args, s.read(name)[:100]))
    # The page printers: a PDF made afresh, with a page a sheet; text pages added at the end.
    pages = (s.students() + 16) // 17
    for attempt in (1, 2):
        s.run_expecting(b"SCORES.DAT\r", ["--printer", "pdf:report.pdf"], 0,
                        whole(" to report.pdf"))
        info = subprocess.run(["pdfinfo", s.path("report.pdf")], capture_output=True, text=True)
        if not re.search(r"^Pages:\s+%d$" % pages, info.stdout, re.M):
            raise Failure("report.pdf after run %d: %s%s" % (attempt, info.stdout, info.stderr))
    s.run_expecting(b"SCORES.DAT\r", ["--printer", "text:report.txt"], 0, whole(" to report.txt"))
    first = s.read("report.txt")
    # A second run begins its first sheet with a form feed.
    s.run_expecting(b"SCORES.DAT\r", ["--printer", "text:report.txt"], 0,
                    whole(" appended to report.txt (it held %s bytes before)" % thousands(len(first))))
    if s.read("report.txt") != first + b"\f" + first:
        raise Failure("report.txt after the second run is not the first run's text twice")


def wait_until(predicate, seconds, what, term):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(POLL_S)
    raise Failure("timed out waiting for %s; the screen:\n%s" % (what, term.dump()))


def case_terminal(options):
    """In a terminal: the hint before the display, kept until Enter; the display; the closing
    line below the display after the run, the shell's prompt below it."""
    s = Sample(options, "terminal")
    t = Terminal(s.work, "run-sample")
    try:
        t.type("export BRENK_SAMPLE_RUN=run S='%s'; clear" % s.script)
        t.keys("Enter")
        t.wait_for(lambda: t.rows()[0] == "$" and t.rows()[1] == "", "the cleared screen")
        command = "\"$S\" --clock '%s'" % CLOCK
        t.type(command)
        t.keys("Enter")
        sample = os.path.join(os.path.dirname(os.path.dirname(s.script)), "samples", "class.csv")
        hint = [
            "$ " + command,
            "The sample class %s is the score file run/SCORES.DAT." % sample,
            "At the prompt, type SCORES.DAT and press Enter.",
            "The report goes to LPT1.PRN beside it, unless --printer says otherwise.",
            "Ctrl+C at the prompt ends the program without a report.",
            "Press Enter to start.",
        ]

        def joined():
            # The screen's lines with the terminal's own line wraps joined again.
            text = t.tmux("capture-pane", "-p", "-J", "-t", "main")
            lines = [r.rstrip() for r in text.split("\n")]
            while lines and lines[-1] == "":
                lines.pop()
            return lines

        wait_until(lambda: joined() == hint, BUILD_WAIT_S, "the hint:\n" + "\n".join(hint), t)
        # Nothing is pressed: the hint stays as it is, and the program has not started.
        shown = t.rows()
        deadline = time.monotonic() + HOLD_S
        while time.monotonic() < deadline:
            if t.rows() != shown:
                raise Failure("the hint was changed before Enter:\n" + t.dump())
            time.sleep(POLL_S)
        t.keys("Enter")
        t.wait_screen(screen_80(PROMPT), (12, 35), "the title screen and the prompt")
        t.type("SCORES.DAT")
        t.keys("Enter")
        t.wait_for(lambda: t.rows()[13] == "REPORT FINISHED" and t.rows()[16] == "$",
                   "the end of the run and the shell's prompt")
        size = os.path.getsize(s.path("LPT1.PRN"))
        pages = (s.students() + 16) // 17
        closing = "brenk-report: %d pages (%d students): %s bytes to LPT1.PRN" % (
            pages, s.students(), thousands(size))
        t.wait_screen(screen_80(PROMPT + "SCORES.DAT", "REPORT FINISHED", "", closing, "$"),
                      (16, 2), "the closing line below the display")
        check_one_report(s.read("LPT1.PRN"), s.students(), "LPT1.PRN")
        t.type("echo status=$?")
        t.keys("Enter")
        t.wait_for(lambda: t.rows()[17] == "status=0", "the exit status 0")
    finally:
        t.close()


CASES = {
    "pipe_runs": case_pipe_runs,
    "pipe_printers": case_pipe_printers,
    "terminal": case_terminal,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    options.script = os.path.abspath(options.script)
    options.work = os.path.abspath(options.work)
    if shutil.which("tmux") is None:
        print("tmux is not installed (scripts/test installs it)", file=sys.stderr)
        return 1
    try:
        CASES[options.case](options)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("passed: " + options.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
