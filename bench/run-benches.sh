#!/bin/sh
# Runs every bench against a built tree and ends with the summary of the paired figures against their targets.
# A bench that fails prints the end of its error output and the next one runs; the exit status is then 1.
# Needs TESSELLON_BIN_DIR (the tree's bin directory), TESSELLON_PAGE_DIST and TESSELLON_PLAYER_FRAME_DIST (its built
# page and player frame), a page built against
# the fake Twitch service on 127.0.0.1:17800, and the fixed loopback ports: on a shared machine, run it in a
# network namespace of its own. BENCH_SMOKE=1 runs each bench for a few seconds only (figures unchecked).
set -u
cd "$(dirname "$0")/.."
: "${TESSELLON_BIN_DIR:?must name the build tree bin directory}" "${TESSELLON_PAGE_DIST:?must name the built page}" \
  "${TESSELLON_PLAYER_FRAME_DIST:?must name the built player frame}"
BIN="$TESSELLON_BIN_DIR"
CLIP_DIR="$BIN/../player-clip"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessellon-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export BENCH_FIGURES="$WORK/figures.jsonl" BENCH_CLIP_DIR="$CLIP_DIR" CHAT_BENCH_CLIP_DIR="$CLIP_DIR"
: >"$BENCH_FIGURES"
if [ "${BENCH_SMOKE:-}" = 1 ]; then
  SERVER_RUNS="1 20"
  NETTOP_ARGS="--processes 20 --with-sockets 5 --runs 3"
else
  SERVER_RUNS="1 200 4 200 8 200"
  NETTOP_ARGS=""
fi

failures=0
# bench NAME TITLE COMMAND...: runs one bench, its error output kept aside and shown only when it fails.
bench() {
  name="$1"
  echo "== $2"
  shift 2
  "$@" 2>"$WORK/stderr" && return
  status=$?
  echo "!! $name failed (exit status $status); the end of its error output:"
  tail -n 30 "$WORK/stderr" | sed 's/^/   /'
  printf '{"failed":"%s"}\n' "$name" >>"$BENCH_FIGURES"
  failures=$((failures + 1))
}
desktop() { testing/harness/with-desktop.sh node "$@"; }
page_server() {
  set -- $SERVER_RUNS
  while [ $# -ge 2 ]; do "$BIN/page_server_bench" "$1" "$2" || return; shift 2; done
}

bench startup "start-up and memory: host against a bare web view (Xvfb)" desktop bench/startup.mjs
bench "waiting screen" "sign-in waiting screen (Xvfb, fake Twitch)" desktop bench/waiting_screen.mjs
bench bridge "command bridge (Xvfb)" desktop bench/host.mjs
bench "nine players" "nine players: renditions by size, all source and nine bare source players, each compositing mode (Xvfb)" \
  desktop bench/nine_players.mjs
bench "page server" "page server: main module over keep-alive connections" page_server
bench badge "network badge and followed panel, nine tiles playing (Xvfb)" desktop bench/badge/bench.mjs
bench soak "soak: nine tiles with chat, badge and token renewals, against nine bare players (Xvfb)" desktop bench/soak.mjs
# shellcheck disable=SC2086 # the arguments are words
bench nettop "nettop, all processes" python3 bench/nettop/bench.py --nettop "$BIN/nettop" $NETTOP_ARGS
bench "emote matcher" "emote matcher: a set of 20 000 emotes against 500-character messages" \
  node --expose-gc bench/emote-matcher/bench.mjs
bench "chat flood" "chat flood: nine panels flooded with nine players playing, in Chromium and the real host" \
  desktop bench/chat-flood/bench.mjs

node bench/summary.mjs "$BENCH_FIGURES" || failures=$((failures + 1))
[ "$failures" -eq 0 ]
