#!/usr/bin/python3
"""The Qt wizard as assistive technology sees it, through AT-SPI.

Runs flashvurn480 against the simulator on a pseudo-terminal and drives it
by keyboard alone (xdotool): the start message, Next, the port, the version
question and "Programming ISP?". On the way it checks that the tree names
every control and step panel, that the current step is told in words, and
that a step change reaches assistive technology as an event.

Needs DISPLAY (a running X server) and a session bus with AT-SPI; the test
stage starts both. Usage: atspi_wizard.py BUILD_BIN_DIR
"""
import os
import subprocess
import sys
import time

import pyatspi

from atspi_tree import app_nodes, find, key, pump

BIN = sys.argv[1]
PANELS = [
    "Connect RS 232 wire to PC port and VURN-480 module",
    "Select COM port",
    "Flash programming starting",
    "Device identification",
    "Memory erasing",
    "Memory erasing completed",
    "Flash programming",
    "ISP programing",
    "Disconnect RS 232 wire",
]
failures = []
events = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(what, probe, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        found = probe()
        if found:
            return found
        pump(0.1)
    check(False, "waited %.0f s for %s" % (seconds, what))
    return None


def panel_states():
    states = {}
    for node in app_nodes():
        try:
            if node.getRoleName() == "label" and node.name in PANELS or node.name.startswith("Flash programming"):
                states[node.name] = node.description
        except Exception:
            pass
    return states


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return relation.getTarget(0).name
    return None


def on_event(event):
    try:
        events.append((event.type, event.source.name, event.source.description))
    except Exception:
        events.append((event.type, "", ""))


def main():
    sim = subprocess.Popen([os.path.join(BIN, "vurn480-sim")], stdout=subprocess.PIPE, text=True)
    port = sim.stdout.readline().strip()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    wizard = subprocess.Popen([os.path.join(BIN, "flashvurn480"), "C=" + port], env=env)
    try:
        pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-description",
                                               "object:state-changed")
        ok = wait_for("the start message", lambda: find("push button", "OK"))
        if ok is None:
            return
        # Keyboard alone from here: Enter takes the start message.
        key("Return")
        frame = wait_for("the wizard at step 4", lambda: (s := panel_states()).get(PANELS[0]) == "current step" and s)
        if not frame:
            return
        for name in PANELS:
            check(find("label", name) is not None, "panel named '%s'" % name)
        for role, name in [("push button", "Next"), ("push button", "--> Log"), ("push button", "About")]:
            check(find(role, name) is not None, "%s named '%s'" % (role, name))
        # A combo box's name on Linux is its text; its label names what it is.
        combo = find("combo box", showing=False)
        check(combo is not None and labelled_by(combo) == "COM port", "port box labelled 'COM port'")
        gauge = find("progress bar", "Flash programming", showing=False)
        check(gauge is not None, "progress bar named 'Flash programming'")
        states = panel_states()
        check(states.get(PANELS[0]) == "current step", "step 4: first panel told 'current step'")
        check(states.get(PANELS[1]) == "not reached", "step 4: second panel told 'not reached'")
        check(find("push button", "Abort") is None, "step 4: no Abort")

        events.clear()
        key("Return")  # Next
        wait_for("step 6", lambda: panel_states().get(PANELS[1]) == "current step")
        states = panel_states()
        check(states.get(PANELS[0]) == "done", "step 6: first panel told 'done'")
        pump(0.3)
        check(any(t.startswith("object:property-change:accessible-description") and n == PANELS[1]
                  and d == "current step" for t, n, d in events),
              "step 6 announced: description event from '%s'" % PANELS[1])
        combo = find("combo box")
        check(combo is not None and combo.getState().contains(pyatspi.STATE_ENABLED), "port box enabled at 6")
        check(combo is not None and combo.description == port, "port box tells the chosen port")

        # The port box has the keyboard: Enter on the chosen port is Next.
        key("Return")
        question = wait_for("the version question", lambda: find("push button", "No"))
        if question is None:
            return
        states = panel_states()
        check(any(v == "current step, in progress" for v in states.values()), "a run step told 'in progress'")
        check(find("push button", "Abort") is not None, "Abort shown during the run")
        key("Escape")  # No to the version question (No is its default and its Esc)
        wait_for("Programming ISP?", lambda: find("label", "Programming ISP?"))
        key("Escape")  # No to the ISP stage
        wait_for("step 4 again", lambda: panel_states().get(PANELS[0]) == "current step")
        pump(0.5)
        check(find("push button", "Abort") is None, "step 4 after No, No: no Abort")
        check(panel_states().get(PANELS[3]) == "not reached", "step 4 after No, No: identification 'not reached'")

        # F1 opens the About box; Esc closes it.
        key("F1")
        about = wait_for("the About box", lambda: find("list", "About"))
        if about is not None:
            key("Escape")
            pump(0.5)
            check(find("list", "About") is None, "Esc closes the About box")
        # Alt+L shows the log window.
        key("alt+l")
        check(wait_for("the log", lambda: find("text", "Log")) is not None, "Alt+L opens the log")
    finally:
        wizard.terminate()
        sim.terminate()
        try:
            wizard.wait(10)
        except subprocess.TimeoutExpired:
            wizard.kill()
        sim.wait(10)


main()
if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all checks passed")
