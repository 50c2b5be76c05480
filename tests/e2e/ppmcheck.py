#!/usr/bin/env python3
"""Pixel checks on binary PPM screenshots for the end-to-end test.

  ppmcheck.py colourful <a.ppm>          exit 0 when a good share of the pixels are saturated
  ppmcheck.py differ <a.ppm> <b.ppm>     exit 0 when a good share of the pixels changed
  ppmcheck.py plain <a.ppm>              exit 0 when nearly every pixel has the most common colour
  ppmcheck.py nowhite <a.ppm>            exit 0 when no pixel is (nearly) pure white (white text
                                         standing over a picture shows there)
  ppmcheck.py red <a.ppm>                exit 0 when a few pixels are a strong red (a record dot)
  ppmcheck.py nored <a.ppm>              exit 0 when no pixel is a strong red
  ppmcheck.py centred <a.ppm>            exit 0 when a picture stands in the middle of the shot
                                         (a video window): the dark margins left and right, and
                                         above and below, are equal within 4 pixels
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("%s: not an 8-bit binary PPM" % path)
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + w * h * 3]
    if len(pixels) != w * h * 3:
        raise SystemExit("%s: truncated" % path)
    return w, h, pixels


def colourful_share(pixels):
    n = len(pixels) // 3
    hits = 0
    for i in range(0, n * 3, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if max(r, g, b) - min(r, g, b) > 60:
            hits += 1
    return hits / max(n, 1)


def differ_share(a, b):
    n = min(len(a), len(b)) // 3
    hits = 0
    for i in range(0, n * 3, 3):
        if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 30:
            hits += 1
    return hits / max(n, 1)


def off_plain_share(pixels):
    n = len(pixels) // 3
    counts = {}
    for i in range(0, n * 3, 3):
        key = bytes(pixels[i:i + 3])
        counts[key] = counts.get(key, 0) + 1
    base = max(counts, key=counts.get)
    off = 0
    for i in range(0, n * 3, 3):
        if abs(pixels[i] - base[0]) + abs(pixels[i + 1] - base[1]) + abs(pixels[i + 2] - base[2]) > 30:
            off += 1
    return off / max(n, 1)


def white_count(pixels):
    n = len(pixels) // 3
    return sum(1 for i in range(0, n * 3, 3) if min(pixels[i], pixels[i + 1], pixels[i + 2]) >= 245)


def red_count(pixels):
    n = len(pixels) // 3
    return sum(1 for i in range(0, n * 3, 3) if pixels[i] >= 150 and pixels[i + 1] <= 90 and pixels[i + 2] <= 90)


def dark(pixels, w, x, y):
    i = (y * w + x) * 3
    return max(pixels[i], pixels[i + 1], pixels[i + 2]) <= 48


def margins(pixels, w, h):
    """Median dark runs (left, right, top, bottom) from the shot's edges to the picture, read
    along rows through the middle fifth and columns through the middle half; lines dark from
    end to end are not counted. None when no line crosses a picture."""
    def run(points):
        n = 0
        for x, y in points:
            if not dark(pixels, w, x, y):
                return n
            n += 1
        return None

    def median(values):
        values = sorted(v for v in values if v is not None)
        return values[len(values) // 2] if values else None

    rows = range(h * 2 // 5, h * 3 // 5 + 1)
    cols = range(w // 4, w * 3 // 4 + 1)
    left = median(run((x, y) for x in range(w)) for y in rows)
    right = median(run((x, y) for x in reversed(range(w))) for y in rows)
    top = median(run((x, y) for y in range(h)) for x in cols)
    bottom = median(run((x, y) for y in reversed(range(h))) for x in cols)
    if None in (left, right, top, bottom):
        return None
    return left, right, top, bottom


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "colourful":
        share = colourful_share(read_ppm(sys.argv[2])[2])
        print("colourful share %.3f" % share)
        return 0 if share > 0.10 else 1
    if len(sys.argv) == 4 and sys.argv[1] == "differ":
        wa, ha, a = read_ppm(sys.argv[2])
        wb, hb, b = read_ppm(sys.argv[3])
        if (wa, ha) != (wb, hb):
            raise SystemExit("sizes differ")
        share = differ_share(a, b)
        print("changed share %.3f" % share)
        return 0 if share > 0.005 else 1
    if len(sys.argv) == 3 and sys.argv[1] == "plain":
        share = off_plain_share(read_ppm(sys.argv[2])[2])
        print("off-colour share %.3f" % share)
        return 0 if share < 0.01 else 1
    if len(sys.argv) == 3 and sys.argv[1] == "nowhite":
        count = white_count(read_ppm(sys.argv[2])[2])
        print("white pixels %d" % count)
        return 0 if count == 0 else 1
    if len(sys.argv) == 3 and sys.argv[1] in ("red", "nored"):
        count = red_count(read_ppm(sys.argv[2])[2])
        print("red pixels %d" % count)
        if sys.argv[1] == "red":
            return 0 if count >= 6 else 1
        return 0 if count == 0 else 1
    if len(sys.argv) == 3 and sys.argv[1] == "centred":
        w, h, pixels = read_ppm(sys.argv[2])
        found = margins(pixels, w, h)
        if found is None:
            print("no picture in the shot")
            return 1
        left, right, top, bottom = found
        print("margins left %d right %d top %d bottom %d" % found)
        return 0 if abs(left - right) <= 4 and abs(top - bottom) <= 4 else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
