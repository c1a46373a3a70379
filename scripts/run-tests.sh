#!/bin/sh
# Builds the test configuration (automation flavour, benches, Twitch pointed at the fake service on
# 127.0.0.1:17800) and the demo tree its journey starts, then runs every test.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build/test}"

scripts/configure-fake-twitch.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DTESSELLON_BENCH=ON
cmake --build "$BUILD_DIR" -j "$(nproc)"
# The demo's journey starts `make run` as a user does, in a demo tree beside this one: built here, before the
# tests, so that no compiler competes with the journeys that run side by side.
make --no-print-directory demo-build DEMO_BUILD_DIR="$BUILD_DIR/demo"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
