#!/usr/bin/env bash
# One robot match of TICKS ticks run by two headless peers over the loopback
# (the host flies the left ship, the joiner the right), or with "single" by
# one process alone, for timing the one against the other:
#
#   tools/bench/net_loopback.sh ZORVANEK TICKS [single]
#
# Both runs start the same robot match (F3, F4, F2) and write no outputs.
set -euo pipefail
Z=$(realpath "$1")
TICKS=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'zorvanek-input 1\n20 F3 down\n21 F3 up\n22 F4 down\n23 F4 up\n30 F2 down\n31 F2 up\n' >"$work/robots.log"
if [[ ${3:-} == single ]]; then
  exec "$Z" --headless --input "$work/robots.log" --ticks "$TICKS"
fi
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
timeout 600 "$Z" --headless --host "$port" --open --input "$work/robots.log" --ticks "$TICKS" 2>"$work/host.err" &
host=$!
for _ in $(seq 100); do grep -q "waiting for a player" "$work/host.err" && break; sleep 0.05; done
timeout 600 "$Z" --headless --join "127.0.0.1:$port" --ticks "$TICKS"
wait $host
