#include "util/text.h"

#include <cstdio>

namespace zv {

std::string Quote(std::string_view word) {
  constexpr size_t kShown = 40;
  std::string out = "\"";
  for (size_t i = 0; i < word.size(); ++i) {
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
    if (value > max / 10) return std::nullopt;
    value *= 10;
    if (digit > max - value) return std::nullopt;
    value += digit;
  }
  return value;
}

}  // namespace zv
