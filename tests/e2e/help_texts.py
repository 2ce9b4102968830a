#!/usr/bin/env python3
"""Every program's --help, and each brenk-scores command's, as a user reads it in an
80-column terminal: status 0, the text on standard output and nothing on standard error,
no line wider than 80 columns (a wider one wraps in the middle of a word), no tab (its
width is the terminal's), no blank at a line's end, and a newline at the end.

    help_texts.py --report BIN --scores BIN --printout BIN [--web BIN]
"""
import argparse
import os
import subprocess
import sys
import unicodedata

WIDTH = 80


def columns(line):
    # A wide (East Asian) character takes two columns; a combining one none.
    total = 0
    for ch in line:
        if unicodedata.combining(ch):
            continue
        total += 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1
    return total


def problems(command):
    run = subprocess.run(command, capture_output=True, timeout=30)
    name = " ".join([os.path.basename(command[0])] + command[1:])
    found = []
    if run.returncode != 0:
        found.append(f"{name}: status {run.returncode}")
    if run.stderr:
        found.append(f"{name}: wrote to standard error: {run.stderr[:200]!r}")
    text = run.stdout.decode("utf-8")
    if not text.endswith("\n"):
        found.append(f"{name}: does not end with a newline")
    for number, line in enumerate(text.splitlines(), 1):
        if columns(line) > WIDTH:
            found.append(f"{name}: line {number} is {columns(line)} columns: {line!r}")
        if "\t" in line:
            found.append(f"{name}: line {number} holds a tab: {line!r}")
        if line != line.rstrip(" "):
            found.append(f"{name}: line {number} ends in a blank: {line!r}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--report", required=True)
    parser.add_argument("--scores", required=True)
    parser.add_argument("--printout", required=True)
    parser.add_argument("--web")
    args = parser.parse_args()
    commands = [[args.report, "--help"], [args.printout, "--help"], [args.scores, "--help"]]
    commands += [[args.scores, c, "--help"] for c in ("import", "export", "check", "summary")]
    if args.web:
        commands.append([args.web, "--help"])
    found = [p for c in commands for p in problems(c)]
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
