#!/usr/bin/env python3
"""Closes a top-level window the way a window manager does (Alt+F4, a task bar's close): a
WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, which the program may answer or refuse.
The virtual display of the scenarios runs no window manager to send it.

Usage: wmclose.py <window id>   (decimal or 0x hexadecimal, as xdotool prints it)
Exit status 0 sent, 2 the window does not take WM_DELETE_WINDOW, 1 no display or no such window.
"""
import ctypes
import ctypes.util
import sys

CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 1
    window = int(sys.argv[1], 0)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_int)]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        print("wmclose: cannot open the display", file=sys.stderr)
        return 1
    try:
        protocols = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        delete = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        # A window manager asks politely only of a window that says it takes the question.
        listed = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_int(0)
        if not x11.XGetWMProtocols(display, window, ctypes.byref(listed), ctypes.byref(count)):
            print("wmclose: window 0x%x lists no protocols" % window, file=sys.stderr)
            return 2
        taken = any(listed[i] == delete for i in range(count.value))
        x11.XFree(listed)
        if not taken:
            print("wmclose: window 0x%x does not take WM_DELETE_WINDOW" % window, file=sys.stderr)
            return 2
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = delete
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            print("wmclose: the message could not be sent", file=sys.stderr)
            return 1
        x11.XFlush(display)
        return 0
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main())
