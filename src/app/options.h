// The command line of the zorvanek executable and its settings file: one
// set of options, read from both under the same names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings_file.h"
#include "host/keymap.h"
#include "host/speaker_synth.h"

namespace zv {

enum class Aspect { FourThree, Square };
enum class Palette { White, Green, Amber };

inline constexpr int kMaxScale = 16;
inline constexpr int kMaxNetDelayTicks = 364;  // five seconds

// Online play: which part this machine takes, and where the game is.
enum class NetPart { None, Host, Join, Watch };
enum class Side { Left, Right };
struct NetOptions {
  NetPart part = NetPart::None;
  std::string address;               // --join, --watch: the host's name or address
  std::optional<uint16_t> port;      // --host PORT, or ADDRESS:PORT
  bool webSocket = false;            // ws://ADDRESS: over the host's WebSocket rather than ENet
  std::optional<Side> side;          // --host: the host's ship; --join: the ship asked for
  std::optional<int> delayTicks;     // --net-delay
  std::optional<int> rollbackTicks;  // --rollback: how far a match runs ahead on predictions (0: lockstep)
  std::string code;                  // --code, as written ("7KQ3-M2XD-9HTB"); hosting, made if not given
  bool open = false;                 // --open: the host takes anyone, with no code
  // --host: open the port on the router; unset: in a window yes, headless
  // (tests, timing runs) no.
  std::optional<bool> portMapping;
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
  int scale = 0;                          // 0: fit the screen
  int windowWidth = 0, windowHeight = 0;  // the window's size when no scale is given; 0: fit
  bool fullscreen = false;
  Aspect aspect = Aspect::FourThree;
  Palette palette = Palette::White;
  std::optional<bool> laptopKeys;  // unset: the host's default
  int volume = kDefaultVolume;
  bool stats = false, noAudio = false;
  bool records = false;  // keep every window run's record in RecordsFolder()
  KeyPlaces keyPlaces{};
  // The settings file: the one read (empty: none), or the one to create,
  // with every default, because the window run's own is not there yet.
  std::string screenshotDir;  // where F12's files go; empty: the pictures folder's zorvanek
  std::string settingsFile;
  bool createSettingsFile = false;
  NetOptions net;
  int syncTest = 0;  // --sync-test R: go back R ticks at every match pass and play them again
};

// `error` is one line, "zorvanek: ...", for the caller to print before the
// usage line and exit with status 2.
struct ParsedOptions {
  bool ok = false;
  Options options;
  std::string error;
  // The error is the settings file's: the command line's usage does not
  // help, and `options` holds the command line's own.
  bool settingsFileError = false;
  std::vector<std::string> warnings;  // lines for standard error, when ok
};

// argv[0] is the program's name and is skipped. Values go as "--opt VALUE"
// or "--opt=VALUE"; only --dump may be given more than once. A settings
// file's values count where the command line gives none. With --help or
// --version the checks between options are skipped.
ParsedOptions ParseOptions(int argc, const char* const* argv, const SettingsPlace& place = {});
std::string_view UsageLine();  // one line, no newline
std::string HelpText();        // the usage line and one line per option, newline-terminated

}  // namespace zv
