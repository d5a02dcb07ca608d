#!/usr/bin/python3
"""Creates test windows on an X display and plays window manager for the
stacking list. Usage: x_windows.py DISPLAY. Prints "name=id" lines and
"ready", then keeps the windows until it is terminated."""
import signal
import sys

from Xlib import Xatom, display

d = display.Display(sys.argv[1])
screen = d.screen()
root = screen.root
atom = d.intern_atom
utf8 = atom("UTF8_STRING")


def window(name, title=None, wm_name=None, mapped=True, wtype=None, state=(), owner=None):
    w = root.create_window(0, 0, 50, 50, 0, screen.root_depth)
    if title is not None:
        w.change_property(atom("_NET_WM_NAME"), utf8, 8, title.encode("utf-8"))
    if wm_name is not None:
        w.change_property(Xatom.WM_NAME, Xatom.STRING, 8, wm_name.encode("latin-1"))
    if wtype:
        w.change_property(atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32, [atom(wtype)])
    if state:
        w.change_property(atom("_NET_WM_STATE"), Xatom.ATOM, 32, [atom(s) for s in state])
    if owner is not None:
        w.change_property(Xatom.WM_TRANSIENT_FOR, Xatom.WINDOW, 32, [owner.id])
    if mapped:
        w.map()
    print("%s=%d" % (name, w.id))
    return w


back = window("back", wm_name="Back \xe9")  # only the old Latin-1 title
long = window("long", title="x" * 2000)
editor = window("editor", title="Editor \u2013 notes.txt", wtype="_NET_WM_WINDOW_TYPE_NORMAL")
tool = window("tool", title="Palette", wtype="_NET_WM_WINDOW_TYPE_UTILITY")
owned = window("owned", title="Find", owner=editor)
empty = window("empty", title="")
skipper = window("skipper", title="Tray", state=["_NET_WM_STATE_SKIP_TASKBAR"])
unmapped = window("unmapped", title="Withdrawn", mapped=False)
minimized = window("minimized", title="Mail", mapped=False, state=["_NET_WM_STATE_HIDDEN"])
stack = [back, long, editor, tool, owned, empty, skipper, unmapped, minimized]  # bottom to top
root.change_property(atom("_NET_CLIENT_LIST_STACKING"), Xatom.WINDOW, 32, [w.id for w in stack])
d.sync()
print("ready", flush=True)
signal.pause()
