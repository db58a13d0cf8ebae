"""The window's sound as captured, against the speaker's operations.

    audio_capture.py capture.raw audio.log speaker.csv [--figures]

Finds the tones that start from silence in the speaker log and their steps
out of silence in the capture. Judges what belongs to the sound itself: each
tone starts at the very sample the host's mapping put its operation on (the
audio log's "# event" lines), so every tone lies the same time after its
operation from the start of the run to its end, and the tone heard is the
one asked for. Operations that reached the audio thread after their samples
had gone (a busy computer) are reported, not judged.

With --figures it prints instead how long after its operation each tone
reached the device, against the host's fixed lead: a figure of the computer
and its load, for the benchmark (tools/bench/audio_latency.sh).
"""
import bisect
import statistics
import struct
import sys

TIMER_HZ, RATE = 1193182, 48000
raw = open(sys.argv[1], 'rb').read()
x = struct.unpack('<%dh' % (len(raw) // 2), raw)
header, calls, summary, drawn = None, [], None, {}
for line in open(sys.argv[2]):
    f = line.split()
    if line.startswith('# rate'): header = dict(zip(f[1::2], map(int, f[2::2])))
    elif line.startswith('# late'): summary = dict(zip(f[1::2], map(float, f[2::2])))
    elif line.startswith('# event'): drawn.setdefault(int(f[2]), (int(f[3]), f[4] == '1'))
    elif not line.startswith('#'): calls.append(tuple(map(int, f)))
events = [(int(c), op, int(v)) for c, op, v in (l.strip().split(',') for l in open(sys.argv[3]))]
if header is None or summary is None: sys.exit('the audio log is incomplete')
figures = '--figures' in sys.argv[4:]

# The tones that start after 50 ms of silence in the speaker log...
starts = [e for i, e in enumerate(events)
          if e[1] == 'tone' and i > 0 and events[i - 1][1] == 'off' and
          all(p[1] == 'off' for p in events[:i] if p[0] > e[0] - TIMER_HZ // 20)]
if len(starts) < 8: sys.exit('only %d tones start from silence' % len(starts))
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

bad, lat, offsets, heard, late = [], [], [], [], 0
for stamp, _, divisor in starts:
    if stamp not in drawn: sys.exit('tick %.2f: the tone never reached the audio thread' % (stamp / 16390))
    at, was_late = drawn[stamp]
    mapped = at * RATE / TIMER_HZ  # the sample the host put the operation on
    # A late operation goes to the first sample not yet drawn: up to a buffer
    # and a half later.
    near = [s for s in onsets if mapped - 2 <= s < mapped + RATE * (0.1 if was_late else 0.04)]
    if len(near) != 1:
        sys.exit('tick %.2f: %d steps out of silence in the capture where the tone belongs' % (stamp / 16390, len(near)))
    heard.append(near[0])
    lat.append((handed(near[0]) - stamp) * 1000 / TIMER_HZ)
    note = ''
    if was_late:
        late += 1
        note = ' (reached the audio thread late: not judged)'
    else:
        offsets.append(near[0] - mapped)
    print('tick %7.2f divisor %5d: sample %10.2f, %+.2f samples from its place, %.2f ms after the operation%s'
          % (stamp / 16390, divisor, near[0], near[0] - mapped, lat[-1], note))

lead_ms = header['lead'] * 1000 / TIMER_HZ
if figures:
    dev_rate = (calls[-1][0] - calls[0][0]) / ((calls[-1][1] - calls[0][1]) / TIMER_HZ)
    print('latency to the device: median %.2f ms, %.2f to %.2f ms, against the fixed lead of %.2f ms; '
          '+ the device\'s buffer of %.1f ms; %d of %d operations late, %d events dropped; device clock %.0f Hz'
          % (statistics.median(lat), min(lat), max(lat), lead_ms, header['frames'] * 1000 / RATE, late,
             len(starts), summary['dropped'], dev_rate))
    sys.exit(0)

# Every tone the same time after its operation, to the sample, at the start
# and at the end alike. The capture may begin a whole device buffer before or
# after the first buffer the audio log names (the file driver's first
# callback on a busy machine): such a shift is the same for every tone.
if not offsets:
    print('note: every operation reached the audio thread late; nothing to judge of the placing')
else:
    common = statistics.median(offsets)
    buffers = round(common / header['frames'])
    if max(offsets) - min(offsets) > 1 or abs(common - buffers * header['frames']) > 1:
        bad.append('tones off their place by %s samples' % ', '.join('%+.2f' % o for o in offsets))
    elif buffers != 0:
        print('note: the capture is shifted by %d device buffer(s) against the audio log, alike for every tone' % buffers)

# The first photon as heard: 27 ms of divisor 128, 9,321.7 Hz.
s0 = int(heard[0]) + 24
seg = x[s0:s0 + int(0.024 * RATE)]
rises = [n + seg[n] / (seg[n] - seg[n + 1]) for n in range(len(seg) - 1) if seg[n] < 0 <= seg[n + 1]]
f = (len(rises) - 1) * RATE / (rises[-1] - rises[0])
print('first photon tone in the capture: %.1f Hz' % f)
if starts[0][2] != 128 or abs(f / (TIMER_HZ / 128) - 1) > 0.005: bad.append('the photon tone is %.1f Hz' % f)
if bad: sys.exit('; '.join(bad))
