/*
 * Checks the packet code in two layers. Encode and Decode are run as a round trip and then on
 * damaged bytes, where each refusal must also give a reason. StreamCheck, which sees packets
 * already decoded, is then held to its rules on horizons, stamps and permitted keys. It keeps the
 * last accepted horizon between calls, so the order of Accept calls within a test matters.
 */
#include "host/net/packet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "host/net/join_code.h"
#include "machine/scancodes.h"
#include "program/key_bindings.h"

namespace zv::net {
namespace {

// The sender in the StreamCheck tests: KP8 passes with this set, while the left ship's E does not.
const KeySet kRightKeys = SideKeys(KeyBindings, Role::Right);

TEST(Packet, EveryTypeReadsBackAsWritten) {
  // The Keys entry ending in 41, 7 gives its last two fields values other than zero, so losing
  // either on the way would show in the comparison.
  const std::vector<Packet> packets = {
      Hello{kProtocolVersion, Role::Watcher},
      Welcome{kProtocolVersion, Role::Right, 123456, 3, 5 * kTickCycles},
      Keys{TickStamp(40), {{TickStamp(10), scan::E}, {TickStamp(10), scan::F2}, {TickStamp(39) + 5, scan::KP5}}},
      Keys{TickStamp(2), {}},
      Keys{TickStamp(9), {{TickStamp(8), scan::W}}, 41, 7},
      Ping{0x0123456789ABCDEFull},
      Pong{42},
      Digest{64, 0xFEDCBA9876543210ull},
      Bye{Reason::Desync, 128},
      Bye{Reason::TooManyTries, 0},
      Challenge{RandomNonce(), true},
      Proof{RandomNonce(), true, ProveCode("7KQ3-M2XD-9HTB", Nonce{}, Nonce{})},
      Proof{RandomNonce(), false, {}},
      Seat{TickStamp(90000) + 7, 12345, 4 * kTickCycles},
  };
  for (const Packet& p : packets) {
    Packet back;
    std::string error;
    ASSERT_TRUE(Decode(Encode(p), back, error)) << error;
    EXPECT_EQ(back, p);
  }
}

TEST(Packet, MalformedPacketsAreRefusedWithAReason) {
  auto bytes = [](std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); };
  std::vector<uint8_t> keys = Encode(Keys{TickStamp(3), {{TickStamp(1), scan::E}}});
  // One byte short, so the single key event announced is no longer whole.
  std::vector<uint8_t> shortKeys(keys.begin(), keys.end() - 1);
  std::vector<uint8_t> manyKeys = Encode(Keys{TickStamp(3), {}});
  manyKeys[25] = 0xFF, manyKeys[26] = 0xFF;  // 65535 key bytes claimed
  std::vector<uint8_t> welcome = Encode(Welcome{});
  welcome[8] = 0, welcome[9] = 0;  // no passes per tick
  // The seat comes straight from Encode, which writes a zero delay without complaint; refusing it
  // is left to Decode.
  const struct {
    const char* what;
    std::vector<uint8_t> packet;
  } cases[] = {
      {"empty", {}},
      {"unknown type", bytes({0x63, 0, 0, 0})},
      {"hello too short", bytes({1, 1, 0})},
      {"hello asking for role 9", bytes({1, 1, 0, 9})},
      {"ping too long", bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"goodbye with reason 200", bytes({7, 200, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"keys cut short", shortKeys},
      {"more keys claimed than sent", manyKeys},
      {"welcome with 0 passes per tick", welcome},
      {"seat with no delay", Encode(Seat{TickStamp(9), 3, 0})},
  };
  for (const auto& c : cases) {
    Packet out;
    // Fresh for each case, so a reason left by an earlier one can't satisfy the check below.
    std::string error;
    EXPECT_FALSE(Decode(c.packet, out, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(StreamCheck, OnlyForwardWithinTenSecondsAndTheSendersOwnKeys) {
  // With the last horizon at h, a packet announcing h + 10 may carry stamps from h up to h + 9: h
  // - 1 and h + 10 are both refused.
  const Cycle h = TickStamp(100);
  const struct {
    const char* what;
    Keys keys;
    bool ok;
  } cases[] = {
      {"own ship key and a function key", {h + 10, {{h, scan::KP8}, {h + 1, scan::F7 | scan::kBreak}}}, true},
      {"a bare horizon", {h + 1, {}}, true},
      {"the other ship's key", {h + 10, {{h, scan::E}}}, false},
      {"Delete of Ctrl+Alt+Del", {h + 10, {{h, scan::Del}}}, false},
      {"F8, which stays local", {h + 10, {{h, scan::F8}}}, false},
      {"an extended-key prefix", {h + 10, {{h, scan::kExtended}}}, false},
      {"horizon going back", {h - 1, {}}, false},
      {"horizon over 10 s ahead", {h + kMaxAhead + 1, {}}, false},
      {"a byte before the last horizon", {h + 10, {{h - 1, scan::KP8}}}, false},
      {"a byte at its own horizon", {h + 10, {{h + 10, scan::KP8}}}, false},
      {"bytes going back", {h + 10, {{h + 5, scan::KP8}, {h + 4, scan::KP8}}}, false},
  };
  for (const auto& c : cases) {
    StreamCheck check(kRightKeys);
    std::string error;
    // Sets the last horizon to h, without which the cases about going back would have nothing to
    // go back from.
    ASSERT_TRUE(check.Accept({h, {}}, 0, true, error));
    EXPECT_EQ(check.Accept(c.keys, 0, true, error), c.ok) << c.what << ": " << error;
    // A refused packet must leave the horizon where it was.
    EXPECT_EQ(check.Horizon(), c.ok ? c.keys.horizon : h) << c.what;
  }
}

TEST(StreamCheck, APlayersHorizonRunsAtMostTenSecondsPastTheReceiversClock) {
  // Each packet ten seconds past the last: a player's second is refused, as
  // the receiver's clock has not moved; the host's to a catching-up watcher
  // is taken.
  for (bool fromNow : {true, false}) {
    StreamCheck check(kRightKeys);
    std::string error;
    ASSERT_TRUE(check.Accept({kMaxAhead, {}}, 0, fromNow, error));
    EXPECT_EQ(check.Accept({2 * kMaxAhead, {}}, 0, fromNow, error), !fromNow) << error;
    // For a player the refusal left the horizon at kMaxAhead, and with the clock now there too,
    // the same packet is exactly kMaxAhead ahead, which is still allowed. For the host it repeats
    // a horizon already taken, which doesn't count as going back.
    EXPECT_TRUE(check.Accept({2 * kMaxAhead, {}}, kMaxAhead, fromNow, error)) << error;
  }
}

}  // namespace
}  // namespace zv::net
