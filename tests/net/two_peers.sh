#!/usr/bin/env bash
# Two real processes on the loopback, one hosting and one joining, headless:
# their traces equal each other, a watcher's and the replay of their record;
# refusals, a vanished host and a silent address end with a message and
# status 1.
#
#   two_peers.sh ZORVANEK WORKDIR
set -uo pipefail
Z=$(realpath "$1")
W=$2
HERE=$(cd "$(dirname "$0")" && pwd)
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
source "$HERE/../support/free_port.bash"
# Waits until the host says it is listening (at most 10 s).
wait_listening() { for _ in $(seq 100); do grep -q "waiting for a player" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }

log() { printf 'zorvanek-input 1\n'; cat; }
CODE=ZV00-TEST-C0DE

# The host flies the left ship and starts the match; the joiner's log also
# holds keys that are not its ship's: the left ship's E flies its own ship
# as KP9; Ctrl+Alt+Del must never reach the game. F8 silences only the machine it is pressed on:
# the game's sound switch stays as it was on both.
log >human_host.log <<'L'
20 F2 down
21 F2 up
40 E down
60 E up
80 W down
90 W up
150 F8 down
151 F8 up
200 S down
260 S up
L
log >human_join.log <<'L'
50 KP9 down
70 KP9 up
100 KP5 down
120 E down
121 E up
130 LCTRL down
130+1 LALT down
130+2 DEL down
131 DEL up
131+1 LALT up
131+2 LCTRL up
180 KP5 up
L
log >robots.log <<'L'
20 F3 down
21 F3 up
22 F4 down
23 F4 up
30 F2 down
31 F2 up
L
: >empty.log && log <empty.log >none.log

# play NAME TICKS HOST_LOG JOIN_LOG [HOST OPTIONS...]: host, watcher and joiner.
play() {
  local name=$1 ticks=$2 hlog=$3 jlog=$4
  shift 4
  local port
  port=$(free_port)
  timeout 60 "$Z" --headless --host "$port" --code "$CODE" --input "$hlog" --ticks "$ticks" --trace "$name.host.trace" \
    --record "$name.host.rec" "$@" 2>"$name.host.err" &
  local hpid=$!
  wait_listening "$name.host.err" || fail "$name: the host did not listen"
  timeout 60 "$Z" --headless --watch "127.0.0.1:$port" --code "$CODE" --ticks "$ticks" --trace "$name.watch.trace" 2>"$name.watch.err" &
  local wpid=$!
  sleep 0.2
  timeout 60 "$Z" --headless --join "127.0.0.1:$port" --code "$CODE" --input "$jlog" --ticks "$ticks" --trace "$name.join.trace" \
    --record "$name.join.rec" 2>"$name.join.err"
  local js=$?
  wait $hpid; local hs=$?
  wait $wpid; local ws=$?
  [[ $hs == 0 && $js == 0 && $ws == 0 ]] || fail "$name: status host $hs, join $js, watcher $ws: $(cat "$name".*.err)"
  [[ $(wc -l <"$name.host.trace") == "$ticks" ]] || fail "$name: the host's trace has not $ticks lines"
  cmp -s "$name.host.trace" "$name.join.trace" || fail "$name: the two traces differ"
  cmp -s "$name.host.trace" "$name.watch.trace" || fail "$name: the watcher's trace differs"
  cmp -s "$name.host.rec" "$name.join.rec" || fail "$name: the two records differ"
  "$Z" --headless --input "$name.host.rec" --ticks "$ticks" --trace "$name.replay.trace" 2>/dev/null
  cmp -s "$name.host.trace" "$name.replay.trace" || fail "$name: the replay of the record differs"
}

play human 1500 human_host.log human_join.log
# Only the sender's own ship's keys and the function keys cross.
grep -Eq '^(120|121) E' human.host.rec && fail "human: the joiner's E reached the game as the left ship's"
grep -Eq 'DEL|LCTRL|LALT' human.host.rec && fail "human: Ctrl+Alt+Del reached the game"
grep -q 'KP9 down' human.host.rec || fail "human: the joiner's KP9 is not in the record"
grep -q '^120 KP9 down' human.host.rec || fail "human: the joiner's E did not fly its own ship"
grep -q '^40 E down' human.host.rec || fail "human: the host's E is not in the record"
grep -q 'F8' human.host.rec && fail "human: F8 reached the game"
grep -q '"soundEnabled":0' human.host.trace && fail "human: the game's sound went off"
play robots 4000 robots.log none.log --time-of-day 123456 --passes-per-tick 3
play right 1500 human_join.log human_host.log --side right --net-delay 3

# Either key block flies one's own ship: the host on the keypad and the
# joiner on the letters play the same game as each on their own block.
printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 W down\n60 W up\n80 D down\n120 D up\n' >own_host.log
printf 'zorvanek-input 1\n50 KP5 down\n90 KP5 up\n100 KP4 down\n140 KP4 up\n' >own_join.log
printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 KP8 down\n60 KP8 up\n80 KP6 down\n120 KP6 up\n' >other_host.log
printf 'zorvanek-input 1\n50 S down\n90 S up\n100 A down\n140 A up\n' >other_join.log
play own 600 own_host.log own_join.log
play other 600 other_host.log other_join.log
cmp -s own.host.trace other.host.trace || fail "blocks: the other block's keys play another game"
cmp -s own.host.rec other.host.rec || fail "blocks: the other block's keys make another record"

# expect_refusal NAME TEXT COMMAND...: status 1 and TEXT in the message.
expect_status1() {
  local name=$1 text=$2
  shift 2
  timeout 40 "$@" 2>"$name.err"
  local s=$?
  [[ $s == 1 ]] || fail "$name: status $s, not 1"
  grep -q "$text" "$name.err" || fail "$name: no \"$text\" in: $(cat "$name.err")"
}

port=$(free_port)
timeout 60 "$Z" --headless --host "$port" --code "$CODE" --ticks 1000000000000 2>refuse.host.err &
hpid=$!
wait_listening refuse.host.err || fail "refusals: the host did not listen"
grep -q "(join code $CODE" refuse.host.err || fail "refusals: the host does not show its code: $(cat refuse.host.err)"
expect_status1 side_taken "the side asked for is the host's" "$Z" --headless --join "127.0.0.1:$port" --code "$CODE" \
  --side left --ticks 10
# Without the code, or with another: refused on both sides, and the seat stays free.
expect_status1 no_code "the host asks for a join code (give it with --code)" \
  "$Z" --headless --join "127.0.0.1:$port" --ticks 10
expect_status1 wrong_code "the host refused to play: the join code is wrong" \
  "$Z" --headless --watch "127.0.0.1:$port" --code 7KQ3-M2XD-9HTB --ticks 10
grep -q "refused a player from 127.0.0.1:[0-9]*: no join code given" refuse.host.err ||
  fail "refusals: the host says nothing of the missing code: $(cat refuse.host.err)"
grep -q "refused a watcher from 127.0.0.1:[0-9]*: a wrong join code" refuse.host.err ||
  fail "refusals: the host says nothing of the wrong code: $(cat refuse.host.err)"
timeout 60 "$Z" --headless --join "127.0.0.1:$port" --code "$CODE" --ticks 1000000000000 --dump 1=refuse.join.in \
  2>refuse.join.err &
jpid=$!
# It is in once it has played a tick (at most 10 s).
for _ in $(seq 100); do [[ -e refuse.join.in ]] && break; sleep 0.1; done
[[ -e refuse.join.in ]] || fail "refusals: the first joiner did not get in: $(cat refuse.join.err)"
expect_status1 full "the game is full" "$Z" --headless --join "127.0.0.1:$port" --code "$CODE" --ticks 10
grep -q "refused a player" refuse.host.err || fail "refusals: the host says nothing of them"
# The host vanishes without a word: the joiner hears nothing for 5 s.
kill -9 "$(ps -o pid= --ppid $hpid)"
wait $hpid 2>/dev/null
start=$(date +%s)
wait $jpid
js=$?
[[ $js == 1 ]] || fail "vanished: the joiner's status is $js, not 1"
grep -q "closed the connection or went silent" refuse.join.err || fail "vanished: $(cat refuse.join.err)"
(( $(date +%s) - start <= 15 )) || fail "vanished: the joiner took more than 15 s"

# Nobody at the address.
port=$(free_port)
expect_status1 no_answer "no answer from 127.0.0.1:$port within 10 s" "$Z" --headless --join "127.0.0.1:$port" --ticks 10

if [[ $fails != 0 ]]; then
  echo "$fails failed"
  exit 1
fi
echo "all passed"
