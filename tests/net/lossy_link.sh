#!/usr/bin/env bash
# Two headless peers in network namespaces of their own, linked through a
# wire with 25 ms +- 5 ms of delay each way (a 50 ms round trip) and 2 % of
# the packets dropped at random on the way in: the traces still equal each
# other and the replay of the record. Needs root, vde2 and nftables; skips
# (status 77) without them. Everything it makes is removed at the end.
#
#   lossy_link.sh ZORVANEK WORKDIR
set -uo pipefail
Z=$(realpath "$1")
W=$2
if [[ $(id -u) != 0 ]] || ! command -v vde_switch >/dev/null || ! command -v wirefilter >/dev/null ||
   ! command -v nft >/dev/null; then
  echo "SKIP: needs root, vde_switch, wirefilter and nft"
  exit 77
fi
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
id=$$
A=zvA$id B=zvB$id
cleanup() {
  local f
  for f in wire left right; do [[ -s $f.pid ]] && kill "$(cat $f.pid)" 2>/dev/null; done
  ip netns del $A 2>/dev/null
  ip netns del $B 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Each side's tap hangs on a hub of its own; the wire joins the two hubs.
ip netns add $A && ip netns add $B || fail "cannot make network namespaces"
vde_switch -s "$W/left.sw" -t zvt$A --hub -d -p "$W/left.pid" || fail "vde_switch"
vde_switch -s "$W/right.sw" -t zvt$B --hub -d -p "$W/right.pid" || fail "vde_switch"
wirefilter -v "$W/left.sw:$W/right.sw" -d 25+5 --daemon -p "$W/wire.pid" || fail "wirefilter"
for side in A:10.77.0.1 B:10.77.0.2; do
  ns=zv${side%%:*}$id
  ip link set zvt$ns netns $ns &&
    ip -n $ns addr add "${side#*:}/24" dev zvt$ns &&
    ip -n $ns link set zvt$ns up &&
    ip -n $ns link set lo up || fail "cannot set up $ns"
  ip netns exec $ns nft -f - <<'NFT' || fail "nft in $ns"
table inet zvloss {
  chain in { type filter hook input priority 0; udp dport != 0 numgen random mod 100 < 2 counter drop; }
}
NFT
done

printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 E down\n60 E up\n200 S down\n260 S up\n' >host.log
printf 'zorvanek-input 1\n50 KP9 down\n70 KP9 up\n100 KP5 down\n180 KP5 up\n' >join.log
ticks=1200
ip netns exec $A timeout 120 "$Z" --headless --host 28713 --input host.log --ticks $ticks --trace host.trace \
  --record host.rec 2>host.err &
hpid=$!
sleep 0.5
ip netns exec $B timeout 120 "$Z" --headless --join 10.77.0.1 --input join.log --ticks $ticks --trace join.trace \
  2>join.err || fail "the joiner failed: $(cat join.err)"
wait $hpid || fail "the host failed: $(cat host.err)"
[[ $(wc -l <host.trace) == "$ticks" ]] || fail "the host's trace has not $ticks lines"
cmp -s host.trace join.trace || fail "the two traces differ"
"$Z" --headless --input host.rec --ticks $ticks --trace replay.trace || fail "the replay failed"
cmp -s host.trace replay.trace || fail "the replay of the record differs"
dropped() { ip netns exec "$1" nft list table inet zvloss | grep -o 'packets [0-9]*' | awk '{print $2}'; }
echo "lossy_link: ok ($(dropped $A) + $(dropped $B) packets dropped)"
