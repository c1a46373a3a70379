#!/bin/sh
# Starts the demo of a demo build (make demo, or make run without a client id): the demo service on the loopback
# port the build was made for, then the app. The service ends when the app does, however it ends.
# Usage: run-demo.sh BUILD_DIR [app arguments]; TESSELLON_DEMO_APP names another program of the build to start,
# TESSELLON_DEMO_NODE another Node.js than the node on PATH.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=$(cd "${1:?usage: run-demo.sh BUILD_DIR [app arguments]}" && pwd)
shift
APP="${TESSELLON_DEMO_APP:-$BUILD_DIR/bin/tessellon}"
CLI="$ROOT/testing/demo/cli.mjs"
NODE="${TESSELLON_DEMO_NODE:-node}"

fail() {
  echo "make run: $1" >&2
  exit 1
}

PORT=$(sed -n 's/^TESSELLON_DEMO_PORT:STRING=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null)
if ! grep -q '^TESSELLON_DEMO:BOOL=ON$' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || [ -z "$PORT" ]; then
  fail "$BUILD_DIR is not a demo build (make demo makes one)"
fi
[ -x "$APP" ] || fail "$APP is missing: build it with make demo"
command -v "$NODE" >/dev/null 2>&1 || fail "the demo service needs Node.js, and $NODE is not on PATH (scripts/install-deps.sh demo installs it)"
[ -d "$ROOT/testing/node_modules/ws" ] || fail "the demo service's packages are missing: run scripts/install-deps.sh demo"

# A demo already running holds the port: the app then only brings its window to the front, as a second start does.
RUN_DIR="${XDG_RUNTIME_DIR:-/tmp}"
PID_FILE="$RUN_DIR/tessellon-demo-$PORT.pid"
if [ -f "$PID_FILE" ] && grep -q "demo/cli.mjs" "/proc/$(cat "$PID_FILE")/cmdline" 2>/dev/null; then
  exec "$APP" "$@"
fi

# The first start of the demo fills its grid: the app adds the channels it is given, as from a command line.
DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/com.larkmere.tessellon.demo"
if [ $# -eq 0 ] && [ ! -d "$DATA_DIR" ]; then
  # shellcheck disable=SC2046
  set -- $("$NODE" "$CLI" --print-grid)
fi

FIFO=$(mktemp -u "$RUN_DIR/tessellon-demo-XXXXXX")
mkfifo -m 600 "$FIFO"
# The app's page server has one fixed port (1420): taken by the real app, the demo's page could not be served.
"$NODE" "$CLI" --port "$PORT" --clips "$BUILD_DIR/demo-clips" --parent $$ --app-port 1420 >"$FIFO" 2>&1 &
SERVICE=$!
APP_PID=""
# shellcheck disable=SC2317 # run by the trap below
finish() {
  if [ -n "$APP_PID" ]; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
  fi
  kill "$SERVICE" 2>/dev/null || true
  wait "$SERVICE" 2>/dev/null || true
  rm -f "$PID_FILE"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
exec 3<"$FIFO"
rm -f "$FIFO"
IFS= read -r line <&3 || line="the demo service ended before it was ready"
case "$line" in
  "demo service ready"*) ;;
  "demo service: "*) fail "${line#demo service: }" ;;
  *) fail "$line" ;;
esac
echo "$SERVICE" >"$PID_FILE"
# What the service says later goes to standard error.
cat <&3 >&2 &
exec 3<&-

"$APP" "$@" &
APP_PID=$!
status=0
wait "$APP_PID" || status=$?
APP_PID=""
exit "$status"
