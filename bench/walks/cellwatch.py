#!/usr/bin/env python3
"""Watches windows on the screen until each shows a coloured picture.

cellwatch.py <out> <seconds> "<x y w h>"...: grabs the screen (ImageMagick's import) as fast as it
can; writes "<n> <epoch seconds>" to <out> when cell n first shows colour (the empty window is
grey), and stops when all did or after <seconds>.
"""
import subprocess
import sys
import time


def grab():
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each ended by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    return int(fields[1]), ppm[pos + 1:]


def colourful(width, pixels, x, y, w, h):
    # A picture of the test pattern has saturated pixels; the empty window and its bars do not.
    count = 0
    for row in range(y + h // 4, y + 3 * h // 4, 4):
        base = (row * width + x + w // 4) * 3
        for i in range(0, (w // 2) * 3, 12):
            r, g, b = pixels[base + i], pixels[base + i + 1], pixels[base + i + 2]
            if max(r, g, b) - min(r, g, b) > 60:
                count += 1
    return count > 20


def main():
    out, seconds = sys.argv[1], float(sys.argv[2])
    cells = [tuple(int(v) for v in c.split()) for c in sys.argv[3:]]
    shown = {}
    end = time.time() + seconds
    while len(shown) < len(cells) and time.time() < end:
        t = time.time()
        width, pixels = grab()
        for n, (x, y, w, h) in enumerate(cells):
            if n not in shown and colourful(width, pixels, x, y, w, h):
                shown[n] = t
                with open(out, "a") as f:
                    f.write("%d %.3f\n" % (n, t))


if __name__ == "__main__":
    main()
