#!/usr/bin/env bash
# A host on the loopback and strangers who know its address, each doing what
# it should not with a client of our own ($ZV_STRANGER): a goodbye naming a
# desync, pongs with forged times, connections that never say hello or stay
# half made, packets far too long, digests from a watcher, a flood of
# connections. Before the game the seat stays free for the real player;
# during it the game goes on to its end on both sides and for a watcher who
# comes late, with equal records, and the host's memory stays small.
#
#   strangers.sh ZORVANEK WORKDIR
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Z=$(realpath "$1")
W=$2
S=${ZV_STRANGER:?the stranger client}
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
source "$HERE/../support/free_port.bash"
wait_listening() { for _ in $(seq 100); do grep -q "waiting for a player" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }

printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 W down\n90 W up\n' >host.log
printf 'zorvanek-input 1\n50 KP8 down\n70 KP8 up\n' >join.log
ticks=300000
port=$(free_port)

/usr/bin/time -f '%M' -o host.rss timeout 150 "$Z" --headless --host "$port" --open --input host.log --ticks $ticks \
  --record host.rec 2>host.err &
hpid=$!
wait_listening host.err || fail "the host did not listen"

# While the host waits: none of this takes the seat for good.
timeout 20 "$S" "$port" goodbye || fail "stranger: goodbye"
timeout 20 "$S" "$port" forged-pongs || fail "stranger: forged pongs"
grep -q "dropped a player from 127.0.0.1:.*: no round trip measured" host.err ||
  fail "the forger was not let go: $(cat host.err)"
timeout 20 "$S" "$port" silent 13 &
s1=$!
timeout 20 "$S" "$port" half-open 13 &
s2=$!
sleep 0.5
timeout 150 "$Z" --headless --join "127.0.0.1:$port" --input join.log --ticks $ticks --record join.rec 2>join.err &
jpid=$!

# During the game.
sleep 1
kill -0 $hpid 2>/dev/null || fail "the game ended before the strangers came during it"
timeout 150 "$Z" --headless --watch "127.0.0.1:$port" --ticks $ticks --record watch.rec 2>watch.err &
wpid=$!
for way in goodbye huge digests; do
  timeout 30 "$S" "$port" $way || fail "stranger: $way"
done
pids=()
for way in "flood 60" "silent 30" "half-open 30"; do
  # shellcheck disable=SC2086
  timeout 60 "$S" "$port" $way &
  pids+=($!)
done
wait $s1 || fail "stranger: silent 13 before the game"
wait $s2 || fail "stranger: half-open 13 before the game"
for p in "${pids[@]}"; do wait "$p" || fail "a stranger's client failed during the game (status $?)"; done

wait $jpid; js=$?
wait $hpid; hs=$?
wait $wpid; ws=$?
[[ $hs == 0 && $js == 0 && $ws == 0 ]] ||
  fail "status host $hs, join $js, watcher $ws: $(tail -n 3 host.err join.err watch.err)"
cmp -s host.rec join.rec || fail "the two records differ"
cmp -s host.rec watch.rec || fail "the late watcher's record differs"
grep -q "the two games differ" host.err join.err watch.err && fail "a stranger's goodbye ended the game"
grep -q "refused a digest from 127.0.0.1:.*, who may not send it now" host.err ||
  fail "a watcher's digest was not refused: $(cat host.err)"
rss=$(tail -1 host.rss)
echo "the host's largest resident memory: $rss KB"
# Far above what the game needs (about 10 MB), far below what piling up would take.
(( rss < 65536 )) || fail "the host grew to $rss KB"

if [[ $fails != 0 ]]; then
  echo "$fails failed"
  exit 1
fi
echo "all passed"
