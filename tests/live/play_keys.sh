# Real X key events drive the game in its window: F2 starts a match, both
# players steer and fire (the left on letters, the right on the keypad), F1
# returns to the title and F1 there ends the program with its farewell.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

hold() { xdotool keydown "$1"; sleep "${2:-0.15}"; xdotool keyup "$1"; }

launch game "$ZORVANEK" --trace live.jsonl --laptop-keys off
win=$(window_id)
sleep 0.3
hold F2
sleep 0.3
hold a 0.4       # left ship turns counter-clockwise
hold e           # and launches a torpedo
hold KP_6 0.4    # right ship turns clockwise
hold KP_9        # and launches one
sleep 0.3
hold F1          # back to the title
sleep 0.5
hold F1          # and out
[[ $(await_status game 10) == 0 ]] || fail "status $(cat game.status): $(cat game.err)"
[[ "$(cat game.out)" == "May the force be with you." ]] || fail "printed [$(cat game.out)]"

python3 - live.jsonl <<'PY' || fail "the trace does not show the keys' effects"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
match = [l for l in lines if l["mode"] == "match"]
assert match, "no match"
last = match[-1]["slots"]
assert last[0]["dir"] != 0, "left ship did not turn"
assert last[8]["dir"] != 128, "right ship did not turn"
assert any(m["slots"][s]["state"] != 0 for m in match for s in range(1, 8)), "no left torpedo"
assert any(m["slots"][s]["state"] != 0 for m in match for s in range(9, 16)), "no right torpedo"
assert lines[-1]["mode"] == "attract", "did not return to the title"
PY
echo "play_keys: ok"
