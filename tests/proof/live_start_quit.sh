#!/usr/bin/env bash
# One start and quit of the live program under a virtual X server: the window
# opens, F1 (a real X key event) ends the program from the attract sequence,
# it says farewell and ends with status 0. Run by scripts/proof.sh with the
# sanitizer build, so any report of the sanitizers fails it.
#   live_start_quit.sh ZORVANEK WORKDIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ZORVANEK=$(realpath "$1")
WORK=$2
mkdir -p "$WORK"
cd "$WORK"
PIDS=()
cleanup() {
  local i
  for (( i = ${#PIDS[@]} - 1; i >= 0; i-- )); do
    kill "${PIDS[i]}" 2>/dev/null || true
    sleep 0.5
    kill -9 "${PIDS[i]}" 2>/dev/null || true
    wait "${PIDS[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
fail() { echo "live start and quit: FAIL: $*" >&2; exit 1; }

rm -f xdisplay
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>xdisplay >xvfb.log 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [[ -s xdisplay ]] && break; sleep 0.1; done
[[ -s xdisplay ]] || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=":$(head -1 xdisplay)"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy  # no sound card here; the audio path still runs
export LSAN_OPTIONS="suppressions=$HERE/lsan.supp:print_suppressions=0"
"$ZORVANEK" >game.out 2>game.err &
game=$!
PIDS+=($game)
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^ZORVANEK$' | head -1) ||
  fail "no window within 60 s; stderr: $(cat game.err)"
sleep 1  # a moment of the attract sequence
[[ -n "$win" ]] || fail "no window; stderr: $(cat game.err)"
timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
xdotool keydown F1; sleep 0.3; xdotool keyup F1  # held: a tap shorter than a tick is never seen
status=0
for _ in $(seq 300); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game" 2>/dev/null && fail "still running 30 s after F1"
wait "$game" || status=$?
[[ $status == 0 ]] || fail "status $status; stderr: $(cat game.err)"
grep -qx "May the force be with you." game.out || fail "no farewell; stdout: $(cat game.out)"
if grep -qE "Sanitizer|runtime error" game.err; then fail "a sanitizer report: $(cat game.err)"; fi
echo "live start and quit: ok"
