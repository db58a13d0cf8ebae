# A record survives the program: killed with SIGKILL in the middle of a
# match, it leaves an input log that replays, whose keys reach to within a
# second of the kill. A record that cannot be written stops the program
# before any window opens, saying so in a message box as well. A run that ends (the close button, SIGINT,
# SIGTERM, SIGHUP) ends its record with where it ended: the record replays
# headless to there, status 0, and SIGHUP keeps the settings as a close does.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

launch bad "$ZORVANEK" --no-audio --record /nonexistent-dir/r.log
box=$(error_box 10)  # with no terminal, the error comes in a message box too
close_box "$box"
status=$(await_status bad 10)
[[ $status == 2 ]] || fail "unwritable record: status $status, stderr: $(cat bad.err)"
[[ "$(cat bad.err)" == "zorvanek: /nonexistent-dir/r.log: cannot write: No such file or directory" ]] ||
  fail "unwritable record: stderr: $(cat bad.err)"
[[ ! -s bad.out ]] || fail "unwritable record: the game started: $(cat bad.out)"

ZORVANEK_FRAME_LOG=frames.log launch game "$ZORVANEK" --no-audio --record rec.log --trace kill.jsonl
win=$(window_id)
head -1 rec.log | grep -qx 'zorvanek-input 2' || fail "no header in the record once the window is up"
xdotool keydown F2; sleep 0.15; xdotool keyup F2
# Keys until the kill, one every fifth of a second.
for i in $(seq 15); do
  xdotool keydown d; sleep 0.1; xdotool keyup d; sleep 0.1
done
kill -KILL "$APP_PID"
await_status game 5 >/dev/null

# The tick the window last showed, and the last key byte the record holds.
shown=$(tail -1 frames.log | cut -d+ -f1)
last=$(grep -v '^#' rec.log | tail -1 | awk '{print $1}' | cut -d+ -f1)
[[ -n "$shown" && -n "$last" ]] || fail "nothing to compare: frames [$shown], record [$last]"
# A second is 72.8 ticks; a fifth of a second more between the keys.
(( shown - last <= 88 )) || fail "the record ends at tick $last, the window showed tick $shown"
grep -q ' F2 down' rec.log || fail "F2 missing from the record"
[[ $(tail -c 2 kill.jsonl) == '}' && $(tail -c 1 kill.jsonl | od -An -c | tr -d ' ') == '\n' ]] ||
  fail "the trace killed ends in half a line: $(tail -c 80 kill.jsonl)"
"$ZORVANEK" --headless --input rec.log --ticks "$shown" --trace replay.jsonl ||
  fail "the record does not replay"
grep -q '"mode":"match"' replay.jsonl || fail "the replay never reached the match"
# The close button: the record ends where the run did, and replays to there.
launch closed "$ZORVANEK" --no-audio --no-config --record closed.log
win=$(window_id)
xdotool keydown F2; sleep 0.15; xdotool keyup F2
sleep 0.5
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status closed 5) == 0 ]] || fail "closed: status $(cat closed.status): $(cat closed.err)"
grep -q '^end [0-9+]*$' closed.log || fail "closed: the record has no end: $(cat closed.log)"
set +e
timeout 60 "$ZORVANEK" --headless --input closed.log --trace closed.jsonl >closed_replay.out 2>closed_replay.err
status=$?
set -e
[[ $status == 0 ]] || fail "closed: the headless replay: status $status: $(cat closed_replay.err)"
end_tick=$(awk '/^end / {split($2, s, "+"); print s[1]}' closed.log)
[[ $(wc -l <closed.jsonl) == "$end_tick" ]] ||
  fail "closed: the replay traced $(wc -l <closed.jsonl) ticks, the record ends at tick $end_tick"

# A window replay of the record ends where the record does, its trace the
# headless replay's (the window's keyboard no longer takes over after the
# last key).
launch replayed "$ZORVANEK" --no-audio --no-config --input closed.log --trace replayed.jsonl
win=$(window_id)
for i in $(seq 300); do
  [[ $(xdotool getwindowname "$win") == "ZORVANEK - replay ended: press a key or close the window" ]] && break
  sleep 0.1
done
xdotool windowfocus --sync "$win" key space
[[ $(await_status replayed 5) == 0 ]] || fail "window replay: status $(cat replayed.status): $(cat replayed.err)"
cmp -s replayed.jsonl closed.jsonl ||
  fail "window replay: traced $(wc -l <replayed.jsonl) ticks, the headless replay $(wc -l <closed.jsonl)"

# SIGINT, SIGTERM and SIGHUP end the program through its normal exit, the
# record whole and ended. (A background job starts with SIGINT ignored: it
# is restored first.)
export XDG_CONFIG_HOME="$WORK/xdg"
rm -rf "$XDG_CONFIG_HOME"
for sig in INT TERM HUP; do
  launch "sig$sig" python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$ZORVANEK" --no-audio --record "sig$sig.log"
  win=$(window_id)
  xdotool keydown F2; sleep 0.15; xdotool keyup F2
  [[ $sig != HUP ]] || xdotool windowsize --sync "$win" 700 500
  sleep 0.3
  kill -s "$sig" "$APP_PID"
  [[ $(await_status "sig$sig" 5) == 0 ]] || fail "SIG$sig: status $(cat "sig$sig.status"): $(cat "sig$sig.err")"
  grep -q ' F2 up' "sig$sig.log" || fail "SIG$sig: the record lacks F2: $(cat "sig$sig.log")"
  tail -1 "sig$sig.log" | grep -q '^end ' || fail "SIG$sig: the record has no end: $(tail -3 "sig$sig.log")"
done
grep -qx 'window-size = 700x500' "$XDG_CONFIG_HOME/zorvanek/zorvanek.conf" ||
  fail "SIGHUP: the window's size was not kept: $(cat "$XDG_CONFIG_HOME/zorvanek/zorvanek.conf")"
# records = on: every window game kept in the data folder, by date and time, and said so.
export XDG_DATA_HOME="$WORK/data"
rm -rf "$XDG_DATA_HOME"
printf 'records = on\n' >kept.conf
launch kept "$ZORVANEK" --no-audio --config kept.conf
win=$(window_id)
xdotool keydown F2; sleep 0.15; xdotool keyup F2
sleep 0.3
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status kept 5) == 0 ]] || fail "records: status $(cat kept.status): $(cat kept.err)"
kept=$(ls "$XDG_DATA_HOME"/zorvanek/records/zorvanek-*.log) || fail "records: nothing kept in $XDG_DATA_HOME/zorvanek/records"
[[ $(basename "$kept") =~ ^zorvanek-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\.log$ ]] || fail "records: named $(basename "$kept")"
grep -qx "zorvanek: recording to $kept" kept.err || fail "records: not said: $(cat kept.err)"
grep -q ' F2 up' "$kept" && tail -1 "$kept" | grep -q '^end ' || fail "records: $(cat "$kept")"
echo "record_kill: ok (record to tick $last, killed at tick $shown)"
