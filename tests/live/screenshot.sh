# F12 saves the picture the window shows as two PNG files named by the date
# and time, and prints their names: the exact 640 x 200 screen, which a
# headless replay of the run's record draws as well, and the 4:3 view in the
# palette's colour. A second shot in the same second gets a name of its own,
# and F12 never reaches the game.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

hold() { xdotool keydown "$1"; sleep "${2:-0.12}"; xdotool keyup "$1"; }

# A match with some movement, then paused, so that the picture stands still
# for the shots.
launch game env ZORVANEK_FRAME_LOG="$WORK/frames.log" "$ZORVANEK" --record rec.log --palette amber --no-audio
win=$(window_id)
sleep 0.5
hold F2
sleep 0.4
hold s 0.3; hold d 0.4; hold e; hold KP_9; hold KP_4 0.5; hold q
sleep 0.5
hold F7
sleep 0.5
xdotool key F12 F12
for i in $(seq 50); do (( $(grep -c '\.png$' game.out) >= 4 )) && break; sleep 0.1; done
tail -n 1 frames.log >shown.txt  # the picture the window showed when paused
hold F7
sleep 0.2
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status game 10) == 0 ]] || fail "status $(cat game.status): $(cat game.err)"

mapfile -t names < <(grep '\.png$' game.out)
(( ${#names[@]} == 4 )) || fail "expected four names on stdout, got: ${names[*]}"
stem=${names[0]%.png}
[[ "$stem" =~ ^zorvanek-[0-9]{8}-[0-9]{6}$ ]] || fail "name ${names[0]}"
[[ "${names[1]}" == "$stem-screen.png" ]] || fail "second name ${names[1]}"
# The second shot came within the second (or just after it): a new name, never the old one.
[[ "${names[2]}" == "$stem-2.png" || "${names[2]}" =~ ^zorvanek-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "third name ${names[2]}"
[[ "${names[2]}" != "${names[0]}" && "${names[3]}" == "${names[2]%.png}-screen.png" ]] || fail "names ${names[*]}"
# The stamp is the local time of the shot.
(( $(date +%s) - $(date -d "${stem:9:8} ${stem:18:2}:${stem:20:2}:${stem:22:2}" +%s) < 30 )) || fail "$stem is not now"
for n in "${names[@]}"; do [[ -s "$n" ]] || fail "no file $n"; done
grep -qE ' (F12|0x58) (down|up)$' rec.log && fail "F12 reached the game: $(grep -E 'F12|0x58' rec.log)"

# The exact picture: 640 x 200, one bit (or grey), and the replay's screen at
# the tick the window showed.
[[ $(identify -format '%w %h %[bit-depth] %[type]' "${names[0]}") =~ ^640\ 200\ (1|8)\ (Bilevel|Grayscale)$ ]] ||
  fail "exact picture: $(identify -format '%w %h %[bit-depth] %[type]' "${names[0]}")"
convert "${names[0]}" -threshold 50% exact.pbm
# The window showed a picture first seen at TICK+CYCLES and unchanged since,
# so the replay's screen after the next tick is the same.
tick=$(( $(cut -d+ -f1 shown.txt) + 1 ))
"$ZORVANEK" --headless --input rec.log --ticks $((tick + 2)) --dump "$tick=replay-a.pbm" --dump "$((tick + 2))=replay-b.pbm" ||
  fail "the headless replay failed"
n=$(differing exact.pbm replay-a.pbm)
[[ "$n" == 0 ]] || fail "the shot differs from the replay after tick $tick in $n pixels"
[[ $(differing replay-a.pbm replay-b.pbm) == 0 ]] || fail "the picture was not standing still"
lit=$(convert exact.pbm -format '%[fx:int(mean*128000+0.5)]' info:)
(( lit > 1000 )) || fail "only $lit pixels lit: not a match on the screen"
[[ $(differing "${names[0]}" "${names[2]}") == 0 ]] || fail "two shots of a still picture differ"

# The view: 800 x 600, every row three times, columns of 1.25 pixels; lit
# pixels amber, and the edge pixels shares of amber over black.
[[ $(identify -format '%w %h' "${names[1]}") == "800 600" ]] || fail "view is $(identify -format '%w %h' "${names[1]}")"
convert "${names[1]}" -filter point -resize '800x200!' -filter point -resize '800x600!' rows.png
[[ $(differing "${names[1]}" rows.png) == 0 ]] || fail "the view's rows are not each three rows high"
convert "${names[1]}" -colorspace gray -filter point -resize '640x200!' -threshold 50% view.pbm
n=$(differing view.pbm replay-a.pbm)
[[ "$n" == 0 ]] || fail "the view sampled back differs from the replay in $n pixels"
convert "${names[1]}" -unique-colors txt:- | grep -oE '\([0-9]+,[0-9]+,[0-9]+\)' | tr -d '()' >colours.txt
grep -qx '255,176,0' colours.txt || fail "no amber in the view: $(paste -sd' ' colours.txt)"
grep -qx '0,0,0' colours.txt || fail "no black in the view"
awk -F, '{ k = $1 / 255; if ($3 != 0 || ($2 - 176 * k) ^ 2 > 1) exit 1 }' colours.txt ||
  fail "colours that are not amber over black: $(paste -sd' ' colours.txt)"
echo "screenshot: ok"
