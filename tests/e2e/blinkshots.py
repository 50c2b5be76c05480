#!/usr/bin/env python3
"""Screenshots of a screen region taken as fast as possible, read afterwards for a blinking label.

  blinkshots.py record <dir> <x> <y> <w> <h> <seconds> [max shots]
      crops of the root window into <dir> (<n>-<time>.ppm, time in seconds since 1970), at most
      one every 120 ms (a blink colour lasts 400 ms), until the time is up, the shot count is
      reached or a file <dir>/stop appears
  blinkshots.py box <dir> [since]
      reads the shots taken at or after <since> (seconds since 1970, default all) and prints the
      box "x0 y0 x1 y1" (relative to the region) of the pixels seen both yellow and green, the
      label of an icon blinking between the two colours; exit 1 when there are too few

The pictures are taken first and read afterwards: reading between the shots spaced them about
one blink period apart, and every shot caught the same colour. Shots taken while another window
still covered the region are left out by <since>: a playing video there may show both colours.
"""
import os
import subprocess
import sys
import time

MIN_PIXELS = 15
PACE = 0.12


def record(folder, x, y, w, h, seconds, most):
    os.makedirs(folder, exist_ok=True)
    stop = os.path.join(folder, "stop")
    start = time.monotonic()
    n = 0
    # At least four shots, so that a slow screen still yields both colours of a blink.
    while n < most and (time.monotonic() - start < seconds or n < 4) and not os.path.exists(stop):
        if n:
            time.sleep(max(0.0, last + PACE - time.monotonic()))
        last = time.monotonic()
        taken = time.time()
        ppm = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                              "-depth", "8", "ppm:-"], capture_output=True).stdout
        with open(os.path.join(folder, "%04d-%.3f.ppm" % (n, taken)), "wb") as f:
            f.write(ppm)
        n += 1
    return n


def shots(folder, since):
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".ppm"):
            continue
        taken = float(name[5:-4])
        if taken >= since:
            with open(os.path.join(folder, name), "rb") as f:
                yield f.read()


def colour_sets(ppm):
    """(width, yellow pixel indexes, green pixel indexes) of one shot, None when it is no PPM."""
    parts = ppm.split(b"\n", 3)
    if len(parts) < 4 or parts[0] != b"P6":
        return None
    width = int(parts[1].split()[0])
    px = parts[3]
    yellow, green = set(), set()
    for i in range(0, len(px) - 2, 3):
        r, g, b = px[i], px[i + 1], px[i + 2]
        if g > 150 and b < 110:
            if r > 150:
                yellow.add(i // 3)
            elif r < 110:
                green.add(i // 3)
    return width, yellow, green


def blink_box(folder, since):
    yellow, green = set(), set()
    width = 0
    for ppm in shots(folder, since):
        sets = colour_sets(ppm)
        if sets is None:
            continue
        width = sets[0]
        yellow |= sets[1]
        green |= sets[2]
    both = yellow & green
    if len(both) < MIN_PIXELS or not width:
        return None
    cols = [p % width for p in both]
    rows = [p // width for p in both]
    return min(cols), min(rows), max(cols), max(rows)


def main(argv):
    if len(argv) >= 8 and argv[1] == "record":
        most = int(argv[8]) if len(argv) > 8 else 120
        x, y, w, h = (int(v) for v in argv[3:7])
        record(argv[2], x, y, w, h, float(argv[7]), most)
        return 0
    if len(argv) in (3, 4) and argv[1] == "box":
        box = blink_box(argv[2], float(argv[3]) if len(argv) == 4 else 0.0)
        if box is None:
            return 1
        print(*box)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
