#include "host/audio_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zv {
namespace {

constexpr uint32_t kRate = 48000;

TEST(AudioFill, TheLeadIsTheBufferAndHalfAStepAndRoomOfAtLeast4MsAtLeast10MsInAll) {
  struct Case {
    uint32_t rate, frames;
    Cycle want;
  };
  const Case cases[] = {
      {48000, 256, kTimerHz / 100},  // the window's: 5.7 ms of buffer and half step
      {44100, 128, kTimerHz / 100},
      {48000, 1024, SpeakerSynth::CycleOfSample(1024 + 16, 48000) + kTimerHz / 250},
      {44100, 4096, SpeakerSynth::CycleOfSample(4096 + 16, 44100) + kTimerHz / 250},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioLead(c.rate, c.frames), c.want) << c.rate << " " << c.frames;
  // The page's, with more room: 10 ms past its buffer and half step.
  EXPECT_EQ(AudioLead(44100, 1024, kPageAudioRoom), SpeakerSynth::CycleOfSample(1024 + 16, 44100) + kTimerHz / 100);
}

// A tone that starts at the game's clock sounds a lead later; one whose
// samples, or the half step before them, were drawn already counts as late.
TEST(AudioFill, AnEventSoundsALeadAfterItsTimeAndOneTooCloseCountsAsLate) {
  AudioFill fill(kRate, 1024);
  const Cycle now = 1'000'000;
  std::vector<int16_t> out(4096);  // more than the lead
  fill.Fill(now, std::vector<SpeakerEvent>{{now, SpeakerOp::Tone, 1193}}, out.data(), out.size());
  const auto leadSamples = static_cast<ptrdiff_t>(fill.Lead() * kRate / kTimerHz);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + leadSamples - 16, [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::any_of(out.begin() + leadSamples, out.end(), [](int16_t s) { return s != 0; }));
  EXPECT_EQ(fill.Late(), 0u);

  // The next buffer starts at sample 4096: events for its first half step
  // and before are late.
  const Cycle next = now + SpeakerSynth::CycleOfSample(4096, kRate);
  const Cycle start = next - fill.Lead();  // the stamp whose sound starts the buffer
  const std::vector<SpeakerEvent> events = {
      {start - 2000, SpeakerOp::Off, 0},     // long drawn
      {start + 100, SpeakerOp::Tone, 1193},  // within the half step
      {start + 1000, SpeakerOp::Off, 0},     // in time
  };
  fill.Fill(next, events, out.data(), out.size());
  EXPECT_EQ(fill.Late(), 2u);
}

TEST(AudioFill, BeforeTheClockRunsTheBufferIsSilent) {
  AudioFill fill(kRate, 256);
  std::vector<int16_t> out(256, 7);
  fill.FillUnclocked(out.data(), out.size());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace zv
