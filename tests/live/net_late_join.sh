# Online play in windows that join a running match: the host's window plays
# at once at its keyboard and shows where to join; a watcher's window and a
# player's window that come during the match catch up, then follow it from
# the present. All three traces are the same and equal the replay of the
# host's record; the player's keys fly its ship. The host closed alone ends
# with status 0.
source "$(dirname "$0")/common.bash"
start_x 1600x1200

port=$(free_port)
launch host "$ZORVANEK" --host "$port" --no-port-mapping --code ZV00-TEST-C0DE --no-audio --scale 1 --trace host.jsonl \
  --record host.rec
# Alone at once, saying where to join.
timeout 15 xdotool search --sync --onlyvisible --name 'ZORVANEK - alone.*join code ZV00-TEST-C0DE' >/dev/null ||
  fail "the host's window does not say it is alone with its code"
focus_titled 'ZORVANEK - alone'
press F2
press w 0.3
press KP_8 0.3
sleep 2
launch watch "$ZORVANEK" --watch "127.0.0.1:$port" --code ZV00-TEST-C0DE --no-audio --scale 1 --trace watch.jsonl
launch join "$ZORVANEK" --join "127.0.0.1:$port" --code ZV00-TEST-C0DE --no-audio --scale 1 --trace join.jsonl
focus_titled 'ZORVANEK - right ship, left: 127'
xdotool search --onlyvisible --name 'left ship, right: 127.0.0.1:[0-9]+, round trip' >/dev/null ||
  timeout 10 xdotool search --sync --onlyvisible --name 'left ship, right: 127.0.0.1:[0-9]+, round trip' >/dev/null ||
  fail "the host's title does not name its new opponent"
press KP_9 0.3
press KP_5 0.5
grep -q "took the right ship" host.err || fail "the host says nothing of the seat: $(cat host.err)"
grep -q "a watcher from 127.0.0.1:[0-9]* came" host.err || fail "the host says nothing of the watcher: $(cat host.err)"
focus_titled 'ZORVANEK - left ship'
press F1
sleep 0.3
press F1
[[ $(await_status host 20) == 0 ]] || fail "host status $(cat host.status): $(cat host.err)"
[[ $(await_status join 20) == 0 ]] || fail "join status $(cat join.status): $(cat join.err)"
[[ $(await_status watch 20) == 0 ]] || fail "watcher status $(cat watch.status): $(cat watch.err)"

ticks=$(wc -l <host.jsonl)
(( ticks > 200 )) || fail "only $ticks ticks traced"
cmp -s host.jsonl join.jsonl || fail "the player's trace differs from line $(cmp host.jsonl join.jsonl | awk '{print $NF}')"
cmp -s host.jsonl watch.jsonl || fail "the watcher's trace differs from line $(cmp host.jsonl watch.jsonl | awk '{print $NF}')"
grep -q 'KP9 down' host.rec || fail "the player's keys are not in the record"
"$ZORVANEK" --headless --input host.rec --ticks "$ticks" --trace replay.jsonl || fail "the headless replay failed"
cmp -s host.jsonl replay.jsonl || fail "the replay differs from line $(cmp host.jsonl replay.jsonl | awk '{print $NF}')"

# A host alone, closed: status 0.
launch alone "$ZORVANEK" --host "$(free_port)" --no-port-mapping --open --no-audio --scale 1
focus_titled 'ZORVANEK - alone'
python3 "$LIVE_DIR/wm_close.py" "$(xdotool search --onlyvisible --name 'ZORVANEK - alone' | head -1)"
[[ $(await_status alone 20) == 0 ]] || fail "a host closed alone: status $(cat alone.status): $(cat alone.err)"
echo "net_late_join: ok ($ticks ticks)"
