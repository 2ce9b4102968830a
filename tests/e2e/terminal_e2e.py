#!/usr/bin/env python3
"""brenk-report as a user meets it: run in a shell inside an 80x25 tmux window, typed at with
send-keys, read back with capture-pane and the cursor position.

Each case runs in its own tmux server (private socket) and its own working directory. The
program is started through run.sh, which records the terminal modes (stty -g) before and after
the run and the exit status, so every case can check that the terminal was given back.
Every wait is a bounded poll of the screen or of a file; nothing sleeps for a fixed time.

    terminal_e2e.py --binary B --scores S --samples CSV --work DIR CASE
"""

import argparse
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time

WAIT_S = 15.0
POLL_S = 0.02

PROMPT = "Enter name of Score file to print? "

TITLE_MIDDLES = [
    " " * 39,
    "    BRENK STUDENT REPORT GENERATOR     ",
    "                 by                    ",
    "          Dorwen P. Halvick            ",
    " " * 39,
]


def title_rows_80():
    """Rows 1 to 7 on an 80-column display: the box from column 20 to column 60."""
    rows = [" " * 19 + "╔" + "═" * 39 + "╗"]
    rows += [" " * 19 + "║" + m + "║" for m in TITLE_MIDDLES]
    rows.append(" " * 19 + "╚" + "═" * 39 + "╝")
    return rows


def screen_80(prompt_line, *below):
    """The whole 80x25 screen: the title, five empty rows, the prompt row, what follows."""
    rows = title_rows_80() + [""] * 5 + [prompt_line] + list(below)
    return rows + [""] * (25 - len(rows))


def screen_40_at_prompt():
    """A 40-column display at the prompt. Every title statement takes three rows (19 blanks and
    the left character; the middle and the right character, filling the row; an empty row),
    so the seven statements end on row 22; the five empty lines scroll three times, which takes
    the first statement's rows away, and the prompt stands on row 24."""
    lefts = ["║"] * 5 + ["╚"]
    middles = TITLE_MIDDLES + ["═" * 39]
    rights = ["║"] * 5 + ["╝"]
    rows = []
    for left, middle, right in zip(lefts, middles, rights):
        rows += [" " * 19 + left, middle + right, ""]
    rows += [""] * (23 - len(rows))
    rows.append(PROMPT)
    return rows + [""]


class Failure(Exception):
    pass


class Terminal:
    """One tmux server with one 80x25 window running an interactive shell."""

    def __init__(self, work, name):
        self.work = work
        self.socket = "brenk-e2e-%d-%s" % (os.getpid(), name)
        conf = os.path.join(work, "tmux.conf")
        term = "tmux-256color" if shutil.which("infocmp") and subprocess.run(
            ["infocmp", "tmux-256color"], capture_output=True).returncode == 0 else "screen"
        with open(conf, "w") as f:
            f.write("set -g status off\n"
                    "set -s escape-time 0\n"
                    "set -g bell-action none\n"
                    "set -g visual-bell off\n"
                    'set -g default-terminal "%s"\n' % term)
        shell = ("cd '%s' && exec env -u PROMPT_COMMAND PS1='$ ' HISTFILE=/dev/null "
                 "bash --norc --noprofile -i" % work)
        self.tmux("-f", conf, "new-session", "-d", "-x", "80", "-y", "25", "-s", "main", shell)
        self.wait_for(lambda: self.rows()[0].startswith("$"), "the shell's prompt")

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket] + list(args),
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "main", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "main", "-l", text)

    def rows(self):
        text = self.tmux("capture-pane", "-p", "-t", "main")
        rows = [r.rstrip() for r in text.split("\n")][:25]
        return rows + [""] * (25 - len(rows))

    def cursor(self):
        y, x, shown = self.tmux("display-message", "-p", "-t", "main",
                                "#{cursor_y} #{cursor_x} #{cursor_flag}").split()
        return int(y), int(x), shown == "1"

    def dump(self):
        return "\n".join("%2d|%s" % (i + 1, r) for i, r in enumerate(self.rows())) + \
            "\ncursor %s" % (self.cursor(),)

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(POLL_S)
        raise Failure("timed out waiting for %s; the screen:\n%s" % (what, self.dump()))

    def wait_screen(self, expected, cursor, what):
        """Waits until every row and the cursor (row, column from 0) are as expected."""
        expected = [r.rstrip() for r in expected] + [""] * (25 - len(expected))
        self.wait_for(lambda: self.rows() == expected and self.cursor()[:2] == cursor,
                      "%s (cursor %s):\n%s" % (what, cursor, "\n".join(expected)))

    def wait_file(self, name):
        path = os.path.join(self.work, name)
        self.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0,
                      "the file " + name)
        with open(path) as f:
            return f.read().strip()


class Case:
    def __init__(self, options, name):
        self.options = options
        self.work = os.path.join(options.work, name)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        subprocess.run([options.scores, "import", options.samples,
                        os.path.join(self.work, "SCORES.DAT")], check=True)
        # run.sh keeps standard error in stderr.txt; run-tty.sh leaves it on the terminal.
        for script, errors in (("run.sh", " 2> stderr.txt"), ("run-tty.sh", "")):
            with open(os.path.join(self.work, script), "w") as f:
                f.write("#!/bin/sh\n"
                        "# The program in the foreground of this terminal; its pid, its exit\n"
                        "# status and the terminal modes before and after it.\n"
                        "rm -f pid status after.stty stderr.txt\n"
                        "stty -g > before.stty\n"
                        "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' '%s' \"$@\"%s\n"
                        "echo $? > status\n"
                        "stty -g > after.stty\n" % (options.binary, errors))
            os.chmod(os.path.join(self.work, script), 0o755)
        self.term = Terminal(self.work, name)

    def start(self, *args, errors_on_terminal=False):
        script = "./run-tty.sh " if errors_on_terminal else "./run.sh "
        self.term.type(script + " ".join(args))
        self.term.keys("Enter")

    def check_ended(self, status):
        """The run is over: exit status, the terminal's modes as before, the cursor shown."""
        got = self.term.wait_file("status")
        if got != str(status):
            raise Failure("exit status %s, expected %s\n%s" % (got, status, self.term.dump()))
        before = self.term.wait_file("before.stty")
        after = self.term.wait_file("after.stty")
        if before != after:
            raise Failure("terminal modes not given back:\n before %s\n after  %s" % (before, after))
        self.term.wait_for(lambda: self.term.cursor()[2], "the cursor shown after the run")

    def close(self):
        self.term.close()


def case_typing(c):
    """The title, the prompt, editing keys one by one, Enter on the sample file."""
    t = c.term
    c.start()
    t.wait_screen(screen_80(PROMPT), (12, 35), "the title screen and the prompt")
    steps = [
        (["-l", "SCORES.DXTQ"], "SCORES.DXTQ", 46),
        (["Left", "Left", "Left"], "SCORES.DXTQ", 43),
        (["IC"], "SCORES.DXTQ", 43),          # insert mode on: nothing drawn
        (["-l", "A"], "SCORES.DAXTQ", 44),     # inserted, the rest moved right
        (["Home"], "SCORES.DAXTQ", 44),        # Home only sounds the warning
        (["DC"], "SCORES.DATQ", 44),           # the character under the cursor goes
        (["End"], "SCORES.DATQ", 46),
        (["BSpace"], "SCORES.DAT", 45),
    ]
    for keys, line, column in steps:
        t.keys(*keys)
        t.wait_screen(screen_80(PROMPT + line), (12, column), "after %s" % " ".join(keys))
    t.keys("Enter")
    # "REPORT FINISHED" below the typed line, one empty row, then the shell's prompt.
    t.wait_screen(screen_80(PROMPT + "SCORES.DAT", "REPORT FINISHED", "", "$"), (15, 2),
                  "the end of the report")
    c.check_ended(0)
    with open(os.path.join(c.work, "LPT1.PRN"), "rb") as f:
        if b"BRENK STUDENT REPORT" not in f.read():
            raise Failure("LPT1.PRN holds no report")


def case_closing_line(c):
    """A score file named on the command line: the program types it at the prompt itself. At
    the end, below the display on the terminal, the line that says where the report went."""
    t = c.term
    c.start("--printer", "pdf:report.pdf", "SCORES.DAT", errors_on_terminal=True)
    students = os.path.getsize(os.path.join(c.work, "SCORES.DAT")) // 80
    pages = (students + 16) // 17
    closing = "brenk-report: %d pages (%d students) to report.pdf" % (pages, students)
    t.wait_screen(screen_80(PROMPT + "SCORES.DAT", "REPORT FINISHED", "", closing, "$"), (16, 2),
                  "the name typed, the end of the report and the closing line")
    c.check_ended(0)
    info = subprocess.run(["pdfinfo", os.path.join(c.work, "report.pdf")], capture_output=True,
                          text=True)
    if not re.search(r"^Pages:\s+%d$" % pages, info.stdout, re.M):
        raise Failure("report.pdf: %s%s" % (info.stdout, info.stderr))


def case_break(c):
    """Ctrl+C at the prompt: "*Break*" below the typed text, the shell's prompt below it."""
    t = c.term
    c.start()
    t.wait_screen(screen_80(PROMPT), (12, 35), "the prompt")
    t.type("ABC")
    t.wait_screen(screen_80(PROMPT + "ABC"), (12, 38), "the typed text")
    t.keys("C-c")
    t.wait_screen(screen_80(PROMPT + "ABC", "*Break*", "$"), (14, 2), "the break end")
    c.check_ended(3)


def case_forty_columns(c):
    """A display found in 40-column mode, and a run-time error end (the keyboard device can
    not be opened in random mode)."""
    t = c.term
    c.start("--video-mode", "1")
    t.wait_screen(screen_40_at_prompt(), (23, 35), "the 40-column title screen")
    t.type("KYBD:")
    t.keys("Enter")
    message = re.compile(r"^Bad file mode at address [0-9A-F]{4}:[0-9A-F]{4}$")
    t.wait_for(lambda: any(message.match(r) for r in t.rows()), "the error message")
    c.check_ended(3)
    rows = t.rows()
    at = [i for i, r in enumerate(rows) if message.match(r)][0]
    if not any(r == PROMPT + "KYBD:" for r in rows[:at]):
        raise Failure("the typed line is not above the message:\n" + t.dump())
    if not any(r.startswith("$") for r in rows[at + 1:]):
        raise Failure("no shell prompt below the message:\n" + t.dump())
    if any(len(r) > 40 for r in rows[:at + 1]):
        raise Failure("the 40-column display drew past column 40:\n" + t.dump())


def case_signals(c):
    """Every signal from outside whose default is to end the process (SIGTERM, SIGHUP, SIGUSR1,
    ...), SIGQUIT and the fault signals end the run at once at the prompt, with the terminal
    given back and the process ended by the signal."""
    t = c.term
    ending = ("TERM", "HUP", "QUIT", "USR1", "USR2", "ALRM", "XCPU", "VTALRM", "PROF", "PWR",
              "STKFLT", "POLL", "SYS", "SEGV", "ABRT")
    for name, number in ((name, getattr(signal, "SIG" + name)) for name in ending):
        t.type("clear")
        t.keys("Enter")
        c.start()
        t.wait_screen(screen_80(PROMPT), (12, 35), "the prompt before SIG" + name)
        t.type("AB")
        t.wait_screen(screen_80(PROMPT + "AB"), (12, 37), "the typed text")
        pid = int(t.wait_file("pid"))
        os.kill(pid, number)
        c.check_ended(128 + number)
        t.wait_for(lambda: t.rows()[12] == PROMPT + "AB", "the display kept after SIG" + name)


def case_suspend(c):
    """Ctrl+Z stops the program with the terminal given back; fg draws everything again and
    the keys are raw again."""
    t = c.term
    c.start()
    t.wait_screen(screen_80(PROMPT), (12, 35), "the prompt")
    t.type("AB")
    t.wait_screen(screen_80(PROMPT + "AB"), (12, 37), "the typed text")
    t.keys("C-z")
    t.wait_for(lambda: any("Stopped" in r for r in t.rows()), "the shell's note of the stop")
    before = t.wait_file("before.stty")
    t.type("stty -g > stopped.stty")
    t.keys("Enter")
    stopped = t.wait_file("stopped.stty")
    if stopped != before:
        raise Failure("terminal modes while stopped:\n %s\nexpected\n %s" % (stopped, before))
    t.type("clear; fg")
    t.keys("Enter")
    t.wait_screen(screen_80(PROMPT + "AB"), (12, 37), "the display drawn again after fg")
    # Raw again: an arrow key reaches the line editor instead of being echoed.
    t.keys("Left")
    t.type("X")
    t.wait_screen(screen_80(PROMPT + "AX"), (12, 37), "overwriting after Left")
    t.keys("C-c")
    t.wait_screen(screen_80(PROMPT + "AX", "*Break*", "$"), (14, 2), "the break end")
    c.check_ended(3)


def case_bytes_per_key(c):
    """What typing and editing a 30-character name costs in terminal output."""
    t = c.term
    c.start()
    t.wait_screen(screen_80(PROMPT), (12, 35), "the prompt")
    out = os.path.join(c.work, "output.bytes")
    t.tmux("pipe-pane", "-o", "-t", "main", "cat > '%s'" % out)
    line = ""
    cursor = 0
    keys = 0
    name = "ABERNATHY-BLACKWOOD-CARRINGTON"  # 30 characters
    for ch in name:
        t.type(ch)
        line += ch
        cursor += 1
        keys += 1
        t.wait_screen(screen_80(PROMPT + line), (12, 35 + cursor), "typing")
    edits = [["Left"]] * 10 + [["IC"]] + [["-l", "x"]] * 5 + [["End"]] + [["BSpace"]] * 5 + \
        [["Left"]] * 3 + [["DC"]] * 3
    for key in edits:
        t.keys(*key)
        keys += 1
        if key == ["Left"]:
            cursor -= 1
        elif key[0] == "-l":
            line = line[:cursor] + key[1] + line[cursor:]
            cursor += 1
        elif key == ["End"]:
            cursor = len(line)
        elif key == ["BSpace"]:
            line = line[:cursor - 1] + line[cursor:]
            cursor -= 1
        elif key == ["DC"]:
            line = line[:cursor] + line[cursor + 1:]
        t.wait_screen(screen_80(PROMPT + line), (12, 35 + cursor), "editing (%s)" % key[-1])
    t.tmux("pipe-pane", "-t", "main")
    t.wait_for(lambda: os.path.exists(out), "the recorded output")
    size = os.path.getsize(out)
    per_key = size / keys
    print("terminal output: %d bytes for %d keys, %.1f bytes per key" % (size, keys, per_key))
    if per_key > 300:
        raise Failure("%.1f bytes per key is more than a few hundred" % per_key)
    t.keys("C-c")
    c.check_ended(3)


def case_window_change(c):
    """The window shrinks below the display and grows again: the display is clipped, drawn
    again whole, the report still runs, and standard error says that text was not shown."""
    t = c.term
    c.start()
    t.wait_screen(screen_80(PROMPT), (12, 35), "the prompt")
    t.type("SCORES.DAT")
    t.wait_screen(screen_80(PROMPT + "SCORES.DAT"), (12, 45), "the typed name")
    t.tmux("resize-window", "-t", "main", "-x", "50", "-y", "20")
    clipped = [r[:50].rstrip() for r in screen_80(PROMPT + "SCORES.DAT")[:20]]
    t.wait_screen(clipped, (12, 45), "the display clipped to 50 columns and 20 rows")
    t.tmux("resize-window", "-t", "main", "-x", "80", "-y", "25")
    t.wait_screen(screen_80(PROMPT + "SCORES.DAT"), (12, 45), "the whole display again")
    t.keys("Enter")
    t.wait_screen(screen_80(PROMPT + "SCORES.DAT", "REPORT FINISHED", "", "$"), (15, 2),
                  "the end of the report")
    c.check_ended(0)
    note = t.wait_file("stderr.txt")
    if "smaller than the display" not in note or len(note.splitlines()) != 1:
        raise Failure("standard error: %r" % note)


def case_small_terminal(c):
    """In a terminal smaller than the display the view follows the cursor, moving as little as
    it can: the prompt and the text being typed stay in sight. Standard error says at the start
    and at the end that the terminal is smaller than the display."""
    t = c.term
    name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"
    for cols, rows in ((60, 20), (80, 10)):
        t.tmux("resize-window", "-t", "main", "-x", str(cols), "-y", str(rows))
        t.type("clear")
        t.keys("Enter")
        c.start()
        top = max(0, 12 - rows + 1)  # the prompt is on display row 12 (from 0)

        def view(display, left):
            return [r[left:left + cols].rstrip() for r in display[top:top + rows]]

        t.wait_screen(view(screen_80(PROMPT), 0), (12 - top, 35),
                      "the prompt at %dx%d" % (cols, rows))
        t.type(name)
        column = len(PROMPT + name)
        left = max(0, column - cols + 1)
        t.wait_screen(view(screen_80(PROMPT + name), left), (12 - top, column - left),
                      "the typed text at %dx%d" % (cols, rows))
        t.keys("C-c")
        c.check_ended(3)
        lines = t.wait_file("stderr.txt").splitlines()
        if len(lines) != 2 or not all("smaller than the display" in line for line in lines):
            raise Failure("standard error at %dx%d: %r" % (cols, rows, lines))


def case_locked_printer(c):
    """A score file on the command line and a printer file another run holds locked: while the
    run waits for the lock, the screen shows everything the run has shown (the whole title,
    the prompt and the name typed), not what was drawn before the wait; Ctrl+C ends the wait:
    "Device Timeout", status 3, and one line on standard error says what it waited for."""
    t = c.term
    printer = os.path.join(c.work, "L.PRN")
    with open(printer, "ab") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        c.start("--printer", "L.PRN", "SCORES.DAT")
        t.wait_screen(screen_80(PROMPT + "SCORES.DAT"), (13, 0),
                      "the whole screen drawn while the lock is waited for")
        t.keys("C-c")
        c.check_ended(3)
    if not t.rows()[14].startswith("Device Timeout at address "):
        raise Failure("the wait's end on the screen:\n" + t.dump())
    errors = t.wait_file("stderr.txt").splitlines()
    expected = ["brenk-report: waiting for L.PRN, which another run is printing to",
                "brenk-report: Device Timeout: the break key ended the wait for L.PRN, which "
                "another run is printing to"]
    if errors != expected:
        raise Failure("standard error: %r" % errors)
    if os.path.getsize(printer) != 0:
        raise Failure("L.PRN was printed into")


def case_locked_printer_line(c):
    """Standard error on the terminal too: while the run waits for a printer file another run
    holds locked, the line that says so stands below the display (here on the terminal's last
    row, which the display leaves empty); when the lock is let go it goes, the report is
    printed, and the line is said after the run with the closing line."""
    t = c.term
    printer = os.path.join(c.work, "L.PRN")
    waiting = "brenk-report: waiting for L.PRN, which another run is printing to"
    with open(printer, "ab") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        c.start("--printer", "L.PRN", "SCORES.DAT", errors_on_terminal=True)
        t.wait_screen(screen_80(PROMPT + "SCORES.DAT")[:24] + [waiting], (13, 0),
                      "the line below the display while the lock is waited for")
    students = os.path.getsize(os.path.join(c.work, "SCORES.DAT")) // 80
    closing = re.compile(r"^brenk-report: %d pages \(%d students\): [0-9,]+ bytes to L\.PRN$"
                         % ((students + 16) // 17, students))
    expected = screen_80(PROMPT + "SCORES.DAT", "REPORT FINISHED", "", waiting, "", "$")

    def ended():
        rows = t.rows()
        return (rows[:16] + rows[17:] == expected[:16] + expected[17:]
                and closing.match(rows[16]) is not None and t.cursor()[:2] == (17, 2))
    t.wait_for(ended, "the report printed, the waiting line and the closing line after the run")
    c.check_ended(0)
    with open(printer, "rb") as f:
        if not f.read().startswith(b"\x8c"):
            raise Failure("L.PRN does not hold the report")


CASES = {
    "locked_printer": case_locked_printer,
    "locked_printer_line": case_locked_printer_line,
    "small_terminal": case_small_terminal,
    "window_change": case_window_change,
    "typing": case_typing,
    "closing_line": case_closing_line,
    "break": case_break,
    "forty_columns": case_forty_columns,
    "signals": case_signals,
    "suspend": case_suspend,
    "bytes_per_key": case_bytes_per_key,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scores", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    if shutil.which("tmux") is None:
        print("tmux is not installed (scripts/test installs it)", file=sys.stderr)
        return 1
    c = Case(options, options.case)
    try:
        CASES[options.case](c)
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        c.close()
    print("passed: " + options.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
