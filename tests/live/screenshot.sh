# F12 saves the picture the window shows as two PNG files named by the date
# and time, in the pictures folder's zorvanek (or the screenshot-dir
# setting), and prints their paths: the 4:3 view in the palette's colour at
# the window's size, crisp, and the exact 640 x 200 screen, which a headless
# replay of the run's record draws as well. A second shot in the same second
# gets a name of its own, and F12 never reaches the game.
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
view=$(picture_rect $(window_size "$win" | tr x ' '))
hold F7
sleep 0.2
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status game 10) == 0 ]] || fail "status $(cat game.status): $(cat game.err)"

mapfile -t names < <(grep '\.png$' game.out)
(( ${#names[@]} == 4 )) || fail "expected four names on stdout, got: ${names[*]}"
dir="$XDG_PICTURES_DIR/zorvanek/"
[[ "${names[0]}" == "$dir"* ]] || fail "not in the pictures folder's zorvanek: ${names[0]}"
names=("${names[@]#"$dir"}")
stem=${names[0]%.png}
[[ "$stem" =~ ^zorvanek-[0-9]{8}-[0-9]{6}$ ]] || fail "name ${names[0]}"
[[ "${names[1]}" == "$stem-640x200.png" ]] || fail "second name ${names[1]}"
# The second shot came within the second (or just after it): a new name, never the old one.
[[ "${names[2]}" == "$stem-2.png" || "${names[2]}" =~ ^zorvanek-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "third name ${names[2]}"
[[ "${names[2]}" != "${names[0]}" && "${names[3]}" == "${names[2]%.png}-640x200.png" ]] || fail "names ${names[*]}"
cd "$dir"
# The stamp is the local time of the shot.
(( $(date +%s) - $(date -d "${stem:9:8} ${stem:18:2}:${stem:20:2}:${stem:22:2}" +%s) < 30 )) || fail "$stem is not now"
for n in "${names[@]}"; do [[ -s "$n" ]] || fail "no file $n"; done
cd "$WORK"
for n in "${names[@]}"; do cp "$dir$n" .; done
grep -qE ' (F12|0x58) (down|up)$' rec.log && fail "F12 reached the game: $(grep -E 'F12|0x58' rec.log)"

# The exact picture: 640 x 200, one bit (or grey), and the replay's screen at
# the tick the window showed.
[[ $(identify -format '%w %h %[bit-depth] %[type]' "${names[1]}") =~ ^640\ 200\ (1|8)\ (Bilevel|Grayscale)$ ]] ||
  fail "exact picture: $(identify -format '%w %h %[bit-depth] %[type]' "${names[1]}")"
convert "${names[1]}" -threshold 50% exact.pbm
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
[[ $(differing "${names[1]}" "${names[3]}") == 0 ]] || fail "two shots of a still picture differ"

# The view: the picture's rectangle in the window, each pixel the picture
# pixel under its centre, in amber or black and nothing between.
[[ $(identify -format '%wx%h' "${names[0]}") == "${view%%+*}" ]] ||
  fail "view is $(identify -format '%wx%h' "${names[0]}"), the window's picture ${view%%+*}"
convert "${names[0]}" -colorspace gray -filter point -resize '640x200!' -threshold 50% view.pbm
n=$(differing view.pbm replay-a.pbm)
[[ "$n" == 0 ]] || fail "the view sampled back differs from the replay in $n pixels"
[[ $(convert "${names[0]}" -unique-colors txt:- | grep -oE '\([0-9]+,[0-9]+,[0-9]+\)' | tr -d '()' | sort -u | paste -sd' ') == \
   "0,0,0 255,176,0" ]] || fail "the view has colours other than amber and black"

# The screenshot-dir setting decides the folder ("~/" is the home folder).
rm -rf home
mkdir home
printf 'screenshot-dir = ~/shots\n' >shots.conf
HOME="$WORK/home" launch set "$ZORVANEK" --no-audio --config shots.conf
win=$(window_id)
xdotool key F12
for i in $(seq 50); do [[ -s set.out ]] && break; sleep 0.1; done
python3 "$LIVE_DIR/wm_close.py" "$win"
[[ $(await_status set 10) == 0 ]] || fail "screenshot-dir: status $(cat set.status): $(cat set.err)"
[[ $(head -1 set.out) == "$WORK/home/shots/zorvanek-"*.png && -s $(head -1 set.out) ]] ||
  fail "screenshot-dir: saved as $(cat set.out)"
echo "screenshot: ok"
