#!/usr/bin/python3
"""A stand-in for the GNOME session manager's client protocol on a private bus.

Usage: fake_gnome_session.py BUS_ADDRESS STATE_DIR
RegisterClient, UnregisterClient and every EndSessionResponse are appended to
STATE_DIR/log ("EndSessionResponse true|false REASON", line breaks of the
reason as "\\n"). SendQueryEndSession of org.vaultkeep.Test emits
QueryEndSession to every registered client. STATE_DIR/ready appears once the
name is owned.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.gnome.SessionManager"
CLIENT = "org.gnome.SessionManager.ClientPrivate"
address, state = sys.argv[1], sys.argv[2]


def log(line):
    with open(os.path.join(state, "log"), "a") as f:
        f.write(line + "\n")


class Client(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.signal(CLIENT, signature="u")
    def QueryEndSession(self, flags):
        pass

    @dbus.service.signal(CLIENT, signature="u")
    def EndSession(self, flags):
        pass

    @dbus.service.method(CLIENT, in_signature="bs")
    def EndSessionResponse(self, ok, reason):
        log("EndSessionResponse %s %s" % ("true" if ok else "false", reason.replace("\n", "\\n")))


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/SessionManager")
        self.bus = bus
        self.clients = {}
        self.count = 0

    @dbus.service.method(MANAGER, in_signature="ss", out_signature="o")
    def RegisterClient(self, app_id, startup_id):
        self.count += 1
        path = "/org/gnome/SessionManager/Client%d" % self.count
        self.clients[path] = Client(self.bus, path)
        log("RegisterClient %s" % app_id)
        return dbus.ObjectPath(path)

    @dbus.service.method(MANAGER, in_signature="o")
    def UnregisterClient(self, path):
        client = self.clients.pop(str(path), None)
        if client:
            client.remove_from_connection()
        log("UnregisterClient")

    @dbus.service.method("org.vaultkeep.Test")
    def SendQueryEndSession(self):
        for client in self.clients.values():
            client.QueryEndSession(dbus.UInt32(0))


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
name = dbus.service.BusName(MANAGER, bus)
manager = Manager(bus)
open(os.path.join(state, "ready"), "w").close()
GLib.MainLoop().run()
