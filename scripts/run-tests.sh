#!/bin/sh
# Builds the test configuration (automation flavour, Twitch pointed at the fake service on
# 127.0.0.1:17800) and runs every test.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build/test}"
FAKE="http://127.0.0.1:17800"

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELLON_AUTOMATION=ON -DBUILD_TESTING=ON \
  -DTWITCH_CLIENT_ID=fake0twitch0client0id0for0e2e0 \
  -DTWITCH_ID_BASE="$FAKE" -DTWITCH_API_BASE="$FAKE" -DTWITCH_EVENTSUB_URL="ws://127.0.0.1:17800/ws" \
  -DTWITCH_PLAYER_BASE="$FAKE" -DTWITCH_IMAGE_BASE="$FAKE"
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
