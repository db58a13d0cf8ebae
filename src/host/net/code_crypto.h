// What a join code's proof is made of: random bytes, SHA-256, HMAC-SHA-256
// and a comparison in constant time. The desktop takes them from libsodium
// (join_code_sodium.cpp); the page, whose browser gives its cryptography
// only to secure (https:) pages and never to a host's plain http: one, from
// its own SHA-256 (sha256.h) and the browser's random source
// (join_code_page.cpp). How a proof is composed is join_code.cpp's alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zv::net {

using Digest256 = std::array<uint8_t, 32>;

void RandomBytes(std::span<uint8_t> out);
Digest256 HashSha256(std::span<const uint8_t> bytes);
Digest256 MacHmacSha256(const Digest256& key, std::span<const uint8_t> message);
bool SameInConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b);
// Overwrites a key so that it does not stay in memory.
void Wipe(std::span<uint8_t> bytes);

}  // namespace zv::net
