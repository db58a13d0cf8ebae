// What the window tests' stand-in programs share: the count of failed checks
// (their exit status) and the comparison of key bytes, printed in hex.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zv::driver {

using Bytes = std::vector<uint8_t>;

inline int failures = 0;

#define CHECK(cond)                                                                 \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
      ++::zv::driver::failures;                                                     \
    }                                                                               \
  } while (0)

inline std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", x);
    s += buf;
  }
  return s;
}

inline void CheckBytes(const std::string& what, const Bytes& got, const Bytes& want) {
  if (got == want) return;
  std::fprintf(stderr, "%s: got [%s], want [%s]\n", what.c_str(), Hex(got).c_str(), Hex(want).c_str());
  ++failures;
}

}  // namespace zv::driver
