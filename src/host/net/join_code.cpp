/*
 * Makes join codes, brings typed ones into the same form, and computes and checks the keyed proof
 * that a joiner holds one. MakeJoinCode and ParseJoinCode both yield the code with its dashes,
 * which matters because Mac hashes the string as it stands: the same characters without dashes
 * would give another key. ProveCode and CheckCode share Mac, so both ends work over the same
 * layout of bytes.
 */
#include "host/net/join_code.h"

#include "host/net/code_crypto.h"

namespace zv::net {
namespace {

constexpr size_t kCodeChars = 12;  // 60 bits, five a character
static_assert(kCodeAlphabet.size() == 32, "a character is five random bits");

// The HMAC key: a hash of the code under a name of its own.
Digest256 KeyOf(const std::string& code) {
  const std::string keyed = "zorvanek join code " + code;
  return HashSha256({reinterpret_cast<const uint8_t*>(keyed.data()), keyed.size()});
}

CodeProof Mac(const std::string& code, const Nonce& challenge, const Nonce& nonce) {
  Digest256 key = KeyOf(code);
  std::array<uint8_t, 2 * sizeof(Nonce)> both{};
  std::copy(challenge.begin(), challenge.end(), both.begin());
  std::copy(nonce.begin(), nonce.end(), both.begin() + sizeof(Nonce));
  const CodeProof mac = MacHmacSha256(key, both);
  Wipe(key);
  return mac;
}

}  // namespace

std::string MakeJoinCode() {
  std::array<uint8_t, kCodeChars> random{};
  RandomBytes(random);
  std::string code;
  for (size_t i = 0; i < kCodeChars; ++i) {
    if (i != 0 && i % 4 == 0) code += '-';
    // 256 is a multiple of 32, so the remainder favours no character: a byte of 77 gives 77 % 32 =
    // 13, 'D'.
    code += kCodeAlphabet[random[i] % kCodeAlphabet.size()];
  }
  return code;
}

std::string ParseJoinCode(std::string_view typed, std::string& error) {
  std::string chars;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Comes after the upper-casing, so that 'o', 'i' and 'l' are caught too, and before the
    // lookup, which would reject them.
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
  Nonce n{};
  RandomBytes(n);
  return n;
}

CodeProof ProveCode(const std::string& code, const Nonce& challenge, const Nonce& nonce) {
  return Mac(code, challenge, nonce);
}

bool CheckCode(const std::string& code, const Nonce& challenge, const Nonce& nonce, const CodeProof& proof) {
  const CodeProof want = Mac(code, challenge, nonce);
  return SameInConstantTime(want, proof);
}

}  // namespace zv::net
