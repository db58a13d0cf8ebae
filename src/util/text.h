// Reading and quoting words of outside input: the command line and input logs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// A word as it appears in a message: quoted, escaped, cut short if long.
std::string Quote(std::string_view word);

// `s` without the spaces, tabs and carriage returns around it.
std::string Trim(std::string_view s);

// Decimal digits only; fails on anything else and on values above `max`
// (checked digit by digit, so no length of digits can wrap).
std::optional<uint64_t> ParseDecimal(std::string_view s, uint64_t max);

// A byte written "0x" and two hex digits, either case.
std::optional<uint8_t> ParseHexByte(std::string_view s);

// The value of one hexadecimal digit, either case; -1 for any other character.
int HexDigit(char c);

}  // namespace zv
