// What two machines and their watchers say to each other, and the
// checks every packet from the network passes before it reaches the game.
//
// Every packet starts with its type byte; numbers are little-endian and of
// fixed width, so each type has one length (a key packet: one length per
// count of key bytes). The welcome, key bytes, horizons, digests and the
// goodbye (and a late player's seat) go on channel 0, so that the welcome comes before any key byte and
// a digest or the goodbye after the key bytes sent before it; everything
// else on channel 1. Key packets between
// the players are unreliable (each repeats what the other has not
// acknowledged); the rest is reliable and in order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/net/join_code.h"
#include "machine/machine.h"
#include "program/key_bindings.h"

namespace zv::net {

inline constexpr uint16_t kProtocolVersion = 4;
inline constexpr uint16_t kDefaultPort = 28713;
inline constexpr uint8_t kKeyChannel = 0;
inline constexpr uint8_t kControlChannel = 1;
inline constexpr int kChannels = 2;
// A horizon may lie at most this far ahead of what the receiver has seen.
inline constexpr Cycle kMaxAhead = 10ull * kTimerHz;
// Key bytes in one packet at most.
inline constexpr size_t kMaxKeysPerPacket = 4096;
// The longest packet of the game (a key packet with the most key bytes); the
// transport refuses longer ones.
inline constexpr size_t kMaxPacketBytes = 1 + 8 + 8 + 8 + 2 + kMaxKeysPerPacket * (8 + 1);
inline constexpr int kMaxWatchers = 8;

// Who a machine is in the game. A joiner asks for a side or for either.
enum class Role : uint8_t { Left = 0, Right = 1, Watcher = 2, EitherSide = 3 };

// Why a connection ends.
enum class Reason : uint8_t {
  Ended = 0,            // the program ended; value: the sender's last horizon
  VersionMismatch = 1,  // value: the refuser's protocol version
  Full = 2,             // no place left for that role
  SideTaken = 3,        // the side asked for is the host's
  Desync = 4,           // value: the tick whose digests differ
  BadPacket = 5,        // the receiver refused a packet of the sender's
  WrongCode = 6,        // the join code proved is not the host's
  NoCode = 7,           // the host asks for a join code and none was given
  TooManyTries = 8,     // too many wrong codes from the sender's address of late
  PlayerLeft = 9,       // host to watcher: the other player left or was refused
  PlayerSilent = 10,    // host to watcher: the other player went silent
};

struct Hello {  // joiner to host
  uint16_t version = kProtocolVersion;
  Role wants = Role::EitherSide;
  bool operator==(const Hello&) const = default;
};
struct Welcome {  // host to joiner: the game's settings and the joiner's place
  uint16_t version = kProtocolVersion;
  Role role = Role::Right;
  uint32_t timeOfDay = 0;
  uint16_t passesPerTick = 1;
  // Cycles each side stamps its key bytes ahead of its clock; 0 to a player
  // who comes late: it catches up on the merged stream first, and a Seat
  // says from when the ship is its own.
  uint32_t delay = 0;
  bool operator==(const Welcome&) const = default;
};
struct Seat {          // host to a late player, once it has caught up
  Cycle at = 0;        // the ship's key bytes are the player's from this stamp on
  uint64_t count = 0;  // the merged bytes stamped before it, which the host sends first
  uint32_t delay = 0;
  bool operator==(const Seat&) const = default;
};
struct Keys {  // key bytes; every byte of the sender's stamped before `horizon` has been sent
  Cycle horizon = 0;
  std::vector<KeyEvent> events;
  uint64_t first = 0;  // the index of events[0] among all of the sender's bytes
  uint64_t ack = 0;    // how many of the receiver's bytes the sender has
  bool operator==(const Keys&) const = default;
};
struct Ping {
  uint64_t sent = 0;  // the sender's clock, echoed in the Pong
  bool operator==(const Ping&) const = default;
};
struct Pong {
  uint64_t sent = 0;
  bool operator==(const Pong&) const = default;
};
struct Digest {  // the digest of the traced state right after `tick`
  uint64_t tick = 0;
  uint64_t value = 0;
  bool operator==(const Digest&) const = default;
};
struct Bye {
  Reason reason = Reason::Ended;
  uint64_t value = 0;
  bool operator==(const Bye&) const = default;
};

struct Challenge {  // host to joiner, after the hello
  Nonce nonce{};
  bool needsCode = true;  // false: an open host, which takes any proof
  bool operator==(const Challenge&) const = default;
};
struct Proof {  // joiner to host: its nonce and the HMAC of both, keyed from the code
  Nonce nonce{};
  bool hasCode = true;  // false: the joiner was given no code
  CodeProof mac{};
  bool operator==(const Proof&) const = default;
};

using Packet = std::variant<Hello, Welcome, Keys, Ping, Pong, Digest, Bye, Challenge, Proof, Seat>;

std::vector<uint8_t> Encode(const Packet& packet);
// False, with the reason in `error`, unless `bytes` is one whole packet of a
// known type with its fields in range.
bool Decode(std::span<const uint8_t> bytes, Packet& out, std::string& error);
uint8_t ChannelOf(const Packet& packet);

// The key bytes a side may send: its own ship's keys and the function keys
// that act on both machines (F1 to F7), each going down or coming up.
using KeySet = std::array<bool, 256>;
KeySet SideKeys(const BindingTable& bindings, Role side);  // Left, Right; Watcher: both sides'

// The checks on one sender's stream of key packets.
class StreamCheck {
 public:
  explicit StreamCheck(const KeySet& allowed, Cycle horizon = 0) : allowed_(allowed), horizon_(horizon) {}
  // False, with the reason, when the packet's horizon goes back or lies more
  // than kMaxAhead past `now` (`fromNow`) or past max(`now`, the last
  // horizon), or a key byte is not
  // the sender's, lies before the last horizon, goes back, or is not before
  // the packet's own horizon. The stream is unchanged then.
  bool Accept(const Keys& keys, Cycle now, bool fromNow, std::string& error);
  Cycle Horizon() const { return horizon_; }

 private:
  KeySet allowed_;
  Cycle horizon_ = 0;
};

std::string ReasonText(Reason reason, uint64_t value);

}  // namespace zv::net
