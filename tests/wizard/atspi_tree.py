"""The Qt wizard's accessibility tree as AT-SPI shows it, and keys typed on
its display: what the tests that drive the wizard like a screen reader user
share. Needs DISPLAY and a session bus with AT-SPI."""
import subprocess
import time

import pyatspi
from gi.repository import GLib

APP_NAME = "flashvurn480"


def pump(seconds):
    """Lets AT-SPI's events in for a while (they come through GLib's main loop)."""
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def walk(node, found):
    try:
        found.append(node)
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, found)
    except Exception:
        pass
    return found


def app_nodes():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP_NAME:
            return walk(app, [])
    return []


def find(role, name=None, showing=True):
    for node in app_nodes():
        try:
            if node.getRoleName() != role or (name is not None and node.name != name):
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
    pump(0.3)
