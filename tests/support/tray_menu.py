#!/usr/bin/python3
"""Reads and clicks the menu of a StatusNotifierItem over com.canonical.dbusmenu.

Usage: tray_menu.py BUS_ADDRESS BUS_NAME OBJECT_PATH layout
         prints one line per item, indented two blanks per level:
         the label (or "-" for a separator), then "|off" for a disabled
         item and "|checked" for a checked one
       tray_menu.py BUS_ADDRESS BUS_NAME OBJECT_PATH click LABEL [LABEL...]
         sends Event(id, "clicked") to the item reached by the labels, one
         per level; prints "clicked", or "missing" when there is none
"""
import sys
import time

import dbus

MENU = "com.canonical.dbusmenu"
address, name, path, what = sys.argv[1:5]
bus = dbus.bus.BusConnection(address)
item = bus.get_object(name, path)
menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
menu = dbus.Interface(bus.get_object(name, menu_path), MENU)
revision, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"))


def label(node):
    return str(node[1].get("label", ""))


def walk(node, depth):
    for child in node[2]:
        props = child[1]
        text = "-" if props.get("type") == "separator" else label(child)
        if props.get("enabled", True) is False or props.get("enabled", 1) == 0:
            text += "|off"
        if props.get("toggle-state", 0) == 1:
            text += "|checked"
        print("  " * depth + text)
        walk(child, depth + 1)


if what == "layout":
    walk(root, 0)
else:
    node = root
    for wanted in sys.argv[5:]:
        node = next((c for c in node[2] if label(c) == wanted), None)
        if node is None:
            print("missing")
            sys.exit(0)
    menu.Event(node[0], "clicked", dbus.String("", variant_level=1), dbus.UInt32(int(time.time())))
    print("clicked")
