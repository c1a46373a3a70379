#!/bin/sh
# Builds the test configuration (automation flavour, benches, Twitch pointed at the fake service on
# 127.0.0.1:17800) and runs every test.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build/test}"

scripts/configure-fake-twitch.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DTESSELLON_BENCH=ON
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
