# The window's sound, captured through SDL's file audio driver: every tone
# of a 15-second match starts a fixed time after the speaker operation that
# made it (the game's clock against the device's samples), at the start and
# at the end alike, although the file driver's sample clock runs several per
# cent fast of the wall clock (tones right after the driver's own thread was
# held up are reported, not judged); no event comes too late to be drawn;
# the tone heard is the one the game asked for.
#
# The live run plays an input log in the window and records itself; the
# headless replay of that record gives each speaker operation's stamp; the
# host's audio log (ZORVANEK_AUDIO_LOG) gives the game's clock at each
# callback, which places every captured sample in the game's time.
source "$(dirname "$0")/common.bash"
start_x 1280x1024

# Photons (E) and phasers (Q) of the left player, 100 ticks apart. Phaser
# hits bring blasts straight after the sweep; those tones do not start from
# silence and are not timed. F1 twice leaves.
{
  printf 'zorvanek-input 1\ntime-of-day 0\npasses-per-tick 2\n100 F2 down\n102 F2 up\n'
  for t in 200 300 400 500 600 700 800 900 1000; do
    k=$( (( t % 200 == 0 )) && echo E || echo Q)
    printf '%d %s down\n%d %s up\n' "$t" "$k" $((t + 4)) "$k"
  done
  printf '1060 F1 down\n1062 F1 up\n1090 F1 down\n1092 F1 up\n'
} >shots.log

rm -f capture.raw audio.log
launch live env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/capture.raw" ZORVANEK_AUDIO_LOG="$WORK/audio.log" \
  "$ZORVANEK" --input shots.log --record rec.log
leave_replay live 40
[[ $(await_status live 40) == 0 ]] || fail "live run: status $(cat live.status): $(cat live.err)"
[[ -s capture.raw ]] || fail "nothing captured: $(cat live.err)"
"$ZORVANEK" --headless --input rec.log --speaker-log speaker.csv >/dev/null || fail "the headless replay failed"

python3 - capture.raw audio.log speaker.csv <<'EOF' || fail "audio does not follow the speaker (above)"
import bisect, struct, sys

TIMER_HZ, RATE = 1193182, 48000
raw = open(sys.argv[1], 'rb').read()
x = struct.unpack('<%dh' % (len(raw) // 2), raw)
header, calls, summary = None, [], None
for line in open(sys.argv[2]):
    f = line.split()
    if line.startswith('# rate'): header = dict(zip(f[1::2], map(int, f[2::2])))
    elif line.startswith('# late'): summary = dict(zip(f[1::2], map(float, f[2::2])))
    elif not line.startswith('#'): calls.append(tuple(map(int, f)))
events = [(int(c), op, int(v)) for c, op, v in (l.strip().split(',') for l in open(sys.argv[3]))]
bad = []
if header is None or summary is None: sys.exit('the audio log is incomplete')
lead_ms = header['lead'] * 1000 / TIMER_HZ
buffer_ms = header['frames'] * 1000 / RATE

# The tones that start after 50 ms of silence in the speaker log...
starts = [e for i, e in enumerate(events)
          if e[1] == 'tone' and i > 0 and events[i - 1][1] == 'off' and
          all(p[1] == 'off' for p in events[:i] if p[0] > e[0] - TIMER_HZ // 20)]
# ...and the steps out of silence in the capture: the first sample past half
# a step's height with nothing above 200 for 20 ms before the step's own
# lead-in, its time interpolated between samples. (The slow blast tones
# make more of them: 20 ms of a 20 Hz square wave look like silence.)
LOUD, HALF = 200, 4000
loud = [n for n, s in enumerate(x) if abs(s) >= LOUD]
onsets = []
for n in range(1, len(x)):
    if x[n] >= HALF > x[n - 1] and (not onsets or n > onsets[-1] + 48):
        k = bisect.bisect_left(loud, n - 24) - 1
        if k < 0 or loud[k] < n - 24 - RATE // 50:
            onsets.append(n - 1 + (HALF - x[n - 1]) / (x[n] - x[n - 1]))

# The game's time at which a captured sample was handed to the device: the
# clock read by the callback that rendered it, plus its place in the buffer.
pos = [c[0] for c in calls]
def handed(s):
    k = bisect.bisect_right(pos, int(s)) - 1
    if k < 0: sys.exit('sample %d was rendered before the clock started' % s)
    return calls[k][1] + (s - calls[k][0]) * TIMER_HZ / RATE

# The file driver paces itself by sleeps, with no clock of its own: when its
# thread is held up (a loaded computer), every later sample is handed over
# that much later, and the mapping takes a few tenths of a second to follow.
# A tone within 64 callbacks after such a stall (a callback more than
# 1.5 ms later than the usual pace) says nothing about the mapping.
period = sorted(b[1] - a[1] for a, b in zip(calls, calls[1:]))[len(calls) // 2]
stalled = [k > 0 and calls[k][1] - calls[k - 1][1] > period + TIMER_HZ * 0.0015 for k in range(len(calls))]

# Each start must have exactly one step out of silence within 40 ms after it.
lat, steady, heard = [], [], []
for stamp, _, divisor in starts:
    near = [s for s in onsets if 0 <= handed(s) - stamp < TIMER_HZ * 0.04]
    if len(near) != 1:
        sys.exit('tick %.2f: %d steps out of silence in the capture within 40 ms' % (stamp / 16390, len(near)))
    lat.append((handed(near[0]) - stamp) * 1000 / TIMER_HZ)
    heard.append(near[0])
    k = bisect.bisect_right(pos, int(near[0])) - 1
    disturbed = any(stalled[max(0, k - 63):k + 1])
    if not disturbed: steady.append(lat[-1])
    print('tick %7.2f divisor %5d: sample %10.2f, %.2f ms after the operation%s'
          % (stamp / 16390, divisor, near[0], lat[-1], ' (just after the driver stalled)' if disturbed else ''))
if len(starts) < 8: sys.exit('only %d tones start from silence' % len(starts))
# On a busy machine the file driver's thread stalls often; then only the
# bounds below are judged, and how constant the latency is only reported.
judge_lead = len(steady) >= len(starts) // 2
if not judge_lead: print('note: the file driver stalled too often to judge how constant the latency is')
# The device's drift, from the callbacks: samples per second of the game's time.
dev_rate = (calls[-1][0] - calls[0][0]) / ((calls[-1][1] - calls[0][1]) / TIMER_HZ)
print('latency to the device: %.2f to %.2f ms (lead %.2f ms); with the device\'s own %.1f ms buffer '
      'at most %.1f ms; device clock %.0f Hz; late events %d'
      % (min(lat), max(lat), lead_ms, buffer_ms, max(lat) + buffer_ms, dev_rate, summary['late']))
if abs(dev_rate / RATE - 1) < 0.005:
    print('note: the file driver ran close to the wall clock this time; the drift was not put to the test')
if max(lat) + buffer_ms > 30: bad.append('latency above 30 ms')
# Even unstalled, the driver's pace wanders by a millisecond or so about its
# drift; the mapping follows it within that.
if judge_lead and any(abs(l - lead_ms) > 5 for l in steady): bad.append('a tone more than 5 ms off the fixed lead')
# A driver that stalls hands its buffers over late and in bursts, so events
# can reach a buffer already drawn; that is judged only when it kept pace.
if judge_lead and summary['late'] != 0: bad.append('%d events came too late' % summary['late'])
if summary['dropped'] != 0: bad.append('%d events dropped' % summary['dropped'])

# The first photon as heard: 27 ms of divisor 128, 9,321.7 Hz.
s0 = int(heard[0]) + 24
seg = x[s0:s0 + int(0.024 * RATE)]
rises = [n + seg[n] / (seg[n] - seg[n + 1]) for n in range(len(seg) - 1) if seg[n] < 0 <= seg[n + 1]]
f = (len(rises) - 1) * RATE / (rises[-1] - rises[0])
print('first photon tone in the capture: %.1f Hz' % f)
if starts[0][2] != 128 or abs(f / (TIMER_HZ / 128) - 1) > 0.005: bad.append('the photon tone is %.1f Hz' % f)
if bad: sys.exit('; '.join(bad))
EOF
echo "audio_latency: ok"
