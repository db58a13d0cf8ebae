// A join code's cryptography on the desktop: libsodium's.
#include <sodium.h>

#include <cstdlib>
#include <mutex>

#include "host/net/code_crypto.h"

namespace zv::net {
namespace {

// sodium_init gives 1 when the library is already set up and a negative value on failure, so a
// repeat is no error. Concurrent first callers wait in call_once until it is done.
void InitSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without a working random source no code would be secret.
    if (sodium_init() < 0) std::abort();
  });
}

// The libsodium calls below take bare pointers for digest and key, so a size that differed would
// read or write past the array.
static_assert(crypto_hash_sha256_BYTES == sizeof(Digest256));
static_assert(crypto_auth_hmacsha256_KEYBYTES == sizeof(Digest256));
static_assert(crypto_auth_hmacsha256_BYTES == sizeof(Digest256));

}  // namespace

void RandomBytes(std::span<uint8_t> out) {
  InitSodium();
  randombytes_buf(out.data(), out.size());
}

Digest256 HashSha256(std::span<const uint8_t> bytes) {
  InitSodium();
  Digest256 out{};
  crypto_hash_sha256(out.data(), bytes.data(), bytes.size());
  return out;
}

Digest256 MacHmacSha256(const Digest256& key, std::span<const uint8_t> message) {
  InitSodium();
  Digest256 out{};
  crypto_auth_hmacsha256(out.data(), message.data(), message.size(), key.data());
  return out;
}

bool SameInConstantTime(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // The sizes must match first, as sodium_memcmp takes one length for both buffers.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void Wipe(std::span<uint8_t> bytes) { sodium_memzero(bytes.data(), bytes.size()); }

}  // namespace zv::net
