#!/bin/sh
# Runs a command with a virtual X display wide enough for the 1400-pixel window and a
# private session bus of its own.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$@"
