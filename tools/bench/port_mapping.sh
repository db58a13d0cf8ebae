#!/usr/bin/env bash
# The time from a host's start to its port open on the router, by UPnP and by
# NAT-PMP alone, over RUNS runs of the port-mapping test's router in network
# namespaces (tests/net/port_mapping.sh; needs root, nft, miniupnpd, upnpc):
#
#   tools/bench/port_mapping.sh ZORVANEK [RUNS]
set -uo pipefail
Z=$(realpath "$1")
RUNS=${2:-5}
here=$(cd "$(dirname "$0")/../../tests/net" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq "$RUNS"); do
  bash "$here/port_mapping.sh" "$Z" "$work/run$i" >"$work/out$i" 2>&1 || { cat "$work/out$i"; exit 1; }
  grep -h -o "(UPnP, [0-9.]* s\|(NAT-PMP, [0-9.]* s" "$work/run$i"/host-upnp.err "$work/run$i"/host-natpmp.err
done | sed 's/[(,]//g; s/ s$//' | awk '{ n[$1]++; t[$1] += $2; if (!($1 in lo) || $2 < lo[$1]) lo[$1] = $2; if ($2 > hi[$1]) hi[$1] = $2 }
  END { for (m in n) printf "%s: mapped %.2f s on average (%.1f to %.1f s) over %d runs\n", m, t[m] / n[m], lo[m], hi[m], n[m] }'
