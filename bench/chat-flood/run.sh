#!/bin/sh
# Chat under a flood with nine players playing: builds the host and the page against the fake Twitch service on
# 127.0.0.1:17800, then floods nine panels in headless Chromium and in the real host, compositing off and on.
set -eu
cd "$(dirname "$0")/../.."
BUILD_DIR="${CHAT_BENCH_BUILD_DIR:-build/bench-chat}"
scripts/configure-fake-twitch.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" >/dev/null
TESSELLON_BIN_DIR="$(pwd)/$BUILD_DIR/bin" TESSELLON_PAGE_DIST="$(pwd)/$BUILD_DIR/page/dist" \
  TESSELLON_PLAYER_FRAME_DIST="$(pwd)/$BUILD_DIR/page/dist-player-frame" \
  CHAT_BENCH_CLIP_DIR="$(pwd)/$BUILD_DIR/player-clip" \
  testing/harness/with-desktop.sh node bench/chat-flood/bench.mjs
