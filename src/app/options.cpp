/*
 * Turns the command line and the settings file into an Options value, and writes the settings
 * file. Defs lists the options, each with an Apply that checks a text and stores it. Parser hands
 * their names to CLI11, which collects the raw texts and calls SettingsFile for the file's lines;
 * Parser then runs the Apply functions in table order and last tests how the options go together.
 * Help, usage and the text of a new settings file come from the same list. CreateSettingsFile and
 * SaveSetting work under a folder lock and replace the file by a rename.
 */
#include "app/options.h"

#include "util/text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/input_log.h"
#include "host/sync_test.h"
#include "host/net/join_code.h"
#include "host/xdg_dirs.h"
#include "machine/machine.h"

namespace zv {
namespace {

// Checks one value of an option and stores it in the options; gives what
// was expected when the value is wrong. A switch's value is "true" or "false".
using Apply = std::function<std::optional<std::string>(Options&, std::string_view)>;

// One row drives the whole treatment of an option: Parse makes the CLI11 option from it, HelpText
// prints it, and from_config asks `setting`. An empty `value` makes it a switch, and a leading '['
// makes its value optional.
struct OptionDef {
  std::string_view name;   // without the leading "--"
  std::string_view value;  // what the value looks like; empty for a switch
  std::string_view help;
  Apply apply;
  bool setting = false;              // may be given in the settings file too
  std::string_view fileLine = {};     // what a new settings file says of it, under its help
  std::string_view shortName = {};  // a one-letter alias, "-h"
  bool repeatable = false;
};

// ---- The checks, in words the help and the messages share ----

std::string Expected(std::string_view what, std::string_view got) { return "expected " + std::string(what) + ", got " + Quote(got); }

// Both limits belong to the range, so a volume of 0 or of 100 is taken.
std::optional<uint64_t> ParseWhole(std::string_view s, uint64_t lo, uint64_t hi) {
  const auto value = ParseDecimal(s, hi);
  if (!value || *value < lo) return std::nullopt;
  return value;
}

// The limits and `store` are copied into the function because it lives on in the table. `store`
// runs just for a number in range, so the casts to narrower types in the callers lose nothing.
template <typename Store>
Apply Whole(uint64_t lo, uint64_t hi, Store store) {
  return [=](Options& o, std::string_view v) -> std::optional<std::string> {
    const auto n = ParseWhole(v, lo, hi);
    if (!n) return Expected("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi), v);
    store(o, *n);
    return std::nullopt;
  };
}

Apply FileName(std::string Options::*field) {
  return [=](Options& o, std::string_view v) -> std::optional<std::string> {
    if (v.empty()) return Expected("a file name", v);
    o.*field = std::string(v);
    return std::nullopt;
  };
}

// Any word but "true" counts as false, with no message. That is enough because Parse passes "true"
// for a switch it found, and from_config refuses other words before it calls this.
Apply Switch(bool Options::*field) {
  return [=](Options& o, std::string_view v) -> std::optional<std::string> {
    o.*field = v == "true";
    return std::nullopt;
  };
}

// One of some words, each with what it sets.
template <typename Store>
Apply Choice(std::vector<std::string_view> words, Store store) {
  // Passes on the position of the matching word, so the order of the words carries meaning: "off"
  // in {"on", "off"} is 1, and a caller that stores i == 0 gets false.
  return [=](Options& o, std::string_view v) -> std::optional<std::string> {
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == v) {
        store(o, i);
        return std::nullopt;
      }
    }
    std::string list;
    for (size_t i = 0; i < words.size(); ++i)
      list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + Quote(words[i]);
    return Expected(list, v);
  };
}

std::optional<std::string> ApplyDump(Options& o, std::string_view v) {
  // The file name is whatever follows the first '=', further ones included: "100=a=b.txt" gives
  // tick 100 and "a=b.txt".
  const size_t eq = v.find('=');
  const auto tick = eq == std::string_view::npos ? std::nullopt : ParseWhole(v.substr(0, eq), 1, kMaxTicksOption);
  // Without an '=' there is no tick and the first test settles it, so eq + 1 is computed just for
  // a real position.
  if (!tick || eq + 1 == v.size())
    return Expected("T=FILE with T a whole number from 1 to " + std::to_string(kMaxTicksOption), v);
  o.dumps.emplace_back(*tick, std::string(v.substr(eq + 1)));
  return std::nullopt;
}

// "WxH", each from the picture's own size to sixteen times it.
std::optional<std::string> ApplyWindowSize(Options& o, std::string_view v) {
  const size_t x = v.find('x');
  // Both numbers are checked before either is stored, so a good width with a bad height changes
  // nothing. Without an 'x' both stay empty and the message below is given.
  const auto w = x == std::string_view::npos ? std::nullopt : ParseWhole(v.substr(0, x), 320, 640 * kMaxScale);
  const auto h = x == std::string_view::npos ? std::nullopt : ParseWhole(v.substr(x + 1), 100, 480 * kMaxScale);
  if (!w || !h)
    return Expected("WxH with W from 320 to " + std::to_string(640 * kMaxScale) + " and H from 100 to " +
                        std::to_string(480 * kMaxScale),
                    v);
  o.windowWidth = static_cast<int>(*w);
  o.windowHeight = static_cast<int>(*h);
  return std::nullopt;
}

// For config and no-config, which need a row for the help and for CLI11 but have no value to store
// here.
std::optional<std::string> Ignore(Options&, std::string_view) { return std::nullopt; }

// ---- Online play ----

std::optional<std::string> ApplyPort(std::string_view v, std::optional<uint16_t>& port) {
  const auto n = ParseWhole(v, 1, 65535);
  if (!n) return Expected("a whole number from 1 to 65535", v);
  port = static_cast<uint16_t>(*n);
  return std::nullopt;
}

// Which part this machine takes (--host, --join, --watch); only one.
std::optional<std::string> TakePart(Options& o, NetPart part) {
  // Parse applies options in table order, so with --join and --host together it is --join that
  // finds the part taken and gets the message, whichever was typed first.
  if (o.net.part != NetPart::None) return "only one of --host, --join and --watch";
  o.net.part = part;
  return std::nullopt;
}

std::optional<std::string> ApplyHost(Options& o, std::string_view v) {
  if (auto wrong = TakePart(o, NetPart::Host)) return wrong;
  // An empty value means --host stood alone: the part is taken and net.port stays as it was.
  return v.empty() ? std::nullopt : ApplyPort(v, o.net.port);
}

// ADDRESS[:PORT]: a host name or IPv4 address, and a port if given;
// ws://ADDRESS[:PORT][/] for the host's WebSocket rather than ENet.
Apply Endpoint(NetPart part) {
  return [=](Options& o, std::string_view v) -> std::optional<std::string> {
    // The part is taken before the address is checked. Options left half filled by a mistake go no
    // further, because Run hands none over when Parse fails.
    if (auto wrong = TakePart(o, part)) return wrong;
    if (v.starts_with("ws://")) {
      o.net.webSocket = true;
      v.remove_prefix(5);
      if (v.ends_with('/')) v.remove_suffix(1);
      if (v.find('/') != std::string_view::npos) return Expected("ws://ADDRESS[:PORT]", v);
    }
    const size_t colon = v.rfind(':');
    const std::string_view address = v.substr(0, colon);
    if (address.empty() || address.find_first_of(" \t") != std::string_view::npos)
      return Expected("ADDRESS[:PORT]", v);
    o.net.address = std::string(address);
    return colon == std::string_view::npos ? std::nullopt : ApplyPort(v.substr(colon + 1), o.net.port);
  };
}

// The help below gives these limits in words.
static_assert(kMaxNetDelayTicks == 364);
// Ties the numbers written out in the help and in the sample settings to the constants, so that
// changing one without the other stops the build.
static_assert(kMaxPassesPerTick == 1000 && kMaxSyncTestTicks == 64 && kDefaultVolume == 70 && kTimeOfDayWrap - 1 == 1573039 && kMaxScale == 16);

// ---- The option groups, in the order of the help ----

void AddRunOptions(std::vector<OptionDef>& defs) {
  defs.push_back({"headless", "", "no window and no audio; needs --ticks or --input", Switch(&Options::headless)});
  defs.push_back({"ticks", "N", "stop after tick N (1 to 1000000000000)",
                  Whole(1, kMaxTicksOption, [](Options& o, uint64_t n) { o.ticks = n; })});
  defs.push_back({"input", "FILE", "replay the key bytes of an input log", FileName(&Options::input)});
  defs.push_back({"record", "FILE", "write this run's key bytes as an input log", FileName(&Options::record)});
  defs.push_back({"time-of-day", "N", "start the BIOS time-of-day counter at N (0 to 1573039)",
                  Whole(0, kTimeOfDayWrap - 1, [](Options& o, uint64_t n) { o.timeOfDay = static_cast<uint32_t>(n); })});
  defs.push_back({"passes-per-tick", "K", "match-loop passes per timer tick (1 to 1000)",
                  Whole(1, kMaxPassesPerTick, [](Options& o, uint64_t n) { o.passesPerTick = static_cast<int>(n); })});
  defs.push_back({"sync-test", "R", "with --headless: go back R ticks (1 to 64) at every match pass and play them again",
                  Whole(1, kMaxSyncTestTicks, [](Options& o, uint64_t n) { o.syncTest = static_cast<int>(n); })});
}

void AddOutputOptions(std::vector<OptionDef>& defs) {
  // ApplyDump appends to a list, so this row sets `repeatable`; without it Parse refuses a second
  // --dump.
  defs.push_back({"dump", "T=FILE", "write the screen after tick T to FILE; repeatable", ApplyDump, false, "", "", true});
  defs.push_back({"trace", "FILE", "write a trace of the run to FILE", FileName(&Options::trace)});
  defs.push_back({"speaker-log", "FILE", "write the speaker's events to FILE", FileName(&Options::speakerLog)});
  defs.push_back({"wav", "FILE", "write the speaker's sound as a WAV file (with --headless)", FileName(&Options::wav)});
}

void AddWindowOptions(std::vector<OptionDef>& defs) {
  defs.push_back({"scale", "N", "window scale 1 to 16 (default: fit the screen)",
                  Whole(1, kMaxScale, [](Options& o, uint64_t n) { o.scale = static_cast<int>(n); }), true, "# scale = 2"});
  defs.push_back({"window-size", "WxH", "the window's size when no scale is given (kept in the settings file)",
                  ApplyWindowSize, true, "# window-size = 1280x960"});
  defs.push_back({"fullscreen", "", "start in full screen", Switch(&Options::fullscreen), true, "fullscreen = false"});
  defs.push_back({"aspect", "4:3|square", "pixel shape (default 4:3)",
                  Choice({"4:3", "square"}, [](Options& o, size_t i) { o.aspect = static_cast<Aspect>(i); }), true,
                  "aspect = 4:3"});
  defs.push_back({"palette", "white|green|amber", "monitor colour (default white)",
                  Choice({"white", "green", "amber"}, [](Options& o, size_t i) { o.palette = static_cast<Palette>(i); }),
                  true, "palette = white"});
  defs.push_back({"laptop-keys", "on|off", "extra keys for keyboards without a keypad",
                  Choice({"on", "off"}, [](Options& o, size_t i) { o.laptopKeys = i == 0; }), true, "laptop-keys = on"});
  defs.push_back({"volume", "N", "sound volume 0 to 100 (default 70)",
                  Whole(0, 100, [](Options& o, uint64_t n) { o.volume = static_cast<int>(n); }), true, "volume = 70"});
  defs.push_back({"screenshot-dir", "DIR", "where F12 saves screenshots (default: Pictures/zorvanek)",
                  FileName(&Options::screenshotDir), true, "# screenshot-dir = ~/Pictures/zorvanek"});
  defs.push_back({"stats", "", "show timing statistics", Switch(&Options::stats), true, "stats = false"});
  defs.push_back({"no-audio", "", "run the window without sound", Switch(&Options::noAudio), true, "no-audio = false"});
  defs.push_back({"records", "on|off", "keep every window game's record, by date and time, in ~/.local/share/zorvanek/records",
                  Choice({"on", "off"}, [](Options& o, size_t i) { o.records = i == 0; }), true, "records = off"});
}

// The options only a window uses: given with --headless, a warning.
bool IsWindowOption(std::string_view name) {
  // Builds the group a second time, for its names alone, so that membership follows from
  // AddWindowOptions: an option added there brings the --headless warning with it.
  static const std::vector<OptionDef> window = [] {
    std::vector<OptionDef> defs;
    AddWindowOptions(defs);
    return defs;
  }();
  return std::any_of(window.begin(), window.end(), [&](const OptionDef& d) { return d.name == name; });
}

void AddNetOptions(std::vector<OptionDef>& defs) {
  defs.push_back({"host", "[PORT]",
                  "wait for a second player on UDP PORT (default 28713), and for browsers on TCP PORT", ApplyHost});
  defs.push_back({"join", "ADDRESS[:PORT]", "play against the host at ADDRESS (ws://ADDRESS: over its WebSocket)",
                  Endpoint(NetPart::Join)});
  defs.push_back({"watch", "ADDRESS[:PORT]", "follow the host's game, sending no keys", Endpoint(NetPart::Watch)});
  defs.push_back({"side", "left|right", "the host's ship (default left); with --join, the ship asked for",
                  Choice({"left", "right"}, [](Options& o, size_t i) { o.net.side = static_cast<Side>(i); })});
  defs.push_back({"net-delay", "TICKS", "a fixed input delay (2 to 364 ticks) instead of the measured one",
                  Whole(2, kMaxNetDelayTicks, [](Options& o, uint64_t n) { o.net.delayTicks = static_cast<int>(n); })});
  defs.push_back({"port-mapping", "on|off", "with --host: open the port on the router by UPnP or NAT-PMP (default on; off with --headless)",
                  Choice({"on", "off"}, [](Options& o, size_t i) { o.net.portMapping = i == 0; }), true,
                  "port-mapping = on"});
  // Stands below port-mapping, and Parse applies rows in table order, so this one has the last
  // word when both are given, also over port-mapping in the settings file.
  defs.push_back({"no-port-mapping", "", "with --host: leave the router alone (the port is opened by hand)",
                  [](Options& o, std::string_view) -> std::optional<std::string> {
                    o.net.portMapping = false;
                    return std::nullopt;
                  }});
  defs.push_back({"code", "CODE", "the join code: the host's own instead of a random one, or the host's to join",
                  [](Options& o, std::string_view v) -> std::optional<std::string> {
                    std::string why;
                    o.net.code = net::ParseJoinCode(v, why);
                    if (o.net.code.empty()) return Expected("a join code like 7KQ3-M2XD-9HTB (" + why + ")", v);
                    return std::nullopt;
                  }});
  defs.push_back({"open", "", "with --host, take any player or watcher, with no join code",
                  [](Options& o, std::string_view v) -> std::optional<std::string> {
                    o.net.open = v == "true";
                    return std::nullopt;
                  }});
}

void AddProgramOptions(std::vector<OptionDef>& defs) {
  defs.push_back({"config", "FILE", "read the settings from FILE", Ignore});
  defs.push_back({"no-config", "", "read no settings file", Ignore});
  defs.push_back({"help", "", "show this help and exit", Switch(&Options::help), false, "", "-h"});
  defs.push_back({"version", "", "show the version and exit", Switch(&Options::version), false, "", "-v"});
}

const std::vector<OptionDef>& Defs() {
  // Built on the first call and left unchanged. Parse pairs these rows with CLI11's options by
  // index, and DefNamed gives out pointers into the list, so it must not change later.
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

const OptionDef* DefNamed(std::string_view name) {
  for (const OptionDef& d : Defs())
    if (d.name == name) return &d;
  return nullptr;
}

// Takes blanks, tabs and '\r' from both ends, so a file with Windows line ends reads like one
// without. A text of nothing else gives an empty string.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A wrong line of the settings file, its message complete.
struct SettingsError {
  // The type has no base class, so handlers for CLI11's own errors do not take it and it reaches
  // the one in Parse.
  std::string message;
};

// The settings file as CLI11 reads it: "name = value" lines named after the
// long options, '#' or ';' comment lines, and a [keys] section that moves
// keys. Every line is checked here, where its number is known, with the same
// checks as the command line; CLI11 then hands the values to the options the
// command line left unset.
class SettingsFile : public CLI::Config {
 public:
  // Both are kept as references and must outlive this object. Moved keys go straight into `keys`,
  // which is the keyPlaces of Parser's options, and do not pass through CLI11.
  SettingsFile(const SettingsPlace& place, KeyPlaces& keys) : place_(place), keys_(keys) {}
  // The command line's --config, --no-config and --headless, which decide
  // whether the file is read.
  const CLI::Option* config = nullptr;
  const CLI::Option* noConfig = nullptr;
  const CLI::Option* headless = nullptr;
  // mutable, because from_config is const in CLI11's interface and still has to report this path.
  // Empty means that no file was read.
  mutable std::string read;  // the path of the file read, once it is

  std::string to_config(const CLI::App*, bool, bool, std::string) const override { return DefaultSettingsText(); }

  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
    std::vector<CLI::ConfigItem> found;
    const bool named = config->count() != 0;
    // --no-config wins even over a --config given with it. A headless run reads the file just when
    // --config names it, so the user's window settings do not slip into it.
    if (noConfig->count() != 0 || (headless->count() != 0 && !named)) return found;
    read = named ? config->as<std::string>() : place_.defaultPath;
    const std::string& name = read;
    std::map<std::string, int> seenOn;
    std::map<int, std::pair<size_t, int>> placeTakenBy;  // place: the key moved there, its line
    bool inKeys = false;
    int number = 0;
    for (std::string raw; std::getline(input, raw);) {
      ++number;
      // Left in place, the mark would hide a '#' or become part of the first setting's name.
      if (number == 1 && raw.rfind(kByteOrderMark, 0) == 0) raw.erase(0, kByteOrderMark.size());
      const std::string line = Trim(raw);
      // `fail` throws, so nothing after a call to it runs. The code below counts on that: `eq` is
      // used right after the test for npos and `def` right after the test for null.
      auto fail = [&](const std::string& what) { throw SettingsError{name + ":" + std::to_string(number) + ": " + what}; };
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line.front() == '[') {
        if (line != "[keys]") fail(Expected("a setting or the section \"[keys]\"", line));
        // There is no way back: the lines from here to the end of the file are read as key moves,
        // so settings must come before.
        inKeys = true;
        continue;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos) fail(Expected("NAME = VALUE", line));
      const std::string key = Trim(std::string_view(line).substr(0, eq));
      const std::string value = Trim(std::string_view(line).substr(eq + 1));
      // The prefix keeps a key apart from a setting of the same name. A line is noted before its
      // value is looked at, so "stats = false" followed by "stats = true" counts as given again.
      const std::string where = (inKeys ? "keys." : "") + key;
      if (const auto it = seenOn.find(where); it != seenOn.end())
        fail(Quote(key) + " is given again (first on line " + std::to_string(it->second) + ")");
      seenOn[where] = number;
      if (inKeys) {
        MoveKey(key, value, number, placeTakenBy, fail);
        continue;
      }
      const OptionDef* def = DefNamed(key);
      if (def == nullptr) fail("unknown setting " + Quote(key));
      if (!def->setting) fail(Quote(key) + " is given on the command line only");
      std::string given = value;
      // Switch itself takes any word, so the two allowed ones are checked here. A true switch is
      // passed on with an empty text, like the bare option on the command line.
      if (def->value.empty()) {
        if (value != "true" && value != "false") fail(key + ": " + Expected("\"true\" or \"false\"", value));
        if (value == "false") continue;  // a switch's default: CLI11 is given nothing
        given.clear();
      }
      // The value is applied to options that are thrown away, just to get the message with its
      // line number. The real ones are filled in Parse, once CLI11 has chosen between file and
      // command line.
      Options scratch;
      if (const auto wrong = def->apply(scratch, value)) fail(key + ": " + *wrong);
      CLI::ConfigItem item;
      item.name = key;
      item.inputs = {given};
      found.push_back(std::move(item));
    }
    return found;
  }

 private:
  template <typename Fail>
  void MoveKey(const std::string& key, const std::string& value, int number,
               std::map<int, std::pair<size_t, int>>& takenBy, const Fail& fail) const {
    // The position in this list is also the slot in keys_ that gets the new place.
    const auto named = std::find(kMovableKeyNames.begin(), kMovableKeyNames.end(), key);
    if (named == kMovableKeyNames.end()) fail("unknown key " + Quote(key) + " (the keys are listed in the manual)");
    // Without a keyPlace function the place is 0 too, which fails like an unknown name. The calls
    // for F1 to F8 below are therefore reached just when the function is there.
    const int place = place_.keyPlace ? place_.keyPlace(value) : 0;
    if (place == 0) fail(key + ": " + Expected("an SDL key name such as \"Left\" or \"Keypad 4\"", value));
    for (const std::string_view gameKey : {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"})
      if (place == place_.keyPlace(gameKey)) fail(key + ": " + Quote(value) + " is the game's own key");
    const size_t index = static_cast<size_t>(named - kMovableKeyNames.begin());
    if (const auto it = takenBy.find(place); it != takenBy.end())
      fail(key + ": " + Quote(value) + " already moves " + std::string(kMovableKeyNames[it->second.first]) +
           " (line " + std::to_string(it->second.second) + ")");
    takenBy[place] = {index, number};
    keys_[index] = place;
  }

  const SettingsPlace& place_;
  KeyPlaces& keys_;
};

std::string Usage() {
  // Rows come out as "[-h|--help]", "[--ticks N]" or "[--dump T=FILE]...". An optional value keeps
  // its own brackets: "[--host [PORT]]".
  std::string out = "usage: zorvanek";
  for (const OptionDef& d : Defs()) {
    out += " [";
    if (!d.shortName.empty()) out += std::string(d.shortName) + "|";
    out += "--" + std::string(d.name);
    if (!d.value.empty()) out += " " + std::string(d.value);
    out += d.repeatable ? "]..." : "]";
  }
  return out;
}

// The option a message of CLI11 begins with ("--scale: ...", "headless was
// given ..."), if it names one.
const OptionDef* DefOfMessage(std::string_view message) {
  while (!message.empty() && message.front() == '-') message.remove_prefix(1);
  // Cuts at the first ':', '=' or blank, so "scale: ..." gives "scale". With none of them npos
  // makes the whole text the name.
  return DefNamed(message.substr(0, message.find_first_of(":= ")));
}

// Good for one run, as Run moves the options out. `argv` and `place` are not copied and must
// outlive it. A step that fails stores its message through Fail and returns false, which ends the
// work in Run.
class Parser {
 public:
  Parser(int argc, const char* const* argv, const SettingsPlace& place) : argc_(argc), argv_(argv), place_(place) {}

  ParsedOptions Run() {
    ParsedOptions result;
    // Check reads what Parse has stored, so it comes second and is skipped after a failure.
    if (Parse() && Check()) {
      result.ok = true;
      if (options_.headless)
        for (const std::string& flag : windowGiven_)
          result.warnings.push_back("zorvanek: warning: " + flag + " is for the window; --headless leaves it unused");
      result.options = std::move(options_);
    } else {
      result.error = "zorvanek: " + error_;
      result.settingsFileError = settingsFileError_;
    }
    return result;
  }

 private:
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  bool settingsFileError_ = false;

  bool Parse() {
    CLI::App app;
    // CLI11's built-in help flag is removed, so that --help can be an ordinary row of the table.
    // Extra arguments are let through here so that FailExtra can word the message afterwards.
    app.set_help_flag();
    app.allow_extras(true);
    // Shared with CLI11 and kept here as well, because `read` is needed after parsing.
    auto file = std::make_shared<SettingsFile>(place_, options_.keyPlaces);
    app.config_formatter(file);
    CLI::Option* config = app.set_config("--config", place_.defaultPath);
    // CLI11 keeps references to the elements of `values`, so the vector has its full size from the
    // start and must not grow. Index i means the same option in Defs, `values` and `bound`.
    std::vector<std::vector<std::string>> values(Defs().size());
    std::vector<CLI::Option*> bound(Defs().size(), nullptr);
    for (size_t i = 0; i < Defs().size(); ++i) {
      const OptionDef& d = Defs()[i];
      if (d.name == "config") {
        bound[i] = config;
        continue;
      }
      std::string names = "--" + std::string(d.name);
      if (!d.shortName.empty()) names = std::string(d.shortName) + "," + names;
      // A switch takes no value, a "[PORT]" takes none or one, and the rest take one per
      // appearance. allow_extra_args(false) keeps an option from swallowing the arguments behind
      // its value; take_all keeps repeats, so that the loop below can count them.
      if (d.value.empty())
        bound[i] = app.add_flag(names)->disable_flag_override();
      else if (d.value.front() == '[')  // a value that may be left out: "--host" alone
        bound[i] = app.add_option(names, values[i])->expected(0, 1)->allow_extra_args(false);
      else
        bound[i] = app.add_option(names, values[i])->take_all()->allow_extra_args(false);
      bound[i]->configurable(d.setting);
    }
    // from_config asks these three while CLI11 parses, so they have to be set before that.
    file->config = config;
    file->noConfig = app.get_option("--no-config");
    file->headless = app.get_option("--headless");

    std::vector<std::string> args;
    // CLI11 takes a vector of arguments in reverse, so the loop runs from the last one down and
    // leaves out argv[0], the program's name.
    for (int i = argc_ - 1; i >= 1; --i) args.emplace_back(argv_[i] ? argv_[i] : "");
    // The order of the handlers matters: FileError and ArgumentMismatch derive from ParseError,
    // which would take their cases if it came before them.
    try {
      app.parse(args);
    } catch (const SettingsError& e) {
      settingsFileError_ = true;
      return Fail(e.message);
    } catch (const CLI::FileError&) {
      settingsFileError_ = true;
      const std::string path = config->as<std::string>();
      std::error_code ec;
      if (std::filesystem::is_directory(path, ec)) return Fail(path + ": is a folder, not a settings file");
      return Fail(path + ": cannot read: " + std::strerror(ENOENT));
    } catch (const CLI::ArgumentMismatch& e) {
      return FailMismatch(e.what());
    } catch (const CLI::ParseError& e) {
      return Fail(e.what());
    }
    if (const auto extras = app.remaining(); !extras.empty()) return FailExtra(extras.front());
    // CLI11 takes "--fullscreen=" as the switch alone.
    for (int i = 1; i < argc_; ++i) {
      const std::string_view arg = argv_[i] ? argv_[i] : "";
      const size_t eq = arg.find('=');
      if (arg.rfind("--", 0) != 0 || eq == arg.npos) continue;
      if (const OptionDef* d = DefNamed(arg.substr(2, eq - 2)); d && d->value.empty()) return FailMismatch(arg.substr(2));
    }

    // Applies the texts in table order, not in the order typed; TakePart and --no-port-mapping
    // depend on it.
    for (size_t i = 0; i < Defs().size(); ++i) {
      const OptionDef& d = Defs()[i];
      const std::string flag = "--" + std::string(d.name);
      if (d.value.empty()) {
        const size_t count = bound[i]->count();
        if (count > 1) return Fail(flag + ": given more than once");
        // The count includes values from the settings file, so the command line is searched as
        // well: "fullscreen = true" in a file named by --config brings no warning in a headless
        // run.
        if (count != 0 && IsWindowOption(d.name) && OnCommandLine(flag)) windowGiven_.push_back(flag);
        if (count != 0) d.apply(options_, "true");
        continue;
      }
      // --config was made by set_config and is not bound to values[i], so its text comes from the
      // option itself.
      std::vector<std::string> given = d.name == "config" ? bound[i]->results() : values[i];
      if (bound[i]->count() > 1 && !d.repeatable) return Fail(flag + ": given more than once");
      if (bound[i]->count() != 0 && IsWindowOption(d.name) && OnCommandLine(flag)) windowGiven_.push_back(flag);
      if (given.empty() && bound[i]->count() != 0) given.emplace_back();  // a value left out
      for (const std::string& v : given) {
        // In "--record --trace" the second word arrives as the value of the first and is treated
        // as a forgotten file name. Written "--record=--trace" it is clearly meant and is taken.
        if (v.size() > 2 && v.substr(0, 2) == "--" && !GivenAfterEquals(flag, v))
          return Fail(flag + ": expected " + std::string(d.value) + ", got the option " + Quote(v));
        if (const auto wrong = d.apply(options_, v)) return Fail(flag + ": " + *wrong);
      }
    }
    // An empty `read` has several causes. The test below rules out --config, --no-config,
    // --headless and an empty default path; what remains is a default file that is not there, and
    // that one is to be created.
    options_.settingsFile = file->read;
    // A window run whose own settings file is not there yet creates it.
    options_.createSettingsFile = file->read.empty() && !place_.defaultPath.empty() && config->count() == 0 &&
                                  !options_.headless && app.get_option("--no-config")->count() == 0;
    if (options_.createSettingsFile) options_.settingsFile = place_.defaultPath;
    return true;
  }

  bool OnCommandLine(const std::string& flag) const {
    // Matches the flag as a whole argument or followed by '=', so a longer option name with the
    // same beginning does not count.
    return std::any_of(argv_ + 1, argv_ + argc_, [&](const char* a) {
      const std::string_view arg = a ? a : "";
      return arg == flag || arg.rfind(flag + "=", 0) == 0;
    });
  }

  bool GivenAfterEquals(const std::string& flag, const std::string& value) const {
    return std::find_if(argv_ + 1, argv_ + argc_, [&](const char* a) { return a && a == flag + "=" + value; }) !=
           argv_ + argc_;
  }

  // Rewords CLI11's complaint about a missing or unwanted value, starting from the option it
  // names; a message that names none is passed on as it is. For "--ticks=" the option's own Apply
  // supplies the text, so an option that gets there has to refuse an empty value.
  bool FailMismatch(std::string_view message) {
    const OptionDef* def = DefOfMessage(message);
    if (def == nullptr) return Fail(std::string(message));
    const std::string flag = "--" + std::string(def->name);
    if (def->value.empty()) {
      for (int i = 1; i < argc_; ++i) {
        const std::string_view arg = argv_[i] ? argv_[i] : "";
        if (arg.rfind(flag + "=", 0) == 0) return Fail(flag + ": takes no value, got " + Quote(arg.substr(flag.size() + 1)));
      }
      return Fail(flag + ": takes no value");
    }
    // "--ticks=" and "--ticks" last: CLI11 finds no value in either.
    for (int i = 1; i < argc_; ++i)
      if (argv_[i] && std::string_view(argv_[i]) == flag + "=") return Fail(flag + ": " + def->apply(options_, "").value());
    return Fail(flag + ": expected " + std::string(def->value) + ", got nothing");
  }

  bool FailExtra(const std::string& arg) {
    // Cuts off a value, so "--speed=3" is reported as "--speed". A lone "-" has size 1 and counts
    // as an argument, not as an option.
    if (arg.size() > 1 && arg[0] == '-') return Fail("unknown option " + Quote(arg.substr(0, arg.find('='))));
    return Fail("unexpected argument " + Quote(arg) + " (every argument is an option)");
  }

  bool CheckNet() {
    const Options& o = options_;
    const NetOptions& net = o.net;
    // Options that need a game online are refused here rather than ignored. --port-mapping is not
    // among them, because it is also a setting and may stand in the file for runs that are not
    // online.
    if (net.part == NetPart::None) {
      if (net.side) return Fail("--side needs --host or --join");
      if (net.delayTicks) return Fail("--net-delay needs --host or --join");
      if (!net.code.empty()) return Fail("--code needs --host, --join or --watch");
      if (net.open) return Fail("--open needs --host");
      return true;
    }
    if (net.open && net.part != NetPart::Host) return Fail("--open needs --host");
    if (net.open && !net.code.empty()) return Fail("--open: a host with --code takes only those who give it");
    if (net.part == NetPart::Watch) {
      if (net.side) return Fail("--side: a watcher plays no side");
      if (net.delayTicks) return Fail("--net-delay: a watcher sends no keys");
      if (!o.input.empty()) return Fail("--input: a watcher sends no keys");
    }
    if (net.part != NetPart::Host && (o.timeOfDay || o.passesPerTick))
      return Fail(std::string(o.timeOfDay ? "--time-of-day" : "--passes-per-tick") +
                  ": the host's settings are the game's");
    if (!o.speakerLog.empty() || !o.wav.empty()) return Fail("--speaker-log and --wav are not for online play");
    return true;
  }

  bool Check() {
    const Options& o = options_;
    // A request for help or the version skips the tests below, so "--help --wav a.wav" brings no
    // complaint about --headless. A bad value has already failed in Parse.
    if (o.help || o.version) return true;
    if (!CheckNet()) return false;
    if (!o.wav.empty() && !o.headless) return Fail("--wav needs --headless");
    if (o.syncTest != 0 && !o.headless) return Fail("--sync-test needs --headless");
    if (o.syncTest != 0 && o.net.part != NetPart::None) return Fail("--sync-test is not for online play");
    // A run without a window needs something that ends it. This holds online too, since CheckNet
    // adds its tests to these and replaces none.
    if (o.headless && !o.ticks && o.input.empty())
      return Fail("--headless needs --ticks or --input (an input log that ends the run)");
    return true;
  }

  int argc_;
  const char* const* argv_;
  const SettingsPlace& place_;
  Options options_;
  std::string error_;
  std::vector<std::string> windowGiven_;  // window options given on the command line
};

std::string CannotWrite(const std::string& path, int reason) {
  return "zorvanek: " + path + ": cannot write: " + std::strerror(reason);
}

// The file a settings path names: a symbolic link is followed, so that its
// target is the file written.
std::filesystem::path SettingsTarget(const std::string& path) {
  std::filesystem::path target = path;
  std::error_code ec;
  // The walk to the last target is needed because a rename onto the link itself would put a plain
  // file in its place. The limit of 40 ends a circle of links.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    // A relative link counts from the folder it lies in: "../dots/z.conf" found in /home/u/cfg
    // gives /home/u/cfg/../dots/z.conf.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// Holds the settings file's folder locked (flock) for its lifetime: one
// program at a time reads, changes and writes the file.
class FolderLock {
 public:
  // Locks the folder and not the file, because ReplaceFile puts a new file in the old one's place
  // and a lock on the old one would then guard nothing. An empty path means the current folder. If
  // the folder cannot be opened, fd_ is -1 and no lock is held.
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // flock waits for the present holder; a signal can break off the wait with EINTR, and it is
    // then started again.
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // and the lock with it
  }
  // A copy would close the same descriptor a second time and drop the lock early.
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// Replaces the file at `target` by `text` at once: the text goes to a new
// file of its own beside it, which is then renamed over it. The file is
// whole before and after, never half-written. Call with the folder locked.
bool ReplaceFile(const std::filesystem::path& target, const std::string& text, std::string& error) {
  // The new file has to lie in the same folder, and so on the same file system, because rename
  // cannot cross from one to another.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // Writes the real name over the X's, so from here on `temp` names the file that was made.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = CannotWrite(target.string(), errno);
    return false;
  }
  // The new file keeps the old one's permissions, or takes the usual ones.
  struct stat st {};
  // mkostemp makes a file for its owner alone, so a mode has to be set. With no old file it is
  // 0666 less the process's mask: a mask of 022 gives 0644.
  mode_t mode = 0666;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // umask tells the old mask just by setting a new one, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  // `reason` holds the first error. Once it is not 0, the later steps are skipped except for the
  // close, and the old file stays as it was.
  int reason = ::fchmod(fd, mode) == 0 ? 0 : errno;
  for (size_t done = 0; reason == 0 && done < text.size();) {
    // write may take less than it is offered, so `done` moves on by what was taken. A result of 0
    // becomes EIO, or the loop would not end.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) reason = n < 0 ? errno : EIO;
    else done += static_cast<size_t>(n);
  }
  // The text goes to the disk before the rename gives it the settings file's name; otherwise a
  // crash could leave that name on an incomplete file.
  if (reason == 0 && ::fsync(fd) != 0) reason = errno;
  if (::close(fd) != 0 && reason == 0) reason = errno;
  if (reason == 0 && ::rename(temp.c_str(), target.c_str()) != 0) reason = errno;
  if (reason == 0) return true;
  ::unlink(temp.c_str());
  error = CannotWrite(target.string(), reason);
  return false;
}

}  // namespace

// Without a base folder the path is empty, and Parse asks for no new settings file when its
// default path is empty.
std::string DefaultSettingsPath(const char* xdgConfigHome, const char* home) {
  const std::string base = XdgBaseDir(xdgConfigHome, home, ".config");
  return base.empty() ? "" : base + "/zorvanek/zorvanek.conf";
}

ParsedOptions ParseOptions(int argc, const char* const* argv, const SettingsPlace& place) {
  return Parser(argc, argv, place).Run();
}

std::string_view UsageLine() {
  // Kept for the life of the program, so the view returned stays valid.
  static const std::string usage = Usage();
  return usage;
}

std::string HelpText() {
  std::string out(UsageLine());
  out += "\n";
  for (const OptionDef& d : Defs()) {
    // The help text starts after 32 characters: "  --ticks N" has 11 and gets 21 blanks. A left
    // part of 32 or more gets two blanks instead.
    std::string left = "  --" + std::string(d.name);
    if (!d.value.empty()) left += " " + std::string(d.value);
    if (!d.shortName.empty()) left += ", " + std::string(d.shortName);
    if (left.size() < 32) left.resize(32, ' ');
    else left += "  ";
    out += left + std::string(d.help) + "\n";
  }
  return out;
}

// The text has to pass from_config: a fileLine is a comment or a valid NAME = VALUE, and [keys]
// comes last, since settings behind it would be read as keys. A line such as "# scale = 2" shows
// the form without setting anything.
std::string DefaultSettingsText() {
  std::string out =
      "# zorvanek's settings: NAME = VALUE, named after the long options (see\n"
      "# zorvanek --help). An option on the command line wins for one run.\n"
      "# The window's size and full screen are kept here when they change.\n\n";
  for (const OptionDef& d : Defs()) {
    if (!d.setting) continue;
    out += "# " + std::string(d.help) + "\n";
    out += std::string(d.fileLine) + "\n";
  }
  out +=
      "\n[keys]\n"
      "# Moves a key to another place, named as SDL names keys (\"Left\",\n"
      "# \"Keypad 4\", \"Right Shift\"); the key's own place then does nothing.\n"
      "# F1 to F8 stay the game's. The keys:\n#";
  // Puts four names on a line: a new "#" line begins before names 4, 8 and so on, counted from 0.
  for (size_t i = 0; i < kMovableKeyNames.size(); ++i)
    out += std::string(i % 4 == 0 && i != 0 ? "\n#" : "") + " " + std::string(kMovableKeyNames[i]);
  out += "\n# For example:\n# left-rotate-cw = Right\n# left-rotate-ccw = Left\n";
  return out;
}

bool CreateSettingsFile(const std::string& path, std::string& error) {
  std::error_code ec;
  // The folder must be there before FolderLock opens it. One that exists already is no error.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) {
    error = "zorvanek: " + std::filesystem::path(path).parent_path().string() + ": cannot create: " + ec.message();
    return false;
  }
  const std::filesystem::path target = SettingsTarget(path);
  // The lock is taken before the test for the file, so no other program that takes it can create
  // the file between the test and the rename.
  FolderLock lock(target.parent_path());
  std::error_code exists;
  if (std::filesystem::exists(target, exists)) return true;  // another window made it meanwhile
  return ReplaceFile(target, DefaultSettingsText(), error);
}

// Changes one setting and keeps the other lines, comments included. The value is written as given,
// so the caller has to pass one that from_config takes. A file that is not there reads as no
// lines, and the result then holds just this setting.
bool SaveSetting(const std::string& path, std::string_view name, const std::string& value, std::string& error) {
  const std::filesystem::path target = SettingsTarget(path);
  // Held from before the reading until after the writing, so two programs that save at once do not
  // undo each other's change.
  FolderLock lock(target.parent_path());
  std::ifstream in(target, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string entry = std::string(name) + " = " + value;
  size_t end = lines.size();  // where the settings before the first section end
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string line = Trim(lines[i]);
    // A name inside a section is a key and not a setting, so the search ends at the first '['.
    if (!line.empty() && line[0] == '[') {
      end = i;
      break;
    }
    const size_t eq = line.find('=');
    // A commented line such as "# scale = 2" is no match: it stays, and the setting gets a line of
    // its own.
    if (line.empty() || line[0] == '#' || line[0] == ';' || eq == std::string::npos) continue;
    if (Trim(std::string_view(line).substr(0, eq)) == name) {
      lines[i] = entry;
      done = true;
    }
  }
  // Adds the setting ahead of the blank lines that lead to the section. With the lines "volume =
  // 70", "" and "[keys]", `end` goes from 2 to 1 and the entry lands right behind the volume.
  if (!done) {
    while (end > 0 && Trim(lines[end - 1]).empty()) --end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), entry);
  }
  std::string text;
  // getline dropped the line ends, so each line gets one back, the last one included.
  for (const std::string& line : lines) text += line + "\n";
  return ReplaceFile(target, text, error);
}

}  // namespace zv
