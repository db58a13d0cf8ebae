/*
 * Checks when a game asks the router for an open port, and what the player is then told. The first
 * test sends a settings file and a command line through the real parser and asks WantsPortMapping
 * about the result. The second fills in port-mapping events by hand and compares the texts made
 * from them, so it needs no router.
 */
#include "app/router_port.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace zv {
namespace {

// The stream is a temporary, closed at the end of its statement, so the settings are on disk
// before ParseOptions reads them. Truncating keeps one case's settings out of the next.
ParsedOptions ParseWithFile(const std::string& settings, std::vector<const char*> args) {
  const std::string path = testing::TempDir() + "zv_router_port.conf";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << settings;
  args.insert(args.begin(), "zorvanek");
  return ParseOptions(static_cast<int>(args.size()), args.data(), {path, nullptr});
}

TEST(RouterPort, OnForAHostUnlessTurnedOff) {
  // The table fixes the precedence: the command line beats the file, and the file beats the
  // default, which is on only for a host that is not headless.
  const struct {
    const char* settings;
    std::vector<const char*> args;
    bool wanted;
  } cases[] = {
      {"", {"--host"}, true},
      {"", {"--host", "--no-port-mapping"}, false},
      {"", {"--host", "--port-mapping", "off"}, false},
      {"port-mapping = off\n", {"--host"}, false},
      {"port-mapping = off\n", {"--host", "--port-mapping=on"}, true},  // the command line wins
      {"port-mapping = on\n", {"--host", "--no-port-mapping"}, false},
      {"", {"--join", "10.0.0.2"}, false},  // only a host has a port to open
      {"", {}, false},
      // Headless hosts (tests, timing runs) leave the router alone unless asked.
      {"", {"--headless", "--ticks", "9", "--host"}, false},
      {"", {"--headless", "--ticks", "9", "--host", "--port-mapping", "on"}, true},
  };
  for (const auto& c : cases) {
    const ParsedOptions p = ParseWithFile(c.settings, c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(WantsPortMapping(p.options), c.wanted) << c.settings << " " << (c.args.empty() ? "" : c.args.back());
  }
  const ParsedOptions bad = ParseWithFile("port-mapping = maybe\n", {"--host"});
  // Searched as a part because the text before ":1:", the line number, is not fixed here.
  EXPECT_NE(bad.error.find(":1: port-mapping: expected \"on\" or \"off\", got \"maybe\""), std::string::npos)
      << bad.error;
}

TEST(RouterPort, WhatAFriendIsGiven) {
  using Kind = portmap::PortMapEvent::Kind;
  portmap::PortMapEvent mapped;
  mapped.kind = Kind::Mapped;
  mapped.method = "UPnP";
  // The address is packed highest byte first: CB, 00, 72, 01 is 203.0.114.1.
  mapped.outside = 0xCB007201;
  mapped.publicPort = 28713;
  // Shown with one decimal, hence "1.0 s" below.
  mapped.seconds = 1.04;
  EXPECT_EQ(portmap::DescribeEvent(mapped, 28713),
            "port mapping: UDP port 28713 is open on the router (UPnP, 1.0 s); a friend outside joins with --join "
            "203.0.114.1:28713");
  EXPECT_EQ(portmap::FriendJoins(mapped), "203.0.114.1:28713");
  mapped.tcp = true;
  mapped.tcpPublicPort = 28713;
  EXPECT_EQ(portmap::DescribeEvent(mapped, 28713, " --code 7KQ3-M2XD-9HTB"),
            "port mapping: UDP and TCP port 28713 are open on the router (UPnP, 1.0 s); a friend outside joins with "
            "--join 203.0.114.1:28713 --code 7KQ3-M2XD-9HTB, or opens http://203.0.114.1:28713/ in a browser");
  mapped.tcp = false;
  // The router may open another port outside than the host's own.
  mapped.publicPort = 40000;
  // The friend gets the router's outside port, 40000, not the host's 28713.
  EXPECT_NE(portmap::DescribeEvent(mapped, 28713).find("--join 203.0.114.1:40000"), std::string::npos);
  // The address is still set, but FriendJoins must now give nothing.
  mapped.outsidePrivate = true;
  EXPECT_NE(portmap::DescribeEvent(mapped, 28713).find("another router stands in front"), std::string::npos);
  EXPECT_EQ(portmap::FriendJoins(mapped), std::nullopt);
  // outsidePrivate is still true here, so this also shows that a missing address is reported ahead
  // of a private one.
  mapped.outside.reset();
  EXPECT_NE(portmap::DescribeEvent(mapped, 28713).find("did not say its outside address"), std::string::npos);
  EXPECT_EQ(portmap::FriendJoins(mapped), std::nullopt);

  // With no mapping, the port to open by hand is the one passed in, 4000.
  portmap::PortMapEvent none;
  none.kind = Kind::NotMapped;
  none.text = "no UPnP router answered; no gateway (no default route)";
  EXPECT_EQ(portmap::DescribeEvent(none, 4000),
            "port mapping: none (no UPnP router answered; no gateway (no default route)); for a friend outside, open "
            "UDP port 4000 on the router by hand, forwarded to this computer; players on this network join this "
            "computer's own address");
}

}  // namespace
}  // namespace zv
