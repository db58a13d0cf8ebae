# Key events in the window reach the machine as scan-code set 1 bytes, by the
# key's place; the host keeps Alt+Enter and F11; losing the focus lets go of
# held keys; the close button ends a waiting program at once; live keys are
# stamped with the virtual time they came at.
source "$(dirname "$0")/common.bash"
use_driver host
start_x 1280x1024

bytes_of() { awk '{printf "%s%s", (NR > 1 ? " " : ""), $2}' "$1"; }
# The bytes before the final Escape (01) that ends the stand-in program.
before_escape() { bytes_of "$1" | sed -E 's/ ?01( 81)?$//'; }
expect_bytes() {  # WHAT GOT WANT
  [[ "$2" == "$3" ]] || fail "$1: got [$2], want [$3]"
}

# ---- Every kind of key, one by one ----
# (xdotool holds a left modifier with a right one, so right Ctrl and right
# Shift are left to the unit test.)
cases=(
  "q|10 90" "a|1E 9E" "z|2C AC" "F2|3C BC" "F1|3B BB" "space|39 B9" "Escape|"
  "Up|E0 48 E0 C8" "Left|E0 4B E0 CB" "Control_L|1D 9D" "Alt_L|38 B8"
  "KP_Enter|E0 1C E0 9C" "KP_Divide|E0 35 E0 B5" "KP_Multiply|37 B7" "KP_Home|47 C7" "KP_Up|48 C8"
  "KP_Begin|4C CC" "KP_Insert|52 D2" "KP_Delete|53 D3"
  "Delete|E0 53 E0 D3" "Home|E0 47 E0 C7" "Prior|E0 49 E0 C9" "Insert|E0 52 E0 D2"
  "Super_L|E0 5B E0 DB" "Menu|E0 5D E0 DD"
  "Pause|E1 1D 45 E1 9D C5" "Print|E0 2A E0 37 E0 B7 E0 AA"
  "7|47 C7" "9|49 C9" "u|4B CB" "o|4D CD" "j|4F CF" "l|51 D1" "m|32 B2" "6|07 87"
  "ctrl+alt+Delete|1D 38 E0 53 9D B8 E0 D3"
  "alt+Return|38 B8"
)
launch keys "$DRIVER" window keys.rec
win=$(window_id)
want=()
for c in "${cases[@]}"; do
  key=${c%%|*}
  [[ $key == Escape ]] && continue  # it ends the program: last
  xdotool key "$key"
  [[ -n "${c#*|}" ]] && want+=("${c#*|}")
done
sleep 0.2
xdotool key Escape
[[ $(await_status keys) == 0 ]] || fail "driver: $(cat keys.err)"
expect_bytes "one key at a time" "$(before_escape keys.rec)" "${want[*]}"
grep -q "fullscreen 1" keys.err || fail "Alt+Enter did not go full screen: $(cat keys.err)"
# Stamps never go back.
awk 'NR > 1 && $1 < last { exit 1 } { last = $1 }' keys.rec || fail "stamps go back in keys.rec"

# ---- Held keys: repeats, focus, timing ----
launch held "$DRIVER" window held.rec --no-laptop-keys
win=$(window_id)
xdotool key 7 u l
xdotool keydown s
sleep 1
xdotool keyup s
# w is held when another window takes the focus: its break comes then, once.
xdotool keydown w
xmessage -name other "other window" >xmessage.log 2>&1 &
PIDS+=($!)
other=$(timeout 10 xdotool search --sync --onlyvisible --name '^other$' | head -1)
xdotool windowfocus --sync "$other"
sleep 0.3
xdotool keyup w
xdotool windowfocus --sync "$win"
# Two presses a second apart are stamped a second apart in virtual time.
xdotool key q
sleep 1
xdotool key q
xdotool key F11
sleep 0.2
xdotool key Escape
[[ $(await_status held) == 0 ]] || fail "driver: $(cat held.err)"
got=$(before_escape held.rec)
repeats=$(grep -o '1F' <<<"$got" | wc -l)
(( repeats >= 3 )) || fail "holding S for a second gave $repeats make codes: [$got]"
expect_bytes "held keys" "$(sed -E 's/^(08 88 16 96 26 A6) (1F )+9F/\1 S/' <<<"$got")" "08 88 16 96 26 A6 S 11 91 10 90 10 90"
grep -q "fullscreen 1" held.err || fail "F11 did not go full screen"
awk '$2 == "10" { s[n++] = $1 } END { d = (s[1] - s[0]) / 1193182; if (d < 0.9 || d > 1.25) { print d; exit 1 } }' held.rec ||
  fail "presses a second apart stamped $(awk '$2 == "10" { s[n++] = $1 } END { print (s[1] - s[0]) / 1193182 }' held.rec) s apart"

# ---- Places, not letters: on a French keyboard A is where Q is ----
setxkbmap fr
launch azerty "$DRIVER" window azerty.rec
win=$(window_id)
xdotool key a q w z
sleep 0.2
xdotool key Escape
[[ $(await_status azerty) == 0 ]] || fail "driver: $(cat azerty.err)"
expect_bytes "AZERTY" "$(before_escape azerty.rec)" "10 90 1E 9E 2C AC 11 91"
setxkbmap us

# ---- The close button ends a program that waits for time to pass ----
launch closing "$DRIVER" window closing.rec
win=$(window_id)
sleep 1.5
python3 "$LIVE_DIR/wm_close.py" "$win"
# The stand-in program waits for keys with no end of its own: it ends only
# because the close woke it. (How soon: tools/bench/live_host_timing.cpp.)
[[ $(await_status closing 5) == 3 ]] || fail "closing the window gave status $(cat closing.status): $(cat closing.err)"
grep -qE "ticks [0-9]+ at 72\.[6-9][0-9]/s" closing.err || fail "tick rate: $(cat closing.err)"
echo "host_keys: ok"
