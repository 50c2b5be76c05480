#!/usr/bin/env python3
"""alarmstorm.py <control port> <device> <inputs> <starts> <starts a second>: an alarm storm through
the simulator's control port. Inputs 0..inputs-1 are switched on and off again in turn, so every
other command starts an alarm; the commands go out at the given pace on one connection without
waiting for their answers. Bounded: it gives up when the commands are not all taken 60 s after
their time, and ends after the last answer or 60 s after the last command.
Prints "starts <n> ok <n> failed <n> seconds <s>"; exits 0 when every command was answered OK."""
import selectors
import socket
import sys
import time


def main():
    port, device, inputs, starts, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    total = 2 * starts
    s = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
    s.setblocking(False)
    sel = selectors.DefaultSelector()
    sel.register(s, selectors.EVENT_READ)
    pending, answers, ok, failed = b"", b"", 0, 0

    def read(timeout):
        nonlocal answers, ok, failed
        for _ in sel.select(timeout):
            data = s.recv(65536)
            if not data:
                raise SystemExit("the simulator closed the control connection")
            answers += data
            *lines, answers = answers.split(b"\n")
            for line in lines:
                if line.startswith(b"OK"):
                    ok += 1
                else:
                    failed += 1

    begin = time.monotonic()
    give_up = begin + starts / rate + 60
    sent = 0
    while sent < total or pending:
        if time.monotonic() > give_up:
            raise SystemExit("the simulator stopped taking commands: %d of %d sent" % (sent - pending.count(b"\n"), total))
        due = min(total, int((time.monotonic() - begin) * rate * 2) + 1)
        while sent < due:
            on = sent % 2 == 0
            pending += b"alarm %s 0 %d %s\n" % (device.encode(), (sent // 2) % inputs, b"on" if on else b"off")
            sent += 1
        try:
            pending = pending[s.send(pending):]
        except BlockingIOError:
            pass
        read(0.001)
    seconds = time.monotonic() - begin
    deadline = time.monotonic() + 60
    while ok + failed < total and time.monotonic() < deadline:
        read(0.1)
    print("starts %d ok %d failed %d seconds %.1f" % (starts, ok, failed, seconds))
    sys.exit(0 if ok == total else 1)


main()
