/*
 * Turns the page's address into options in one pass. The query is cut at '&' and at the first '=',
 * both halves are decoded, and the name's position in a fixed table picks the check for its value.
 * Results gather in a local copy that reaches the caller only when every item and the final
 * cross-check pass, so a refused address leaves the caller's options as they were.
 */
#include "host/web/web_options.h"

#include <array>

#include "host/game_run.h"
#include "host/input_log.h"
#include "host/net/join_code.h"
#include "machine/machine.h"
#include "util/text.h"

namespace zv::web {
namespace {

// The longest option value shown back in a message.
constexpr size_t kShownValue = 60;

// Cuts by bytes: a value of 60 is quoted whole, one of 61 shows its first 60 and then "...".
std::string Shown(std::string_view value) {
  if (value.size() <= kShownValue) return "'" + std::string(value) + "'";
  return "'" + std::string(value.substr(0, kShownValue)) + "...'";
}

}  // namespace

std::string DecodeQueryPart(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < part.size() && HexDigit(part[i + 1]) >= 0 && HexDigit(part[i + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, a '+'. The result is not scanned again, so "%252B" ends as
      // "%2B".
      out += static_cast<char>(HexDigit(part[i + 1]) * 16 + HexDigit(part[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool ParseWebOptions(std::string_view query, WebOptions& out, std::string& error) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  WebOptions o;
  std::array<bool, 8> seen{};
  static constexpr std::array<std::string_view, 8> kNames = {"time-of-day", "passes-per-tick", "palette", "input",
                                                             "ticks",       "trace",           "join",    "watch"};
  while (!query.empty()) {
    const size_t amp = query.find('&');
    // Cutting comes before decoding, so "%26" inside a value stays data; an input address with its
    // own '&' must be written that way.
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string name = DecodeQueryPart(item.substr(0, eq));
    // A bare name counts as an empty value: "join" works like "join=", while "input" is refused
    // below.
    const std::string value = eq == std::string_view::npos ? std::string{} : DecodeQueryPart(item.substr(eq + 1));
    size_t which = 0;
    while (which < kNames.size() && kNames[which] != name) ++which;
    if (which == kNames.size()) {
      error = "unknown option " + Shown(name) +
              " in the address (the page takes time-of-day, passes-per-tick, palette, input, ticks, trace, join, "
              "watch)";
      return false;
    }
    if (seen[which]) {
      error = "option " + name + " is given twice in the address";
      return false;
    }
    seen[which] = true;
    auto bad = [&](const char* takes) {
      error = "option " + name + "=" + Shown(value) + ": " + takes;
      return false;
    };
    // The case numbers are positions in kNames, so a change to its order must be made here too.
    switch (which) {
      case 0: {
        const auto n = ParseDecimal(value, kTimeOfDayWrap - 1);
        if (!n) return bad("expected a whole number from 0 to 1573039");
        o.timeOfDay = static_cast<uint32_t>(*n);
        break;
      }
      case 1: {
        const auto n = ParseDecimal(value, kMaxPassesPerTick);
        if (!n || *n < 1) return bad("expected a whole number from 1 to 1000");
        o.passesPerTick = static_cast<int>(*n);
        break;
      }
      case 2:
        if (value == "white")
          o.palette = 0;
        else if (value == "green")
          o.palette = 1;
        else if (value == "amber")
          o.palette = 2;
        else
          return bad("expected white, green or amber");
        break;
      case 3:
        if (value.empty()) return bad("expected the address of an input log");
        o.input = value;
        break;
      case 4: {
        const auto n = ParseDecimal(value, kMaxTicks);
        if (!n || *n < 1) return bad("expected a whole number of ticks from 1");
        o.ticks = *n;
        break;
      }
      case 5:
        if (value != "1" && value != "0") return bad("expected 1 or 0");
        o.trace = value == "1";
        break;
      case 6:
      case 7: {
        // A repeated name was already refused through `seen`, so this catches join together with
        // watch, in either order.
        if (o.online != Online::None) {
          error = "the address both joins and watches";
          return false;
        }
        // No code: the host is open to anyone.
        std::string why;
        // An empty result from the parser means a malformed code, with the reason in `why`.
        if (!value.empty() && (o.code = net::ParseJoinCode(value, why)).empty())
          return bad(("expected the host's join code: " + why).c_str());
        o.online = which == 6 ? Online::Join : Online::Watch;
        break;
      }
    }
  }
  // Checked after the loop because the two options may come in either order.
  if (o.online != Online::None && !o.input.empty()) {
    error = "an input log cannot be played online";
    return false;
  }
  out = o;
  return true;
}

}  // namespace zv::web
