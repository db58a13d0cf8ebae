# The window program's settings file: created with every default on the
# first start, its [keys] section moving a key so that the game gets the
# moved key's byte, the window's size kept when it changes; and a --scale
# too large for the desktop reduced with a warning.
source "$(dirname "$0")/common.bash"
start_x 1280x1024
export XDG_CONFIG_HOME="$WORK/xdg"
rm -rf "$XDG_CONFIG_HOME"
conf="$XDG_CONFIG_HOME/zorvanek/zorvanek.conf"

launch first "$ZORVANEK" --no-audio
win=$(window_id)
[[ -s "$conf" ]] || fail "no settings file after the first start"
grep -qx 'volume = 70' "$conf" || fail "the new settings file lacks the defaults: $(cat "$conf")"
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status first 5) == 0 ]] || fail "first start: status $(cat first.status): $(cat first.err)"

# Rotate clockwise moves from D to the Left arrow; D then does nothing.
printf '[keys]\nleft-rotate-cw = Left\n' >>"$conf"
launch moved "$ZORVANEK" --no-audio --record moved.log
win=$(window_id)
xdotool keydown d; sleep 0.15; xdotool keyup d
xdotool keydown Left; sleep 0.15; xdotool keyup Left
sleep 0.3
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status moved 5) == 0 ]] || fail "moved key: status $(cat moved.status): $(cat moved.err)"
[[ $(grep -c ' D down' moved.log) == 1 && $(grep -c ' D up' moved.log) == 1 ]] ||
  fail "the Left arrow did not reach the game as D alone: $(cat moved.log)"
! grep -q 'byte 0xE0' moved.log || fail "the Left arrow's own bytes reached the game: $(cat moved.log)"

# A window resized is opened at that size the next time.
launch resized "$ZORVANEK" --no-audio
win=$(window_id)
xdotool windowsize --sync "$win" 900 700
sleep 0.3
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status resized 5) == 0 ]] || fail "resized: status $(cat resized.status): $(cat resized.err)"
grep -qx 'window-size = 900x700' "$conf" || fail "the window's size was not kept: $(cat "$conf")"
launch again "$ZORVANEK" --no-audio
win=$(window_id)
[[ $(window_size "$win") == 900x700 ]] || fail "reopened at $(window_size "$win"), not 900x700"
python3 "$LIVE_DIR/wm_close.py" "$win"
await_status again 5 >/dev/null

# Full screen without a window manager: the window covers the screen, and
# back; left in full screen, the next start is in full screen.
corner() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x "," y}'; }
launch full "$ZORVANEK" --no-audio
win=$(window_id)
xdotool key F11; sleep 0.5
[[ $(window_size "$win") == 1280x1024 && $(corner "$win") == 0,0 ]] ||
  fail "F11: the window is $(window_size "$win") at $(corner "$win"), not the screen"
xdotool key F11; sleep 0.5
[[ $(window_size "$win") == 900x700 ]] || fail "F11 again: the window is $(window_size "$win"), not 900x700"
xdotool key F11; sleep 0.5
python3 "$LIVE_DIR/wm_close.py" "$win"
await_status full 5 >/dev/null
grep -qx 'fullscreen = true' "$conf" || fail "full screen was not kept: $(cat "$conf")"
grep -qx 'window-size = 900x700' "$conf" || fail "the window's size was lost in full screen: $(cat "$conf")"
launch fullagain "$ZORVANEK" --no-audio
win=$(timeout 15 xdotool search --sync --onlyvisible --name '^ZORVANEK$' | head -1) || fail "no window"
sleep 0.5
[[ $(window_size "$win") == 1280x1024 ]] || fail "not started in full screen: $(window_size "$win")"
python3 "$LIVE_DIR/wm_close.py" "$win"
await_status fullagain 5 >/dev/null

# --scale 3 is 1920 x 1440: scale 2 fits the 1280 x 1024 desktop.
launch big "$ZORVANEK" --no-audio --no-config --scale 3
win=$(window_id)
[[ $(window_size "$win") == 1280x960 ]] || fail "--scale 3 opened at $(window_size "$win")"
python3 "$LIVE_DIR/wm_close.py" "$win"
await_status big 5 >/dev/null
grep -q "^zorvanek: warning: --scale 3 does not fit the desktop's 1280 x 1024; scale 2 instead$" big.err ||
  fail "no warning for --scale 3: $(cat big.err)"
# Two windows that close at the same moment, each with a size to keep: the
# file is one of theirs, whole, every time, and nothing else is left beside it.
rm -rf "$XDG_CONFIG_HOME"
launch made "$ZORVANEK" --no-audio
win=$(window_id)
python3 "$LIVE_DIR/wm_close.py" "$win"
await_status made 5 >/dev/null
for round in $(seq 24); do
  launch one "$ZORVANEK" --no-audio
  launch two "$ZORVANEK" --no-audio
  pids=$(cat one.pid two.pid)
  wins=()
  for pid in $pids; do
    wins+=("$(timeout 15 xdotool search --sync --onlyvisible --pid "$pid" | head -1)") || fail "round $round: no window"
  done
  xdotool windowsize --sync "${wins[0]}" 700 $((400 + round))
  xdotool windowsize --sync "${wins[1]}" 800 $((400 + round))
  sleep 0.2
  # SIGTERM both at once, or the close button of both.
  if (( round % 2 )); then
    kill -TERM $pids
  else
    python3 "$LIVE_DIR/wm_close.py" "${wins[0]}" & python3 "$LIVE_DIR/wm_close.py" "${wins[1]}"; wait $!
  fi
  [[ $(await_status one 5) == 0 && $(await_status two 5) == 0 ]] ||
    fail "round $round: status $(cat one.status) and $(cat two.status): $(cat one.err two.err)"
  [[ ! -s one.err && ! -s two.err ]] || fail "round $round: $(cat one.err two.err)"
  "$ZORVANEK" --headless --ticks 1 --config "$conf" >/dev/null 2>check.err ||
    fail "round $round: the settings file does not read: $(cat check.err)"
  grep -Eqx "window-size = (700|800)x$((400 + round))" "$conf" ||
    fail "round $round: neither window's size was kept: $(grep window-size "$conf")"
  [[ $(ls -A "$(dirname "$conf")") == zorvanek.conf ]] || fail "round $round: left beside it: $(ls -A "$(dirname "$conf")")"
done
echo "settings_file: ok"
