#include "sound/sound.h"

#include "state/random.h"

namespace zv {

namespace {

inline constexpr uint16_t kPhotonDivisor = 0x80;
inline constexpr uint16_t kWarningHigh = 0x400;
inline constexpr uint16_t kWarningLow = 0x800;
inline constexpr uint16_t kBlastFloor = 0x2000;
inline constexpr uint8_t kPhaserStep = 8;
inline constexpr uint8_t kPhotonTicks = 2;

}  // namespace

// One sound per tick, by priority: explosion, hyperspace, phaser, photon,
// shield warning, blast.
void SoundStep(Game& g) {
  Machine& m = g.machine;
  const uint8_t r = g.soundRequest;
  if (g.soundEnabled == 0) {
    SoundOff(g);
  } else if (r & sound::kExplosion) {
    // The explosion drives the speaker itself.
  } else if (r == 0) {
    SoundOff(g);
  } else if (r & sound::kHyperspace) {
    const auto n = static_cast<uint8_t>(g.hyperCounter[0] + g.hyperCounter[1]);
    m.SpeakerTone(static_cast<uint16_t>(n * 256));
  } else if (r & sound::kPhaser) {
    // A sweep from 1,984 down to 1,024 in steps of 64; the 17th tick ends it.
    if (g.soundTimer & 0x80) {
      SoundOff(g);
    } else {
      g.soundTimer = static_cast<uint8_t>(g.soundTimer + kPhaserStep);
      m.SpeakerTone(static_cast<uint16_t>(static_cast<uint8_t>(256 - g.soundTimer) * 8));
    }
  } else if (r & sound::kPhoton) {
    if (g.soundTimer == 0) {
      g.soundTimer = kPhotonTicks;
      m.SpeakerTone(kPhotonDivisor);
    } else if (--g.soundTimer == 0) {
      SoundOff(g);
    }
  } else if (r & sound::kWarning) {
    if (g.tickCount % 32 == 0) m.SpeakerTone((g.tickCount & 0x20) ? kWarningLow : kWarningHigh);
  } else if (r & sound::kBlast) {
    m.SpeakerTone(static_cast<uint16_t>(Random(g) | kBlastFloor));
  }
}

void StartPhaserSound(Game& g) {
  Machine::InterruptGuard guard(g.machine);
  g.soundTimer = 0;
  g.soundRequest |= sound::kPhaser;
}

void SoundOff(Game& g) {
  g.soundRequest = 0;
  g.soundTimer = 0;
  g.machine.SpeakerOff();
}

}  // namespace zv
