# The window's close button ends the program through its normal exit, with
# the farewell, from the attract screens and from a match, within a second.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

close_and_check() {
  local name=$1 win=$2 start
  python3 "$LIVE_DIR/wm_close.py" "$win"
  start=$(date +%s%N)  # the close is sent (flushed) once the script has returned
  [[ $(await_status "$name" 5) == 0 ]] || fail "$name: status $(cat "$name.status"): $(cat "$name.err")"
  local ms=$(( ($(date +%s%N) - start) / 1000000 ))
  (( ms < 1000 )) || fail "$name: the program took $ms ms to end"
  [[ "$(cat "$name.out")" == "May the force be with you." ]] || fail "$name: printed [$(cat "$name.out")]"
  echo "$name: ended $ms ms after the close"
}

launch attract "$ZORVANEK" --no-audio
win=$(window_id)
sleep 1.5  # the title page, between its pauses
close_and_check attract "$win"

launch match "$ZORVANEK" --no-audio
win=$(window_id)
xdotool keydown F2; sleep 0.15; xdotool keyup F2
sleep 0.5
close_and_check match "$win"
echo "close_button: ok"
