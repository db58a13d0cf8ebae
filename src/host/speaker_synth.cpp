#include "host/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zv {
namespace {

constexpr int kHalfWidth = SpeakerSynth::kStepWidth / 2;
constexpr int kPhases = 256;  // sub-sample positions of the step table
constexpr size_t kTableSize = size_t{SpeakerSynth::kStepWidth} * kPhases + 1;

// The modified Bessel function I0 by its power series, summed until a term
// no longer changes the sum (about 30 terms for the window's arguments).
// Not every C++ library has std::cyl_bessel_i (WebAssembly's has not).
double BesselI0(double x) {
  const double quarterSquare = x * x / 4;
  double sum = 1, term = 1;
  for (int k = 1; term > sum * 1e-17; ++k) {
    term *= quarterSquare / (double(k) * k);
    sum += term;
  }
  return sum;
}

// The band-limited unit step: the running integral of a Kaiser-windowed sinc,
// sampled every 1/kPhases sample from -kHalfWidth to +kHalfWidth. Its cutoff
// sits below Nyquist so that the transition band is over before Nyquist and
// whatever lies above it (the upper harmonics of a square wave) is gone
// rather than folded back down. Linear interpolation between 256 phases is
// far below the stop band.
const std::array<float, kTableSize>& StepTable() {
  static const std::array<float, kTableSize> table = [] {
    constexpr double kCutoff = 0.41;  // of the sample rate
    constexpr double kBeta = 9.0;
    constexpr int kFine = 8;  // integration points per table entry
    const int n = SpeakerSynth::kStepWidth * kPhases * kFine;
    auto impulse = [&](int i) {
      double x = (double(i) / (kPhases * kFine)) - kHalfWidth;
      double u = x / kHalfWidth;
      double window = BesselI0(kBeta * std::sqrt(std::max(0.0, 1 - u * u))) / BesselI0(kBeta);
      double arg = 2 * kCutoff * x;
      double sinc = arg == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
      return sinc * window;
    };
    std::vector<double> integral(size_t(n) + 1, 0.0);
    double prev = impulse(0);
    for (int i = 1; i <= n; ++i) {
      double cur = impulse(i);
      integral[size_t(i)] = integral[size_t(i) - 1] + (prev + cur) / 2;
      prev = cur;
    }
    std::array<float, kTableSize> t{};
    for (size_t m = 0; m < kTableSize; ++m) {
      // Normalised to end at exactly 1, and made odd about the centre so
      // that a step is exactly half-way up at its own time.
      double a = integral[m * kFine] / integral[size_t(n)];
      double b = 1 - integral[(kTableSize - 1 - m) * kFine] / integral[size_t(n)];
      t[m] = float((a + b) / 2);
    }
    return t;
  }();
  return table;
}

}  // namespace

SpeakerSynth::SpeakerSynth(uint32_t sampleRate, double gain, double dcBlockHz)
    : rate_(std::max<uint32_t>(sampleRate, 1)),
      gain_(gain),
      // One-pole DC blocker: takes away the running DC level (a tone's mean,
      // bit 1 left high after clicks) so the cone comes back to rest, while
      // starting or stopping a tone keeps only the speaker's own edges.
      dcPole_(dcBlockHz > 0 ? std::exp(-2 * std::numbers::pi * dcBlockHz / rate_) : 0),
      jump_(kRing, 0.0),
      ripple_(kRing, 0.0) {
  StepTable();
}

uint64_t SpeakerSynth::SamplesBefore(Cycle end, uint32_t sampleRate) {
  // ceil(end * rate / kTimerHz) without overflow.
  uint64_t whole = end / kTimerHz, part = end % kTimerHz;
  return whole * sampleRate + (part * sampleRate + kTimerHz - 1) / kTimerHz;
}

void SpeakerSynth::Push(const SpeakerEvent& event) { queue_.push_back(event); }

void SpeakerSynth::Render(int16_t* out, size_t count) {
  while (count > 0) {
    size_t chunk = std::min(count, kChunk);
    // A step reaches kHalfWidth samples ahead of its time, so every step
    // before the end of the chunk plus that much must be in place.
    Advance(CycleOfSample(pos_ + chunk + kHalfWidth, rate_));
    for (size_t i = 0; i < chunk; ++i) {
      size_t slot = size_t(pos_ + i) & kRingMask;
      level_ += jump_[slot];
      double in = level_ + ripple_[slot];
      jump_[slot] = 0;
      ripple_[slot] = 0;
      double y = in;
      if (dcPole_ > 0) {
        y = in - prevIn_ + dcPole_ * prevOut_;
        if (std::abs(y) < 1e-12) y = 0;  // no denormals while it dies away
        prevIn_ = in;
        prevOut_ = y;
      }
      out[i] = int16_t(std::lround(std::clamp(y * gain_, -32768.0, 32767.0)));
    }
    pos_ += chunk;
    out += chunk;
    count -= chunk;
  }
}

// Draws every event and wave edge before `limit`, in time order.
void SpeakerSynth::Advance(Cycle limit) {
  while (!queue_.empty()) {
    Cycle at = std::max(queue_.front().stamp + latency_, placed_);
    if (at >= limit) break;
    RunEdges(at);
    Apply(queue_.front(), at);
    queue_.pop_front();
    placed_ = at;
  }
  RunEdges(limit);
  placed_ = std::max(placed_, limit);
}

void SpeakerSynth::RunEdges(Cycle limit) {
  if (!gate_ || toneFlat_) return;
  const uint32_t high = (divisor_ + 1) / 2;
  while (nextEdge_ < limit) {
    toneHigh_ = !toneHigh_;
    SetInput(nextEdge_, data_ && toneHigh_ ? 1.0 : 0.0);
    // Mode 3: each period is high for ceil(d/2) counts, then low for floor(d/2).
    ++edgeIndex_;
    nextEdge_ = toneStart_ + (edgeIndex_ / 2) * divisor_ + (edgeIndex_ % 2 ? high : 0);
  }
}

void SpeakerSynth::Apply(const SpeakerEvent& event, Cycle at) {
  switch (event.op) {
    case SpeakerOp::Tone: {
      // Reprogramming reloads the counter and sets the output high, so the
      // wave restarts even when the divisor is unchanged.
      gate_ = data_ = true;
      divisor_ = event.value == 0 ? 65536u : event.value;
      toneStart_ = at;
      toneHigh_ = true;
      edgeIndex_ = 1;
      nextEdge_ = at + (divisor_ + 1) / 2;
      // A wave at or above Nyquist has nothing left after band-limiting
      // but its mean.
      toneFlat_ = uint64_t{divisor_} * rate_ <= 2ull * kTimerHz;
      toneMean_ = double((divisor_ + 1) / 2) / divisor_;
      break;
    }
    case SpeakerOp::Off: gate_ = data_ = false; break;
    case SpeakerOp::Click:
      // With the gate closed channel 2 holds its output high, so the speaker
      // follows bit 1 directly.
      data_ = data_ != ((event.value & 1) != 0);
      gate_ = false;
      break;
  }
  double input = !data_ ? 0.0 : !gate_ ? 1.0 : toneFlat_ ? toneMean_ : (toneHigh_ ? 1.0 : 0.0);
  SetInput(at, input);
}

void SpeakerSynth::SetInput(Cycle at, double input) {
  if (input == input_) return;
  AddStep(at, input - input_);
  input_ = input;
}

// Adds a band-limited step of `height` at cycle `at`: the plain jump goes in
// at the first sample at or after its time, and the table's difference from
// a plain step goes to the kStepWidth samples around it.
void SpeakerSynth::AddStep(Cycle at, double height) {
  // Sample position whole + frac of the cycle, exactly.
  uint64_t num = (at % kTimerHz) * rate_;
  int64_t whole = int64_t((at / kTimerHz) * rate_ + num / kTimerHz);
  double frac = double(num % kTimerHz) / kTimerHz;

  const auto& table = StepTable();
  double phase = frac * kPhases;
  int j = int(phase);
  double a = phase - j;
  int64_t first = whole - kHalfWidth + 1;
  for (int k = 0; k < SpeakerSynth::kStepWidth; ++k) {
    int64_t n = first + k;
    if (n < int64_t(pos_)) continue;  // only at the very start of the stream
    // Table entry m stands for offset m / kPhases - kHalfWidth from the step.
    size_t m = size_t((k + 1) * kPhases - j);
    double band = table[m - 1] * a + table[m] * (1 - a);
    bool after = k >= kHalfWidth || (k == kHalfWidth - 1 && frac == 0);
    ripple_[size_t(n) & kRingMask] += height * (band - (after ? 1.0 : 0.0));
  }
  int64_t jumpAt = frac == 0 ? whole : whole + 1;
  if (jumpAt < int64_t(pos_)) jumpAt = int64_t(pos_);
  jump_[size_t(jumpAt) & kRingMask] += height;
}

std::vector<int16_t> RenderSpeaker(std::span<const SpeakerEvent> events, Cycle end, uint32_t sampleRate, double gain) {
  SpeakerSynth synth(sampleRate, gain);
  for (const auto& event : events) synth.Push(event);
  std::vector<int16_t> samples(static_cast<size_t>(SpeakerSynth::SamplesBefore(end, sampleRate)));
  synth.Render(samples.data(), samples.size());
  return samples;
}

}  // namespace zv
