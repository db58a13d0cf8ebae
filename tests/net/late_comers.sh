#!/usr/bin/env bash
# Players and watchers who come while the game runs, headless: the first
# player leaves, the host goes on alone (its record replays the whole game,
# the match ended inside the merged stream); a late watcher and a second
# player catch up from the start and follow the host's game to its end with
# the same trace.
#
#   late_comers.sh ZORVANEK WORKDIR
set -uo pipefail
Z=$(realpath "$1")
W=$2
HERE=$(cd "$(dirname "$0")" && pwd)
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
source "$HERE/../support/free_port.bash"
# Waits until FILE holds TEXT (at most 20 s).
wait_for() { for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
CODE=ZV00-TEST-C0DE
TICKS=1500

printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 E down\n60 E up\n80 W down\n90 W up\n' >host.log
printf 'zorvanek-input 1\n50 KP9 down\n70 KP9 up\n100 KP5 down\n' >first.log  # leaves with KP5 held
printf 'zorvanek-input 1\n1200 KP9 down\n1210 KP9 up\n' >second.log

port=$(free_port)
timeout 90 "$Z" --headless --host "$port" --code "$CODE" --input host.log --ticks $TICKS --trace host.trace \
  --record host.rec 2>host.err &
hpid=$!
wait_for host.err "waiting for a player" || fail "the host did not listen"
timeout 60 "$Z" --headless --join "127.0.0.1:$port" --code "$CODE" --input first.log --ticks 400 --trace first.trace \
  2>first.err || fail "the first player: $(cat first.err)"
wait_for host.err "the game goes on at this keyboard" || fail "the host did not go on alone: $(cat host.err)"
timeout 60 "$Z" --headless --watch "127.0.0.1:$port" --code "$CODE" --ticks $TICKS --trace watch.trace 2>watch.err &
wpid=$!
timeout 60 "$Z" --headless --join "127.0.0.1:$port" --code "$CODE" --input second.log --ticks $TICKS \
  --trace second.trace 2>second.err
ss=$?
wait $hpid; hs=$?
wait $wpid; ws=$?
[[ $hs == 0 && $ss == 0 && $ws == 0 ]] || fail "status host $hs, second $ss, watcher $ws: $(cat ./*.err)"
[[ $(wc -l <host.trace) == "$TICKS" ]] || fail "the host's trace has not $TICKS lines"
cmp -s <(head -400 host.trace) first.trace || fail "the first player's game differs"
cmp -s host.trace second.trace || fail "the second player's trace differs"
cmp -s host.trace watch.trace || fail "the late watcher's trace differs"
grep -q "a player from 127.0.0.1:[0-9]* took the right ship" host.err || fail "no word of the seat: $(cat host.err)"
grep -q "a watcher from 127.0.0.1:[0-9]* came" host.err || fail "no word of the watcher: $(cat host.err)"

# The host's going on alone is in its record: the first player's KP5 let
# go, the match ended by F1 on the host's side; the record replays it all.
grep -q "KP5 up" host.rec || fail "the gone player's held key is not let go"
grep -q "F1 down" host.rec && grep -q "F1 up" host.rec || fail "the match was not ended in the stream"
[[ $(grep -c "KP9 down" host.rec) == 2 ]] || fail "the second player's keys are not in the record"
"$Z" --headless --input host.rec --ticks $TICKS --trace replay.trace 2>/dev/null
cmp -s host.trace replay.trace || fail "the replay of the record differs from line $(cmp host.trace replay.trace | awk '{print $NF}')"
grep -q '"mode":"attract"' <(sed -n '400,1200p' host.trace) || fail "the host is not on the title page after the loss"
grep -q '"mode":"match"' <(tail -1 host.trace) && fail "the host's last tick is still the first match"

if [[ $fails != 0 ]]; then
  echo "$fails failed"
  exit 1
fi
echo "all passed"
