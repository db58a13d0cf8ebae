/*
 * Checks how a router's answers, which arrive as text and numbers, are turned into values the port
 * mapping can act on. Addresses, ports, leases and command URLs are either read whole or refused
 * with nullopt, with no partial result. Leases and failure counts then become waiting times. The
 * tests are mostly tables of edge cases, and they need no network.
 */
#include "host/portmap/router_answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zv::portmap {
namespace {

TEST(RouterAnswers, OnlyADottedQuadIsAnAddress) {
  const struct {
    const char* text;
    std::optional<uint32_t> address;
  } cases[] = {
      {"203.0.114.1", 0xCB007201},      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},  {"", std::nullopt},
      {"203.0.114", std::nullopt},      // three parts
      {"203.0.114.1.5", std::nullopt},  // five
      {"203.0.114.256", std::nullopt},  // a part above 255
      {"203.0.114.01", std::nullopt},   // a leading zero (octal to some readers)
      {" 203.0.114.1", std::nullopt},   // anything around it
      {"203.0.114.1\n", std::nullopt},  {"0xCB.0.114.1", std::nullopt},
      {"2001:db8::1", std::nullopt},                                           // IPv6
      {"router.example", std::nullopt}, {"1111111111111111.1", std::nullopt},  // too long to be one
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.address) << c.text;
  EXPECT_EQ(FormatIpv4(0xCB007201), "203.0.114.1");
}

TEST(RouterAnswers, AnOutsideAddressIsPublicPrivateOrImpossible) {
  const struct {
    const char* text;
    OutsideAddress kind;
  } cases[] = {
      {"203.0.114.1", OutsideAddress::Public},       {"8.8.8.8", OutsideAddress::Public},
      {"100.63.255.255", OutsideAddress::Public},    {"172.32.0.1", OutsideAddress::Public},
      {"10.0.0.1", OutsideAddress::Private},         {"172.16.0.1", OutsideAddress::Private},
      {"172.31.255.255", OutsideAddress::Private},   {"192.168.1.1", OutsideAddress::Private},
      {"100.64.0.1", OutsideAddress::Private},  // a provider's own translation
      {"0.0.0.0", OutsideAddress::Unusable},         {"127.0.0.1", OutsideAddress::Unusable},
      {"169.254.3.4", OutsideAddress::Unusable},     {"224.0.0.1", OutsideAddress::Unusable},
      {"239.255.255.250", OutsideAddress::Unusable}, {"240.0.0.1", OutsideAddress::Unusable},
      {"255.255.255.255", OutsideAddress::Unusable},
  };
  // The optional is dereferenced unchecked, so a text added to this table must be a valid dotted
  // quad.
  for (const auto& c : cases) EXPECT_EQ(ClassifyOutside(*ParseIpv4(c.text)), c.kind) << c.text;
}

TEST(RouterAnswers, RenewalComesHalfWayAndAnUnbelievableLeaseIsReplaced) {
  const struct {
    const char* name;
    uint64_t granted;
    bool zeroIsPermanent;
    // nullopt means that no renewal is due at all, which differs from a wait of 0 seconds.
    std::optional<int> after;  // seconds
    // A note is expected just where the granted lease was not believed; a lease merely longer than
    // asked is shortened without one.
    bool noted;
  } cases[] = {
      {"as asked", 3600, false, 1800, false},
      {"a shorter lease", 600, false, 300, false},
      {"the shortest believed", kShortestLease, false, 15, false},
      {"longer than asked: renewed as asked", 86400, false, 1800, false},
      {"the longest believed", kLongestLease, false, 1800, false},
      {"too short", kShortestLease - 1, false, 1800, true},
      {"one second", 1, false, 1800, true},
      {"longer than a week", kLongestLease + 1, false, 1800, true},
      {"absurdly long", ~uint64_t{0} >> 1, false, 1800, true},
      {"NAT-PMP's zero", 0, false, 1800, true},
      {"UPnP's zero: until removed", 0, true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The wait is half the smaller of the granted and the asked lease: 600 gives 300, while 86400
    // still gives 1800. A lease outside the believed range counts as the one asked for. Zero
    // depends on the protocol, hence the flag.
    const Renewal r = RenewalFor(c.granted, kLeaseAsked, c.zeroIsPermanent);
    EXPECT_EQ(r.after ? std::optional<int>(static_cast<int>(r.after->count())) : std::nullopt, c.after) << c.name;
    EXPECT_EQ(!r.note.empty(), c.noted) << c.name << ": " << r.note;
  }
  // A short lease asked for is never renewed sooner than kSoonestRenewal.
  EXPECT_EQ(RenewalFor(kShortestLease, kShortestLease, false).after, kSoonestRenewal);
  // 5 is too short to be believed, so the 20 asked for is used; its half, 10 seconds, is raised to
  // the floor.
  EXPECT_EQ(RenewalFor(5, 20, false).after, kSoonestRenewal);
}

// The argument is the number of failures so far. The wait doubles from 15 seconds and stays at 60,
// even for a count at which repeated doubling would overflow.
TEST(RouterAnswers, FailedRenewalsAreTriedAgainLessOften) {
  EXPECT_EQ(RetryAfter(1), Seconds(15));
  EXPECT_EQ(RetryAfter(2), Seconds(30));
  EXPECT_EQ(RetryAfter(3), Seconds(60));
  EXPECT_EQ(RetryAfter(1000), Seconds(60));
}

TEST(RouterAnswers, PortsAndLeasesAsTheRouterWritesThem) {
  EXPECT_EQ(CheckPort(0), std::nullopt);
  EXPECT_EQ(CheckPort(1), 1);
  EXPECT_EQ(CheckPort(65535), 65535);
  // Cut to 16 bits, 65536 would become 0, so the range has to be checked on the wider value.
  EXPECT_EQ(CheckPort(65536), std::nullopt);
  EXPECT_EQ(ParseLease("3597"), 3597u);
  EXPECT_EQ(ParseLease("0"), 0u);
  // The whole text must be decimal digits: no sign, unit, blank or exponent. The last has 23
  // digits, more than 64 bits can hold, and is refused instead of wrapping.
  for (const char* bad : {"", "-1", "3600s", " 3600", "1e9", "99999999999999999999999"})
    EXPECT_EQ(ParseLease(bad), std::nullopt) << bad;
}

TEST(RouterAnswers, TheHostOfACommandAddress) {
  const struct {
    const char* url;
    std::optional<std::string> host;
  } cases[] = {
      {"http://10.79.0.1:34583/ctl/IPConn", "10.79.0.1"},
      {"HTTP://Router.Lan/ctl", "router.lan"},
      {"http://10.79.0.1", "10.79.0.1"},
      {"http://10.79.0.1?x", "10.79.0.1"},
      {"https://10.79.0.1/ctl", std::nullopt},  // another scheme
      {"ftp://10.79.0.1/", std::nullopt},
      {"http://", std::nullopt},  // no host
      {"http://:80/ctl", std::nullopt},
      {"http://10.79.0.1:0/ctl", std::nullopt},  // a port that cannot be
      {"http://10.79.0.1:99999/ctl", std::nullopt},
      {"http://10.79.0.1:x/ctl", std::nullopt},
      {"http://user@203.0.114.9/ctl", std::nullopt},  // a host hidden behind a user
      {"http://10.79.0.1:80@203.0.114.9/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpHost(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace zv::portmap
