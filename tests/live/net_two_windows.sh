# Online play in two windows on one X server: the host's and the joiner's.
# Keys pressed in each window reach both games; F1 twice ends both at the
# same tick; the two traces are the same and equal the replay of the record.
source "$(dirname "$0")/common.bash"
start_x 1600x1200

port=$(free_port)
launch host "$ZORVANEK" --host "$port" --no-port-mapping --code ZV00-TEST-C0DE --no-audio --scale 1 --trace host.jsonl --record host.rec
for _ in $(seq 100); do grep -q "waiting for a player" host.err && break; sleep 0.1; done
launch join "$ZORVANEK" --join "127.0.0.1:$port" --code zv00-test-c0de --no-audio --scale 1 --trace join.jsonl --record join.rec


focus_titled 'ZORVANEK - left ship, right: 127'
sleep 0.5
press F2
press d 0.3
press e
focus_titled 'ZORVANEK - right ship, left: 127'
press KP_9
press KP_5 0.5
press KP_4 0.3
# The host's title names its opponent with the measured round trip.
xdotool search --onlyvisible --name 'left ship, right: 127.0.0.1:[0-9]+, round trip [0-9]+ ms' >/dev/null ||
  fail "the host's title does not say who is connected"
focus_titled 'ZORVANEK - left ship'
press F1
sleep 0.3
press F1
[[ $(await_status host 20) == 0 ]] || fail "host status $(cat host.status): $(cat host.err)"
[[ $(await_status join 20) == 0 ]] || fail "join status $(cat join.status): $(cat join.err)"

ticks=$(wc -l <host.jsonl)
(( ticks > 100 )) || fail "only $ticks ticks traced"
grep -q '"mode":"match"' host.jsonl || fail "the game never reached the match"
cmp -s host.jsonl join.jsonl || fail "the two traces differ from line $(cmp host.jsonl join.jsonl | awk '{print $NF}')"
cmp -s host.rec join.rec || fail "the two records differ"
grep -q 'KP9 down' host.rec || fail "the joiner's keys are not in the record"
grep -q ' E down' host.rec || fail "the host's keys are not in the record"
"$ZORVANEK" --headless --input host.rec --ticks "$ticks" --trace replay.jsonl || fail "the headless replay failed"
cmp -s host.jsonl replay.jsonl || fail "the replay differs from line $(cmp host.jsonl replay.jsonl | awk '{print $NF}')"
echo "net_two_windows: ok ($ticks ticks)"
