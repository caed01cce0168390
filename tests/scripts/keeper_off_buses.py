#!/usr/bin/python3
# The clipboard keeper stays off the accessibility and session buses: with a screen reader's
# accessibility bus up (and Qt's "always on" switch set, as some set it), the program copies
# (from its menu as a screen reader drives it) and is closed; then, while the keeper serves
# the copy, no "vistrall-keeper" application appears to AT-SPI and the keeper has no
# session-bus connection. Run inside an X session and a private session bus:
#   tools/xsession -- dbus-run-session -- tests/scripts/keeper_off_buses.py build/Vistrall
import os
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

PATIENCE = 60  # seconds for anything that should happen
WATCH = 5  # seconds the keeper is watched for joining a bus (it did within one before)


def wait_for(what, condition, timeout=PATIENCE):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    sys.exit(f"FAIL: {what} within {timeout} s")


def clipboard_targets():
    return subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"],
                          capture_output=True, timeout=PATIENCE).stdout


session = Gio.bus_get_sync(Gio.BusType.SESSION)


def bus_call(method, args, dest="org.freedesktop.DBus", path="/org/freedesktop/DBus",
             interface="org.freedesktop.DBus"):
    return session.call_sync(dest, path, interface, method, args, None,
                             Gio.DBusCallFlags.NONE, 10000, None).unpack()


def session_bus_pids():
    pids = set()
    for name in bus_call("ListNames", None)[0]:
        if name.startswith(":"):
            try:
                pids.add(bus_call("GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0])
            except GLib.Error:
                pass  # gone meanwhile
    return pids


def keeper_pids():
    display = ("DISPLAY=" + os.environ["DISPLAY"]).encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm", "rb") as f:
                if f.read().strip() != b"vistrall-keeper":
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if display in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def main():
    program = sys.argv[1]
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    app = None
    try:
        wait_for("the accessibility bus starts",
                 lambda: bus_call("NameHasOwner", GLib.Variant("(s)", ("org.a11y.Bus",)))[0])
        # As a screen reader turns it on for every program.
        bus_call("Set", GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                               GLib.Variant("b", True))),
                 dest="org.a11y.Bus", path="/org/a11y/bus",
                 interface="org.freedesktop.DBus.Properties")
        import pyatspi  # finds the accessibility bus through the session bus

        def applications():
            desktop = pyatspi.Registry.getDesktop(0)
            return [a.name for a in desktop if a is not None]

        def find(node, role, names):
            if node is None:
                return None
            if node.getRole() == role and node.name in names:
                return node
            for child in node:
                found = find(child, role, names)
                if found:
                    return found
            return None

        def vistrall():
            for a in pyatspi.Registry.getDesktop(0):
                if a is not None and a.name == "Vistrall":
                    return a
            return None

        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   XDG_CONFIG_HOME=tempfile.mkdtemp())
        app = subprocess.Popen([program], env=env)

        def shown_window():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vistrall - "],
                                   capture_output=True, text=True).stdout.split()
            return found[0] if found else None

        # The window comes after the splash; the accessible tree is there before it.
        window = wait_for("the program's window is shown", shown_window)
        tree = wait_for("the program appears to AT-SPI", vistrall)

        def press(names):
            item = wait_for(f"a menu item {names}",
                            lambda: find(tree, pyatspi.ROLE_MENU_ITEM, names))
            item.queryAction().doAction(0)

        press({"Cop", "Copiar a la carpeta"})
        wait_for("the copy reaches the clipboard", lambda: b"image/png" in clipboard_targets())
        # The close box, from the keyboard.
        subprocess.run(["xdotool", "windowactivate", "--sync", window])
        subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"])
        app.wait(PATIENCE)
        if b"image/png" not in clipboard_targets():
            sys.exit("FAIL: nothing serves the copy after the program ended")
        keepers = keeper_pids()
        if len(keepers) != 1:
            sys.exit(f"FAIL: expected one keeper, found {keepers}")

        deadline = time.monotonic() + WATCH
        while time.monotonic() < deadline:
            if "vistrall-keeper" in applications():
                sys.exit(f"FAIL: the keeper is an AT-SPI application: {applications()}")
            if keepers[0] in session_bus_pids():
                sys.exit("FAIL: the keeper is on the session bus")
            time.sleep(0.1)
        print(f"applications: {applications()}; the keeper {keepers[0]} on no bus")

        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"some text",
                       timeout=PATIENCE)
        wait_for("the keeper ends once another program copies", lambda: not keeper_pids())
        print("PASS")
    finally:
        if app and app.poll() is None:
            app.kill()
            app.wait()
        launcher.terminate()
        launcher.wait()


main()
