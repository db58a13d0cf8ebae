// The input log: the key bytes of a run with their stamps, as text.
//
//   zorvanek-input 1
//   time-of-day 0            (optional, before the first event, at most once)
//   passes-per-tick 1        (optional, likewise)
//   120 F2 down              (stamp T: cycle T * kTickCycles)
//   121+4000 F2 up           (stamp T+C: C cycles later, C < kTickCycles)
//   400 byte 0xE0            (any byte as it stands)
//   end 420+100              (version 2 only: the run ended at this stamp;
//                             the last line, no earlier than any event)
//
// A log headed "zorvanek-input 2" may have the end line; one without it (a
// record cut short, or any version-1 log) says nothing of where its run
// ended. A UTF-8 byte-order mark before the header is skipped.
// '#' starts a comment anywhere; blank lines and surrounding whitespace are
// ignored. Stamps never decrease. Other tools read and write this format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/line_file.h"
#include "machine/machine.h"

namespace zv {

struct InputLog {
  std::optional<uint32_t> timeOfDay;
  std::optional<int> passesPerTick;
  std::vector<KeyEvent> events;
  std::optional<Cycle> end = std::nullopt;  // where the recorded run ended
  bool operator==(const InputLog&) const = default;
};

inline constexpr int kMaxPassesPerTick = 1000;
// Longest line the reader takes, comment included, its CR LF or LF not.
inline constexpr size_t kMaxInputLogLine = 4096;

// On failure returns false, leaves `out` alone and sets `error` to one line
// "NAME:LINE: what was expected". Time is linear in the text, and memory in
// the events read: the reader holds one line of the text at a time.
bool ParseInputLog(std::string_view text, std::string_view name, InputLog& out, std::string& error);
// As ParseInputLog with the file's contents, the path as the name; a file
// that cannot be read gives "PATH: cannot read: REASON".
bool ReadInputLog(const std::string& path, InputLog& out, std::string& error);
// As ReadInputLog, every line checked, but the events are not kept: `out`
// has the settings and the end, `lastStamp` the last event's stamp if any.
// Memory stays the same whatever the file's size.
bool ScanInputLog(const std::string& path, InputLog& out, std::optional<Cycle>& lastStamp, std::string& error);

// The events of a log file read as they are wanted, a piece of the file at a
// time, for a run that would not hold them all (a file checked with
// ScanInputLog first). Next() gives nothing at the end, or at a wrong line
// (the file changed since), which Error() then names.
class InputLogStream {
 public:
  InputLogStream();
  ~InputLogStream();
  bool Open(const std::string& path, std::string& error);
  std::optional<KeyEvent> Next();
  const std::string& Error() const { return error_; }

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
  std::string error_;
};

// The text of a log. Any log whose settings are in range and whose stamps
// never decrease reads back as an equal log.
std::string FormatInputLog(const InputLog& log);
bool WriteInputLog(const std::string& path, const InputLog& log, std::string& error);
// The header and settings lines of a log (version 2 when it has an end),
// the lines of some events, and the end line.
std::string FormatInputLogHeader(const InputLog& log);
std::string FormatInputEvents(std::span<const KeyEvent> events);
std::string FormatInputEnd(Cycle end);

// An input log written while the run goes on (a record). Each call writes
// its lines straight to the file (no buffer of the program's own), so that a
// program that is killed leaves every line appended before, whole; a write
// that fails (a full disk) takes the file back to its last whole line.
// Errors are one line, "PATH: cannot write: REASON"; after one the writer is
// closed.
class InputLogWriter {
 public:
  // Creates or empties the file and writes the header (version 2: the log
  // will end) with `settings`' time of day and pass rate (its events are
  // not written).
  bool Open(const std::string& path, const InputLog& settings, std::string& error);
  bool Append(std::span<const KeyEvent> events, std::string& error);
  // The end line: the run ended at `end`. Nothing may follow.
  bool End(Cycle end, std::string& error);
  bool Close(std::string& error);
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  LineFile file_;
};

}  // namespace zv
