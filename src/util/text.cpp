/*
 * Turns words of outside input into trimmed text, numbers or printable quotes; the parsers return
 * nothing on bad input, and the hex byte parser relies on HexDigit's -1 for that.
 */
#include "util/text.h"

#include <cstdio>

namespace zv {

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

std::string Quote(std::string_view word) {
  constexpr size_t kShown = 40;
  std::string out = "\"";
  for (size_t i = 0; i < word.size(); ++i) {
    // Counts input bytes, not escaped output: a 40-byte word is shown whole, and a 41st byte turns
    // the rest into "...".
    if (i == kShown) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(word[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  out += '"';
  return out;
}

std::optional<uint64_t> ParseDecimal(std::string_view s, uint64_t max) {
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so value * 10 can't pass max. With max 100, "10" goes on to 100
    // with a last 0, but "101" fails below because digit 1 exceeds 100 - 100.
    if (value > max / 10) return std::nullopt;
    value *= 10;
    if (digit > max - value) return std::nullopt;
    value += digit;
  }
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<uint8_t> ParseHexByte(std::string_view s) {
  if (s.size() != 4 || s[0] != '0' || s[1] != 'x') return std::nullopt;
  const int hi = HexDigit(s[2]), lo = HexDigit(s[3]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return static_cast<uint8_t>(hi * 16 + lo);
}

}  // namespace zv
