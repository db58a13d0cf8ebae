# Game controllers: with SDL's virtual pads in the window, the machine gets
# each player's key bytes from the pads as they are plugged in and out: the
# first flies the left ship, the second the right, an unplugged pad lets go
# of what it held, and a pad that found both ships taken takes the one freed.
# (How a pad's controls become key bytes: tests/host/live/controller_test.cpp.)
source "$(dirname "$0")/common.bash"
use_driver controller

start_x 1280x1024
launch pads "$DRIVER"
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
