# Game controllers: how sticks, triggers and buttons become each player's key
# bytes (dead zones, hysteresis, several controls on one action), and, with
# SDL's virtual pads in the window, that the machine gets those bytes from the
# pads as they are plugged in and out: the first flies the left ship, the
# second the right, an unplugged pad lets go of what it held, and a pad that
# found both ships taken takes the one freed.
source "$(dirname "$0")/common.bash"
# The driver, with the host's sources from an archive, so that it takes only
# the parts it uses.
DRIVER="$WORK/controller_driver"
rm -rf "$WORK/obj" && mkdir -p "$WORK/obj"
printf '%s\n' "$SRC_DIR"/platform/*.cpp "$SRC_DIR"/platform/live/*.cpp |
  xargs -P 4 -I{} sh -c 'g++ "$@" -c "{}" -o "'"$WORK"'/obj/$(basename "{}" .cpp).o"' sh "${HOST_CXXFLAGS[@]}" ||
  fail "cannot compile the host"
ar rcs "$WORK/libhost.a" "$WORK"/obj/*.o
g++ "${HOST_CXXFLAGS[@]}" "$LIVE_DIR/controller_driver.cpp" "$WORK/libhost.a" "${HOST_LIBS[@]}" \
  -o "$DRIVER" || fail "cannot build controller_driver"
"$DRIVER" unit || fail "the mapping"

start_x 1280x1024
launch pads "$DRIVER" window
win=$(window_id)
sleep 0.3
xdotool keydown space; sleep 0.1; xdotool keyup space  # the focus is here: the pads may start
[[ $(await_status pads 30) == 0 ]] || fail "$(cat pads.err)"
want='zorvanek: controller "virtual pad": left ship
zorvanek: controller "virtual pad": right ship
zorvanek: controller "virtual pad": gone
zorvanek: controller "virtual pad": right ship
zorvanek: controller "virtual pad": gone
zorvanek: controller "virtual pad": left ship
zorvanek: controller "virtual pad": gone
zorvanek: controller "virtual pad": gone
window: ok'
[[ "$(cat pads.out)" == "$want" ]] || fail "the pads came and went as: $(cat pads.out)"
echo "controller: ok"
