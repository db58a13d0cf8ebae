# Without any display the program still starts, finds no graphics card, says
# so on stdout, gives the reason on stderr and ends with status 1, at once.
source "$(dirname "$0")/common.bash"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$ZORVANEK" >out.txt 2>err.txt
status=$?
set -e
[[ $status == 1 ]] || fail "status $status, stdout: $(cat out.txt), stderr: $(cat err.txt)"
[[ -s out.txt ]] || fail "nothing on stdout"
grep -q "^zorvanek: cannot open a window" err.txt || fail "stderr: $(cat err.txt)"
[[ $(wc -l <err.txt) == 1 ]] || fail "stderr has more than the reason: $(cat err.txt)"

# A display that is named but not there: the same, naming it.
set +e
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:987 timeout 20 "$ZORVANEK" >out2.txt 2>err2.txt
status=$?
set -e
[[ $status == 1 ]] || fail "DISPLAY=:987: status $status, stderr: $(cat err2.txt)"
grep -q '^zorvanek: cannot open a window on the display ":987"' err2.txt || fail "stderr: $(cat err2.txt)"
echo "no_display: ok"
