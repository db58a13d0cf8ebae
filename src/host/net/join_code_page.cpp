// A join code's cryptography in the page: the browser's random source
// (crypto.getRandomValues, which a plain http: page has too) and our own
// SHA-256.
#include <emscripten.h>

#include "host/net/code_crypto.h"
#include "host/net/sha256.h"

// clang-format off
EM_JS(void, zv_random_bytes, (uint8_t* out, size_t size), {
  crypto.getRandomValues(HEAPU8.subarray(out, out + size));
});
// clang-format on

namespace zv::net {

void RandomBytes(std::span<uint8_t> out) { zv_random_bytes(out.data(), out.size()); }

Digest256 HashSha256(std::span<const uint8_t> bytes) { return Sha256(bytes); }

Digest256 MacHmacSha256(const Digest256& key, std::span<const uint8_t> message) { return HmacSha256(key, message); }

bool SameInConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  uint8_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<uint8_t>(a[i] ^ b[i]);
  return differ == 0;
}

void Wipe(std::span<uint8_t> bytes) {
  volatile uint8_t* p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

}  // namespace zv::net
