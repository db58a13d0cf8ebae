# Online play in two windows; the joiner's program is killed: the host says
# so, goes on at its own keyboard from the title page, and a match can be
# started and played there with both key blocks.
source "$(dirname "$0")/common.bash"
start_x 1600x1200

port=$(free_port)
launch host "$ZORVANEK" --host "$port" --no-port-mapping --code ZV00-TEST-C0DE --no-audio --scale 1 --trace host.jsonl --record host.rec
for _ in $(seq 100); do grep -q "waiting for a player" host.err && break; sleep 0.1; done
launch join "$ZORVANEK" --join "127.0.0.1:$port" --code zv00-test-c0de --no-audio --scale 1
joiner=$APP_PID


focus_titled 'ZORVANEK - right ship, left: 127'
press F2
sleep 0.5
kill -9 "$joiner"
# Silent for 5 s: the host's title says it is alone.
timeout 15 xdotool search --sync --onlyvisible --name 'ZORVANEK - alone' >/dev/null || fail "the host never said it is alone"
grep -q "the game goes on at this keyboard" host.err || fail "no message: $(cat host.err)"
grep -q '"mode":"match"' host.jsonl || fail "the match never started"
# The title says so just before the jump to the title page.
for _ in $(seq 100); do tail -1 host.jsonl | grep -q '"mode":"attract"' && break; sleep 0.05; done
lost_at=$(wc -l <host.jsonl)
tail -1 host.jsonl | grep -q '"mode":"attract"' || fail "the host is not back on the title page"
focus_titled 'ZORVANEK - alone'
press F2
press KP_8 0.3
press w 0.3
sleep 0.3
tail -1 host.jsonl | grep -q '"mode":"match"' || fail "no match at one keyboard after the loss"
press F1
sleep 0.3
press F1
[[ $(await_status host 20) == 0 ]] || fail "host status $(cat host.status): $(cat host.err)"
grep -q 'F2 down' host.rec || fail "the record lost the match"
echo "net_lost_player: ok (the loss seen after $lost_at ticks)"
