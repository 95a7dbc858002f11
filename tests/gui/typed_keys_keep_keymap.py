#!/usr/bin/env python3
"""Keys typed through XTEST on a window script's display tell no client of a
new keyboard: run under with-display.py, a client that follows keyboard
changes (as openbox does) gets no XKB new-keyboard or map notification while a
key is typed. On a fresh server the first key typed through XTEST switches its
keyboard device and sends one; openbox answers it by grabbing its key bindings
again, and a key typed meanwhile escapes them.

  with-display.py python3 typed_keys_keep_keymap.py
"""
import ctypes
import subprocess
import sys

NEW_KEYBOARD_NOTIFY, MAP_NOTIFY = 0, 1
USE_CORE_KEYBOARD = 0x100


def main():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XkbQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 5
    x11.XkbSelectEvents.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    opcode, event_base, error_base = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    major, minor = ctypes.c_int(1), ctypes.c_int(0)
    if not x11.XkbQueryExtension(display, ctypes.byref(opcode), ctypes.byref(event_base), ctypes.byref(error_base),
                                 ctypes.byref(major), ctypes.byref(minor)):
        sys.exit("the display has no XKB")
    followed = (1 << NEW_KEYBOARD_NOTIFY) | (1 << MAP_NOTIFY)
    x11.XkbSelectEvents(display, USE_CORE_KEYBOARD, followed, followed)
    x11.XSync(display, 0)
    subprocess.run(["xdotool", "key", "shift"], check=True)
    # xdotool's requests were all handled before it ended: what they made the
    # server send to this client comes before the answer of this round trip.
    x11.XSync(display, 0)
    event = (ctypes.c_long * 24)()
    told = []
    while x11.XPending(display) > 0:
        x11.XNextEvent(display, event)
        words = ctypes.cast(event, ctypes.POINTER(ctypes.c_int))
        # XkbAnyEvent: type at byte 0, xkb_type at byte 40.
        if words[0] == event_base.value and words[10] in (NEW_KEYBOARD_NOTIFY, MAP_NOTIFY):
            told.append("new keyboard" if words[10] == NEW_KEYBOARD_NOTIFY else "new map")
    x11.XCloseDisplay(display)
    if told:
        sys.exit("a typed key told the display's clients: " + ", ".join(told))
    print("no keyboard change")


if __name__ == "__main__":
    main()
