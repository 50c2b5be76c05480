#!/usr/bin/env python3
"""The centring check on hand-made shots of a video window: a picture in the middle passes, one
against an edge, one whose own dark edge makes it look off centre, and a shot without a picture
fail. The record-dot checks on a hand-made tool bar: a red dot, a grey one, none."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "ppmcheck.py")
BLACK, GREY, BLUE = (0, 0, 0), (190, 190, 190), (0, 33, 76)
W, H = 120, 80


def ppm(paint):
    px = bytearray()
    for y in range(H):
        for x in range(W):
            px += bytes(paint(x, y))
    return b"P6\n%d %d\n255\n" % (W, H) + bytes(px)


def picture(x0, x1, y0, y1, edge=None):
    """A grey picture over x0..x1-1, y0..y1-1 on black; edge colours its last eighth."""
    def paint(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return BLACK
        if edge and x >= x1 - (x1 - x0) // 8:
            return edge
        return GREY
    return paint


class Centred(unittest.TestCase):
    def run_check(self, paint):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "shot.ppm")
            with open(path, "wb") as f:
                f.write(ppm(paint))
            return subprocess.run([sys.executable, CHECK, "centred", path], capture_output=True, text=True,
                                  timeout=60)

    def test_cases(self):
        cases = [
            ("in the middle", picture(20, 100, 10, 70), 0),
            ("filling the width", picture(0, W, 15, 65), 0),
            ("within 4 pixels", picture(22, 100, 10, 70), 0),
            ("against the left edge", picture(0, 80, 10, 70), 1),
            ("against the top", picture(20, 100, 0, 60), 1),
            ("a black last eighth", picture(0, W, 15, 65, BLACK), 1),
            ("a dark blue last eighth", picture(0, W, 15, 65, BLUE), 0),
            ("no picture", lambda x, y: BLACK, 1),
        ]
        for name, paint, status in cases:
            with self.subTest(name):
                result = self.run_check(paint)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)


def tool_bar(dot):
    """A dark tool bar with white text at the left and a 6x6 dot of that colour (None: no dot)."""
    def paint(x, y):
        if dot and 100 <= x < 106 and 30 <= y < 36:
            return dot
        if 5 <= x < 40 and 35 <= y < 40:
            return (235, 235, 235)
        return (43, 43, 43)
    return paint


class RecordDot(unittest.TestCase):
    def run_check(self, mode, paint):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "bar.ppm")
            with open(path, "wb") as f:
                f.write(ppm(paint))
            return subprocess.run([sys.executable, CHECK, mode, path], capture_output=True, text=True, timeout=60)

    def test_cases(self):
        cases = [
            ("red dot", tool_bar((230, 30, 36)), 0, 1),
            ("grey dot", tool_bar((154, 154, 154)), 1, 0),
            ("orange dot", tool_bar((240, 150, 40)), 1, 0),
            ("no dot", tool_bar(None), 1, 0),
        ]
        for name, paint, red, nored in cases:
            with self.subTest(name):
                self.assertEqual(self.run_check("red", paint).returncode, red)
                self.assertEqual(self.run_check("nored", paint).returncode, nored)
        with tempfile.TemporaryDirectory() as d:
            missing = os.path.join(d, "none.ppm")
            for mode in ("red", "nored"):
                result = subprocess.run([sys.executable, CHECK, mode, missing], capture_output=True, text=True,
                                        timeout=60)
                self.assertNotEqual(result.returncode, 0, mode)


if __name__ == "__main__":
    unittest.main()
