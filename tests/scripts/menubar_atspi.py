#!/usr/bin/python3
"""The real program's menu bar as a screen reader meets it, through AT-SPI.

Run inside a private X server and a D-Bus session bus of its own (CTest does it:
tools/xsession -- dbus-run-session -- menubar_atspi.py PROGRAM). Starts the accessibility bus as
a desktop session does, then the program, and checks in the design captions, in Castilian and
back in Catalan: five named menu-bar items with their rectangles on the screen, a focus event
naming each item the keyboard (F10, Alt, Left, Right) or the mouse reaches, and a submenu that
AT-SPI's own action opens below its item, after which Right goes on along the bar.
"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

PATIENCE = 60  # seconds: a machine whose cores are busy may be slow, never by a minute
DESIGN = ["S", "Cop", "Des", "O", "P"]
CATALAN = ["Sortir", "Copiar a la carpeta", "Desar en un fitxer", "Opcions", "Parlant de..."]
CASTILIAN = ["Salir", "Copiar en el portapapeles", "Guardar en un archivo", "Opciones",
             "Acerca de..."]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, flush=True)
    return ok


def pump():
    ctx = GLib.MainContext.default()
    while ctx.iteration(False):
        pass


def wait_until(condition, what, timeout=PATIENCE):
    """Runs the main loop (where AT-SPI events arrive) until condition() holds."""
    deadline = time.monotonic() + timeout
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def start_accessibility_bus():
    """The accessibility bus as a desktop session starts it, announced on the session bus."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                                 "--a11y=1"])
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def announced():
        reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner",
                                  GLib.Variant("(s)", ("org.a11y.Bus",)), None,
                                  Gio.DBusCallFlags.NONE, -1, None)
        return reply.unpack()[0]

    wait_until(announced, "the accessibility bus")
    return launcher


launcher = start_accessibility_bus()
import pyatspi  # noqa: E402  (connects to the bus started above)

events = []  # (kind, name) of every focus event, in order
bar_of_test = None  # the program's menu bar, once found


def on_event(event):
    try:
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        source = event.source
        if source.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU):
            events.append((event.type, source.name))
    except Exception:  # the object may be gone already
        pass


pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused", "focus:")


def find_frame(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
            for window in app:
                if window is not None and window.name.startswith("Vistrall - "):
                    return window
        except Exception:
            continue
    return None


def descendant(root, role):
    return pyatspi.findDescendant(root, lambda a: a is not None and a.getRole() == role)


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def overlap(a, b):
    return (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3]
            and b[1] < a[1] + a[3])


def client_rect(window_id):
    info = run("xwininfo", "-id", str(window_id))
    v = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, value = line.partition(":")
            v[key.strip()] = value.strip()
    return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]),
            int(v["Width"]), int(v["Height"]))


def items_of(bar):
    return [bar.getChildAtIndex(i) for i in range(bar.childCount)]


def expect_focus(keys, name):
    """Sends keys; a focus event must name the item reached."""
    del events[:]
    run("xdotool", "key", *keys)
    try:
        wait_until(lambda: any(n == name for _, n in events),
                   "a focus event naming %r after %s" % (name, " ".join(keys)))
    except AssertionError as e:
        check(False, "%s (events: %s)" % (e, events))


def check_items(bar, names, window_id):
    items = items_of(bar)
    check([i.name for i in items] == names,
          "menu-bar items %s, expected %s" % ([i.name for i in items], names))
    bar_rect = extents(bar)
    client = client_rect(window_id)
    rects = []
    for item in items:
        r = extents(item)
        check(item.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU),
              "%r has role %s" % (item.name, item.getRoleName()))
        check(r[2] > 0 and r[3] > 0, "%r has no rectangle: %s" % (item.name, r))
        check(inside(r, bar_rect), "%r at %s lies outside the bar %s" % (item.name, r, bar_rect))
        check(inside(r, client), "%r at %s lies outside the window %s" % (item.name, r, client))
        for other, o in zip(items, rects):
            check(not overlap(r, o), "%r and %r overlap" % (item.name, other.name))
        # What lies at the item's centre, as a screen reader's mouse review asks.
        centre = (r[0] + r[2] // 2, r[1] + r[3] // 2)
        at = bar.queryComponent().getAccessibleAtPoint(centre[0], centre[1],
                                                      pyatspi.DESKTOP_COORDS)
        check(at is not None and at.name == item.name,
              "at the centre of %r AT-SPI finds %r" % (item.name, at.name if at else None))
        rects.append(r)
    return items


def leave_bar():
    """Escape, and wait until it has taken effect: the screen reader's bridge hands keys on
    later than the pointer's motion, which would otherwise find the bar still in keyboard
    mode."""
    run("xdotool", "key", "Escape")
    wait_until(lambda: not any(i.getState().contains(pyatspi.STATE_SELECTED)
                               for i in items_of(bar_of_test)), "the bar left")


def check_keyboard(names):
    expect_focus(["F10"], names[0])
    for name in names[1:]:
        expect_focus(["Right"], name)
    expect_focus(["Right"], names[0])  # round the end
    expect_focus(["Left"], names[-1])
    leave_bar()
    expect_focus(["alt"], names[0])
    leave_bar()


def check_mouse(items):
    for item in items:
        x, y, w, h = extents(item)
        del events[:]
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2))
        try:
            wait_until(lambda: any(n == item.name for _, n in events),
                       "a focus event naming %r under the mouse" % item.name)
        except AssertionError as e:
            check(False, str(e))
    run("xdotool", "mousemove", "0", "0")


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def open_by_action(item):
    action = item.queryAction()
    check(action.nActions == 1, "%r offers %d actions" % (item.name, action.nActions))
    action.doAction(0)
    menu = item.getChildAtIndex(0)
    wait_until(lambda: showing(menu), "the submenu of %r to show" % item.name)
    return menu


def check_submenu(items, options_index):
    """The options menu opened by AT-SPI opens below its item; Right then moves along."""
    item = items[options_index]
    menu = open_by_action(item)
    check(menu.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU),
          "the submenu's role is %s" % menu.getRoleName())
    ix, iy, iw, ih = extents(item)
    mx, my, mw, mh = wait_until(lambda: extents(menu)[2] > 0 and extents(menu),
                                "the submenu's rectangle")
    check(abs(my - (iy + ih)) <= 1 and abs(mx - ix) <= 1,
          "submenu at %d,%d; its item at %d,%d %dx%d" % (mx, my, ix, iy, iw, ih))
    expect_focus(["Right"], items[options_index + 1].name)
    wait_until(lambda: not showing(menu), "the submenu to close")


def choose_language(bar, options_index, language):
    items = items_of(bar)
    before = [i.name for i in items]
    menu = open_by_action(items[options_index])
    languages = pyatspi.findDescendant(menu, lambda a: a is not None and a.name in (
        "Llenguatge", "Lenguaje"))
    submenu = open_by_action(languages)
    choice = pyatspi.findDescendant(submenu, lambda a: a is not None and a.name == language)
    choice.queryAction().doAction(0)
    # A command run through AT-SPI leaves its menus open, as Qt's own do: Escape closes them
    # one by one, and then leaves the bar.
    wait_until(lambda: [i.name for i in items_of(bar)] != before, "the new captions")
    run("xdotool", "key", "Escape", "Escape", "Escape")
    wait_until(lambda: not showing(menu), "the menus to close")
    wait_until(lambda: not any(i.getState().contains(pyatspi.STATE_SELECTED)
                               for i in items_of(bar)), "the bar left")


def main():
    program = subprocess.Popen([sys.argv[1]])
    try:
        frame = wait_until(lambda: find_frame(program.pid), "the program's window over AT-SPI")
        window_id = int(wait_until(lambda: run("xdotool", "search", "--all", "--onlyvisible",
                                                "--pid", str(program.pid), "--name",
                                                "^Vistrall - ", check=False).split(),
                                   "its X window")[0])
        run("xdotool", "windowactivate", "--sync", str(window_id))
        global bar_of_test
        bar = wait_until(lambda: descendant(frame, pyatspi.ROLE_MENU_BAR), "the menu bar")
        bar_of_test = bar
        for names, switch in ((DESIGN, "Castellano"), (CASTILIAN, "Català"), (CATALAN, None)):
            print("menu bar: %s" % names, flush=True)
            wait_until(lambda: [i.name for i in items_of(bar)] == names,
                       "the captions %s" % names)
            items = check_items(bar, names, window_id)
            check_keyboard(names)
            check_mouse(items)
            check_submenu(items, 3)
            leave_bar()
            if switch:
                choose_language(bar, 3, switch)
        # The exit command, run through AT-SPI, ends the program.
        items_of(bar)[0].queryAction().doAction(0)
        check(program.wait(PATIENCE) == 0, "the program ended with status %s" % program.returncode)
    except Exception as e:  # a missing AT-SPI interface, a time-out: reported, not a trace
        check(False, "%s: %s" % (type(e).__name__, e))
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        launcher.terminate()
        launcher.wait()
    if failures:
        print("%d failed" % len(failures))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
