#!/usr/bin/env python3
"""Watches windows on the screen until each shows a coloured picture.

cellwatch.py <out> <seconds> "<x y w h>"...: reads a small square in the middle of each cell from
the X server (XGetImage through libX11, so the server copies a few thousand pixels, not the whole
screen, and the program under test is not held up by the watch) every 20 ms; writes "<n> <epoch
seconds>" to <out> when cell n first shows colour (the empty window is grey), and stops when all
did or after <seconds>.
"""
import ctypes
import ctypes.util
import sys
import time

SIDE = 48
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
Z_PIXMAP = 2

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]


def colourful(display, root, x, y, w, h):
    image = x11.XGetImage(display, root, x + w // 2 - SIDE // 2, y + h // 2 - SIDE // 2, SIDE, SIDE,
                          ALL_PLANES, Z_PIXMAP)
    if not image:
        return False
    count = 0
    try:
        for py in range(0, SIDE, 3):
            for px in range(0, SIDE, 3):
                p = x11.XGetPixel(image, px, py)
                r, g, b = (p >> 16) & 255, (p >> 8) & 255, p & 255
                if max(r, g, b) - min(r, g, b) > 60:
                    count += 1
    finally:
        # XDestroyImage is a macro over the image's own function: libX11 exports XDestroyImage too.
        x11.XDestroyImage(image)
    return count > 10


def main():
    out, seconds = sys.argv[1], float(sys.argv[2])
    cells = [tuple(int(v) for v in c.split()) for c in sys.argv[3:]]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = x11.XDefaultRootWindow(display)
    shown = {}
    end = time.time() + seconds
    while len(shown) < len(cells) and time.time() < end:
        for n, (x, y, w, h) in enumerate(cells):
            if n not in shown:
                t = time.time()
                if colourful(display, root, x, y, w, h):
                    shown[n] = t
                    with open(out, "a") as f:
                        f.write("%d %.3f\n" % (n, t))
        time.sleep(0.02)


if __name__ == "__main__":
    main()
