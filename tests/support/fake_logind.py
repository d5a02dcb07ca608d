#!/usr/bin/python3
"""A stand-in for systemd-logind on a private bus, for tests.

Usage: fake_logind.py BUS_ADDRESS STATE_DIR
Every call is appended to STATE_DIR/log. STATE_DIR/sessions.json lists the
sessions ({"id","uid","name","class","type","remote","state","timestamp","own"});
a method named in STATE_DIR/fail answers with an error; SendPrepareForSleep
of org.vaultkeep.Test emits PrepareForSleep. STATE_DIR/ready
appears once the name is owned.
"""
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
PROPS = "org.freedesktop.DBus.Properties"
address, state = sys.argv[1], sys.argv[2]


def log(line):
    with open(os.path.join(state, "log"), "a") as f:
        f.write(line + "\n")


def failing(method):
    try:
        with open(os.path.join(state, "fail")) as f:
            names = f.read().split()
    except FileNotFoundError:
        return
    if method in names:
        raise dbus.exceptions.DBusException("failed on request", name="org.freedesktop.login1.TestFailure")


def sessions():
    try:
        with open(os.path.join(state, "sessions.json")) as f:
            return json.load(f)
    except FileNotFoundError:
        return []


def session_path(sid):
    return "/org/freedesktop/login1/session/_" + "".join(c if c.isalnum() else "_" for c in sid)


class Session(dbus.service.Object):
    def __init__(self, bus, data):
        super().__init__(bus, session_path(data["id"]))
        self.data = data

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        d = self.data
        return {"Id": dbus.String(d["id"]), "Name": dbus.String(d["name"]), "User": dbus.Struct(
            (dbus.UInt32(d["uid"]), dbus.ObjectPath("/org/freedesktop/login1/user/_%d" % d["uid"]))),
            "Class": dbus.String(d["class"]), "Type": dbus.String(d["type"]),
            "Remote": dbus.Boolean(d["remote"]), "State": dbus.String(d["state"]),
            "Active": dbus.Boolean(d["state"] == "active"), "Timestamp": dbus.UInt64(d["timestamp"])}


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")
        self.bus = bus
        self.sessions = {}
        self.held = []

    def _power(self, name, interactive):
        log("%s %s" % (name, "true" if interactive else "false"))
        failing(name)

    @dbus.service.method(MANAGER, in_signature="b")
    def PowerOff(self, interactive):
        self._power("PowerOff", interactive)

    @dbus.service.method(MANAGER, in_signature="b")
    def Reboot(self, interactive):
        self._power("Reboot", interactive)

    @dbus.service.method(MANAGER, in_signature="b")
    def Suspend(self, interactive):
        self._power("Suspend", interactive)

    @dbus.service.method(MANAGER, in_signature="b")
    def Hibernate(self, interactive):
        self._power("Hibernate", interactive)

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanSuspend(self):
        return "yes"

    @dbus.service.method(MANAGER, in_signature="", out_signature="s")
    def CanHibernate(self):
        return "na"

    @dbus.service.method(MANAGER, in_signature="s")
    def TerminateSession(self, sid):
        log("TerminateSession %s" % sid)
        failing("TerminateSession")

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        log("Inhibit %s|%s|%s|%s" % (what, who, why, mode))
        failing("Inhibit")
        r, w = os.pipe()

        def closed(fd, cond):
            log("Released %s" % what)
            os.close(fd)
            return False

        GLib.io_add_watch(r, GLib.IO_HUP | GLib.IO_ERR, closed)
        fd = dbus.types.UnixFd(w)
        os.close(w)
        return fd

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        log("PrepareForSleep %s" % ("true" if start else "false"))

    @dbus.service.method("org.vaultkeep.Test", in_signature="b")
    def SendPrepareForSleep(self, start):
        self.PrepareForSleep(start)

    def _export(self):
        for d in sessions():
            if d["id"] not in self.sessions:
                self.sessions[d["id"]] = Session(self.bus, d)

    @dbus.service.method(MANAGER, in_signature="", out_signature="a(susso)")
    def ListSessions(self):
        failing("ListSessions")
        self._export()
        return [(d["id"], dbus.UInt32(d["uid"]), d["name"], "seat0", dbus.ObjectPath(session_path(d["id"])))
                for d in sessions()]

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        log("GetSessionByPID")
        self._export()
        for d in sessions():
            if d.get("own"):
                return dbus.ObjectPath(session_path(d["id"]))
        raise dbus.exceptions.DBusException("PID %d does not belong to any known session" % pid,
                                            name="org.freedesktop.login1.NoSessionForPID")


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
name = dbus.service.BusName("org.freedesktop.login1", bus)
manager = Manager(bus)
open(os.path.join(state, "ready"), "w").close()
GLib.MainLoop().run()
