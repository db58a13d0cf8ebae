// The command line of the zorvanek executable: parsing only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/live_settings.h"

namespace zv {

enum class Aspect { FourThree, Square };
enum class Palette { White, Green, Amber };

inline constexpr uint64_t kMaxTicksOption = 1'000'000'000'000;
inline constexpr int kMaxNetDelayTicks = 364;  // five seconds

// Online play: which part this machine takes, and where the game is.
enum class NetPart { None, Host, Join, Watch };
enum class Side { Left, Right };
struct NetOptions {
  NetPart part = NetPart::None;
  std::string address;     // --join, --watch: the host's name or address
  std::optional<uint16_t> port;  // --host PORT, or ADDRESS:PORT
  std::optional<Side> side;      // --host: the host's ship; --join: the ship asked for
  std::optional<int> delayTicks; // --net-delay
};

struct Options {
  bool headless = false;
  std::optional<uint64_t> ticks;  // stop after this tick
  std::string input, record, trace, speakerLog, wav;
  std::optional<uint32_t> timeOfDay;
  std::optional<int> passesPerTick;
  std::vector<std::pair<uint64_t, std::string>> dumps;  // tick, file; in command-line order
  bool help = false, version = false;
  // The live host's window and sound; kept but unused when headless.
  int scale = 0;  // 0: fit the screen
  bool fullscreen = false;
  Aspect aspect = Aspect::FourThree;
  Palette palette = Palette::White;
  std::optional<bool> laptopKeys;  // unset: the host's default
  int volume = kDefaultVolume;
  bool stats = false, noAudio = false;
  NetOptions net;
};

// `error` is one line, "zorvanek: ...", for the caller to print before the
// usage line and exit with status 2.
struct ParsedOptions {
  bool ok = false;
  Options options;
  std::string error;
};

// argv[0] is the program's name and is skipped. Values go as "--opt VALUE"
// or "--opt=VALUE"; only --dump may be given more than once. With --help or
// --version the checks between options are skipped.
ParsedOptions ParseOptions(int argc, const char* const* argv);
std::string_view UsageLine();  // one line, no newline
std::string HelpText();        // the usage line and one line per option, newline-terminated

}  // namespace zv
