// Join codes: who may join a host. A code is 60 random bits written as three
// groups of four characters of an alphabet without look-alikes (no I, L, O
// or U), "7KQ3-M2XD-9HTB". The code itself never crosses the network: the
// host sends a random nonce, the joiner answers with its own and an HMAC of
// both keyed from the code, and the host checks it (libsodium).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::net {

inline constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
using Nonce = std::array<uint8_t, 16>;
using CodeProof = std::array<uint8_t, 32>;

// A fresh random code.
std::string MakeJoinCode();
// The code as written ("7KQ3-M2XD-9HTB"), from what a person typed: either
// case, dashes and spaces anywhere or nowhere, O read as 0 and I or L as 1.
// Empty, with the reason, for anything else.
std::string ParseJoinCode(std::string_view typed, std::string& error);

Nonce RandomNonce();
// The joiner's answer to the host's `challenge`, with its own `nonce`.
CodeProof ProveCode(const std::string& code, const Nonce& challenge, const Nonce& nonce);
// Whether `proof` is the answer of one who knows `code` (in constant time).
bool CheckCode(const std::string& code, const Nonce& challenge, const Nonce& nonce, const CodeProof& proof);

}  // namespace zv::net
