#!/usr/bin/python3
"""A minimal reparenting window manager for an Xvfb display, for tests.

Usage: fake_wm.py DISPLAY STATE_DIR
Every top-level window that maps gets a frame: a title bar of 20 pixels
and a border of 1 pixel. Requested positions follow the window's gravity
as a window manager's do: static gravity places the client area, any other
the frame. Each time a frame is mapped, "TITLE<TAB>X Y WIDTH HEIGHT" of the
frame is appended to STATE_DIR/frames; STATE_DIR/ready appears once the
display is managed.
"""
import os
import sys

from Xlib import X, Xatom, display, protocol
from Xlib.protocol import event as xevent

TITLE, BORDER = 20, 1
STATIC_GRAVITY = 10

d = display.Display(sys.argv[1])
state = sys.argv[2]
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
d.sync()
net_name = d.intern_atom("_NET_WM_NAME")
utf8 = d.intern_atom("UTF8_STRING")
frames = {}  # client window id -> frame window


def title(w):
    prop = w.get_full_property(net_name, utf8)
    return prop.value.decode("utf-8", "replace") if prop else (w.get_wm_name() or "")


def gravity(w):
    hints = w.get_wm_normal_hints()
    return hints.win_gravity if hints and hints.flags & 512 else 1  # PWinGravity


def frame_origin(w, x, y):
    """The frame's top-left for a requested window position."""
    if gravity(w) == STATIC_GRAVITY:
        return x - BORDER, y - TITLE
    return x, y


def tell_client(w, frame, width, height):
    """A synthetic ConfigureNotify with the client's place on the root."""
    g = frame.get_geometry()
    ev = xevent.ConfigureNotify(window=w, event=w, above_sibling=X.NONE, x=g.x + BORDER, y=g.y + TITLE,
                                width=width, height=height, border_width=0, override=False)
    w.send_event(ev, event_mask=X.StructureNotifyMask)


def note(w, frame):
    g = frame.get_geometry()
    with open(os.path.join(state, "frames"), "a") as f:
        f.write("%s\t%d %d %d %d\n" % (title(w), g.x, g.y, g.width, g.height))


open(os.path.join(state, "ready"), "w").close()
while True:
    e = d.next_event()
    if e.type == X.MapRequest:
        w = e.window
        frame = frames.get(w.id)
        if frame is None:
            g = w.get_geometry()
            fx, fy = frame_origin(w, g.x, g.y)
            frame = root.create_window(fx, fy, g.width + 2 * BORDER, g.height + TITLE + BORDER, 0,
                                       X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                                       background_pixel=d.screen().white_pixel,
                                       event_mask=X.SubstructureNotifyMask | X.SubstructureRedirectMask)
            w.change_save_set(X.SetModeInsert)
            w.reparent(frame, BORDER, TITLE)
            frames[w.id] = frame
        g = w.get_geometry()
        frame.map()
        w.map()
        tell_client(w, frame, g.width, g.height)
        note(w, frame)
        d.sync()
    elif e.type == X.ConfigureRequest:
        w = e.window
        frame = frames.get(w.id)
        if frame is None:
            args = {}
            for bit, name in ((X.CWX, "x"), (X.CWY, "y"), (X.CWWidth, "width"), (X.CWHeight, "height")):
                if e.value_mask & bit:
                    args[name] = getattr(e, name)
            if args:
                w.configure(**args)
        else:
            g = w.get_geometry()
            fg = frame.get_geometry()
            width = e.width if e.value_mask & X.CWWidth else g.width
            height = e.height if e.value_mask & X.CWHeight else g.height
            fx, fy = fg.x, fg.y
            if e.value_mask & (X.CWX | X.CWY):
                x = e.x if e.value_mask & X.CWX else fg.x + BORDER
                y = e.y if e.value_mask & X.CWY else fg.y + TITLE
                fx, fy = frame_origin(w, x, y)
            frame.configure(x=fx, y=fy, width=width + 2 * BORDER, height=height + TITLE + BORDER)
            w.configure(x=BORDER, y=TITLE, width=width, height=height)
            tell_client(w, frame, width, height)
        d.sync()
    elif e.type == X.UnmapNotify and e.window.id in frames and e.event.id != root.id:
        frames[e.window.id].unmap()
        d.sync()
    elif e.type == X.DestroyNotify and e.window.id in frames:
        frames.pop(e.window.id).destroy()
        d.sync()
