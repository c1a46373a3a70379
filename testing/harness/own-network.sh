#!/bin/sh
# Runs a command in the network namespace that `unshare` (called with the flags the build found to work) has just
# made, with its loopback up: the fixed ports of the page server and the fake Twitch service are then its own.
set -e
ip link set lo up
exec "$@"
