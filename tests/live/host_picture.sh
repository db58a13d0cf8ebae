# The window shows the display memory exactly: every pixel of a test picture
# comes back from a screenshot, at 4:3 and with square pixels, in windows of
# any shape (black bars round it), in the palette's colour, and a picture
# changed in some rows replaces the old one. The virtual X server has no GPU,
# so the picture is scaled by the program itself; the last part draws through
# SDL's renderer, as on a machine with a GPU.
source "$(dirname "$0")/common.bash"
use_driver host
start_x 1280x1024
"$DRIVER" pattern >pattern.pbm
"$DRIVER" pattern inverted >inverted.pbm

# Shoots the window until it shows WANT exactly, for up to 5 s: a loaded
# machine may take a while to redraw after a resize or a key.
expect_picture() {  # WINDOW NAME WANT.pbm [square]
  local n i
  for i in $(seq 20); do
    shoot "$1" "$2" "${4:-}"
    n=$(differing "$2.pbm" "$3")
    [[ "$n" == 0 ]] && return 0
    sleep 0.25
  done
  fail "$2: $n pixels differ from $3"
}

# The bars outside the picture are black: the brightest pixel there is 0.
expect_dark() {  # SHOT.png GEOMETRY
  local max
  max=$(convert "$1" -crop "$2" +repage -colorspace gray -format '%[fx:maxima]' info:)
  [[ "$max" == 0 ]] || fail "$1: the area $2 is not black ($max)"
}

# ---- 4:3, default size, white ----
launch fourthree "$DRIVER" window fourthree.keys
win=$(window_id)
# The default: the largest half step of 640 x 480 within 90 % of the desktop.
[[ $(window_size "$win") == 960x720 ]] || fail "default window size $(window_size "$win")"
sleep 0.3
expect_picture "$win" fourthree-960 pattern.pbm
[[ $(pixel_rgb fourthree-960.png 3 3) == 255,255,255 ]] || fail "white is $(pixel_rgb fourthree-960.png 3 3)"

# A wide window: the picture is 800 x 600 in the middle, black bars either side.
xdotool windowmove --sync "$win" 0 0 windowsize --sync "$win" 1200 600
sleep 0.3
expect_picture "$win" fourthree-wide pattern.pbm
expect_dark fourthree-wide.png 200x600+0+0
expect_dark fourthree-wide.png 200x600+1000+0
# A tall one: bars above and below.
xdotool windowmove --sync "$win" 0 0 windowsize --sync "$win" 700 900
sleep 0.3
expect_picture "$win" fourthree-tall pattern.pbm
expect_dark fourthree-tall.png 700x187+0+0
expect_dark fourthree-tall.png 700x187+0+713

# Space turns the lower half over in the stand-in program: the new picture
# is shown, the rows that did not change with it.
xdotool key space
sleep 0.3
expect_picture "$win" fourthree-inverted inverted.pbm
xdotool key space
sleep 0.3
expect_picture "$win" fourthree-back pattern.pbm
xdotool key Escape
[[ $(await_status fourthree) == 0 ]] || fail "the driver ended with $(cat fourthree.status): $(cat fourthree.err)"
grep -q "own pixels 1" fourthree.err || fail "without a GPU the picture was not scaled by the program: $(cat fourthree.err)"

# ---- Square pixels, amber, --scale 1 ----
launch square "$DRIVER" window square.keys --square --palette=2 --scale=1
win=$(window_id)
[[ $(window_size "$win") == 640x200 ]] || fail "square window size $(window_size "$win")"
sleep 0.3
expect_picture "$win" square-640 pattern.pbm square
[[ $(pixel_rgb square-640.png 3 3) == 255,176,0 ]] || fail "amber is $(pixel_rgb square-640.png 3 3)"
# Whole multiples only: in 1000 x 700 the picture stays 640 x 200, centred.
xdotool windowmove --sync "$win" 0 0 windowsize --sync "$win" 1000 700
sleep 0.3
expect_picture "$win" square-1000 pattern.pbm square
expect_dark square-1000.png 1000x250+0+0
expect_dark square-1000.png 180x200+0+250
# Two whole multiples fit in 1280 x 700: 1280 x 400.
xdotool windowmove --sync "$win" 0 0 windowsize --sync "$win" 1280 700
sleep 0.3
expect_picture "$win" square-1280 pattern.pbm square
xdotool key Escape
[[ $(await_status square) == 0 ]] || fail "the square driver ended with $(cat square.status): $(cat square.err)"

# ---- Green, 2 x 640 x 480 ----
launch green "$DRIVER" window green.keys --palette=1 --scale=2
win=$(window_id)
[[ $(window_size "$win") == 1280x960 ]] || fail "--scale 2 window size $(window_size "$win")"
sleep 0.3
expect_picture "$win" green pattern.pbm
[[ $(pixel_rgb green.png 3 3) == 51,255,51 ]] || fail "green is $(pixel_rgb green.png 3 3)"
xdotool key Escape
[[ $(await_status green) == 0 ]] || fail "the green driver ended with $(cat green.status): $(cat green.err)"

# ---- Through SDL's renderer ----
launch renderer env SDL_RENDER_DRIVER=software "$DRIVER" window renderer.keys
win=$(window_id)
sleep 0.3
expect_picture "$win" renderer-960 pattern.pbm
xdotool windowmove --sync "$win" 0 0 windowsize --sync "$win" 1200 600
sleep 0.3
expect_picture "$win" renderer-wide pattern.pbm
expect_dark renderer-wide.png 200x600+0+0
xdotool key space
sleep 0.3
expect_picture "$win" renderer-inverted inverted.pbm
xdotool key Escape
[[ $(await_status renderer) == 0 ]] || fail "the renderer driver ended with $(cat renderer.status): $(cat renderer.err)"
grep -q "own pixels 0" renderer.err || fail "SDL_RENDER_DRIVER did not choose a renderer: $(cat renderer.err)"
echo "host_picture: ok"
