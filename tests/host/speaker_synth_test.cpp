#include "host/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "host/wav.h"
#include "support/spectrum.h"

namespace zv {
namespace {

constexpr uint32_t kRate = SpeakerSynth::kDefaultRate;
constexpr double kGain = SpeakerSynth::kDefaultGain;

SpeakerEvent Tone(Cycle at, uint16_t divisor) { return {at, SpeakerOp::Tone, divisor}; }
SpeakerEvent Off(Cycle at) { return {at, SpeakerOp::Off, 0}; }
SpeakerEvent Click(Cycle at, uint16_t flip) { return {at, SpeakerOp::Click, flip}; }

double SampleAt(Cycle c) { return double(c) * kRate / kTimerHz; }
Cycle Seconds(double s) { return Cycle(s * kTimerHz); }

std::vector<int16_t> Render(const std::vector<SpeakerEvent>& events, size_t count,
                            double dcBlockHz = SpeakerSynth::kDefaultDcBlockHz) {
  SpeakerSynth synth(kRate, kGain, dcBlockHz);
  for (const auto& e : events) synth.Push(e);
  std::vector<int16_t> out(count);
  synth.Render(out.data(), out.size());
  return out;
}

// The time (in samples) and height of the one step inside [lo, hi): for a
// band-limited step the first differences form a symmetric pulse half a
// sample early, so their centroid finds the step to a tiny fraction of a
// sample.
struct Step {
  double time;
  double height;
};
Step MeasureStep(const std::vector<int16_t>& out, int64_t lo, int64_t hi) {
  double sum = 0, moment = 0;
  for (int64_t n = std::max<int64_t>(lo, 1); n < hi; ++n) {
    double d = double(out[size_t(n)]) - out[size_t(n) - 1];
    sum += d;
    moment += (double(n) - 0.5) * d;
  }
  return {moment / sum, sum};
}

TEST(SpeakerSynthTest, EmptyInputAndNoOpClicksAreSilent) {
  for (const auto& events : {std::vector<SpeakerEvent>{}, {Click(100, 0), Click(5000, 0), Off(9000)}}) {
    auto out = Render(events, 20000);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  }
}

TEST(SpeakerSynthTest, SamplesBeforeCountsSamplesStrictlyBeforeTheCycle) {
  struct Case {
    Cycle end;
    uint64_t samples;
  };
  // 596,591 cycles is exactly 24,000 samples at 48 kHz.
  for (auto [end, samples] : {Case{0, 0}, Case{1, 1}, Case{24, 1}, Case{25, 2}, Case{596591, 24000},
                              Case{596592, 24001}, Case{kTimerHz, 48000}}) {
    EXPECT_EQ(SpeakerSynth::SamplesBefore(end, kRate), samples) << end;
  }
}

// Every step, from the square wave or from clicks, lies at its exact cycle
// with its full height, and nothing moves anywhere else. No DC blocker, so
// the raw input is seen.
TEST(SpeakerSynthTest, StepsLieAtTheirExactCycles) {
  struct Expected {
    Cycle at;
    int sign;
  };
  struct Case {
    const char* name;
    std::vector<SpeakerEvent> events;
    std::vector<Expected> steps;
  };
  // Divisor 4999 is odd: high for 2500 counts, low for 2499.
  const std::vector<Case> cases = {
      {"odd divisor", {Tone(0, 4999), Off(12000)}, {{0, 1}, {2500, -1}, {4999, 1}, {7499, -1}, {9998, 1}, {12000, -1}}},
      {"late start", {Tone(12345, 4999), Off(12345 + 7499)}, {{12345, 1}, {14845, -1}, {17344, 1}, {19844, -1}}},
      {"divisor 0 is 65536", {Tone(7, 0), Off(100000)}, {{7, 1}, {32775, -1}, {65543, 1}, {98311, -1}}},
      {"reprogram while high restarts the wave",
       {Tone(0, 4999), Tone(1000, 4999), Off(7000)},
       {{0, 1}, {3500, -1}, {5999, 1}, {7000, -1}}},
      {"reprogram while low",
       {Tone(0, 4999), Tone(4000, 4999), Off(8000)},
       {{0, 1}, {2500, -1}, {4000, 1}, {6500, -1}}},
      {"click stops the wave and holds bit 1",
       {Tone(0, 4999), Click(4000, 0), Click(9000, 1)},
       {{0, 1}, {2500, -1}, {4000, 1}, {9000, -1}}},
      {"clicks",
       {Click(1000, 1), Click(2000, 0), Click(3001, 1), Click(4321, 1), Click(5555, 1)},
       {{1000, 1}, {3001, -1}, {4321, 1}, {5555, -1}}},
  };
  const Cycle lead = 1000;  // room for each step's lead-in after the stream starts
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SpeakerEvent> events = c.events;
    for (auto& e : events) e.stamp += lead;
    auto out = Render(events, 5000, 0.0);
    std::vector<bool> near(out.size(), false);
    for (auto [at, sign] : c.steps) {
      double t = SampleAt(at + lead);
      int64_t lo = int64_t(t) - 18, hi = int64_t(t) + 19;
      Step s = MeasureStep(out, lo, hi);
      EXPECT_NEAR(s.time, t, 0.01) << "step at cycle " << at;
      EXPECT_NEAR(s.height, sign * kGain, 2.0) << "step at cycle " << at;
      for (int64_t n = std::max<int64_t>(lo, 0); n < hi; ++n) near[size_t(n)] = true;
    }
    for (size_t n = 1; n < out.size(); ++n) {
      if (near[n]) continue;
      ASSERT_LE(std::abs(out[n] - out[n - 1]), 1) << "stray movement at sample " << n;
    }
  }
}

// After a tone stops, or after clicks leave bit 1 high, the cone comes back
// to rest: exactly zero, not a held offset, and never far beyond one step.
TEST(SpeakerSynthTest, ConeReturnsToRest) {
  const Cycle stop = Seconds(0.3);
  const std::vector<std::vector<SpeakerEvent>> cases = {
      {Tone(0, 1984), Off(stop)},      {Tone(0, 128), Off(stop)},
      {Tone(0, 0), Off(stop)},         {Click(1000, 1), Click(5000, 1), Click(stop, 1)},  // bit 1 left high
      {Tone(0, 2048), Click(stop, 0)},                                                    // wave stopped, bit 1 held
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto out = Render(cases[i], kRate);  // one second
    size_t rest = size_t(SampleAt(stop) + 0.25 * kRate);
    for (size_t n = rest; n < out.size(); ++n) ASSERT_EQ(out[n], 0) << "case " << i << " sample " << n;
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
    EXPECT_LE(peak, 1.2 * kGain) << "case " << i;
    EXPECT_GE(peak, 0.4 * kGain) << "case " << i;
  }
}

// A live host renders in whatever pieces its callback asks for; the pieces
// must not show.
TEST(SpeakerSynthTest, OutputDoesNotDependOnBlockSizes) {
  std::vector<SpeakerEvent> events;
  Cycle t = 17;
  for (int i = 0; i < 300; ++i) {
    events.push_back(i % 3 == 0 ? Tone(t, uint16_t(128 + 37 * i)) : Click(t, uint16_t(i & 1)));
    if (i % 7 == 0) events.push_back(Off(t + 500));
    t += 3001 + 977 * (i % 5);
  }
  const Cycle end = t + 20000;
  auto whole = RenderSpeaker(events, end);
  ASSERT_EQ(whole.size(), SpeakerSynth::SamplesBefore(end, kRate));

  SpeakerSynth synth(kRate);
  for (const auto& e : events) synth.Push(e);
  std::vector<int16_t> pieces(whole.size());
  const size_t sizes[] = {1, 7, 333, 1024, 1025, 4999, 2};
  for (size_t pos = 0, i = 0; pos < pieces.size(); ++i) {
    size_t n = std::min(sizes[i % std::size(sizes)], pieces.size() - pos);
    synth.Render(pieces.data() + pos, n);
    pos += n;
  }
  EXPECT_EQ(pieces, whole);
}

TEST(SpeakerSynthTest, LatencyDelaysEverythingExactly) {
  const std::vector<SpeakerEvent> events = {Tone(1000, 128), Click(3333, 0), Tone(9999, 1985), Off(40000)};
  auto plain = Render(events, 30000);
  SpeakerSynth synth(kRate);
  synth.SetLatency(596591);  // 24,000 samples
  for (const auto& e : events) synth.Push(e);
  std::vector<int16_t> late(54000);
  synth.Render(late.data(), late.size());
  EXPECT_TRUE(std::all_of(late.begin(), late.begin() + 24000, [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), late.begin() + 24000));
}

// An event behind the render position (or behind its predecessor) is drawn
// whole at the earliest place it still can be: within half a step width of
// where rendering stands.
TEST(SpeakerSynthTest, LateEventsSoundAtTheRenderPosition) {
  SpeakerSynth synth(kRate, kGain, 0.0);
  std::vector<int16_t> out(4000);
  synth.Render(out.data(), 1000);
  synth.Push(Click(0, 1));  // long past
  synth.Render(out.data() + 1000, 1000);
  synth.Push(Click(Seconds(1), 1));
  synth.Push(Click(50, 1));  // out of order
  synth.Render(out.data() + 2000, 2000);

  Step up = MeasureStep(out, 990, 1060);
  EXPECT_GE(up.time, 1000.0);
  EXPECT_LE(up.time, 1000.0 + SpeakerSynth::kStepWidth / 2 + 1);
  EXPECT_NEAR(up.height, kGain, 2.0);
  // The out-of-order click follows the one before it, at one second.
  EXPECT_EQ(out[3999], out[1500]);
  std::vector<int16_t> later(48000);
  synth.Render(later.data(), later.size());
  EXPECT_EQ(later.back(), int16_t(kGain));
}

// ---- Spectrum ----

// The photon tone (divisor 128, 9,321.7 Hz) has its upper harmonics above
// Nyquist; drawn with plain steps they fold back all over the band.
TEST(SpeakerSynthTest, PhotonToneHasNoAudibleAliases) {
  constexpr size_t kFft = 32768;
  auto out = Render({Tone(0, 128)}, kRate);
  const test::Alias alias = test::StrongestAlias(out, out.size() - kFft, kFft, double(kTimerHz) / 128, kRate);
  std::printf("photon tone: strongest alias %.1f dB at %.0f Hz\n", alias.db, alias.atHz);
  EXPECT_LT(alias.db, -60.0);
}

TEST(SpeakerSynthTest, ToneFrequenciesMatchTheDivisor) {
  for (uint16_t divisor : {uint16_t{128}, uint16_t{1024}, uint16_t{1984}, uint16_t{2048}}) {
    auto out = Render({Tone(0, divisor)}, kRate);
    // After the DC blocker has settled.
    const std::vector<double> rises = test::RisingCrossings(out, kRate / 10, out.size());
    ASSERT_GE(rises.size(), 100u) << divisor;
    double measured = test::CrossingHz(rises, kRate);
    double expected = double(kTimerHz) / divisor;
    double error = measured / expected - 1;
    std::printf("divisor %u: %.3f Hz, expected %.3f Hz, error %+.5f %%\n", divisor, measured, expected, 100 * error);
    EXPECT_LT(std::abs(error), 0.005) << divisor;
  }
}

// ---- WAV ----

TEST(WavTest, WritesSixteenBitMonoPcm) {
  const std::string path = ::testing::TempDir() + "speaker_synth_test.wav";
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768};
  WavResult r = WriteWav(path, samples, 48000);
  ASSERT_TRUE(r.ok) << r.error;

  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t> expected = {'R',  'I',  'F', 'F', 46,   0,    0,    0,    'W',  'A', 'V', 'E',  //
                                         'f',  'm',  't', ' ', 16,   0,    0,    0,    1,    0,   1,   0,  // PCM, mono
                                         0x80, 0xBB, 0,   0,   0x00, 0x77, 0x01, 0,  // 48000 Hz, 96000 bytes/s
                                         2,    0,    16,  0,   'd',  'a',  't',  'a',  10,   0,   0,   0,  //
                                         0,    0,    1,   0,   0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
  EXPECT_EQ(bytes, expected);
  std::remove(path.c_str());
}

TEST(WavTest, ReportsWhyItCannotWrite) {
  WavResult r = WriteWav("/nonexistent-directory/out.wav", std::vector<int16_t>(10), 48000);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("/nonexistent-directory/out.wav"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("No such file or directory"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace zv
