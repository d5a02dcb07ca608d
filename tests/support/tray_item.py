#!/usr/bin/python3
"""Talks to a StatusNotifierItem on a private bus.

Usage: tray_item.py BUS_ADDRESS BUS_NAME OBJECT_PATH tooltip|activate
"tooltip" prints the title of the item's ToolTip; "activate" calls
Activate(0, 0), the left click of a notification area, and prints "answered"
once the item has answered the call.
"""
import sys

import dbus

address, name, path, what = sys.argv[1:5]
bus = dbus.bus.BusConnection(address)
item = bus.get_object(name, path)
if what == "tooltip":
    tip = item.Get("org.kde.StatusNotifierItem", "ToolTip", dbus_interface="org.freedesktop.DBus.Properties")
    sys.stdout.write(str(tip[2]) + "\n")
else:
    item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface="org.kde.StatusNotifierItem")
    sys.stdout.write("answered\n")
