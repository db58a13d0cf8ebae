#!/usr/bin/env bash
# A page player's waits through a lossy link: the host's window under Xvfb
# in one network namespace, Chromium with the page joined to it in another,
# through a link of ROUND_TRIP_MS with +-10 ms of jitter each way and 2 % of
# packets dropped (tests/net/link.bash; LOSS=PERCENT sets it), a robot
# match of SECONDS. The page's WebSocket is TCP: the figures to set against
# ENet's in tools/bench/net_windows.sh, which this follows. A measurement,
# not a test. Needs root, vde2, nftables, Xvfb, xdotool, Chromium and the
# built page (./scripts/web.sh build).
#
# usage: tools/bench/web_lossy.sh ZORVANEK [SECONDS [ROUND_TRIP_MS]]   (default 30 s, 100 ms)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ZORVANEK=$(realpath "$1")
RUN_SECONDS=${2:-30}
TRIP=${3:-100}
source "$ROOT/tests/net/link.bash"
link_tools_present || { echo "web_lossy needs root, vde_switch, wirefilter and nft" >&2; exit 2; }
source "$ROOT/tools/bench/xvfb.bash"
bench_x 1600x1200 remove_link

press() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.1; }

make_link $((TRIP / 2)) $((TRIP > 0 ? 10 : 0)) "${LOSS:-2}" || { echo "cannot make the link" >&2; exit 1; }
sleep 2  # a browser started while the interfaces come up sees the network change
ip netns exec $LINK_A "$ZORVANEK" --host --no-port-mapping --open --no-audio --scale 1 --stats 2>host.err &
host=$!
PIDS+=($host)
sleep 0.5
# Chromium in the page's namespace; the tests' browser drives it over a pipe.
printf '#!/bin/sh\nexec ip netns exec %s %s "$@"\n' $LINK_B "${CHROMIUM:-/usr/bin/chromium}" >chromium-in-ns
chmod +x chromium-in-ns
# Robots on both ships once the page has joined, from the host's window.
(
  id=$(timeout 60 xdotool search --sync --onlyvisible --name 'ZORVANEK - left ship, right: 10' | head -1)
  xdotool windowfocus --sync "$id"
  press F3; press F4; press F2
) &
PIDS+=($!)
CHROMIUM=$PWD/chromium-in-ns HOST=10.77.0.1:28713 node "$ROOT/tools/bench/web_online.js" joined "$RUN_SECONDS"
echo "round trip $TRIP ms ($((TRIP > 0 ? 10 : 0)) ms jitter each way, ${LOSS:-2} % loss; $(link_dropped $LINK_A) + $(link_dropped $LINK_B) packets dropped)"
kill "$host"
wait "$host" || true
echo "  host: $(grep '^online:' host.err || tail -1 host.err)"
