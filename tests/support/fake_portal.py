#!/usr/bin/python3
"""A stand-in for the XDG desktop portal's settings on a private bus, for tests.

Usage: fake_portal.py BUS_ADDRESS STATE_DIR COLOR_SCHEME
Answers org.freedesktop.portal.Settings.Read for org.freedesktop.appearance
color-scheme with COLOR_SCHEME (wrapped in two variants, as older portals do).
STATE_DIR/ready appears once the name is owned.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SETTINGS = "org.freedesktop.portal.Settings"
address, state, scheme = sys.argv[1], sys.argv[2], int(sys.argv[3])


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) != ("org.freedesktop.appearance", "color-scheme"):
            raise dbus.exceptions.DBusException("no such setting",
                                                name="org.freedesktop.portal.Error.NotFound")
        return dbus.types.UInt32(scheme, variant_level=1)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Portal(bus)
open(os.path.join(state, "ready"), "w").close()
GLib.MainLoop().run()
