#!/usr/bin/python3
"""Looks for the top-level window titled TITLE on an X display without a
window manager.

Usage: x_window.py DISPLAY TITLE [close|unmap]
Prints "viewable", "unmapped" or "none"; with "close" also asks a viewable
window to close (WM_DELETE_WINDOW, as a window manager's close button does),
with "unmap" takes it off the screen without asking its program, as a window
manager may do.
"""
import sys

from Xlib import X, display, protocol

d = display.Display(sys.argv[1])
title = sys.argv[2]
root = d.screen().root
net_name = d.intern_atom("_NET_WM_NAME")
utf8 = d.intern_atom("UTF8_STRING")
state, found = "none", None
for w in root.query_tree().children:
    prop = w.get_full_property(net_name, utf8)
    name = prop.value.decode("utf-8", "replace") if prop else (w.get_wm_name() or "")
    if name != title:
        continue
    viewable = w.get_attributes().map_state == X.IsViewable
    if viewable or state == "none":
        state, found = ("viewable" if viewable else "unmapped"), w
if len(sys.argv) > 3 and sys.argv[3] == "close" and state == "viewable":
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=found, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    found.send_event(event)
    d.flush()
if len(sys.argv) > 3 and sys.argv[3] == "unmap" and state == "viewable":
    found.unmap()
    d.sync()
print(state)
