# Shared by the window tests: sourced, never run by itself (CTest runs *.sh only).
# Each test gets $1 = the zorvanek executable and $2 = a work directory.

set -euo pipefail

LIVE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$LIVE_DIR/../support/free_port.bash"
ZORVANEK=$(realpath "$1")
WORK=$2
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
cd "$WORK"
# The window program's settings file is the test's own, never the user's.
export XDG_CONFIG_HOME="$WORK/config"
# and its screenshots go to the test's folder; both start empty.
export XDG_PICTURES_DIR="$WORK/pictures"
rm -rf "$XDG_CONFIG_HOME" "$XDG_PICTURES_DIR"

PIDS=()
fail() { echo "FAIL: $*" >&2; exit 1; }

# Ends what the test started, the X server last.
cleanup() {
  local i
  for (( i = ${#PIDS[@]} - 1; i >= 0; i-- )); do
    kill "${PIDS[i]}" 2>/dev/null || true
    wait "${PIDS[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

# Starts a virtual X server of WIDTHxHEIGHT on a display number it picks
# itself, and exports DISPLAY.
start_x() {
  local size=${1:-1280x1024}
  rm -f "$WORK/xdisplay"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$WORK/xdisplay" >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  local i
  for i in $(seq 100); do
    [[ -s "$WORK/xdisplay" ]] && break
    sleep 0.1
  done
  [[ -s "$WORK/xdisplay" ]] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$(head -1 "$WORK/xdisplay")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# Sets DRIVER to the stand-in program tests/live/NAME_driver.cpp, which the
# build makes: CTest names it in ZV_NAME_DRIVER; by hand it is looked for
# beside the game's build.
use_driver() {
  local var="ZV_${1^^}_DRIVER"
  DRIVER=${!var:-$(dirname "$ZORVANEK")/tests/zorvanek_$1_driver}
  [[ -x "$DRIVER" ]] || fail "no stand-in program at $DRIVER (the build's target zorvanek_$1_driver)"
}

# Starts a command in the background with its output in NAME.out / NAME.err
# and its exit status in NAME.status; sets APP_PID to the command's own pid.
launch() {
  local name=$1 i
  shift
  rm -f "$name.status" "$name.pid"
  ( set +e; "$@" >"$name.out" 2>"$name.err" & echo $! >"$name.pid"; wait $!; echo $? >"$name.status" ) &
  PIDS+=($!)
  for i in $(seq 50); do [[ -s "$name.pid" ]] && break; sleep 0.05; done
  APP_PID=$(cat "$name.pid")
  PIDS+=($APP_PID)
}

# Waits for NAME.status to appear (up to $2 seconds) and prints it.
await_status() {
  local name=$1 limit=${2:-10} i
  for i in $(seq $((limit * 10))); do
    [[ -s "$name.status" ]] && { cat "$name.status"; return 0; }
    sleep 0.1
  done
  fail "$name did not end within ${limit}s"
}

# A window replay that ends the program leaves the window up until a key:
# waits up to $2 seconds for it to say so (or for NAME to end), then
# presses a key.
leave_replay() {
  local name=$1 limit=${2:-20} id i
  for i in $(seq $((limit * 10))); do
    [[ -s "$name.status" ]] && return 0
    id=$(xdotool search --onlyvisible --name '^ZORVANEK - replay ended' 2>/dev/null | head -1) || true
    if [[ -n "$id" ]]; then
      xdotool windowfocus --sync "$id" key space
      return 0
    fi
    sleep 0.1
  done
}

# The message box of an error that ended a window run: waits up to $1
# seconds for it (found by its title; xdotool does not match the UTF-8 name
# SDL gives it) and prints its id.
error_box() {
  local i id
  for i in $(seq $(( ${1:-10} * 10 ))); do
    id=$(xwininfo -root -tree | awk '/"ZORVANEK - error"/ {print $1; exit}')
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no message box within ${1:-10}s"
}
# Closes the message box $1 as a player would, with Enter.
close_box() { xdotool windowfocus --sync "$1" key Return; }

# The id of the window called ZORVANEK, once it is mapped; given the focus.
window_id() {
  local id
  id=$(timeout 15 xdotool search --sync --onlyvisible --name '^ZORVANEK$' | head -1) || fail "no window"
  xdotool windowfocus --sync "$id"
  echo "$id"
}

# The window whose title holds $1, given the focus (two windows share one
# X server in the online tests).
focus_titled() {
  local id
  id=$(timeout 15 xdotool search --sync --onlyvisible --name "$1" | head -1) || fail "no window titled $1"
  xdotool windowfocus --sync "$id"
}
# Holds key $1 down for $2 seconds (0.15 unless given).
press() { xdotool keydown "$1"; sleep "${2:-0.15}"; xdotool keyup "$1"; sleep 0.1; }

window_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# Where the picture lies in a window of W x H: "WxH+X+Y", as the host places it.
picture_rect() {
  local w=$1 h=$2 square=${3:-} pw ph k
  if [[ -n "$square" ]]; then
    k=$(( w / 640 < h / 200 ? w / 640 : h / 200 ))
    pw=$((640 * k)); ph=$((200 * k))
  elif (( w * 3 >= h * 4 )); then
    ph=$h; pw=$(( (h * 4 + 1) / 3 ))
  else
    pw=$w; ph=$(( (w * 3 + 2) / 4 ))
  fi
  echo "${pw}x${ph}+$(( (w - pw) / 2 ))+$(( (h - ph) / 2 ))"
}

# Screenshot of window $1 to $2.png, and its picture sampled back to 640 x 200
# as $2.pbm (lit white). $3: "square" for square pixels.
shoot() {
  local id=$1 out=$2 square=${3:-} size
  import -window "$id" "$out.png"
  size=$(identify -format '%w %h' "$out.png")
  convert "$out.png" -crop "$(picture_rect $size $square)" +repage -colorspace gray \
    -filter point -resize '640x200!' -threshold 50% "$out.pbm"
}

# How many pixels of two images differ.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# "R,G,B" of the pixel at X,Y of an image.
pixel_rgb() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
