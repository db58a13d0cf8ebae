/*
 * Turns text and numbers from a router into values the caller can use, or into none when a value
 * breaks its rule. No function keeps state between calls, so each can be called alone and in any
 * order. Addresses are held in host byte order, first part in the top byte, which the range tests
 * and the formatting rely on.
 */
#include "host/portmap/router_answers.h"

#include <arpa/inet.h>

#include <algorithm>

#include "util/text.h"

namespace zv::portmap {

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  // inet_pton takes dotted decimal only, four parts, no leading zeros.
  if (text.empty() || text.size() > 15) return std::nullopt;
  const std::string copy(text);
  in_addr parsed{};
  if (inet_pton(AF_INET, copy.c_str(), &parsed) != 1) return std::nullopt;
  return ntohl(parsed.s_addr);
}

std::string FormatIpv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

OutsideAddress ClassifyOutside(uint32_t address) {
  const auto in = [address](uint32_t net, int bits) { return (address >> (32 - bits)) == (net >> (32 - bits)); };
  if (in(0x00000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) || in(0xE0000000, 4) || in(0xF0000000, 4))
    return OutsideAddress::Unusable;
  if (in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10))
    return OutsideAddress::Private;
  return OutsideAddress::Public;
}

Renewal RenewalFor(uint64_t granted, uint32_t asked, bool zeroIsPermanent) {
  Renewal renewal;
  if (granted == 0 && zeroIsPermanent) return renewal;
  uint64_t lease = granted;
  // A zero that does not mean permanent lands here too. With 3600 asked, 0 renews after 1800 s
  // with a note, 7200 after 1800 s without one, and 40 after 20 s.
  if (granted < kShortestLease || granted > kLongestLease) {
    renewal.note = "the router's lease of " + std::to_string(granted) + " s is not believed; renewing as for " +
                   std::to_string(asked) + " s";
    lease = asked;
  }
  // Half way through, as a DHCP client renews; never later than half the
  // lease asked for, whatever longer lease was granted.
  lease = std::min<uint64_t>(lease, asked);
  renewal.after = std::max(Seconds(static_cast<int64_t>(lease / 2)), kSoonestRenewal);
  return renewal;
}

Seconds RetryAfter(int failures) {
  if (failures <= 1) return Seconds(15);
  if (failures == 2) return Seconds(30);
  return Seconds(60);
}

std::optional<uint16_t> CheckPort(uint64_t port) {
  if (port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

std::optional<std::string> HttpHost(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (url.size() < scheme.size()) return std::nullopt;
  std::string lower(url.substr(0, scheme.size()));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  if (lower != scheme) return std::nullopt;
  const std::string_view rest = url.substr(scheme.size());
  const size_t end = rest.find_first_of(":/?#");
  std::string host(rest.substr(0, end));
  if (host.empty() || host.find('@') != std::string::npos) return std::nullopt;
  if (end != std::string_view::npos && rest[end] == ':') {
    const size_t portEnd = rest.find_first_of("/?#", end);
    const auto port = ParseDecimal(rest.substr(end + 1, portEnd - end - 1), 65535);
    if (!port || !CheckPort(*port)) return std::nullopt;
  }
  std::transform(host.begin(), host.end(), host.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return host;
}

std::optional<uint64_t> ParseLease(std::string_view text) { return ParseDecimal(text, ~uint64_t{0} >> 1); }

}  // namespace zv::portmap
