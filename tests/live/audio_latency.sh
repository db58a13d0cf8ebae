# The window's sound, captured through SDL's file audio driver: every tone of
# a 15-second match starts at the sample the host's mapping of the game's
# clock put its speaker operation on (or a whole device buffer from it, alike
# for every tone), so each lies the same time after its operation from the
# start to the end, although the file driver's
# sample clock runs several per cent fast of the wall clock; the tone heard
# is the one the game asked for. How long that time is on this computer is
# the benchmark's (tools/bench/audio_latency.sh), not a bound judged here.
source "$(dirname "$0")/common.bash"
source "$LIVE_DIR/audio_capture.bash"
start_x 1280x1024
capture_match
python3 "$LIVE_DIR/audio_capture.py" capture.raw audio.log speaker.csv || fail "audio does not follow the speaker (above)"
echo "audio_latency: ok"
