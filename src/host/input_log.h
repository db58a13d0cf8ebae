// The input log: the key bytes of a run with their stamps, as text.
//
//   zorvanek-input 1
//   time-of-day 0            (optional, before the first event, at most once)
//   passes-per-tick 1        (optional, likewise)
//   120 F2 down              (stamp T: cycle T * kTickCycles)
//   121+4000 F2 up           (stamp T+C: C cycles later, C < kTickCycles)
//   400 byte 0xE0            (any byte as it stands)
//
// '#' starts a comment anywhere; blank lines and surrounding whitespace are
// ignored. Stamps never decrease. Other tools read and write this format.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace zv {

struct InputLog {
  std::optional<uint32_t> timeOfDay;
  std::optional<int> passesPerTick;
  std::vector<KeyEvent> events;
  bool operator==(const InputLog&) const = default;
};

inline constexpr int kMaxPassesPerTick = 1000;
// Longest line the reader takes, comment included.
inline constexpr size_t kMaxInputLogLine = 4096;

// On failure returns false, leaves `out` alone and sets `error` to one line
// "NAME:LINE: what was expected". Time and memory are linear in the text.
bool ParseInputLog(std::string_view text, std::string_view name, InputLog& out, std::string& error);
// As ParseInputLog with the file's contents, the path as the name; a file
// that cannot be read gives "PATH: cannot read: REASON".
bool ReadInputLog(const std::string& path, InputLog& out, std::string& error);

// The text of a log. Any log whose settings are in range and whose stamps
// never decrease reads back as an equal log.
std::string FormatInputLog(const InputLog& log);
bool WriteInputLog(const std::string& path, const InputLog& log, std::string& error);
// The header and settings lines of a log, and the lines of some events.
std::string FormatInputLogHeader(const InputLog& log);
std::string FormatInputEvents(std::span<const KeyEvent> events);

// An input log written while the run goes on. Each call writes its lines
// straight to the file (no buffer of the program's own), so that a program
// that is killed leaves every line appended before, whole. Errors are one
// line, "PATH: cannot write: REASON"; after one the writer is closed.
class InputLogWriter {
 public:
  InputLogWriter() = default;
  ~InputLogWriter();
  InputLogWriter(const InputLogWriter&) = delete;
  InputLogWriter& operator=(const InputLogWriter&) = delete;

  // Creates or empties the file and writes the header with `settings`'
  // time of day and pass rate (its events are not written).
  bool Open(const std::string& path, const InputLog& settings, std::string& error);
  bool Append(std::span<const KeyEvent> events, std::string& error);
  bool Close(std::string& error);
  bool IsOpen() const { return fd_ >= 0; }

 private:
  bool Write(const std::string& text, std::string& error);
  bool Fail(std::string& error, int reason);

  int fd_ = -1;
  std::string path_;
};

}  // namespace zv
