#!/bin/sh
# Configures a build tree whose page talks to the fake Twitch service on 127.0.0.1:17800 (which also stands in for
# the emote services, each under its own path), as the tests and benches need. Usage: configure-fake-twitch.sh BUILD_DIR [more cmake arguments]
set -eu
BUILD_DIR="$1"
shift
FAKE="http://127.0.0.1:17800"
exec cmake -S "$(dirname "$0")/.." -B "$BUILD_DIR" -DTESSELLON_AUTOMATION=ON \
  -DTWITCH_CLIENT_ID=fake0twitch0client0id0for0e2e0 \
  -DTWITCH_ID_BASE="$FAKE" -DTWITCH_API_BASE="$FAKE" -DTWITCH_EVENTSUB_URL="ws://127.0.0.1:17800/ws" \
  -DTWITCH_PLAYER_BASE="$FAKE" -DTWITCH_IMAGE_BASE="$FAKE" -DTESSELLON_CSP_REPORT_URI="$FAKE/csp-report" \
  -DSEVENTV_API_BASE="$FAKE/7tv/v3" -DSEVENTV_IMAGE_BASE="$FAKE/7tv-cdn" \
  -DBTTV_API_BASE="$FAKE/bttv/3" -DBTTV_IMAGE_BASE="$FAKE/bttv-cdn" \
  -DFFZ_API_BASE="$FAKE/ffz/v1" -DFFZ_IMAGE_BASE="$FAKE/ffz-cdn" "$@"
