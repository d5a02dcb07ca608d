#!/usr/bin/python3
"""A stand-in for the desktop's accessibility bus launcher on a private bus, for tests.

Usage: fake_a11y.py BUS_ADDRESS STATE_DIR ENABLED
Answers the property org.a11y.Status.ScreenReaderEnabled of /org/a11y/bus with
ENABLED ("1" true, else false). STATE_DIR/ready appears once the name is owned.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, state, enabled = sys.argv[1], sys.argv[2], sys.argv[3] == "1"


class Status(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/a11y/bus")

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if (interface, prop) != ("org.a11y.Status", "ScreenReaderEnabled"):
            raise dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Boolean(enabled)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
name = dbus.service.BusName("org.a11y.Bus", bus)
status = Status(bus)
open(os.path.join(state, "ready"), "w").close()
GLib.MainLoop().run()
