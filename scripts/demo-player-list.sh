#!/usr/bin/env bash
# The play list keeps its place after "快速打开音频文件...", shown in the real
# program under Wine:
#   demo-player-list.sh [-b BUILD_DIR]
# Stages the build's deliverables into BUILD_DIR/listdemo/Tavolen with a play
# list of fifty 4-second tones (the list window shown below the main window),
# starts the player in the build's Wine session (brought up if it is not) and
# works it with player_remote.exe through the mouse's input: a double click on
# entry 012, "下一曲", a file opened through the dialog, a double click on 012
# again, "下一曲", "上一曲", "下一曲", then the end of that entry. Prints the
# list's selected entry after every step (the entry the player steps to is
# the one it selects). BUILD_DIR defaults to build/win32; it needs the
# targets "deliverables" and "player_remote".
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
build=$HERE/../build/win32
while getopts b: opt; do
  case $opt in
    b) build=$OPTARG ;;
    *) sed -n 2,13p "$0" >&2; exit 2 ;;
  esac
done
build=$(realpath "$build")
. "$HERE/common.sh"
tav_stage_remote_player "$build" listdemo
: > "$stage/PlayList.m3u"
for k in $(seq -w 1 50); do
  sox -q -n -r 44100 -c 2 -b 16 "$work/tone$k.wav" synth 4 sine $((200 + 10 * 10#$k)) vol 0.3
  f=$(realpath "$work/tone$k.wav")
  printf 'Z:%s\r\n' "${f//\//\\}" >> "$stage/PlayList.m3u"
done
sox -q -n -r 44100 -c 2 -b 16 "$work/opened.wav" synth 4 sine 880 vol 0.3
opened=$(realpath "$work/opened.wav")
printf '[FormMain]\r\nLeft=100\r\nTop=40\r\n[FormList]\r\nVisible=1\r\nLeft=100\r\nTop=260\r\n' |
  iconv -f utf-8 -t utf-16 > "$stage/Tavolen.ini"

tav_start_staged_player "$build"
finish() {
  "$TAV_WINE" "$work/player_remote.exe" close 5 </dev/null >/dev/null 2>&1 || true
  sleep 2
  kill "$player" 2>/dev/null || true
  tav_leave_session "$build"
  return 0
}
trap finish EXIT
remote() { "$TAV_WINE" "$work/player_remote.exe" "$@" </dev/null 2>&1 | tr -d '\r'; }
step() {  # what, then the remote command
  local what=$1; shift
  remote "$@" >/dev/null
  sleep 0.5
  printf '%-34s %s\n' "$what" "$(remote selected)"
}
for _ in $(seq 60); do remote selected >/dev/null && break; sleep 0.5; done
remote selected >/dev/null || { echo "the player did not come up" >&2; exit 1; }
sleep 1
step "double click on 012" dblclick 12
step "下一曲" click 下一曲
printf '%-34s %s\n' "快速打开音频文件... (opened.wav)" "$(remote open "Z:${opened//\//\\}" | tr '\n' ' ')"
printf '%-34s %s\n' "" "$(remote selected)"
step "double click on 012" dblclick 12
step "下一曲" click 下一曲
step "上一曲" click 上一曲
step "下一曲" click 下一曲
sleep 4.5
printf '%-34s %s\n' "4.5 s later (the end of that entry)" "$(remote selected)"
