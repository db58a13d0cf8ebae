# A replay in the window takes no key of the game from the keyboard: its
# trace is the headless replay's whatever is pressed. Space pauses it, + makes
# it faster, Left goes 10 s back (by running it again from its start, so the
# trace goes on as the headless one) and Right 10 s forward; the title
# repeats the replay's line that the picture shows.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

# A match of 39 s (the last key at 0:38) with the left ship turning now and then.
{
  printf 'zorvanek-input 1\ntime-of-day 1234\n20 F2 down\n22 F2 up\n'
  for t in $(seq 100 150 2900); do printf '%d D down\n%d D up\n' $t $((t + 20)); done
} >long.log

title() { xdotool getwindowname "$1"; }
# Waits up to $3 seconds for window $1's title to match the pattern $2.
await_title() {
  local i
  for i in $(seq $(( ${3:-5} * 10 ))); do [[ "$(title "$1")" =~ $2 ]] && return 0; sleep 0.1; done
  fail "the title is [$(title "$1")], not like [$2]"
}
# The replay's position in the title, in seconds.
position() {
  local like='replay [^ ]+ ([0-9]+):([0-9]{2}) /'
  [[ "$(title "$1")" =~ $like ]] || fail "no position in [$(title "$1")]"
  echo $(( 10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]} ))
}

launch replay "$ZORVANEK" --no-audio --input long.log --trace window.jsonl
win=$(window_id)
sleep 1
# The game's keys, the players' and the function keys: none reaches the game.
for key in F3 F4 F7 F8 F5 s e KP_4 KP_6 q F1; do press "$key" 0.1; done
# + four times: 16 times the game's speed.
for i in 1 2 3 4; do press plus 0.05; done
await_title "$win" 'ZORVANEK - replay 16x [0-9]+:[0-9]{2} / 0:38$'
# 25 s of game time come well before 25 s have passed.
for i in $(seq 150); do (( $(position "$win") >= 25 )) && break; sleep 0.1; done
(( $(position "$win") >= 25 )) || fail "at 16x the replay stands at $(position "$win") s"
press space
await_title "$win" '^ZORVANEK - replay paused '
at=$(position "$win")
sleep 1
[[ $(position "$win") == "$at" ]] || fail "paused at $at s, then at $(position "$win") s"
# Where the replay stands once it has gone to $2 s (to the second: the
# position is the picture's, a tick either side of the cut).
await_position() {
  local i p
  for i in $(seq 150); do
    [[ "$(title "$1")" =~ ^ZORVANEK\ -\ replay\ paused\  ]] && p=$(position "$1") && (( p >= $2 - 1 && p <= $2 + 1 )) &&
      return 0
    sleep 0.1
  done
  fail "the replay went to [$(title "$1")], not to $2 s"
}
press Left
await_position "$win" $((at - 10))
press Right
await_position "$win" "$at"
press Left
await_position "$win" $((at - 10))
press space
await_title "$win" '^ZORVANEK - replay 16x '
sleep 1
xdotool key Escape
[[ $(await_status replay 10) == 0 ]] || fail "replay: status $(cat replay.status): $(cat replay.err)"

ticks=$(wc -l <window.jsonl)
(( ticks > (at - 10) * 72 )) || fail "the window's trace has only $ticks ticks"
"$ZORVANEK" --headless --input long.log --ticks "$ticks" --trace headless.jsonl || fail "the headless replay failed"
cmp window.jsonl headless.jsonl || fail "the window replay's trace differs from the headless one"
echo "replay_keys: ok"
