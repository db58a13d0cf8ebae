// All game state: fixed data that lives for the whole run. One aggregate, so
// a test can make a fresh one, a reset is `= {}` and a snapshot is a copy.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "machine/machine.h"

namespace zv {

inline constexpr int kSlots = 16;
inline constexpr int kLeftShip = 0;
inline constexpr int kRightShip = 8;

enum class Player : uint8_t { Left = 0, Right = 1 };

// The playfield, where ships and torpedoes fly and land: x 8 to 631,
// y 8 to 191.
inline constexpr int kFieldLeft = 8, kFieldWidth = 624;
inline constexpr int kFieldTop = 8, kFieldHeight = 184;

// The planet's centre.
inline constexpr uint16_t kPlanetX = 319;
inline constexpr uint16_t kPlanetY = 99;

constexpr int ShipSlot(Player p) { return p == Player::Left ? kLeftShip : kRightShip; }
constexpr Player OwnerOf(int slot) { return slot < kRightShip ? Player::Left : Player::Right; }
constexpr Player Other(Player p) { return p == Player::Left ? Player::Right : Player::Left; }

// Bits of a ship's controls and latches.
inline constexpr uint8_t kImpulse = 0x01;
inline constexpr uint8_t kCloak = 0x02;
inline constexpr uint8_t kPhotonLatch = 0x01;
inline constexpr uint8_t kHyperLatch = 0x02;
// keyLatches: F3 to F8, one bit each.
inline constexpr uint8_t kF3Latch = 0x01;
inline constexpr uint8_t kF4Latch = 0x02;
inline constexpr uint8_t kF5Latch = 0x04;
inline constexpr uint8_t kF6Latch = 0x08;
inline constexpr uint8_t kF7Latch = 0x10;
inline constexpr uint8_t kF8Latch = 0x20;
// Bits of the settings chosen with the function keys.
inline constexpr uint8_t kLeftRobot = 0x01;   // robotFlags
inline constexpr uint8_t kRightRobot = 0x02;  // robotFlags
inline constexpr uint8_t kPlanet = 0x01;      // worldFlags
inline constexpr uint8_t kGravity = 0x02;     // worldFlags

// The object table, organised by field: one array of 16 entries per field.
struct ObjectTable {
  std::array<uint8_t, kSlots> drawn{};
  std::array<uint16_t, kSlots> xFrac{};
  std::array<uint16_t, kSlots> yFrac{};
  std::array<uint16_t, kSlots> x{};
  std::array<uint16_t, kSlots> y{};
  std::array<uint16_t, kSlots> drawnX{};
  std::array<uint16_t, kSlots> drawnY{};
  std::array<int16_t, kSlots> vx{};
  std::array<int16_t, kSlots> vy{};
  std::array<uint16_t, kSlots> vxFrac{};
  std::array<uint16_t, kSlots> vyFrac{};
  std::array<uint8_t, kSlots> redraw{};
  std::array<int8_t, kSlots> state{};
  std::array<uint8_t, kSlots> dir{};
  std::array<uint8_t, kSlots> drawnDir{};
  std::array<int8_t, kSlots> turnRate{};
  std::array<uint8_t, kSlots> controls{};
  std::array<uint8_t, kSlots> latches{};
  std::array<int8_t, kSlots> shield{};
  std::array<int8_t, kSlots> energy{};  // a torpedo's life
  std::array<uint8_t, kSlots> blastTimer{};
  std::array<int8_t, kSlots> phaserTimer{};
  std::array<uint8_t, kSlots> beamLength{};
  std::array<uint16_t, kSlots> beamX{};
  std::array<uint16_t, kSlots> beamY{};
  std::array<uint8_t, kSlots> beamDir{};
  bool operator==(const ObjectTable&) const = default;
};

inline constexpr int kParticles = 90;

// The moving points of hyperspace, the explosion and the title animation.
struct ParticleSet {
  std::array<uint16_t, kParticles> x{};
  std::array<uint16_t, kParticles> y{};
  std::array<uint16_t, kParticles> xFrac{};
  std::array<uint16_t, kParticles> yFrac{};
  std::array<int16_t, kParticles> vx{};
  std::array<int16_t, kParticles> vy{};
  bool operator==(const ParticleSet&) const = default;
};

// Six bytes of the lagged add-with-carry generator; s1 is the newest.
struct RandomState {
  std::array<uint8_t, 6> s{};
  bool operator==(const RandomState&) const = default;
};

// Which tick handler is installed.
enum class TickMode : uint8_t { None, Attract, Match };

struct State {
  ObjectTable objects;
  uint16_t leftScore = 0;
  uint16_t rightScore = 0;

  // Settings and function-key latches.
  uint8_t robotFlags = 0;  // bit 0 left robot, bit 1 right robot
  uint8_t worldFlags = 0;  // bit 0 planet, bit 1 gravity
  uint8_t paused = 0;
  uint8_t soundEnabled = 0;
  uint8_t keyLatches = 0;  // bits 0 to 5: F3 to F8

  uint8_t tickCount = 0;
  uint8_t planetFrame = 0;

  std::array<uint8_t, 128> keyStateTable = InitialKeyStates();

  uint8_t soundRequest = 0;
  uint8_t soundTimer = 0;
  uint8_t indicatorBits = 0;

  ParticleSet particles;
  std::array<uint8_t, 2> hyperCounter{};  // left, right

  RandomState rng;
  std::array<uint16_t, 200> rowTable{};

  uint8_t savedVideoMode = 0;
  TickMode tickMode = TickMode::None;
  uint64_t passes = 0;  // match-loop passes completed in this run

  static constexpr std::array<uint8_t, 128> InitialKeyStates() {
    std::array<uint8_t, 128> keys{};
    keys.fill(0x80);
    return keys;
  }
  bool operator==(const State&) const = default;
};

static_assert(std::is_trivially_copyable_v<State>);

class PassWatch;  // program/snapshot.h

// The game: its state and the machine it runs on, and what looks in at the
// match loop's pass points (none in a plain run).
struct Game : State {
  explicit Game(Machine& m) : machine(m) {}
  Machine& machine;
  PassWatch* passWatch = nullptr;
  std::array<uint8_t, kVideoBytes>& video() { return machine.video; }
};

}  // namespace zv
