// What a router says when asked to open a port, checked before it is used:
// its outside address, the port it opened, the lease it granted, and where
// its description sends the commands. Nothing here does input or output, so
// each rule is a plain function.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::portmap {

using Seconds = std::chrono::seconds;

// The lease asked for; the mapping is renewed well before it ends.
inline constexpr uint32_t kLeaseAsked = 3600;
// Leases outside these bounds are not believed: one shorter would have the
// host renew all the time, one longer is no lease a home router gives.
inline constexpr uint32_t kShortestLease = 30;
inline constexpr uint32_t kLongestLease = 7 * 24 * 3600;
// Renewal never comes sooner than this after the last one.
inline constexpr Seconds kSoonestRenewal{15};

// An IPv4 address in dotted decimal (four parts, 0 to 255, no leading zeros,
// nothing around it), in host byte order.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t address);

// Whether the router's outside address can be given to a friend.
enum class OutsideAddress {
  Public,    // give it
  Private,   // 10/8, 172.16/12, 192.168/16, 100.64/10: another router stands in front
  Unusable,  // 0/8, 127/8, 169.254/16, multicast, 240/4 and the broadcast: a wrong answer
};
OutsideAddress ClassifyOutside(uint32_t address);

// When to renew a lease of `granted` seconds, asked for `asked` (0 from a
// UPnP router: the mapping lasts until it is removed, and is never renewed).
// An unbelievable lease is replaced by the one asked for, and `note` says so.
struct Renewal {
  std::optional<Seconds> after;  // none: no renewal needed
  std::string note;              // empty unless the router's lease was ignored
};
Renewal RenewalFor(uint64_t granted, uint32_t asked, bool zeroIsPermanent);

// The wait before the next try after `failures` renewals in a row failed:
// 15 s, 30 s, 60 s, then every 60 s.
Seconds RetryAfter(int failures);

// The port a router says it opened: 1 to 65535, or none.
std::optional<uint16_t> CheckPort(uint64_t port);

// The host part of an "http://HOST[:PORT]/..." address (lower case), or
// none for any other form. A UPnP router's commands must go to the machine
// whose description named them.
std::optional<std::string> HttpHost(std::string_view url);

// A UPnP lease as the router writes it: decimal seconds, or none.
std::optional<uint64_t> ParseLease(std::string_view text);

}  // namespace zv::portmap
