#!/usr/bin/env bash
# Two windows under one Xvfb play a robot match online, each side in a
# network namespace of its own, through a link of a given round trip with
# +-10 ms of jitter each way and 2 % of packets dropped (tests/net/link.bash).
# For each round trip it prints both sides' --stats line for online play:
# the delay chosen, the measured round trip, the waits for the other side
# (how many, a minute, in all) and the bytes a second each way. LOSS=PERCENT
# sets the loss (default 2). WS=1 joins over the host's WebSocket (TCP)
# rather than ENet. ROLLBACK=TICKS is both sides' --rollback (0: lockstep).
# OUTAGE=SECONDS cuts the link that long halfway through the match (the
# host's side of it goes down), to see both clocks come back together: the
# waits after it, and how far each side caught up.
# A measurement, not a test. Needs root, vde2, nftables, Xvfb, xdotool.
#
# usage: tools/bench/net_windows.sh ZORVANEK [SECONDS [ROUND_TRIP_MS...]]   (default 30 s; 0 50 100 200)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
ZORVANEK=$(realpath "$1")
RUN_SECONDS=${2:-30}
shift 2 || shift $#
TRIPS=("$@")
[[ ${#TRIPS[@]} -gt 0 ]] || TRIPS=(0 50 100 200)
source "$ROOT/tests/net/link.bash"
link_tools_present || { echo "net_windows needs root, vde_switch, wirefilter and nft" >&2; exit 2; }

source "$ROOT/tools/bench/xvfb.bash"
bench_x 1600x1200 remove_link

press() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.1; }

for trip in "${TRIPS[@]}"; do
  make_link $((trip / 2)) $((trip > 0 ? 10 : 0)) "${LOSS:-2}" || { echo "cannot make the link" >&2; exit 1; }
  ip netns exec $LINK_A "$ZORVANEK" --host --no-port-mapping --open --no-audio --scale 1 --stats \
    ${ROLLBACK:+--rollback $ROLLBACK} 2>host.err &
  host=$!
  PIDS+=($host)
  sleep 0.5
  ip netns exec $LINK_B "$ZORVANEK" --join "${WS:+ws://}10.77.0.1" --no-audio --scale 1 --stats \
    ${ROLLBACK:+--rollback $ROLLBACK} 2>join.err &
  join=$!
  PIDS+=($join)
  id=$(timeout 20 xdotool search --sync --onlyvisible --name 'ZORVANEK - left ship, right: 10' | head -1)
  xdotool windowfocus --sync "$id"
  press F3; press F4; press F2
  if [[ -n ${OUTAGE:-} ]]; then
    sleep $((RUN_SECONDS / 2))
    ip -n $LINK_A link set zvt$LINK_A down
    sleep "$OUTAGE"
    ip -n $LINK_A link set zvt$LINK_A up
    sleep $((RUN_SECONDS - RUN_SECONDS / 2))
  else
    sleep "$RUN_SECONDS"
  fi
  xdotool windowfocus --sync "$id"
  press F1; sleep 2; press F1  # the second in the title page, however late the first came
  wait $host || true
  wait $join || true
  echo "round trip $trip ms ($((trip > 0 ? 10 : 0)) ms jitter each way, ${LOSS:-2} % loss${OUTAGE:+, a ${OUTAGE} s outage}; $(link_dropped $LINK_A) + $(link_dropped $LINK_B) packets dropped):"
  echo "  host:   $(grep '^online:' host.err || tail -1 host.err)"
  echo "  joiner: $(grep '^online:' join.err || tail -1 join.err)"
  remove_link
done
