# The window's own messages are drawn over the picture, in full screen too,
# and never into the game's picture: F12's 640 x 200 file and --dump hold
# the game's picture alone.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

title() { xdotool getwindowname "$1"; }
await_title() {
  local i
  for i in $(seq $(( ${3:-5} * 10 ))); do [[ "$(title "$1")" == "$2" ]] && return 0; sleep 0.1; done
  fail "the title is [$(title "$1")], not [$2]"
}
# How many pixels of two 640 x 200 pictures differ within GEOMETRY.
differing_in() {
  convert "$1" -crop "$3" +repage crop-a.pbm
  convert "$2" -crop "$3" +repage crop-b.pbm
  differing crop-a.pbm crop-b.pbm
}
# The messages' corner of the picture, and the rest below it.
CORNER=360x24+0+0
BELOW=640x170+0+30

# A game in full screen, paused with F7: the screen shows "paused" in the
# picture's corner, the screenshot of the exact picture does not.
launch game "$ZORVANEK" --no-audio
win=$(window_id)
press F2
sleep 0.5
press F11
sleep 0.5
for i in $(seq 50); do [[ $(window_size "$win") == 1280x1024 ]] && break; sleep 0.1; done
[[ $(window_size "$win") == 1280x1024 ]] || fail "not in full screen: $(window_size "$win")"
press F7
await_title "$win" "ZORVANEK - paused"
sleep 0.3
shoot "$win" paused
press F12
for i in $(seq 50); do [[ -s game.out ]] && break; sleep 0.1; done
exact=$(grep -m1 -- '-640x200\.png$' game.out) || fail "no screenshot named: $(cat game.out)"
convert "$exact" -threshold 50% exact.pbm
inside=$(differing_in paused.pbm exact.pbm "$CORNER")
(( inside > 30 )) || fail "the screen's corner differs from the game's picture in only $inside pixels"
outside=$(differing_in paused.pbm exact.pbm "$BELOW")
(( outside == 0 )) || fail "the screen below the messages differs from the game's picture in $outside pixels"
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status game 5) == 0 ]] || fail "status $(cat game.status): $(cat game.err)"

# A replay, paused by Space, says so and where it stands; its --dump and F12's
# file are the headless replay's picture.
printf 'zorvanek-input 1\ntime-of-day 0\n20 F2 down\n22 F2 up\n100 F7 down\n102 F7 up\n' >paused.log
"$ZORVANEK" --headless --input paused.log --ticks 200 --dump 200=headless.pbm || fail "headless replay failed"
rm -f window.pbm
launch replay "$ZORVANEK" --no-audio --fullscreen --input paused.log --dump 200=window.pbm
win=$(timeout 15 xdotool search --sync --onlyvisible --name '^ZORVANEK' | head -1) || fail "no window"
for i in $(seq 100); do [[ -s window.pbm ]] && break; sleep 0.1; done
[[ -s window.pbm ]] || fail "no dump after tick 200"
xdotool windowfocus --sync "$win" key space
sleep 0.5
shoot "$win" replay
xdotool key F12
for i in $(seq 50); do [[ -s replay.out ]] && break; sleep 0.1; done
exact=$(grep -m1 -- '-640x200\.png$' replay.out) || fail "no screenshot named: $(cat replay.out)"
convert "$exact" -threshold 50% replay-exact.pbm
cmp -s window.pbm headless.pbm || fail "the window's --dump differs from the headless one"
[[ $(differing replay-exact.pbm headless.pbm) == 0 ]] || fail "F12's picture differs from the headless one"
inside=$(differing_in replay.pbm headless.pbm "$CORNER")
(( inside > 30 )) || fail "the paused replay's corner differs from the game's picture in only $inside pixels"
xdotool key Escape
[[ $(await_status replay 5) == 0 ]] || fail "replay: status $(cat replay.status): $(cat replay.err)"
echo "overlay: ok"
