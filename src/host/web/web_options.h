// The page's options, read from its address:
//   ?time-of-day=N&passes-per-tick=K&palette=white|green|amber&input=URL
// and, for tests and tools, ticks=N (stop after tick N) and trace=1 (keep
// the trace of every tick for the page's test hook). Opened from a desktop
// host, ?join=CODE plays the other ship and ?watch=CODE watches, CODE being
// the host's join code (empty for a host open to anyone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::web {

enum class Online : uint8_t { None, Join, Watch };

struct WebOptions {
  std::optional<uint32_t> timeOfDay;
  std::optional<int> passesPerTick;
  std::optional<int> palette;  // 0 white, 1 green, 2 amber
  std::string input;           // the input log's address, as given
  std::optional<uint64_t> ticks;
  bool trace = false;
  Online online = Online::None;
  std::string code;  // the join code to prove, as written ("7KQ3-M2XD-9HTB")
};

// `query` is the address's search part, with or without its '?'. On a bad
// option gives false and one line in `error` naming it and what it takes.
bool ParseWebOptions(std::string_view query, WebOptions& out, std::string& error);

// %XX and '+' decoded; a '%' without two hex digits stays as it is.
std::string DecodeQueryPart(std::string_view part);

}  // namespace zv::web
