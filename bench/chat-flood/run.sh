#!/bin/sh
# Chat under a flood with nine players playing: builds the host and the page against the fake Twitch service on
# 127.0.0.1:17800, then floods nine panels in headless Chromium and in the real host, compositing off and on.
set -eu
cd "$(dirname "$0")/../.."
BUILD_DIR="${CHAT_BENCH_BUILD_DIR:-build/bench-chat}"
FAKE="http://127.0.0.1:17800"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTESSELLON_AUTOMATION=ON -DBUILD_TESTING=OFF \
  -DTWITCH_CLIENT_ID=fake0twitch0client0id0for0e2e0 \
  -DTWITCH_ID_BASE="$FAKE" -DTWITCH_API_BASE="$FAKE" -DTWITCH_EVENTSUB_URL="ws://127.0.0.1:17800/ws" \
  -DTWITCH_PLAYER_BASE="$FAKE" -DTWITCH_IMAGE_BASE="$FAKE" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" >/dev/null
TESSELLON_BIN_DIR="$(pwd)/$BUILD_DIR/bin" TESSELLON_PAGE_DIST="$(pwd)/$BUILD_DIR/page/dist" \
  CHAT_BENCH_CLIP_DIR="$(pwd)/$BUILD_DIR/player-clip" \
  testing/harness/with-desktop.sh node bench/chat-flood/bench.mjs
