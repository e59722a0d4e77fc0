#!/usr/bin/python3
"""A notification area as KDE Plasma, Deepin / UOS, UKUI and GNOME's AppIndicator
extension offer it: a StatusNotifierWatcher on the session bus, with a host
registered, that programs hand their tray icons to.

It also stands in for the desktop's notification service, which shows the
balloons of such icons. It prints "ready" once it owns its names, then answers
commands on standard input, one a line, each with one line on standard output:
  item      the first icon registered (waiting for one), as JSON: its bus name,
            title, status, icon sizes, tooltip and the labels of its menu
  activate  a left click on that icon, as the desktop sends it; prints "activated"
  notifications  the notifications received so far, as a JSON list of [summary, body]
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from stubcommands import answer, serve

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
NOTIFICATIONS = "org.freedesktop.Notifications"


INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, registered):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []
        self.registered = registered

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus name, or only its object path on the caller's connection.
        item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        self.items.append(item)
        self.StatusNotifierItemRegistered(item[0] + item[1])
        GLib.idle_add(self.registered)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    # Written out, properties included: a client that reads a property through
    # introspection (Qt does) finds none in what dbus-python makes by itself.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([a + b for a, b in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.received = []

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.received.append([str(summary), str(body)])
        return dbus.UInt32(len(self.received))

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body"], signature="s")

    @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "tidelark", "1", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="u")
    def CloseNotification(self, notification_id):
        pass


def menu_labels(bus, service, path):
    menu = dbus.Interface(bus.get_object(service, path), MENU)
    menu.AboutToShow(dbus.Int32(0))
    _, layout = menu.GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"))
    labels = []
    for child in layout[2]:
        props = child[1]
        if not props.get("visible", True):
            continue
        labels.append("-" if props.get("type") == "separator" else str(props.get("label", "")))
    return labels


def describe(bus, item):
    service, path = item
    props = dbus.Interface(bus.get_object(service, path), dbus.PROPERTIES_IFACE).GetAll(ITEM)
    tooltip = props.get("ToolTip", ("", [], "", ""))
    return {
        "service": str(service),
        "title": str(props.get("Title", "")),
        "status": str(props.get("Status", "")),
        "iconSizes": sorted([int(w), int(h)] for w, h, _ in props.get("IconPixmap", [])),
        "tooltipTitle": str(tooltip[2]),
        "tooltipText": str(tooltip[3]),
        "menu": menu_labels(bus, service, str(props["Menu"])) if "Menu" in props else [],
    }


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    waiting = []

    def run(command):
        if command == "notifications":
            answer(json.dumps(notifications.received, ensure_ascii=False))
            return
        if not watcher.items:
            waiting.append(command)
            return
        item = watcher.items[0]
        try:
            if command == "item":
                answer(json.dumps(describe(bus, item), ensure_ascii=False))
            elif command == "activate":
                dbus.Interface(bus.get_object(*item), ITEM).Activate(dbus.Int32(0), dbus.Int32(0))
                answer("activated")
            else:
                answer("unknown command " + command)
        except dbus.DBusException as e:
            answer("error " + str(e))

    def registered():
        while waiting and watcher.items:
            run(waiting.pop(0))
        return False

    watcher = Watcher(bus, registered)
    notifications = Notifications(bus)
    bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    bus.request_name(NOTIFICATIONS, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)

    serve(run)


if __name__ == "__main__":
    main()
