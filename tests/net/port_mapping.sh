#!/usr/bin/env bash
# A host behind a home router that translates addresses. Three network
# namespaces of the test's own: "home" (the host, 10.79.0.2), "router"
# (10.79.0.1 towards home, 203.0.114.1 outside, nftables translating between
# them, miniupnpd answering UPnP and NAT-PMP), "outside" (the joiner,
# 203.0.114.2). The outside link has a public form of address because
# miniupnpd, as a router should, maps nothing behind a reserved one; it
# exists only on the test's own links, which lead nowhere else.
#
# With UPnP, then with NAT-PMP alone: the host opens its UDP port and the
# TCP port of its page (which answers from outside), the joiner
# joins the router's outside address, the two traces are equal, and once
# the host has ended (or been sent SIGTERM) the router holds no mapping.
# With no router answering, the host says so and plays on its own network.
# A NAT-PMP router that lies (tests/net/natpmp_liar.py) is not believed.
# Needs root, nft, miniupnpd and upnpc; skips (status 77) without them.
#
#   port_mapping.sh ZORVANEK WORKDIR
set -uo pipefail
Z=$(realpath "$1")
W=$(realpath -m "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
if [[ $(id -u) != 0 ]] || ! command -v nft >/dev/null || ! command -v miniupnpd >/dev/null ||
  ! command -v upnpc >/dev/null; then
  echo "SKIP: needs root, nft, miniupnpd and upnpc"
  exit 77
fi
H=zvHome$$ R=zvRouter$$ O=zvOut$$
if ! ip netns add $H 2>/dev/null; then
  echo "SKIP: this machine lets no network namespace be made"
  exit 77
fi
rm -rf "$W" && mkdir -p "$W" && cd "$W" || exit 1
router=""
stop_router() {
  [[ -n $router ]] && kill "$router" 2>/dev/null && wait "$router" 2>/dev/null
  router=""
  return 0
}
cleanup() {
  stop_router
  ip netns del $H 2>/dev/null
  ip netns del $R 2>/dev/null
  ip netns del $O 2>/dev/null
  return 0
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

ip netns add $R && ip netns add $O || fail "cannot make the namespaces"
for ns in $H $R $O; do ip -n $ns link set lo up; done
ip link add zvh0 netns $H type veth peer name zvr0 netns $R &&
  ip link add zvr1 netns $R type veth peer name zvo0 netns $O || fail "cannot make the links"
ip -n $H addr add 10.79.0.2/24 dev zvh0 && ip -n $H link set zvh0 up && ip -n $H route add default via 10.79.0.1 &&
  ip -n $R addr add 10.79.0.1/24 dev zvr0 && ip -n $R link set zvr0 up &&
  ip -n $R addr add 203.0.114.1/24 dev zvr1 && ip -n $R link set zvr1 up &&
  ip -n $O addr add 203.0.114.2/24 dev zvo0 && ip -n $O link set zvo0 up &&
  ip netns exec $R sysctl -qw net.ipv4.ip_forward=1 || fail "cannot set up the links"
# The router: home may go out (translated to the outside address), nothing
# comes in but answers and what miniupnpd maps in its own chains.
ip netns exec $R nft -f - <<'NFT' || fail "cannot set up the router's nftables"
table inet zvrouter {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept;
    iifname "zvr0" oifname "zvr1" accept;
    jump miniupnpd;
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd;
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd;
    oifname "zvr1" masquerade;
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
NFT

# miniupnpd in the router namespace, in the foreground, with a config,
# a pid file and a log of this test's own; $1: "yes" to answer UPnP.
start_router() {
  cat >router-$2.conf <<CONF
ext_ifname=zvr1
listening_ip=zvr0
http_port=0
enable_natpmp=yes
enable_upnp=$1
secure_mode=yes
system_uptime=yes
upnp_table_name=zvrouter
upnp_nat_table_name=zvrouter
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
allow 1024-65535 10.79.0.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  ip netns exec $R timeout 150 miniupnpd -f "$PWD/router-$2.conf" -d -P "$PWD/router-$2.pid" >router-$2.log 2>&1 &
  router=$!
  local i
  for i in $(seq 50); do grep -q "Listening for NAT-PMP" router-$2.log && return 0; sleep 0.1; done
  fail "miniupnpd did not start: $(cat router-$2.log)"
}

# The router's mappings, as its nftables hold them.
dnat_rules() { ip netns exec $R nft list chain inet zvrouter prerouting_miniupnpd | grep -c dnat; }

printf 'zorvanek-input 1\n20 F2 down\n21 F2 up\n40 E down\n60 E up\n200 S down\n260 S up\n' >host.log
printf 'zorvanek-input 1\n50 KP9 down\n70 KP9 up\n100 KP5 down\n180 KP5 up\n' >join.log
ticks=900

# Starts the host at home ($1: the case's name); waits for what came of the
# port mapping, and sets $line to what the host said of it.
host_pid="" line=""
start_host() {
  ip netns exec $H timeout 60 "$Z" --headless --host 28713 --code ZV00-TEST-C0DE --port-mapping on --input host.log --ticks $ticks --trace host-$1.trace \
    >host-$1.out 2>host-$1.err &
  host_pid=$!
  local i
  for i in $(seq 100); do
    line=$(grep "port mapping: [nU]" host-$1.err) && return 0
    sleep 0.1
  done
  fail "$1: the host said nothing of the port mapping: $(cat host-$1.err)"
}

# The joiner in namespace $2 joins $3; the traces must be equal.
play() {
  ip netns exec $2 timeout 60 "$Z" --headless --join "$3" --code ZV00-TEST-C0DE --input join.log --ticks $ticks --trace join-$1.trace \
    2>join-$1.err || fail "$1: the joiner failed: $(cat join-$1.err)"
  wait $host_pid || fail "$1: the host failed: $(cat host-$1.err)"
  [[ $(wc -l <host-$1.trace) == "$ticks" ]] || fail "$1: the host's trace has not $ticks lines"
  cmp -s host-$1.trace join-$1.trace || fail "$1: the two traces differ"
}

# ---- UPnP ----
start_router yes upnp
start_host upnp
[[ $line == *"UDP and TCP port 28713 are open on the router (UPnP, "*"a friend outside joins with --join 203.0.114.1:28713 --code ZV00-TEST-C0DE"*", or opens http://203.0.114.1:28713/ in a browser"* ]] ||
  fail "upnp: $line"
listed=$(ip netns exec $H upnpc -l 2>&1)
[[ $listed == *"UDP 28713->10.79.0.2:28713 'zorvanek'"* && $listed == *"TCP 28713->10.79.0.2:28713 'zorvanek'"* ]] ||
  fail "upnp: the router lists no mapping: $listed"
# The page's port answers from outside, through the router.
answer=$(ip netns exec $O timeout 5 bash -c 'exec 3<>/dev/tcp/203.0.114.1/28713 && printf "GET / HTTP/1.0\r\n\r\n" >&3 && head -1 <&3')
[[ $answer == HTTP/* ]] || fail "upnp: no HTTP answer from outside: $answer"
play upnp $O 203.0.114.1:28713
grep -q "port mapping: removed from the router" host-upnp.err || fail "upnp: $(cat host-upnp.err)"
ip netns exec $H upnpc -l 2>&1 | grep -q " 28713->" && fail "upnp: the mapping outlived the host"
[[ $(dnat_rules) == 0 ]] || fail "upnp: the router still forwards the port"
upnp_took=$(grep -o "UPnP, [0-9.]* s" host-upnp.err)
stop_router

# ---- NAT-PMP alone ----
start_router no natpmp
start_host natpmp
[[ $line == *"(NAT-PMP, "*"a friend outside joins with --join 203.0.114.1:28713 --code ZV00-TEST-C0DE"* ]] || fail "natpmp: $line"
[[ $(dnat_rules) == 2 ]] || fail "natpmp: the router forwards not UDP and TCP"
play natpmp $O 203.0.114.1:28713
[[ $(dnat_rules) == 0 ]] || fail "natpmp: the mapping outlived the host"
natpmp_took=$(grep -o "NAT-PMP, [0-9.]* s" host-natpmp.err)
# A host ended by SIGTERM while it waits removes its mapping first.
start_host sigterm
[[ $(dnat_rules) == 2 ]] || fail "sigterm: the router forwards not UDP and TCP"
kill -TERM $host_pid
wait $host_pid
status=$?
[[ $status == 143 ]] || fail "sigterm: the host ended with status $status: $(cat host-sigterm.err)"
[[ $(dnat_rules) == 0 ]] || fail "sigterm: the mapping outlived the host"
stop_router

# ---- A router that lies: its answers are not believed ----
liar() {
  ip netns exec $R timeout 20 python3 "$HERE/natpmp_liar.py" 10.79.0.1 "$1" 15 >liar-$1.log 2>&1 &
  router=$!
  sleep 0.3
  start_host liar-$1
  kill -TERM $host_pid
  wait $host_pid
  stop_router
}
liar absurd
grep -q "port mapping: the NAT-PMP router's outside address 0.0.0.0 cannot be: ignored" host-liar-absurd.err &&
  grep -q "port mapping: the router's lease of 1 s is not believed; renewing as for 3600 s" host-liar-absurd.err &&
  [[ $line == *"are open on the router (NAT-PMP, "*"which did not say its outside address"* ]] ||
  fail "liar absurd: $(cat host-liar-absurd.err)"
liar no-port
grep -q "port mapping: the NAT-PMP router's outside port 0 cannot be: ignored" host-liar-no-port.err &&
  [[ $line == *"port mapping: none (the router gave no outside port)"* ]] || fail "liar no-port: $(cat host-liar-no-port.err)"

# ---- No router answers: the game goes on at home ----
start_host alone
[[ $line == *"port mapping: none (no UPnP router answered; no NAT-PMP answer from the gateway 10.79.0.1)"* &&
  $line == *"open UDP and TCP port 28713 on the router by hand"* ]] || fail "alone: $line"
play alone $R 10.79.0.2:28713

echo "port_mapping: ok (mapped by $upnp_took, by $natpmp_took)"
echo "the router logged:"
grep -hE "AddPortMapping:|DeletePortMapping:|NAT-PMP port mapping request|removing redirect|mapping removed" \
  router-upnp.log router-natpmp.log | sed 's/^/  /'
