#!/usr/bin/python3
"""The desktop's screenshot portal as xdg-desktop-portal offers it on the session
bus (org.freedesktop.portal.Screenshot on org.freedesktop.portal.Desktop): each
request gets a Request object named after the caller and its handle_token, and
its answer comes afterwards as that object's Response signal.

It prints "ready" once it owns the portal's name, then takes commands on
standard input, one a line, each answered with "ok":
  picture PATH  answer the requests with success and PATH's file:// address
  refuse [PATH] answer them with response 1, as when the teacher says no (with
                PATH's address all the same, so that only the answer's code refuses)
  absent        leave the portal's name, as on a desktop without a portal
Each request prints a line "asked" and, as JSON, its parent window and options.
"""
import json
import pathlib
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from stubcommands import answer, serve

PORTAL = "org.freedesktop.portal.Desktop"
SCREENSHOT = "org.freedesktop.portal.Screenshot"
REQUEST = "org.freedesktop.portal.Request"
REQUEST_FOLDER = "/org/freedesktop/portal/desktop/request"


def plain(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return repr(value)


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass

    @dbus.service.method(REQUEST)
    def Close(self):
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.granted = False
        self.picture = None
        self.requests = 0

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", out_signature="o", sender_keyword="sender")
    def Screenshot(self, parent_window, options, sender=None):
        self.requests += 1
        caller = sender[1:].replace(".", "_")
        token = str(options.get("handle_token", "portal%d" % self.requests))
        path = "%s/%s/%s" % (REQUEST_FOLDER, caller, token)
        request = Request(self.bus, path)
        answer("asked " + json.dumps({"parent_window": str(parent_window),
                                      "options": {str(k): plain(v) for k, v in options.items()}}))
        # As from the real portal: the handle first, the answer once the desktop has it.
        GLib.idle_add(self.respond, request, self.granted, self.picture)
        return dbus.ObjectPath(path)

    def respond(self, request, granted, picture):
        results = {"uri": pathlib.Path(picture).as_uri()} if picture else {}
        request.Response(dbus.UInt32(0 if granted else 1), dbus.Dictionary(results, signature="sv"))
        request.remove_from_connection()
        return False


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    bus.request_name(PORTAL, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)

    def run(command):
        word, _, rest = command.partition(" ")
        if word == "absent":
            bus.release_name(PORTAL)
        else:
            bus.request_name(PORTAL, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
            portal.granted = word == "picture"
            portal.picture = rest or None
        answer("ok")

    serve(run)


if __name__ == "__main__":
    main()
