#!/usr/bin/env bash
# An endless radio whose server stops, heard in the real program under Wine:
#   demo-player-stream-end.sh [-b BUILD_DIR] [-s SECONDS]
# Stages the build's deliverables into BUILD_DIR/streamdemo/Tavolen, starts
# the loopback servers of the network tests (tests/audiolib/net) with a radio
# that sends the test MP3's frames over and over for SECONDS (default 15) and
# then stops, starts the player in the build's Wine session (brought up if it
# is not), opens the radio's address through "打开网络文件" (player_remote.exe)
# and, while the session's sound server is recorded, waits for the player's
# box. Prints, in seconds after the server stopped: when the last sound was
# heard and when the box came; then the box's text, how many boxes followed
# it, and the play button's caption. BUILD_DIR defaults to build/win32; it
# needs the targets "deliverables" and "player_remote", the test media
# (scripts/make-test-media.sh BUILD_DIR/media) and the session's sound server.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
build=$HERE/../build/win32 seconds=15
while getopts b:s: opt; do
  case $opt in
    b) build=$OPTARG ;; s) seconds=$OPTARG ;;
    *) sed -n 2,15p "$0" >&2; exit 2 ;;
  esac
done
build=$(realpath "$build")
. "$HERE/common.sh"
tav_stage_remote_player "$build" streamdemo

/usr/bin/python3 "$TAV_ROOT/tests/audiolib/net/net_servers.py" "$build/media" "$work/ports" "$work/stop" \
  >"$work/servers.log" 2>&1 &
servers=$!
for _ in $(seq 100); do [ -s "$work/ports" ] && break; sleep 0.1; done
port=$(cut -d' ' -f1 "$work/ports")

tav_start_staged_player "$build" sound
recorder=
finish() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  "$TAV_WINE" "$work/player_remote.exe" close 5 </dev/null >/dev/null 2>&1 || true
  sleep 2
  kill "$player" 2>/dev/null || true
  touch "$work/stop"
  wait "$servers" 2>/dev/null || true
  tav_leave_session "$build"
  return 0
}
trap finish EXIT
remote() { "$TAV_WINE" "$work/player_remote.exe" "$@" </dev/null 2>&1 | tr -d '\r'; }

parec -d nullsink.monitor --format=s16le --rate=48000 --channels=2 --raw >"$work/sound.raw" &
recorder=$!
recording=$(date +%s%N)
remote url "http://127.0.0.1:$port/stop/$seconds/endless/net/bare4.mp3" || { echo "the address did not open" >&2; exit 1; }
opened=$(date +%s%N)
box=$(remote waitbox $((seconds + 60)))
boxed=$(date +%s%N)
boxed=$((boxed - 3000000000))  # waitbox watched 3 s more after the box came
kill "$recorder"; wait "$recorder" 2>/dev/null || true
recorder=

/usr/bin/python3 - "$work/sound.raw" "$recording" "$opened" "$boxed" "$seconds" <<'PY'
import array, sys
raw, recording, opened, boxed, seconds = sys.argv[1], *map(int, sys.argv[2:5]), float(sys.argv[5])
data = open(raw, 'rb').read()
samples = array.array('h')
samples.frombytes(data[: len(data) // 4 * 4])
last = max((i // 2 for i, v in enumerate(samples) if abs(v) > 300), default=-1)
stop = opened + seconds * 1e9  # the server's stop, counted from the request (a little early)
s = lambda t: (t - stop) / 1e9
heard = recording + last / 48000 * 1e9 if last >= 0 else float('nan')
print(f"after the server stopped: last sound {s(heard):.1f} s, box {s(boxed):.1f} s; "
      f"silence to box {(boxed - heard) / 1e9:.1f} s")
PY
printf '%s\n' "$box"
