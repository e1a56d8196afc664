#!/usr/bin/python3
# Reads a running program through AT-SPI, as a screen reader does.
#
#   atspi_probe.py tree APP
#       One line per accessible object of APP's windows, tab-separated:
#       depth, role, name, description, value ("" without a value), states, labelled-by.
#   atspi_probe.py watch APP NAME COUNT SECONDS
#       Prints "ready" once listening, then what APP tells: "focus <name>" for each object
#       that takes the focus, "checked <name> 1|0" for each change of a checked state and
#       "value <name> <value>" for each value change, "notification <name>" for each
#       notification that comes into view (what Orca speaks of a status message), until
#       NAME's value has changed COUNT times or SECONDS have passed.
#   atspi_probe.py act APP NAME
#       Does the first action of APP's object named NAME (what a screen reader's "press" or
#       "toggle" does, with no mouse and no keys), and prints its name and what it did.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

STATES = {
    pyatspi.STATE_CHECKABLE: "checkable",
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_FOCUSABLE: "focusable",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_EDITABLE: "editable",
    pyatspi.STATE_READ_ONLY: "read-only",
}


def find_app(name, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    sys.exit("no application named " + name + " on the accessibility bus")


def value_of(obj):
    try:
        return "%g" % obj.queryValue().currentValue
    except NotImplementedError:
        return ""


def states_of(obj):
    states = obj.getState()
    return ",".join(text for state, text in STATES.items() if states.contains(state))


def labelled_by(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return ",".join(names)


def tree(app):
    def walk(obj, depth):
        print("\t".join([str(depth), obj.getRoleName(), obj.name, obj.description, value_of(obj),
                         states_of(obj), labelled_by(obj)]))
        for child in obj:
            if child is not None:
                walk(child, depth + 1)
    for window in app:
        walk(window, 0)


def watch(app, name, count, seconds):
    pid = app.get_process_id()
    heard = [0]

    def ours(obj):
        try:
            return obj.get_process_id() == pid
        except Exception:
            return False

    def on_event(event):
        source = event.source
        if not ours(source):
            return
        if event.type.startswith("object:state-changed:focused") and event.detail1 == 1:
            print("focus", source.name, flush=True)
        elif event.type.startswith("object:state-changed:checked"):
            print("checked", source.name, event.detail1, flush=True)
        elif event.type.startswith("object:state-changed:showing") and event.detail1 == 1:
            if source.getRole() == pyatspi.ROLE_NOTIFICATION:
                print("notification", source.name, flush=True)
        elif event.type.startswith("object:property-change:accessible-value"):
            print("value", source.name, value_of(source), flush=True)
            if source.name == name:
                heard[0] += 1
                if heard[0] == count:
                    pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused",
                                           "object:state-changed:checked",
                                           "object:state-changed:showing",
                                           # As Orca does: keeps the cached names fresh.
                                           "object:property-change:accessible-name",
                                           "object:property-change:accessible-value")
    # The program learns of new listeners by a signal of its own; give it time to hear it.
    GLib.timeout_add(1000, lambda: print("ready", flush=True) and False)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()


def actions_of(obj):
    try:
        action = obj.queryAction()
        return action if action.nActions > 0 else None
    except (NotImplementedError, Exception):
        return None


def find_acting(obj, name):
    """The first object of that name that has an action (a window may share its name)."""
    if obj.name == name and actions_of(obj) is not None:
        return obj
    for child in obj:
        if child is not None:
            found = find_acting(child, name)
            if found is not None:
                return found
    return None


def act(app, name):
    for window in app:
        target = find_acting(window, name)
        if target is not None:
            action = actions_of(target)
            print(action.getName(0), action.doAction(0), flush=True)
            return
    sys.exit("no object named " + name)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tree":
        tree(find_app(sys.argv[2]))
    elif len(sys.argv) == 4 and sys.argv[1] == "act":
        act(find_app(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "watch":
        watch(find_app(sys.argv[2]), sys.argv[3], int(sys.argv[4]), float(sys.argv[5]))
    else:
        sys.exit("usage: atspi_probe.py tree APP | watch APP NAME COUNT SECONDS | act APP NAME")


if __name__ == "__main__":
    main()
