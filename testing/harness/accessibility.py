#!/usr/bin/python3
"""Finds and presses native widgets of a running program through the accessibility bus.

  accessibility.py shown PID NAME    exits 0 when a widget named NAME is showing in PID's windows
  accessibility.py press PID NAME    presses the button named NAME (exit 1 when there is none)
"""
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def widgets(node, depth=0):
    if node is None or depth > 64:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from widgets(node.get_child_at_index(i), depth + 1)


def find(pid, name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for widget in widgets(app):
            if widget.get_name() == name and widget.get_state_set().contains(Atspi.StateType.SHOWING):
                return widget
    return None


def main():
    command, pid, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    widget = find(pid, name)
    if widget is None:
        return 1
    if command == 'press':
        widget.get_action_iface().do_action(0)
    return 0


if __name__ == '__main__':
    sys.exit(main())
