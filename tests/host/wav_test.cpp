// The game's sounds as the WAV renders them: the pitch of every tone a match
// makes, measured in the samples, and how clean the highest one is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "program/program.h"
#include "host/speaker_synth.h"
#include "support/rig.h"
#include "support/spectrum.h"

namespace zv {
namespace {

constexpr uint32_t kRate = SpeakerSynth::kDefaultRate;

std::string Temp(const std::string& name) { return testing::TempDir() + "zv_wav_" + name; }

double SampleAt(Cycle c) { return double(c) * kRate / kTimerHz; }
double ToneHz(uint16_t divisor) { return double(kTimerHz) / divisor; }

// The samples of a 16-bit mono PCM WAV at 48 kHz, or nothing.
std::optional<std::vector<int16_t>> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (b.size() < 44 || u16(20) != 1 || u16(22) != 1 || u32(24) != kRate || u16(34) != 16 || u32(40) != b.size() - 44)
    return std::nullopt;
  std::vector<int16_t> samples((b.size() - 44) / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(u16(44 + 2 * i));
  return samples;
}

// The --speaker-log lines "cycle,op,value" back as events.
std::vector<SpeakerEvent> ReadSpeakerLog(const std::string& path) {
  std::ifstream in(path);
  std::vector<SpeakerEvent> events;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string stamp, op, value;
    std::getline(fields, stamp, ',');
    std::getline(fields, op, ',');
    std::getline(fields, value);
    events.push_back({std::stoull(stamp),
                      op == "tone"  ? SpeakerOp::Tone
                      : op == "off" ? SpeakerOp::Off
                                    : SpeakerOp::Click,
                      uint16_t(std::stoul(value))});
  }
  return events;
}

// A headless run of an input log with --wav and --speaker-log, as the
// command line makes it.
struct WavRun {
  std::vector<int16_t> wav;
  std::vector<SpeakerEvent> events;
};
WavRun RunLog(const std::string& name, const std::string& log, uint64_t ticks) {
  Options o;
  o.headless = true;
  o.ticks = ticks;
  o.input = Temp(name + ".log");
  o.wav = Temp(name + ".wav");
  o.speakerLog = Temp(name + ".csv");
  std::ofstream(o.input) << log;
  RunSettings settings;
  std::string error;
  WavRun run;
  EXPECT_TRUE(ResolveSettings(o, settings, error)) << error;
  EXPECT_EQ(RunHeadless(o, settings, error), 0) << error;
  auto wav = ReadWav(o.wav);
  EXPECT_TRUE(wav.has_value()) << "not a 48 kHz 16-bit mono WAV: " << o.wav;
  if (wav) run.wav = *wav;
  run.events = ReadSpeakerLog(o.speakerLog);
  return run;
}

// The frequency of the tone in samples [from, to): rising zero crossings,
// interpolated, first to last.
double MeasureHz(const std::vector<int16_t>& x, size_t from, size_t to) {
  const std::vector<double> rises = test::RisingCrossings(x, from + 1, to);
  return rises.size() < 3 ? 0 : test::CrossingHz(rises, kRate);
}

// Each tone the run sounds with `divisor`, from its event to the next one,
// less the step ripple at either end.
struct Stretch {
  Cycle stamp;
  size_t from, to;
};
std::vector<Stretch> TonesOf(const std::vector<SpeakerEvent>& events, uint16_t divisor) {
  std::vector<Stretch> out;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    if (events[i].op != SpeakerOp::Tone || events[i].value != divisor) continue;
    out.push_back({events[i].stamp, size_t(SampleAt(events[i].stamp)) + SpeakerSynth::kStepWidth,
                   size_t(SampleAt(events[i + 1].stamp)) - SpeakerSynth::kStepWidth / 2});
  }
  return out;
}

void ExpectPitch(const std::vector<int16_t>& wav, const std::vector<SpeakerEvent>& events, uint16_t divisor,
                 const char* what, size_t count) {
  const std::vector<Stretch> tones = TonesOf(events, divisor);
  ASSERT_EQ(tones.size(), count) << what;
  for (const Stretch& t : tones) {
    const double hz = MeasureHz(wav, t.from, t.to);
    std::printf("%-22s divisor %4u at tick %7.2f, %3zu samples: %9.2f Hz (%+.3f %%)\n", what, divisor,
                double(t.stamp) / kTickCycles, t.to - t.from, hz, 100 * (hz / ToneHz(divisor) - 1));
    EXPECT_NEAR(hz / ToneHz(divisor), 1.0, 0.005) << what << " at cycle " << t.stamp;
  }
}

// A match: the left player fires a photon, later a phaser, then leaves.
constexpr char kShotsLog[] =
    "zorvanek-input 1\n"
    "time-of-day 0\n"
    "passes-per-tick 2\n"
    "20 F2 down\n22 F2 up\n"   // a match
    "60 E down\n63 E up\n"     // a photon
    "120 Q down\n123 Q up\n";  // a phaser

// The photon lasts two ticks (27 ms); the phaser sweeps from divisor 1,984
// down to 1,024 a tick a step. In the WAV of the real run each sounds at
// its divisor's pitch: measured over 27 ms, or 14 ms for a phaser step.
TEST(WavOfAMatch, PhotonAndPhaserTonesSoundAtTheirDivisorsPitch) {
  const WavRun run = RunLog("shots", kShotsLog, 200);
  ExpectPitch(run.wav, run.events, 128, "photon", 1);
  ExpectPitch(run.wav, run.events, 1984, "first phaser step", 1);
  ExpectPitch(run.wav, run.events, 1024, "last phaser step", 1);
}

// The low-shield warning, on a match tick with the left shield at 15: 1,024
// and 2,048 by turns, 32 ticks each, rendered as --wav renders.
TEST(WavOfAMatch, ShieldWarningTonesSoundAtTheirDivisorsPitch) {
  test::Rig rig;
  Game& g = rig.game;
  InstallMatchTick(g);
  g.objects.state[kLeftShip] = 1;
  g.objects.x[kLeftShip] = 100;
  g.objects.y[kLeftShip] = 100;
  g.objects.shield[kLeftShip] = 15;
  rig.machine.SpendUntil(TickStamp(170));
  const std::vector<int16_t> wav = RenderSpeaker(rig.host.speakerEvents, rig.machine.Now());
  ExpectPitch(wav, rig.host.speakerEvents, 1024, "warning, high", 2);
  ExpectPitch(wav, rig.host.speakerEvents, 2048, "warning, low", 2);
}

// ---- How clean the photon is ----

// The photon's upper harmonics (27.9 kHz, 46.6 kHz, ...) lie above Nyquist;
// drawn carelessly they fold back into the band (the 5th to 1,392 Hz). The
// game's own photon tone, from its own stamp, held for a second through the
// --wav rendering, so that the spectrum resolves -60 dB.
TEST(WavOfAMatch, PhotonToneHasNoAliasWithin60DbOfItsFundamental) {
  const WavRun run = RunLog("photon", kShotsLog, 100);
  const std::vector<Stretch> photon = TonesOf(run.events, 128);
  ASSERT_EQ(photon.size(), 1u);
  const Cycle stamp = photon[0].stamp;
  const std::vector<SpeakerEvent> held = {{stamp, SpeakerOp::Tone, 128}, {stamp + kTimerHz, SpeakerOp::Off, 0}};
  const std::vector<int16_t> wav = RenderSpeaker(held, stamp + kTimerHz);
  constexpr size_t kFft = 32768;
  const test::Alias alias = test::StrongestAlias(wav, wav.size() - kFft, kFft, ToneHz(128), kRate);
  std::printf("photon tone: strongest non-harmonic component %.1f dB at %.0f Hz\n", alias.db, alias.atHz);
  EXPECT_LT(alias.db, -60.0);
}

}  // namespace
}  // namespace zv
