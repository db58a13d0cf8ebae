#!/usr/bin/env bash
# Two headless peers in network namespaces of their own, linked through a
# wire with 25 ms +- 5 ms of delay each way (a 50 ms round trip) and 2 % of
# the packets dropped at random on the way in: the traces still equal each
# other and the replay of the record, over ENet and over the host's
# WebSocket (TCP, whose lost segments are sent again), and for a robot match.
# Each side's match runs ahead of the other's keys (rollback), which come a
# round trip late and take it back: some rollbacks must have happened.
# Needs root, vde2 and nftables; skips (status 77) without them. Everything
# it makes is removed at the end.
#
#   lossy_link.sh ZORVANEK WORKDIR
set -uo pipefail
Z=$(realpath "$1")
W=$(realpath -m "$2")
source "$(dirname "$0")/link.bash"
if ! link_tools_present; then
  echo "SKIP: needs root, vde_switch, wirefilter and nft"
  exit 77
fi
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
trap remove_link EXIT
fail() { echo "FAIL: $*"; exit 1; }
if ! ip netns add zvProbe$$ 2>/dev/null; then
  echo "SKIP: this machine lets no network namespace be made"
  exit 77
fi
ip netns del zvProbe$$
make_link 25 5 2 || fail "cannot make the link"
A=$LINK_A B=$LINK_B

printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 E down\n60 E up\n200 S down\n260 S up\n' >host.log
printf 'zorvanek-input 1\n50 KP9 down\n70 KP9 up\n100 KP5 down\n180 KP5 up\n' >join.log
printf 'zorvanek-input 1\n20 F3 down\n21 F3 up\n22 F4 down\n23 F4 up\n30 F2 down\n31 F2 up\n' >robots.log
printf 'zorvanek-input 1\n' >none.log
ticks=1200
# play NAME ADDRESS [HOST_LOG JOIN_LOG]: a host and a joiner at ADDRESS (ENet's, or the host's WebSocket over TCP).
play() {
  local name=$1 address=$2 hlog=${3:-host.log} jlog=${4:-join.log}
  ip netns exec $A env ZORVANEK_NET_STATS=$PWD/$name-host.stats timeout 120 "$Z" --headless --host 28713 --code ZV00-TEST-C0DE \
    --input $hlog --ticks $ticks --trace $name-host.trace --record $name-host.rec >$name-host.out 2>$name-host.err &
  local hpid=$!
  sleep 0.5
  ip netns exec $B env ZORVANEK_NET_STATS=$PWD/$name-join.stats timeout 120 "$Z" --headless --join "$address" \
    --code ZV00-TEST-C0DE --input $jlog --ticks $ticks \
    --trace $name-join.trace 2>$name-join.err || fail "$name: the joiner failed: $(cat $name-join.err)"
  wait $hpid || fail "$name: the host failed: $(cat $name-host.err)"
  [[ $(wc -l <$name-host.trace) == "$ticks" ]] || fail "$name: the host's trace has not $ticks lines"
  cmp -s $name-host.trace $name-join.trace || fail "$name: the two traces differ"
  "$Z" --headless --input $name-host.rec --ticks $ticks --trace $name-replay.trace || fail "$name: the replay failed"
  cmp -s $name-host.trace $name-replay.trace || fail "$name: the replay of the record differs"
}
play enet 10.77.0.1
play websocket ws://10.77.0.1:28713
play robots 10.77.0.1 robots.log none.log
# rollbacks NAME: the host's and the joiner's together.
rollbacks() { cat $1-host.stats $1-join.stats | sed -n 's/.*, \([0-9]*\) rollbacks.*/\1/p' | awk '{ n += $1 } END { print n + 0 }'; }
(( $(rollbacks enet) > 0 )) || fail "enet: no key came late enough to be taken back: $(cat enet-*.stats)"
echo "lossy_link: ok ($(link_dropped $A) + $(link_dropped $B) packets dropped, $(rollbacks enet) rollbacks over ENet)"
