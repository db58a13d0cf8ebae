#include "app/options.h"

#include "util/text.h"

#include <array>
#include <cstdio>

#include "host/input_log.h"
#include "machine/machine.h"

namespace zv {
namespace {

enum class Id {
  Headless, Ticks, Input, Record, TimeOfDay, PassesPerTick, Dump, Trace, SpeakerLog, Wav,
  Scale, Fullscreen, AspectOpt, PaletteOpt, LaptopKeys, Volume, Stats, NoAudio, Help, Version,
  NetHost, NetJoin, NetWatch, NetSide, NetDelay,
};

struct OptionInfo {
  Id id;
  std::string_view name;   // without the leading "--"
  std::string_view value;  // what the value looks like; empty for a switch
  std::string_view help;
};

// The help below gives these limits in words.
static_assert(kMaxPassesPerTick == 1000 && kDefaultVolume == 70 && kTimeOfDayWrap - 1 == 1573039);

constexpr auto kOptions = std::to_array<OptionInfo>({
    {Id::Headless, "headless", "", "no window and no audio; needs --ticks or --input"},
    {Id::Ticks, "ticks", "N", "stop after tick N (1 to 1000000000000)"},
    {Id::Input, "input", "FILE", "replay the key bytes of an input log"},
    {Id::Record, "record", "FILE", "write this run's key bytes as an input log"},
    {Id::TimeOfDay, "time-of-day", "N", "start the BIOS time-of-day counter at N (0 to 1573039)"},
    {Id::PassesPerTick, "passes-per-tick", "K", "match-loop passes per timer tick (1 to 1000)"},
    {Id::Dump, "dump", "T=FILE", "write the screen after tick T to FILE; repeatable"},
    {Id::Trace, "trace", "FILE", "write a trace of the run to FILE"},
    {Id::SpeakerLog, "speaker-log", "FILE", "write the speaker's events to FILE"},
    {Id::Wav, "wav", "FILE", "write the speaker's sound as a WAV file (with --headless)"},
    {Id::Scale, "scale", "N", "window scale 1 to 16 (default: fit the screen)"},
    {Id::Fullscreen, "fullscreen", "", "start in full screen"},
    {Id::AspectOpt, "aspect", "4:3|square", "pixel shape (default 4:3)"},
    {Id::PaletteOpt, "palette", "white|green|amber", "monitor colour (default white)"},
    {Id::LaptopKeys, "laptop-keys", "on|off", "extra keys for keyboards without a keypad"},
    {Id::Volume, "volume", "N", "sound volume 0 to 100 (default 70)"},
    {Id::Stats, "stats", "", "show timing statistics"},
    {Id::NoAudio, "no-audio", "", "run the window without sound"},
    {Id::Help, "help", "", "show this help and exit"},
    {Id::Version, "version", "", "show the version and exit"},
    // Online play: ApplyNet and CheckNet below.
    {Id::NetHost, "host", "[PORT]", "wait for a second player on UDP PORT (default 28713)"},
    {Id::NetJoin, "join", "ADDRESS[:PORT]", "play against the host at ADDRESS"},
    {Id::NetWatch, "watch", "ADDRESS[:PORT]", "follow the host's game, sending no keys"},
    {Id::NetSide, "side", "left|right", "the host's ship (default left); with --join, the ship asked for"},
    {Id::NetDelay, "net-delay", "TICKS", "a fixed input delay (2 to 364 ticks) instead of the measured one"},
});
static_assert(kMaxNetDelayTicks == 364);

constexpr std::string_view kUsage =
    "usage: zorvanek [--headless] [--ticks N] [--input FILE] [--record FILE] [--time-of-day N] "
    "[--passes-per-tick K] [--dump T=FILE]... [--trace FILE] [--speaker-log FILE] [--wav FILE] "
    "[--scale N] [--fullscreen] [--aspect 4:3|square] [--palette white|green|amber] "
    "[--laptop-keys on|off] [--volume N] [--stats] [--no-audio] [--help] [--version] "
    "[--host [PORT] | --join ADDRESS[:PORT] | --watch ADDRESS[:PORT]] [--side left|right] [--net-delay TICKS]";

std::optional<uint64_t> ParseWhole(std::string_view s, uint64_t lo, uint64_t hi) {
  const auto value = ParseDecimal(s, hi);
  if (!value || *value < lo) return std::nullopt;
  return value;
}

class Parser {
 public:
  ParsedOptions Run(int argc, const char* const* argv) {
    ParsedOptions result;
    if (Parse(argc, argv) && Check()) {
      result.ok = true;
      result.options = std::move(options_);
    } else {
      result.error = "zorvanek: " + error_;
    }
    return result;
  }

 private:
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool Parse(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i] ? argv[i] : "";
      if (arg.size() < 3 || arg.substr(0, 2) != "--") {
        if (arg.size() > 1 && arg[0] == '-') return Fail("unknown option " + Quote(arg));
        return Fail("unexpected argument " + Quote(arg) + " (every argument is an option)");
      }
      const size_t eq = arg.find('=');
      const std::string_view name = arg.substr(2, eq == std::string_view::npos ? arg.npos : eq - 2);
      const OptionInfo* info = nullptr;
      for (const OptionInfo& o : kOptions)
        if (o.name == name) info = &o;
      if (!info) return Fail("unknown option " + Quote(arg.substr(0, eq)));
      flag_ = "--" + std::string(name);
      if (info->id != Id::Dump) {
        bool& seen = seen_[static_cast<size_t>(info->id)];
        if (seen) return Fail(flag_ + ": given more than once");
        seen = true;
      }
      std::string_view value;
      const bool optionalValue = !info->value.empty() && info->value.front() == '[';
      if (optionalValue && eq == std::string_view::npos) {
        // Takes the next word only if it is not an option.
        if (i + 1 < argc && argv[i + 1] && std::string_view(argv[i + 1]).substr(0, 2) != "--") value = argv[++i];
      } else if (info->value.empty()) {
        if (eq != std::string_view::npos) return Fail(flag_ + ": takes no value, got " + Quote(arg.substr(eq + 1)));
      } else if (eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
      } else {
        if (i + 1 >= argc || !argv[i + 1]) return Fail(flag_ + ": expected " + std::string(info->value) + ", got nothing");
        value = argv[++i];
        if (value.substr(0, 2) == "--")
          return Fail(flag_ + ": expected " + std::string(info->value) + ", got the option " + Quote(value));
      }
      if (!Apply(info->id, value)) return false;
    }
    return true;
  }

  bool Number(std::string_view value, uint64_t lo, uint64_t hi, uint64_t& out) {
    const auto n = ParseWhole(value, lo, hi);
    if (!n)
      return Fail(flag_ + ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                  ", got " + Quote(value));
    out = *n;
    return true;
  }

  bool File(std::string_view value, std::string& out) {
    if (value.empty()) return Fail(flag_ + ": expected a file name, got \"\"");
    out = std::string(value);
    return true;
  }

  bool Apply(Id id, std::string_view value) {
    Options& o = options_;
    uint64_t n = 0;
    switch (id) {
      case Id::Headless: o.headless = true; return true;
      case Id::Ticks:
        if (!Number(value, 1, kMaxTicksOption, n)) return false;
        o.ticks = n;
        return true;
      case Id::Input: return File(value, o.input);
      case Id::Record: return File(value, o.record);
      case Id::TimeOfDay:
        if (!Number(value, 0, kTimeOfDayWrap - 1, n)) return false;
        o.timeOfDay = static_cast<uint32_t>(n);
        return true;
      case Id::PassesPerTick:
        if (!Number(value, 1, kMaxPassesPerTick, n)) return false;
        o.passesPerTick = static_cast<int>(n);
        return true;
      case Id::Dump: {
        const size_t eq = value.find('=');
        const auto tick = eq == std::string_view::npos ? std::nullopt : ParseWhole(value.substr(0, eq), 1, kMaxTicksOption);
        if (!tick || eq + 1 == value.size())
          return Fail(flag_ + ": expected T=FILE with T a whole number from 1 to " + std::to_string(kMaxTicksOption) +
                      ", got " + Quote(value));
        o.dumps.emplace_back(*tick, std::string(value.substr(eq + 1)));
        return true;
      }
      case Id::Trace: return File(value, o.trace);
      case Id::SpeakerLog: return File(value, o.speakerLog);
      case Id::Wav: return File(value, o.wav);
      case Id::Scale:
        if (!Number(value, 1, 16, n)) return false;
        o.scale = static_cast<int>(n);
        return true;
      case Id::Fullscreen: o.fullscreen = true; return true;
      case Id::AspectOpt:
        if (value == "4:3") o.aspect = Aspect::FourThree;
        else if (value == "square") o.aspect = Aspect::Square;
        else return Fail(flag_ + ": expected \"4:3\" or \"square\", got " + Quote(value));
        return true;
      case Id::PaletteOpt:
        if (value == "white") o.palette = Palette::White;
        else if (value == "green") o.palette = Palette::Green;
        else if (value == "amber") o.palette = Palette::Amber;
        else return Fail(flag_ + ": expected \"white\", \"green\" or \"amber\", got " + Quote(value));
        return true;
      case Id::LaptopKeys:
        if (value == "on") o.laptopKeys = true;
        else if (value == "off") o.laptopKeys = false;
        else return Fail(flag_ + ": expected \"on\" or \"off\", got " + Quote(value));
        return true;
      case Id::Volume:
        if (!Number(value, 0, 100, n)) return false;
        o.volume = static_cast<int>(n);
        return true;
      case Id::Stats: o.stats = true; return true;
      case Id::NoAudio: o.noAudio = true; return true;
      case Id::Help: o.help = true; return true;
      case Id::Version: o.version = true; return true;
      case Id::NetHost:
      case Id::NetJoin:
      case Id::NetWatch:
      case Id::NetSide:
      case Id::NetDelay: return ApplyNet(id, value);
    }
    return true;
  }

  // ---- Online play ----

  bool Port(std::string_view value, std::optional<uint16_t>& out) {
    uint64_t n = 0;
    if (!Number(value, 1, 65535, n)) return false;
    out = static_cast<uint16_t>(n);
    return true;
  }

  // ADDRESS[:PORT]: a host name or IPv4 address, and a port if given.
  bool Endpoint(std::string_view value, NetOptions& net) {
    const size_t colon = value.rfind(':');
    const std::string_view address = value.substr(0, colon);
    if (address.empty() || address.find_first_of(" \t") != std::string_view::npos)
      return Fail(flag_ + ": expected ADDRESS[:PORT], got " + Quote(value));
    net.address = std::string(address);
    return colon == std::string_view::npos || Port(value.substr(colon + 1), net.port);
  }

  bool ApplyNet(Id id, std::string_view value) {
    NetOptions& net = options_.net;
    const bool part = id == Id::NetHost || id == Id::NetJoin || id == Id::NetWatch;
    if (part && net.part != NetPart::None) return Fail(flag_ + ": only one of --host, --join and --watch");
    uint64_t n = 0;
    switch (id) {
      case Id::NetHost:
        net.part = NetPart::Host;
        return value.empty() || Port(value, net.port);
      case Id::NetJoin:
        net.part = NetPart::Join;
        return Endpoint(value, net);
      case Id::NetWatch:
        net.part = NetPart::Watch;
        return Endpoint(value, net);
      case Id::NetSide:
        if (value == "left") net.side = Side::Left;
        else if (value == "right") net.side = Side::Right;
        else return Fail(flag_ + ": expected \"left\" or \"right\", got " + Quote(value));
        return true;
      case Id::NetDelay:
        if (!Number(value, 2, kMaxNetDelayTicks, n)) return false;
        net.delayTicks = static_cast<int>(n);
        return true;
      default: return true;
    }
  }

  bool CheckNet() {
    const Options& o = options_;
    const NetOptions& net = o.net;
    if (net.part == NetPart::None) {
      if (net.side) return Fail("--side needs --host or --join");
      if (net.delayTicks) return Fail("--net-delay needs --host or --join");
      return true;
    }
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
    if (o.help || o.version) return true;
    if (!CheckNet()) return false;
    if (!o.wav.empty() && !o.headless) return Fail("--wav needs --headless");
    if (o.headless && !o.ticks && o.input.empty())
      return Fail("--headless needs --ticks or --input (an input log that ends the run)");
    return true;
  }

  Options options_;
  std::string flag_;
  std::array<bool, kOptions.size()> seen_{};
  std::string error_;
};

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv) { return Parser().Run(argc, argv); }

std::string_view UsageLine() { return kUsage; }

std::string HelpText() {
  std::string out(kUsage);
  out += "\n";
  for (const OptionInfo& o : kOptions) {
    std::string left = "  --" + std::string(o.name);
    if (!o.value.empty()) left += " " + std::string(o.value);
    if (left.size() < 32) left.resize(32, ' ');
    else left += "  ";
    out += left + std::string(o.help) + "\n";
  }
  return out;
}

}  // namespace zv
