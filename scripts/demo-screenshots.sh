#!/bin/sh
# Makes the README's screenshots (docs/demo-grid.png, docs/sign-in.png) from the demo, on a virtual display and a
# loopback of their own. Usage: scripts/demo-screenshots.sh [DEMO_BUILD_DIR, default build/demo] (make demo-build first)
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build/demo}"
# A private loopback: as root a network namespace, otherwise in a user namespace too.
flags=-rn
[ "$(id -u)" -ne 0 ] || flags=-n
exec unshare "$flags" sh testing/harness/own-network.sh testing/harness/with-desktop.sh \
  node testing/demo/screenshots.mjs "$BUILD_DIR" docs
