/*
 * Turns packets into bytes for the network and back, and refuses whatever breaks the protocol.
 * Encoder, FixedLength and Decode each spell out the same layouts, so a field added to one must be
 * added to all three, in the same order. Decode compares the length before it reads fields,
 * because Reader does not check bounds, and it judges one packet by itself. StreamCheck::Accept
 * adds the rules that depend on the sender's earlier packets, using a key set such as SideKeys
 * builds. A refusal is a false result with its reason in `error`.
 */
#include "host/net/packet.h"

#include <cstdio>

#include "host/input_log.h"
#include "machine/scancodes.h"

namespace zv::net {
namespace {

// These numbers go over the wire, running from kHello = 1 to kSeat = 10. A new type belongs at the
// end, since one put in the middle would renumber those after it.
enum Type : uint8_t { kHello = 1, kWelcome, kKeys, kPing, kPong, kDigest, kBye, kChallenge, kProof, kSeat };

// Type, horizon, first, ack and count make 27 bytes, and each key event adds 9 (stamp and byte),
// so a packet with two events is 45 bytes long.
constexpr size_t kKeysHead = 1 + 8 + 8 + 8 + 2;
constexpr size_t kKeyBytes = 8 + 1;

// The constructor writes the type byte, so no packet can be built without it. Take moves the
// buffer out, which makes it the last call on a writer.
class Writer {
 public:
  explicit Writer(uint8_t type) { out_.push_back(type); }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void U64(uint64_t v) { Put(v, 8); }
  template <size_t N>
  void Bytes(const std::array<uint8_t, N>& b) {
    out_.insert(out_.end(), b.begin(), b.end());
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  void Put(uint64_t v, int bytes) {
    // Low byte first: 0x0304 written as two bytes gives 04 03. Shifting makes this the same
    // whatever the byte order of the machine.
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> out_;
};

// Reads fields in order; the caller has checked the length first.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8() { return static_cast<uint8_t>(Get(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Get(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Get(4)); }
  uint64_t U64() { return Get(8); }
  template <size_t N>
  void Bytes(std::array<uint8_t, N>& b) {
    for (uint8_t& v : b) v = U8();
  }

 private:
  uint64_t Get(int n) {
    uint64_t v = 0;
    // The byte is widened before the shift, because as a plain int it could not be shifted by 32
    // bits or more.
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += n;
    return v;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 1;  // past the type
};

// Holds one overload for each alternative of Packet; std::visit does not compile if one is
// lacking. The order of the writes is the wire layout.
struct Encoder {
  std::vector<uint8_t> operator()(const Hello& p) const {
    Writer w(kHello);
    w.U16(p.version);
    w.U8(static_cast<uint8_t>(p.wants));
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Welcome& p) const {
    Writer w(kWelcome);
    w.U16(p.version);
    w.U8(static_cast<uint8_t>(p.role));
    w.U32(p.timeOfDay);
    w.U16(p.passesPerTick);
    w.U32(p.delay);
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Keys& p) const {
    Writer w(kKeys);
    w.U64(p.horizon);
    w.U64(p.first);
    w.U64(p.ack);
    // The count has 16 bits and the list is not capped here. The sender must keep to
    // kMaxKeysPerPacket, as Decode refuses a longer packet.
    w.U16(static_cast<uint16_t>(p.events.size()));
    for (const KeyEvent& e : p.events) {
      w.U64(e.stamp);
      w.U8(e.byte);
    }
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Ping& p) const {
    Writer w(kPing);
    w.U64(p.sent);
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Pong& p) const {
    Writer w(kPong);
    w.U64(p.sent);
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Digest& p) const {
    Writer w(kDigest);
    w.U64(p.tick);
    w.U64(p.value);
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Challenge& p) const {
    Writer w(kChallenge);
    w.Bytes(p.nonce);
    w.U8(p.needsCode ? 1 : 0);
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Proof& p) const {
    Writer w(kProof);
    w.Bytes(p.nonce);
    w.U8(p.hasCode ? 1 : 0);
    // The mac is written even when hasCode is false, which keeps the proof at one length.
    w.Bytes(p.mac);
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Seat& p) const {
    Writer w(kSeat);
    w.U64(p.at);
    w.U64(p.count);
    w.U32(p.delay);
    return w.Take();
  }
  std::vector<uint8_t> operator()(const Bye& p) const {
    Writer w(kBye);
    w.U8(static_cast<uint8_t>(p.reason));
    w.U64(p.value);
    return w.Take();
  }
};

// The whole length, type byte included: a welcome is 14 bytes. Zero stands for a type without a
// fixed length here, which covers unknown types and also kKeys, so Decode has to deal with key
// packets before it asks.
size_t FixedLength(uint8_t type) {
  switch (type) {
    case kHello: return 1 + 2 + 1;
    case kWelcome: return 1 + 2 + 1 + 4 + 2 + 4;
    case kPing:
    case kPong: return 1 + 8;
    case kDigest: return 1 + 8 + 8;
    case kBye: return 1 + 1 + 8;
    case kChallenge: return 1 + sizeof(Nonce) + 1;
    case kProof: return 1 + sizeof(Nonce) + 1 + sizeof(CodeProof);
    case kSeat: return 1 + 8 + 8 + 4;
    default: return 0;
  }
}

bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace

std::vector<uint8_t> Encode(const Packet& packet) { return std::visit(Encoder{}, packet); }

// A type not listed here falls to the control channel. One whose meaning depends on its place
// among the key packets has to be added to the list.
uint8_t ChannelOf(const Packet& packet) {
  // The welcome goes before the first key packet, a digest and a goodbye
  // behind the key packets before them, so that their ticks have come (a
  // late watcher is sent the game so far and then the present's digests).
  return std::holds_alternative<Keys>(packet) || std::holds_alternative<Bye>(packet) ||
                 std::holds_alternative<Welcome>(packet) || std::holds_alternative<Digest>(packet) ||
                 std::holds_alternative<Seat>(packet)
             ? kKeyChannel
             : kControlChannel;
}

// `out` is assigned only once every check has passed, so after a refusal it still holds what the
// caller had in it.
bool Decode(std::span<const uint8_t> bytes, Packet& out, std::string& error) {
  if (bytes.empty()) return Fail(error, "an empty packet");
  const uint8_t type = bytes[0];
  const size_t length = bytes.size();
  Reader r(bytes);
  if (type == kKeys) {
    if (length < kKeysHead) return Fail(error, "a key packet of " + std::to_string(length) + " bytes");
    Keys keys;
    keys.horizon = r.U64();
    keys.first = r.U64();
    keys.ack = r.U64();
    const size_t count = r.U16();
    // Checked before the resize below, so that a count of up to 65535 cannot set the size of the
    // allocation.
    if (count > kMaxKeysPerPacket) return Fail(error, "a key packet of " + std::to_string(count) + " key bytes");
    // The match must be exact: a count of two needs 45 bytes, and both a cut packet and one with
    // bytes left over are refused.
    if (length != kKeysHead + count * kKeyBytes)
      return Fail(error,
                  "a key packet of " + std::to_string(length) + " bytes for " + std::to_string(count) + " key bytes");
    keys.events.resize(count);
    for (KeyEvent& e : keys.events) {
      e.stamp = r.U64();
      e.byte = r.U8();
    }
    out = std::move(keys);
    return true;
  }
  const size_t want = FixedLength(type);
  if (want == 0) return Fail(error, "a packet of unknown type " + std::to_string(type));
  if (length != want)
    return Fail(error, "a packet of type " + std::to_string(type) + " of " + std::to_string(length) + " bytes, not " +
                           std::to_string(want));
  switch (type) {
    case kHello: {
      Hello h;
      h.version = r.U16();
      const uint8_t wants = r.U8();
      // The raw number is compared before the cast, so no Role outside the enum comes into being.
      // This relies on EitherSide being the highest value.
      if (wants > static_cast<uint8_t>(Role::EitherSide))
        return Fail(error, "a hello asking for role " + std::to_string(wants));
      h.wants = static_cast<Role>(wants);
      out = h;
      return true;
    }
    case kWelcome: {
      Welcome w;
      w.version = r.U16();
      const uint8_t role = r.U8();
      // The bound is lower than in a hello: EitherSide can be asked for, but it is not a place
      // that can be given.
      if (role > static_cast<uint8_t>(Role::Watcher))
        return Fail(error, "a welcome giving role " + std::to_string(role));
      w.role = static_cast<Role>(role);
      w.timeOfDay = r.U32();
      w.passesPerTick = r.U16();
      w.delay = r.U32();
      if (w.timeOfDay >= kTimeOfDayWrap)
        return Fail(error, "a welcome with time of day " + std::to_string(w.timeOfDay));
      if (w.passesPerTick < 1 || w.passesPerTick > kMaxPassesPerTick)
        return Fail(error, "a welcome with " + std::to_string(w.passesPerTick) + " passes per tick");
      if (w.delay > kMaxAhead) return Fail(error, "a welcome with a delay of " + std::to_string(w.delay) + " cycles");
      out = w;
      return true;
    }
    case kPing: out = Ping{r.U64()}; return true;
    case kPong: out = Pong{r.U64()}; return true;
    case kDigest: {
      Digest d;
      d.tick = r.U64();
      d.value = r.U64();
      out = d;
      return true;
    }
    case kBye: {
      const uint8_t reason = r.U8();
      // PlayerSilent has to be the last reason; one added after it is refused until this bound
      // moves.
      if (reason > static_cast<uint8_t>(Reason::PlayerSilent))
        return Fail(error, "a goodbye with reason " + std::to_string(reason));
      out = Bye{static_cast<Reason>(reason), r.U64()};
      return true;
    }
    case kChallenge: {
      Challenge c;
      r.Bytes(c.nonce);
      const uint8_t needs = r.U8();
      if (needs > 1) return Fail(error, "a challenge with a flag of " + std::to_string(needs));
      c.needsCode = needs == 1;
      out = c;
      return true;
    }
    case kSeat: {
      Seat seat;
      seat.at = r.U64();
      seat.count = r.U64();
      seat.delay = r.U32();
      // Unlike the delay of a welcome, this one may not be 0: from the seat on the player stamps
      // its own keys, at least a tick ahead.
      if (seat.delay < kTickCycles || seat.delay > kMaxAhead)
        return Fail(error, "a seat with a delay of " + std::to_string(seat.delay) + " cycles");
      out = seat;
      return true;
    }
    case kProof: {
      Proof p;
      r.Bytes(p.nonce);
      const uint8_t has = r.U8();
      if (has > 1) return Fail(error, "a proof with a flag of " + std::to_string(has));
      p.hasCode = has == 1;
      r.Bytes(p.mac);
      out = p;
      return true;
    }
  }
  // Reached only by a type that has a length in FixedLength but no case above.
  return Fail(error, "a packet of unknown type " + std::to_string(type));
}

// Each make code marks two entries, the key going down and coming up. EitherSide matches neither
// block, so it yields the function keys alone.
KeySet SideKeys(const BindingTable& bindings, Role side) {
  KeySet set{};
  auto allow = [&](uint8_t make) {
    set[make] = true;
    set[make | scan::kBreak] = true;
  };
  for (int s = 0; s < 2; ++s) {
    // The role's number doubles as the index into the bindings: Left is block 0, Right is block 1.
    if (side != Role::Watcher && static_cast<int>(side) != s) continue;
    for (uint8_t make : bindings[s]) allow(make);
  }
  for (uint8_t f : {scan::F1, scan::F2, scan::F3, scan::F4, scan::F5, scan::F6, scan::F7}) allow(f);
  return set;
}

// Works on the stamps and never looks at `first`. Bytes repeated from an earlier packet lie before
// the last horizon and would fail, so they must be dropped before the call.
bool StreamCheck::Accept(const Keys& keys, Cycle now, bool fromNow, std::string& error) {
  // With a last horizon of 1000 and `now` at 400, the limit counts from 1000, or from 400 when
  // `fromNow` is set.
  const Cycle seen = fromNow || now > horizon_ ? now : horizon_;
  if (keys.horizon < horizon_)
    return Fail(error, "a horizon going back from " + std::to_string(horizon_) + " to " + std::to_string(keys.horizon));
  // The first comparison keeps the difference from being taken when the horizon lies behind
  // `seen`, which is allowed for a sender that lags.
  if (keys.horizon > seen && keys.horizon - seen > kMaxAhead)
    return Fail(error, "a horizon more than 10 s ahead (" + std::to_string(keys.horizon) + ")");
  // The last horizon promised that all earlier bytes were sent, so nothing may come before it.
  // Going from 1000 to 1200, stamps 1000, 1000 and 1199 pass, while 999 and 1200 fail.
  Cycle last = horizon_;
  for (const KeyEvent& e : keys.events) {
    if (!allowed_[e.byte]) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", e.byte);
      return Fail(error, std::string("the key byte ") + byte + ", not the sender's to send");
    }
    if (e.stamp < last)
      return Fail(error, "a key byte stamped " + std::to_string(e.stamp) + ", before " + std::to_string(last));
    if (e.stamp >= keys.horizon)
      return Fail(error, "a key byte stamped " + std::to_string(e.stamp) + ", not before its horizon " +
                             std::to_string(keys.horizon));
    last = e.stamp;
  }
  horizon_ = keys.horizon;
  return true;
}

// Worded for the side that receives the goodbye. `value` matters only for VersionMismatch, where 3
// reads as "protocol 3 there, 4 here", and for Desync; the other reasons ignore it.
std::string ReasonText(Reason reason, uint64_t value) {
  switch (reason) {
    case Reason::Ended: return "the other side ended its game";
    case Reason::VersionMismatch:
      return "the versions differ (protocol " + std::to_string(value) + " there, " + std::to_string(kProtocolVersion) +
             " here)";
    case Reason::Full: return "the game is full";
    case Reason::SideTaken: return "the side asked for is the host's";
    case Reason::Desync: return "the two games differ at tick " + std::to_string(value);
    case Reason::BadPacket: return "the other side refused a packet of ours";
    case Reason::WrongCode: return "the join code is wrong";
    case Reason::NoCode: return "the host asks for a join code (give it with --code)";
    case Reason::TooManyTries: return "too many wrong join codes from this address: try again in a minute";
    case Reason::PlayerLeft: return "the other player left";
    case Reason::PlayerSilent: return "the other player is silent";
  }
  return "an unknown reason";
}

}  // namespace zv::net
