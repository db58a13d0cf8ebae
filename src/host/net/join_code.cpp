#include "host/net/join_code.h"

#include <sodium.h>

#include <cstdlib>
#include <mutex>

namespace zv::net {
namespace {

constexpr size_t kCodeChars = 12;  // 60 bits, five a character

void InitSodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without a working random source no code would be secret.
    if (sodium_init() < 0) std::abort();
  });
}

// The HMAC key: a hash of the code under a name of its own.
std::array<uint8_t, crypto_auth_hmacsha256_KEYBYTES> KeyOf(const std::string& code) {
  const std::string keyed = "zorvanek join code " + code;
  std::array<uint8_t, crypto_auth_hmacsha256_KEYBYTES> key{};
  static_assert(crypto_hash_sha256_BYTES == crypto_auth_hmacsha256_KEYBYTES);
  crypto_hash_sha256(key.data(), reinterpret_cast<const unsigned char*>(keyed.data()), keyed.size());
  return key;
}

std::array<uint8_t, 32> Mac(const std::string& code, const Nonce& challenge, const Nonce& nonce) {
  InitSodium();
  auto key = KeyOf(code);
  std::array<uint8_t, 2 * sizeof(Nonce)> both{};
  std::copy(challenge.begin(), challenge.end(), both.begin());
  std::copy(nonce.begin(), nonce.end(), both.begin() + sizeof(Nonce));
  std::array<uint8_t, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256(mac.data(), both.data(), both.size(), key.data());
  sodium_memzero(key.data(), key.size());
  return mac;
}

}  // namespace

std::string MakeJoinCode() {
  InitSodium();
  std::string code;
  for (size_t i = 0; i < kCodeChars; ++i) {
    if (i != 0 && i % 4 == 0) code += '-';
    code += kCodeAlphabet[randombytes_uniform(static_cast<uint32_t>(kCodeAlphabet.size()))];
  }
  return code;
}

std::string ParseJoinCode(std::string_view typed, std::string& error) {
  std::string chars;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    if (kCodeAlphabet.find(c) == std::string_view::npos) {
      error = "no '" + std::string(1, c) + "' is in a join code";
      return "";
    }
    chars += c;
  }
  if (chars.size() != kCodeChars) {
    error = std::to_string(chars.size()) + " letters and digits, not " + std::to_string(kCodeChars);
    return "";
  }
  return chars.substr(0, 4) + "-" + chars.substr(4, 4) + "-" + chars.substr(8, 4);
}

Nonce RandomNonce() {
  InitSodium();
  Nonce n{};
  randombytes_buf(n.data(), n.size());
  return n;
}

CodeProof ProveCode(const std::string& code, const Nonce& challenge, const Nonce& nonce) {
  return Mac(code, challenge, nonce);
}

bool CheckCode(const std::string& code, const Nonce& challenge, const Nonce& nonce, const CodeProof& proof) {
  const CodeProof want = Mac(code, challenge, nonce);
  return sodium_memcmp(want.data(), proof.data(), want.size()) == 0;
}

}  // namespace zv::net
