// The page's own SHA-256 and HMAC against libsodium's, which the desktop's
// host checks a page's proof with: lengths about every padding boundary,
// and keys shorter than, as long as and longer than a block.
#include "host/net/sha256.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace zv::net {
namespace {

std::vector<uint8_t> Counting(size_t size, uint8_t from) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(from + 31 * i);
  return bytes;
}

TEST(Sha256, AsLibsodiumAboutEveryPaddingBoundary) {
  ASSERT_GE(sodium_init(), 0);
  for (size_t size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
    const std::vector<uint8_t> bytes = Counting(size, 7);
    std::array<uint8_t, 32> want{};
    crypto_hash_sha256(want.data(), bytes.data(), bytes.size());
    EXPECT_EQ(Sha256(bytes), want) << size << " bytes";
  }
  // FIPS 180-4's own example.
  const std::string abc = "abc";
  const auto got = Sha256({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()});
  EXPECT_EQ(got[0], 0xba);
  EXPECT_EQ(got[31], 0xad);
}

TEST(HmacSha256, AsLibsodiumForShortBlockAndLongKeys) {
  ASSERT_GE(sodium_init(), 0);
  for (size_t keySize : {0, 20, 32, 64, 65, 131}) {
    for (size_t size : {0, 32, 64, 200}) {
      const std::vector<uint8_t> key = Counting(keySize, 3), message = Counting(size, 11);
      // libsodium takes no null pointer, not even for no bytes.
      const uint8_t none = 0;
      crypto_auth_hmacsha256_state state;
      crypto_auth_hmacsha256_init(&state, key.empty() ? &none : key.data(), key.size());
      crypto_auth_hmacsha256_update(&state, message.empty() ? &none : message.data(), message.size());
      std::array<uint8_t, 32> want{};
      crypto_auth_hmacsha256_final(&state, want.data());
      EXPECT_EQ(HmacSha256(key, message), want) << keySize << "-byte key, " << size << " bytes";
    }
  }
}

}  // namespace
}  // namespace zv::net
