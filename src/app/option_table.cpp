/*
 * Builds a fixed list of options. An entry joins a name and its help to a rule in two parts: a
 * check that answers with an error text or nothing, and a store that writes the value into
 * Options. Rule makers such as Whole and Choice, and a few ready-made rules, are placed in the
 * list by the Add functions, group by group. OptionTable runs these once, on first use, and
 * FindOption searches the result. A store parses its text again and takes success for granted, so
 * the check has to come first.
 */
#include "app/option_table.h"

#include <optional>

#include "host/input_log.h"
#include "host/net/join_code.h"
#include "host/net/rollback.h"
#include "host/sync_test.h"
#include "host/game_run.h"
#include "machine/machine.h"
#include "util/text.h"

namespace zv {
namespace {

// ---- The rules, in words the help and the messages share ----

std::string Expected(std::string_view what, std::string_view got) {
  return "expected " + std::string(what) + ", got " + Quote(got);
}

// Both limits are inclusive. The upper one goes to ParseDecimal, the lower one is tested here, so
// "0" with the limits 1 to 16 is refused by the second test.
std::optional<uint64_t> ParseWhole(std::string_view s, uint64_t lo, uint64_t hi) {
  const auto value = ParseDecimal(s, hi);
  if (!value || *value < lo) return std::nullopt;
  return value;
}

// Both functions stay in the table after this call has returned, so they capture the limits and
// `store` by value. The second dereferences ParseWhole without a test, which holds because the
// first has taken the same text with the same limits.
template <typename Store>
ValueRule Whole(uint64_t lo, uint64_t hi, Store store) {
  return {[=](std::string_view v) {
            return ParseWhole(v, lo, hi)
                       ? std::string()
                       : Expected("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi), v);
          },
          [=](Options& o, std::string_view v) { store(o, *ParseWhole(v, lo, hi)); }};
}

// An empty name is refused; whether the file can be opened is not looked at here.
std::string CheckFileName(std::string_view v) { return v.empty() ? Expected("a file name", v) : std::string(); }
std::string CheckSwitch(std::string_view v) {
  return v == "true" || v == "false" ? std::string() : Expected("\"true\" or \"false\"", v);
}

// `field` is a pointer to a member, so one rule maker serves the input log, the trace and the
// other file options.
ValueRule FileName(std::string Options::*field) {
  return {CheckFileName, [=](Options& o, std::string_view v) { o.*field = std::string(v); }};
}

// CheckSwitch lets two words through, so comparing with "true" is enough: the other one must be
// "false".
ValueRule Switch(bool Options::*field) {
  return {CheckSwitch, [=](Options& o, std::string_view v) { o.*field = v == "true"; }};
}

// One of some words, each with what it sets.
template <typename Store>
ValueRule Choice(std::vector<std::string_view> words, Store store) {
  // Gives the position of the word, which is what `store` receives: with white, green and amber,
  // "green" gives 1. The captured views stay valid because the callers pass string literals.
  auto index = [=](std::string_view v) -> std::optional<size_t> {
    for (size_t i = 0; i < words.size(); ++i)
      if (words[i] == v) return i;
    return std::nullopt;
  };
  return {[=](std::string_view v) {
            if (index(v)) return std::string();
            // Puts nothing before the first word, " or " before the last and a comma before the
            // others, so three words read as white, green or amber, and two as on or off.
            std::string list;
            for (size_t i = 0; i < words.size(); ++i)
              list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + Quote(words[i]);
            return Expected(list, v);
          },
          [=](Options& o, std::string_view v) { store(o, *index(v)); }};
}

// T=FILE.
std::optional<std::pair<uint64_t, std::string>> ParseDump(std::string_view v) {
  // The first '=' divides the text, so a file name may hold more of them: "5=a=b" is tick 5 and
  // the file "a=b". In "5=" the sign is at 1 and the size is 2, which means an empty name and is
  // refused.
  const size_t eq = v.find('=');
  if (eq == std::string_view::npos || eq + 1 == v.size()) return std::nullopt;
  const auto tick = ParseWhole(v.substr(0, eq), 1, kMaxTicks);
  if (!tick) return std::nullopt;
  return std::pair(*tick, std::string(v.substr(eq + 1)));
}

// The store appends, so several dumps add up. OptionTable copies this rule, like the other
// constants here, on its first call, which must therefore come after they have been built.
const ValueRule kDump = {
    [](std::string_view v) {
      return ParseDump(v) ? std::string()
                          : Expected("T=FILE with T a whole number from 1 to " + std::to_string(kMaxTicks), v);
    },
    [](Options& o, std::string_view v) { o.dumps.push_back(*ParseDump(v)); }};

// "WxH", each from the picture's own size to sixteen times it.
std::optional<std::pair<int, int>> ParseWindowSize(std::string_view v) {
  // "1280x960" splits at index 4 into 1280 and 960. The upper limits come to 640 * 16 = 10240 and
  // 480 * 16 = 7680, so both casts to int are exact.
  const size_t x = v.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = ParseWhole(v.substr(0, x), 320, 640 * kMaxScale);
  const auto h = ParseWhole(v.substr(x + 1), 100, 480 * kMaxScale);
  if (!w || !h) return std::nullopt;
  return std::pair(static_cast<int>(*w), static_cast<int>(*h));
}

const ValueRule kWindowSize = {
    [](std::string_view v) {
      return ParseWindowSize(v) ? std::string()
                                : Expected("WxH with W from 320 to " + std::to_string(640 * kMaxScale) +
                                               " and H from 100 to " + std::to_string(480 * kMaxScale),
                                           v);
    },
    [](Options& o, std::string_view v) { std::tie(o.windowWidth, o.windowHeight) = *ParseWindowSize(v); }};

// ---- Online play ----

std::string CheckPort(std::string_view v) {
  // 65535 is the largest number 16 bits hold, so the cast in PortOf loses nothing once this check
  // has passed.
  return ParseWhole(v, 1, 65535) ? std::string() : Expected("a whole number from 1 to 65535", v);
}
uint16_t PortOf(std::string_view v) { return static_cast<uint16_t>(*ParseWhole(v, 1, 65535)); }

// [PORT]: the port, or nothing for the default.
const ValueRule kHost = {[](std::string_view v) { return v.empty() ? std::string() : CheckPort(v); },
                         [](Options& o, std::string_view v) {
                           // The part is set with or without a port: "--host" alone makes this
                           // machine the host and leaves net.port as it was.
                           o.net.part = NetPart::Host;
                           if (!v.empty()) o.net.port = PortOf(v);
                         }};

// ADDRESS[:PORT]: a host name or IPv4 address, and a port if given;
// ws://ADDRESS[:PORT][/] for the host's WebSocket rather than ENet.
struct Endpoint {
  bool webSocket = false;
  // These views point into the text given to ParseEndpoint, so an Endpoint must not outlive it;
  // EndpointOf copies the address into a string.
  std::string_view address, port;  // port empty: none given
};

// On failure `wrong` gets the message. A success without a port does not touch `wrong`, so callers
// hand in an empty string; the check in EndpointOf relies on this when it returns `wrong` as its
// own answer.
std::optional<Endpoint> ParseEndpoint(std::string_view v, std::string& wrong) {
  Endpoint e;
  if (v.starts_with("ws://")) {
    e.webSocket = true;
    v.remove_prefix(5);
    if (v.ends_with('/')) v.remove_suffix(1);
    if (v.find('/') != std::string_view::npos) {
      wrong = Expected("ws://ADDRESS[:PORT]", v);
      return std::nullopt;
    }
  }
  // Without a colon rfind gives npos, and substr(0, npos) is then the whole text: the address
  // stands alone and the port stays empty.
  const size_t colon = v.rfind(':');
  e.address = v.substr(0, colon);
  if (e.address.empty() || e.address.find_first_of(" \t") != std::string_view::npos) {
    wrong = Expected("ADDRESS[:PORT]", v);
    return std::nullopt;
  }
  if (colon != std::string_view::npos) {
    e.port = v.substr(colon + 1);
    wrong = CheckPort(e.port);
    if (!wrong.empty()) return std::nullopt;
  }
  return e;
}

// Serves --join and --watch, which differ just in the part they set. Without a port in the text
// net.port keeps its value.
ValueRule EndpointOf(NetPart part) {
  return {[](std::string_view v) {
            std::string wrong;
            ParseEndpoint(v, wrong);
            return wrong;
          },
          [=](Options& o, std::string_view v) {
            std::string wrong;
            const Endpoint e = *ParseEndpoint(v, wrong);
            o.net.part = part;
            o.net.webSocket = e.webSocket;
            o.net.address = std::string(e.address);
            if (!e.port.empty()) o.net.port = PortOf(e.port);
          }};
}

// ParseJoinCode gives an empty string for a code it refuses and puts the reason in `why`. What
// gets stored is its result, not the text as typed.
const ValueRule kCode = {[](std::string_view v) {
                           std::string why;
                           return net::ParseJoinCode(v, why).empty()
                                      ? Expected("a join code like 7KQ3-M2XD-9HTB (" + why + ")", v)
                                      : std::string();
                         },
                         [](Options& o, std::string_view v) {
                           std::string why;
                           o.net.code = net::ParseJoinCode(v, why);
                         }};

// The help below gives these limits in words.
static_assert(kMaxNetDelayTicks == 364 && kMaxTicks == 1'000'000'000'000);
// The help texts carry these numbers as plain literals, so a changed constant would leave the help
// wrong without a sign. The assertions stop the build until both agree again.
static_assert(net::kMaxRollbackTicks == 60 && net::kDefaultRollbackTicks == 15);
static_assert(kMaxPassesPerTick == 1000 && kMaxSyncTestTicks == 64 && kDefaultVolume == 70 &&
              kTimeOfDayWrap - 1 == 1573039 && kMaxScale == 16);

// ---- The option groups, in the order of the help ----

void AddRunOptions(std::vector<OptionDef>& defs) {
  defs.push_back({"headless", "", "no window and no audio; needs --ticks or --input", Switch(&Options::headless)});
  defs.push_back({"ticks", "N", "stop after tick N (1 to 1000000000000)",
                  Whole(1, kMaxTicks, [](Options& o, uint64_t n) { o.ticks = n; })});
  defs.push_back({"input", "FILE", "replay the key bytes of an input log", FileName(&Options::input)});
  defs.push_back({"record", "FILE", "write this run's key bytes as an input log", FileName(&Options::record)});
  defs.push_back(
      {"time-of-day", "N", "start the BIOS time-of-day counter at N (0 to 1573039)",
       Whole(0, kTimeOfDayWrap - 1, [](Options& o, uint64_t n) { o.timeOfDay = static_cast<uint32_t>(n); })});
  defs.push_back({"passes-per-tick", "K", "match-loop passes per timer tick (1 to 1000)",
                  Whole(1, kMaxPassesPerTick, [](Options& o, uint64_t n) { o.passesPerTick = static_cast<int>(n); })});
  defs.push_back({"sync-test", "R",
                  "with --headless: go back R ticks (1 to 64) at every match pass and play them again",
                  Whole(1, kMaxSyncTestTicks, [](Options& o, uint64_t n) { o.syncTest = static_cast<int>(n); })});
}

void AddOutputOptions(std::vector<OptionDef>& defs) {
  // The false and the two empty texts fill setting, fileLine and shortName, so that the last value
  // reaches `repeatable`.
  defs.push_back({"dump", "T=FILE", "write the screen after tick T to FILE; repeatable", kDump, false, "", "", true});
  defs.push_back({"trace", "FILE", "write a trace of the run to FILE", FileName(&Options::trace)});
  defs.push_back({"speaker-log", "FILE", "write the speaker's events to FILE", FileName(&Options::speakerLog)});
  defs.push_back({"wav", "FILE", "write the speaker's sound as a WAV file (with --headless)", FileName(&Options::wav)});
}

void AddWindowOptions(std::vector<OptionDef>& defs) {
  // Remembers where this group starts. The loop at the end marks whatever was added since as
  // windowOnly, so a new window option needs no flag of its own but must be pushed inside this
  // function.
  const size_t first = defs.size();
  defs.push_back({"scale", "N", "window scale 1 to 16 (default: fit the screen)",
                  Whole(1, kMaxScale, [](Options& o, uint64_t n) { o.scale = static_cast<int>(n); }), true,
                  "# scale = 2"});
  defs.push_back({"window-size", "WxH", "the window's size when no scale is given (kept in the settings file)",
                  kWindowSize, true, "# window-size = 1280x960"});
  defs.push_back({"fullscreen", "", "start in full screen", Switch(&Options::fullscreen), true, "fullscreen = false"});
  // The word's position is cast to the enumeration, so the words must stand in the order of
  // Aspect's values. palette and side depend on their order in the same way.
  defs.push_back({"aspect", "4:3|square", "pixel shape (default 4:3)",
                  Choice({"4:3", "square"}, [](Options& o, size_t i) { o.aspect = static_cast<Aspect>(i); }), true,
                  "aspect = 4:3"});
  defs.push_back(
      {"palette", "white|green|amber", "monitor colour (default white)",
       Choice({"white", "green", "amber"}, [](Options& o, size_t i) { o.palette = static_cast<Palette>(i); }), true,
       "palette = white"});
  // "on" has to be the first word, as the store takes position 0 for true; records and
  // port-mapping are built alike.
  defs.push_back({"laptop-keys", "on|off", "extra keys for keyboards without a keypad",
                  Choice({"on", "off"}, [](Options& o, size_t i) { o.laptopKeys = i == 0; }), true,
                  "laptop-keys = on"});
  defs.push_back({"volume", "N", "sound volume 0 to 100 (default 70)",
                  Whole(0, 100, [](Options& o, uint64_t n) { o.volume = static_cast<int>(n); }), true, "volume = 70"});
  defs.push_back({"screenshot-dir", "DIR", "where F12 saves screenshots (default: Pictures/zorvanek)",
                  FileName(&Options::screenshotDir), true, "# screenshot-dir = ~/Pictures/zorvanek"});
  defs.push_back({"stats", "", "show timing statistics", Switch(&Options::stats), true, "stats = false"});
  defs.push_back({"no-audio", "", "run the window without sound", Switch(&Options::noAudio), true, "no-audio = false"});
  defs.push_back({"records", "on|off",
                  "keep every window game's record, by date and time, in ~/.local/share/zorvanek/records",
                  Choice({"on", "off"}, [](Options& o, size_t i) { o.records = i == 0; }), true, "records = off"});
  for (size_t i = first; i < defs.size(); ++i) defs[i].windowOnly = true;
}

void AddNetOptions(std::vector<OptionDef>& defs) {
  defs.push_back(
      {"host", "[PORT]", "wait for a second player on UDP PORT (default 28713), and for browsers on TCP PORT", kHost});
  defs.push_back({"join", "ADDRESS[:PORT]", "play against the host at ADDRESS (ws://ADDRESS: over its WebSocket)",
                  EndpointOf(NetPart::Join)});
  defs.push_back({"watch", "ADDRESS[:PORT]", "follow the host's game, sending no keys", EndpointOf(NetPart::Watch)});
  defs.push_back({"side", "left|right", "the host's ship (default left); with --join, the ship asked for",
                  Choice({"left", "right"}, [](Options& o, size_t i) { o.net.side = static_cast<Side>(i); })});
  defs.push_back({"net-delay", "TICKS", "a fixed input delay (2 to 364 ticks) instead of the measured one",
                  Whole(2, kMaxNetDelayTicks, [](Options& o, uint64_t n) { o.net.delayTicks = static_cast<int>(n); })});
  // 0 is a value like the others here, not a missing one, hence the lower limit of 0 where
  // net-delay starts at 2.
  defs.push_back(
      {"rollback", "TICKS",
       "how far a match may run ahead of the other side on predicted keys (0 to 60, default 15; 0: lockstep)",
       Whole(0, net::kMaxRollbackTicks, [](Options& o, uint64_t n) { o.net.rollbackTicks = static_cast<int>(n); })});
  defs.push_back({"port-mapping", "on|off",
                  "with --host: open the port on the router by UPnP or NAT-PMP (default on; off with --headless)",
                  Choice({"on", "off"}, [](Options& o, size_t i) { o.net.portMapping = i == 0; }), true,
                  "port-mapping = on"});
  defs.push_back({"no-port-mapping",
                  "",
                  "with --host: leave the router alone (the port is opened by hand)",
                  {CheckSwitch, [](Options& o, std::string_view v) {
                     // "false" leaves net.portMapping alone instead of switching it on, so this
                     // option can take the mapping away but not ask for it.
                     if (v == "true") o.net.portMapping = false;
                   }}});
  // defs.back() is the entry just pushed, so this line has to stay directly behind it.
  defs.back().sets = "port-mapping";
  defs.push_back(
      {"code", "CODE", "the join code: the host's own instead of a random one, or the host's to join", kCode});
  defs.push_back({"open",
                  "",
                  "with --host, take any player or watcher, with no join code",
                  {CheckSwitch, [](Options& o, std::string_view v) { o.net.open = v == "true"; }}});
}

void AddProgramOptions(std::vector<OptionDef>& defs) {
  // The command line's reader looks at these two itself: they set nothing.
  defs.push_back({"config", "FILE", "read the settings from FILE", {CheckFileName, [](Options&, std::string_view) {}}});
  defs.push_back({"no-config", "", "read no settings file", {CheckSwitch, [](Options&, std::string_view) {}}});
  defs.push_back({"help", "", "show this help and exit", Switch(&Options::help), false, "", "-h"});
  defs.push_back({"version", "", "show the version and exit", Switch(&Options::version), false, "", "-v"});
}

}  // namespace

// The list is built at the first call and not changed afterwards, so the reference, and the
// pointers FindOption gives, stay valid while the program runs. The order of the five calls is the
// order of the entries.
const std::vector<OptionDef>& OptionTable() {
  static const std::vector<OptionDef> defs = [] {
    std::vector<OptionDef> all;
    AddRunOptions(all);
    AddOutputOptions(all);
    AddWindowOptions(all);
    AddNetOptions(all);
    AddProgramOptions(all);
    return all;
  }();
  return defs;
}

// Compares full names; a short alias such as "-h" is not looked at and finds nothing.
const OptionDef* FindOption(std::string_view name) {
  for (const OptionDef& d : OptionTable())
    if (d.name == name) return &d;
  return nullptr;
}

}  // namespace zv
