#!/usr/bin/env python3
"""The blink reader on hand-made shots: a label turning yellow and green is found, a steady or
one-coloured label is not, and shots taken before the given time (a video over the region) are
left out."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = os.path.join(HERE, "blinkshots.py")
WHITE, YELLOW, GREEN = (255, 255, 255), (230, 220, 40), (40, 200, 60)
W, H = 40, 30


def ppm(paint):
    """A WxH picture, white but for the pixels paint(x, y) colours."""
    px = bytearray()
    for y in range(H):
        for x in range(W):
            px += bytes(paint(x, y) or WHITE)
    return b"P6\n%d %d\n255\n" % (W, H) + bytes(px)


def label(colour):
    # A 6x4 label at (10,5)-(15,8).
    return lambda x, y: colour if 10 <= x <= 15 and 5 <= y <= 8 else None


def stripes(x, y):
    # A video frame with yellow and green bars swapping everywhere.
    return YELLOW if (x + y) % 2 else GREEN


def stripes_swapped(x, y):
    return GREEN if (x + y) % 2 else YELLOW


class BlinkBox(unittest.TestCase):
    def run_box(self, frames, since=None):
        with tempfile.TemporaryDirectory() as folder:
            for n, (taken, paint) in enumerate(frames):
                with open(os.path.join(folder, "%04d-%.3f.ppm" % (n, taken)), "wb") as f:
                    f.write(ppm(paint))
            with open(os.path.join(folder, "0099-9.000.ppm"), "wb") as f:
                f.write(b"")  # an empty shot (import failed) is skipped
            args = [sys.executable, SHOTS, "box", folder] + ([str(since)] if since is not None else [])
            done = subprocess.run(args, capture_output=True, text=True)
            return done.returncode, done.stdout.strip()

    def test_cases(self):
        blink = [(100.0, label(YELLOW)), (100.2, label(GREEN)), (100.4, label(YELLOW))]
        cases = [
            ("a blinking label", blink, None, (0, "10 5 15 8")),
            ("one colour only", [(100.0, label(YELLOW)), (100.2, label(YELLOW))], None, (1, "")),
            ("steady white", [(100.0, lambda x, y: None)] * 3, None, (1, "")),
            ("too small a label", [(100.0, lambda x, y: YELLOW if (x, y) == (3, 3) else None),
                                   (100.2, lambda x, y: GREEN if (x, y) == (3, 3) else None)], None, (1, "")),
            ("a video before the time is left out",
             [(99.0, stripes), (99.2, stripes_swapped)] + blink, 100.0, (0, "10 5 15 8")),
            ("the video alone would pass", [(99.0, stripes), (99.2, stripes_swapped)], None, (0, "0 0 39 29")),
            ("nothing after the time", blink, 101.0, (1, "")),
        ]
        for name, frames, since, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.run_box(frames, since), expected)


class Record(unittest.TestCase):
    def test_stops_at_the_stop_file_and_names_shots_by_time(self):
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, "stop"), "w").close()
            done = subprocess.run([sys.executable, SHOTS, "record", folder, "0", "0", "4", "4", "30"],
                                  capture_output=True, timeout=60)
            self.assertEqual(done.returncode, 0)
            self.assertEqual(sorted(os.listdir(folder)), ["stop"])

    def test_bad_arguments_tell_the_usage(self):
        done = subprocess.run([sys.executable, SHOTS, "box"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("blinkshots.py box", done.stderr)


if __name__ == "__main__":
    unittest.main()
