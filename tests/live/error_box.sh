# An error that ends a window run comes in a message box as well as on
# standard error when standard error is no terminal (a game started from a
# menu): a wrong settings line (one line, without the command line's usage),
# a host that does not answer. From a terminal the line alone.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

mkdir -p config/zorvanek
printf 'palette = white\nscale = 99\n' >config/zorvanek/zorvanek.conf
launch bad "$ZORVANEK" --no-audio
box=$(error_box 10)
sleep 0.5
[[ ! -s bad.status ]] || fail "the program ended with its box up: status $(cat bad.status)"
close_box "$box"
[[ $(await_status bad 5) == 2 ]] || fail "bad settings line: status $(cat bad.status)"
[[ "$(cat bad.err)" == "zorvanek: $XDG_CONFIG_HOME/zorvanek/zorvanek.conf:2: scale: expected a whole number from 1 to 16, got \"99\"" ]] ||
  fail "bad settings line: stderr [$(cat bad.err)]"
# Headless the same line, and no box.
set +e
"$ZORVANEK" --headless --ticks 1 --config config/zorvanek/zorvanek.conf >headless.out 2>headless.err
status=$?
set -e
[[ $status == 2 && $(wc -l <headless.err) == 1 ]] || fail "headless: status $status, stderr [$(cat headless.err)]"

# From a terminal: the line, no box.
set +e
timeout 10 script -qec "\"$ZORVANEK\" --no-audio" /dev/null </dev/null >tty.out
status=$?
set -e
[[ $status == 2 ]] || fail "from a terminal: status $status (a box waiting?)"
grep -q 'scale: expected a whole number' tty.out || fail "from a terminal: [$(cat tty.out)]"

# Joining a loopback port where nobody answers: after the wait, a box.
rm -f config/zorvanek/zorvanek.conf
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
launch join "$ZORVANEK" --no-audio --join "127.0.0.1:$port"
box=$(error_box 30)
close_box "$box"
[[ $(await_status join 5) == 1 ]] || fail "silent host: status $(cat join.status): $(cat join.err)"
grep -q "127.0.0.1" join.err || fail "silent host: stderr [$(cat join.err)]"
echo "error_box: ok"
