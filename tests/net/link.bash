# Sourced by the tests and benchmarks of online play through a real link: two
# network namespaces, $LINK_A (10.77.0.1) and $LINK_B (10.77.0.2), whose taps
# hang on a hub each, the hubs joined by a wire that delays every packet;
# nftables in each drops incoming packets (UDP and TCP) at random. Needs root, vde2 and
# nftables (link_tools_present says). Files go to the current directory.
#
#   make_link ONE_WAY_MS JITTER_MS LOSS_PERCENT   (remove_link undoes it)

link_tools_present() {
  [[ $(id -u) == 0 ]] && command -v vde_switch >/dev/null && command -v wirefilter >/dev/null &&
    command -v nft >/dev/null
}

LINK_A=zvA$$
LINK_B=zvB$$

remove_link() {
  local f
  for f in wire left right; do [[ -s link-$f.pid ]] && kill "$(cat link-$f.pid)" 2>/dev/null; done
  sleep 0.2  # the hubs remove their sockets as they go
  rm -rf link-*.pid link-*.sw
  ip netns del $LINK_A 2>/dev/null
  ip netns del $LINK_B 2>/dev/null
  return 0
}

make_link() {
  local delay=$1 jitter=$2 loss=$3 side ns
  ip netns add $LINK_A && ip netns add $LINK_B || return 1
  vde_switch -s "$PWD/link-left.sw" -t zvt$LINK_A --hub -d -p "$PWD/link-left.pid" || return 1
  vde_switch -s "$PWD/link-right.sw" -t zvt$LINK_B --hub -d -p "$PWD/link-right.pid" || return 1
  local wire=()
  (( delay > 0 )) && wire=(-d "$delay+$jitter")
  wirefilter -v "$PWD/link-left.sw:$PWD/link-right.sw" "${wire[@]}" --daemon -p "$PWD/link-wire.pid" || return 1
  for side in $LINK_A:10.77.0.1 $LINK_B:10.77.0.2; do
    ns=${side%%:*}
    ip link set zvt$ns netns $ns &&
      ip -n $ns addr add "${side#*:}/24" dev zvt$ns &&
      ip -n $ns link set zvt$ns up &&
      ip -n $ns link set lo up || return 1
    ip netns exec $ns nft -f - <<NFT || return 1
table inet zvloss {
  chain in { type filter hook input priority 0; meta l4proto { tcp, udp } numgen random mod 100 < $loss counter drop; }
}
NFT
  done
}

# Packets dropped so far in namespace $1.
link_dropped() { ip netns exec "$1" nft list table inet zvloss | grep -o 'packets [0-9]*' | awk '{print $2}'; }
