#!/usr/bin/python3
# Prints what a screen reader finds of one running program over AT-SPI: one
# line per object, indented by depth, as
#   role|name|description|states|x,y,w,h
# where states lists showing, visible, focused and active (a window that has the
# keys), and the box is on the screen.
# Waits up to 10 s for the program to join the accessibility bus.
#   a11y_tree.py PID
# With "press WINDOW BUTTON", presses instead the push button named BUTTON in the
# top-level window named WINDOW, through its action, as a screen reader does, and
# returns once the button is up again: a Qt button clicks a moment after the press.
#   a11y_tree.py PID press WINDOW BUTTON
# With "text NAME", prints what the text object named NAME holds, as
#   caret|start,end of the selection (or none)|text
# With "events SECONDS", prints "listening", then for SECONDS each caret move and
# insertion any text object of the program reports, as
#   caret|OFFSET   or   inserted|OFFSET|TEXT
import sys
import time

import pyatspi

STATES = [(pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_VISIBLE, "visible"),
          (pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_ACTIVE, "active")]


def find_app(pid):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        time.sleep(0.1)
    return None


def plain(text):
    return (text or "").replace("\n", " ").replace("|", "/")


def line(obj, depth):
    states = obj.getState()
    flags = ",".join(text for state, text in STATES if states.contains(state))
    try:
        e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = "%d,%d,%d,%d" % (e.x, e.y, e.width, e.height)
    except NotImplementedError:
        box = ""
    return "%s%s|%s|%s|%s|%s" % ("  " * depth, obj.getRoleName(), plain(obj.name), plain(obj.description),
                                 flags, box)


def walk(obj, depth, out):
    out.append(line(obj, depth))
    for child in obj:
        if child is not None:
            walk(child, depth + 1, out)


def find_named(obj, role, name):
    if obj.getRoleName() == role and obj.name == name:
        return obj
    for child in obj:
        if child is not None:
            found = find_named(child, role, name)
            if found is not None:
                return found
    return None


def press(app, window_name, button_name):
    for window in app:
        if window is not None and window.name == window_name:
            button = find_named(window, "push button", button_name)
            if button is not None:
                action = button.queryAction()
                names = [action.getName(i) for i in range(action.nActions)]
                chosen = [i for i, name in enumerate(names) if name in ("Press", "press", "click")]
                if not action.doAction(chosen[0] if chosen else 0):
                    return 1
                deadline = time.monotonic() + 5
                while button.getState().contains(pyatspi.STATE_PRESSED):
                    if time.monotonic() > deadline:
                        print("the push button %s stays pressed" % button_name, file=sys.stderr)
                        return 1
                    time.sleep(0.02)
                return 0
    print("no push button %s in a window %s" % (button_name, window_name), file=sys.stderr)
    return 1


def find_role_named(obj, role, name, found):
    if obj.getRoleName() == role and obj.name == name:
        found.append(obj)
    for child in obj:
        if child is not None:
            find_role_named(child, role, name, found)


def text_of(app, name):
    found = []
    find_role_named(app, "text", name, found)
    if not found:
        print("no text object %s" % name, file=sys.stderr)
        return 1
    text = found[0].queryText()
    selection = "none"
    if text.getNSelections() > 0:
        start, end = text.getSelection(0)
        selection = "%d,%d" % (start, end)
    print("%d|%s|%s" % (text.caretOffset, selection, text.getText(0, -1)))
    return 0


def events(pid, seconds):
    from gi.repository import GLib

    def heard(event):
        try:
            if event.source.get_process_id() != pid:
                return
        except Exception:
            return
        if event.type == "object:text-caret-moved":
            print("caret|%d" % event.detail1, flush=True)
        elif event.type.startswith("object:text-changed:insert"):
            print("inserted|%d|%s" % (event.detail1, event.any_data), flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:text-caret-moved", "object:text-changed:insert")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    GLib.timeout_add(1000, lambda: print("listening", flush=True) and False)
    pyatspi.Registry.start()
    return 0


def main():
    app = find_app(int(sys.argv[1]))
    if app is None:
        print("no program with PID %s on the accessibility bus" % sys.argv[1], file=sys.stderr)
        return 1
    if len(sys.argv) == 5 and sys.argv[2] == "press":
        return press(app, sys.argv[3], sys.argv[4])
    if len(sys.argv) == 4 and sys.argv[2] == "text":
        return text_of(app, sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[2] == "events":
        return events(int(sys.argv[1]), float(sys.argv[3]))
    out = []
    walk(app, 0, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
