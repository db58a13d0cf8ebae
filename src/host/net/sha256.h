// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104) in plain C++, for the
// page, which has no libsodium and, opened from a host over plain http:,
// none of the browser's own cryptography either.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zv::net {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> bytes);
std::array<uint8_t, 32> HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> message);

}  // namespace zv::net
