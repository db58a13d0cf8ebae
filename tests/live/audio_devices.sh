# The window's sound device, or its absence: with no device to be had the
# game still runs and says so in one line; --no-audio opens none and says
# nothing; the default volume plays at the headless WAV's level and
# --volume scales it.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

# A photon and a phaser sweep in a short match, then out.
cat >short.log <<'LOG'
zorvanek-input 1
time-of-day 0
passes-per-tick 2
20 F2 down
22 F2 up
60 E down
62 E up
100 Q down
102 Q up
160 F1 down
162 F1 up
190 F1 down
192 F1 up
LOG
farewell=$("$ZORVANEK" --headless --input short.log --wav short.wav) || fail "the headless run failed"

# Runs the log in the window with the given environment and options; checks
# that it ended normally, as the headless run did.
run() {
  local name=$1
  shift
  launch "$name" env "$@" --input short.log
  leave_replay "$name" 20
  [[ $(await_status "$name" 20) == 0 ]] || fail "$name: status $(cat "$name.status"): $(cat "$name.err")"
  [[ $(cat "$name.out") == "$farewell" ]] || fail "$name: stdout [$(cat "$name.out")], want [$farewell]"
}

# ---- No device: no such driver; a device that fails to open ----
run nodriver SDL_AUDIODRIVER=no-such-driver "$ZORVANEK"
run noopen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/capture.raw "$ZORVANEK"
for name in nodriver noopen; do
  [[ $(wc -l <"$name.err") == 1 ]] || fail "$name: stderr is not one line: [$(cat "$name.err")]"
  grep -q '^zorvanek: no sound: .' "$name.err" || fail "$name: stderr: [$(cat "$name.err")]"
done

# ---- --no-audio: no device, no message ----
run quiet SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/quiet.raw" "$ZORVANEK" --no-audio
[[ ! -e quiet.raw ]] || fail "--no-audio opened the audio device"
[[ ! -s quiet.err ]] || fail "--no-audio: stderr: [$(cat quiet.err)]"

# ---- Volume: the height of the phaser's first step against the WAV's ----
# (Not the peak or the energy: the file driver's clock runs fast, so the
# tones last a few per cent more of its samples than of the WAV's, and
# where they overlap the DC blocker's swing differs a little.)
run level SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/level.raw" "$ZORVANEK"
run half SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/half.raw" "$ZORVANEK" --volume 35
[[ ! -s level.err && ! -s half.err ]] || fail "an open device: stderr: [$(cat level.err half.err)]"
python3 - short.wav level.raw half.raw <<'EOF' || fail "volume (above)"
import bisect, struct, sys
def step(path, skip):
    b = open(path, 'rb').read()[skip:]
    x = struct.unpack('<%dh' % (len(b) // 2), b)
    thr = max(map(abs, x)) / 4
    loud = [n for n, s in enumerate(x) if abs(s) >= thr / 10]
    # The first rise out of 20 ms of silence (before the step's own lead-in)
    # that stays high 20 samples: the phaser's 601 Hz wave, not the photon's
    # 9 kHz one. Its level 20 samples after the threshold, past the step's
    # ripple, interpolated.
    for n in range(1, len(x) - 30):
        if x[n] >= thr > x[n - 1] and min(x[n:n + 22]) >= thr:
            k = bisect.bisect_left(loud, n - 24) - 1
            if k >= 0 and loud[k] >= n - 24 - 960: continue
            t = n - 1 + (thr - x[n - 1]) / (x[n] - x[n - 1]) + 20
            k = int(t)
            return x[k] + (t - k) * (x[k + 1] - x[k])
    sys.exit(path + ': no phaser step')
wav, level, half = (step(p, skip) for p, skip in zip(sys.argv[1:], (44, 0, 0)))
print('phaser step: WAV %.0f, default volume %.0f, volume 35 %.0f' % (wav, level, half))
if abs(level / wav - 1) > 0.005 or abs(half / wav - 0.5) > 0.005: sys.exit('wrong level')
EOF
echo "audio_devices: ok"
