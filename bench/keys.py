#!/usr/bin/env python3
"""Terminal output per key: runs brenk-report on an 80x25 pseudo-terminal, waits for the
prompt, then types keys one at a time and counts the bytes the program writes for each.
   keys.py BINARY WORKDIR"""
import fcntl, os, select, struct, sys, termios, time

binary, workdir = sys.argv[1], sys.argv[2]
master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.chdir(workdir)
    env = dict(os.environ, TERM="xterm")
    os.execve(binary, [binary, "--printer", "LPT1.OUT", "--sound", "none"], env)
os.close(slave)


def read_until_quiet(quiet_s=0.15, limit_s=5.0):
    """Everything the program writes until it has been silent for quiet_s."""
    got = b""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], quiet_s)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got


start = time.monotonic()
first = b""
while b"print?" not in first and time.monotonic() - start < 5:
    first += read_until_quiet()
print(f"first paint up to the prompt: {len(first)} bytes")

groups = [  # (what, a key sent first and not counted, the keys counted)
    ("printable character", None, [b"A"] * 20 + [b"b"] * 20),
    ("Left arrow", None, [b"\x1b[D"] * 10),
    ("Backspace", None, [b"\x7f"] * 10),
    ("character inserted in mid-line", b"\x1b[2~", [b"X"] * 10),
]
for name, setup, keys in groups:
    if setup:
        os.write(master, setup)
        read_until_quiet()
    counts = []
    for key in keys:
        os.write(master, key)
        counts.append(len(read_until_quiet()))
    print(f"{name}: {sum(counts) / len(counts):.1f} bytes of terminal output per key "
          f"(min {min(counts)}, max {max(counts)})")
os.write(master, b"\x03")
read_until_quiet()
os.waitpid(pid, 0)
