/*
 * Turns input logs into text and back. A log read from a file goes piece by piece from LogFile
 * into Parser, which puts whole lines together, splits each into words and hands these to the
 * header, setting, event or end check; the first wrong line sets the error and ends the reading.
 * Events land in the log, in a stream's queue, or nowhere. The writing half makes lines in the
 * form the parser takes, and InputLogWriter adds them to a file as the run goes on.
 */
#include "host/input_log.h"

#include "util/text.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "host/line_file.h"
#include "machine/scancodes.h"

namespace zv {
namespace {

constexpr std::string_view kHeaderWord = "zorvanek-input";
// Version 2 adds the end line; a reader takes both.
constexpr std::string_view kVersion = "1";
constexpr std::string_view kEndedVersion = "2";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTimeOfDay = "time-of-day";
constexpr std::string_view kPassesPerTick = "passes-per-tick";
// The last tick whose first cycle still fits in a Cycle; because of it, Stamp can multiply by
// kTickCycles without overflow.
constexpr uint64_t kMaxStampTick = std::numeric_limits<Cycle>::max() / kTickCycles;

// The CR of a CR LF ending counts as space, so it drops off when the line is split.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool AllDigits(std::string_view s) {
  // An empty part is no number, which makes Stamp refuse "+5" and "5+".
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string StampText(Cycle stamp) {
  // A stamp 4000 cycles into tick 121 gives "121+4000"; one at the very start of tick 120 gives
  // just "120".
  const uint64_t tick = stamp / kTickCycles, offset = stamp % kTickCycles;
  std::string out = std::to_string(tick);
  if (offset != 0) out += "+" + std::to_string(offset);
  return out;
}

// Reads a log a piece at a time: Feed() the text in any pieces, then
// Finish(). Holds one line (at most kMaxInputLogLine characters) besides the
// log itself, and stops at the first wrong line.
class Parser {
 public:
  explicit Parser(std::string_view name) : name_(name) {}
  // The events go to `sink` as they are read, or are only checked; the log
  // Finish gives has none.
  void SendEventsTo(std::deque<KeyEvent>* sink) { sink_ = sink; }
  void KeepNoEvents() { keep_ = false; }
  std::optional<Cycle> LastStamp() const { return last_; }

  // False at the first wrong line; `Error()` then says why.
  bool Feed(std::string_view text) {
    if (!error_.empty()) return false;
    for (const char ch : text) {
      if (ch == '\n') {
        if (!EndLine()) return false;
        continue;
      }
      // A byte-order mark at the start of the file is no part of the first line.
      const size_t room = kMaxInputLogLine + 1 + (line_ == 0 ? kByteOrderMark.size() : 0);
      // This keeps a text without line ends from filling the memory. The room is 4097 characters,
      // one more than the limit for a CR, and 4100 on the first line for a byte-order mark;
      // EndLine then applies the exact limit.
      if (pending_.size() >= room) {
        // line_ counts finished lines, so the line still being read is counted before Fail names
        // it.
        ++line_;
        return Fail("expected a line of at most " + std::to_string(kMaxInputLogLine) + " characters, got a longer one");
      }
      const auto c = static_cast<unsigned char>(ch);
      // Tested as unsigned, since a plain char may be negative: bytes from 0x80 up pass, so a
      // comment may hold UTF-8 text.
      if ((c < 0x20 && !IsSpace(ch)) || c == 0x7F) {
        ++line_;
        char buf[48];
        std::snprintf(buf, sizeof buf, "expected text, got the control byte 0x%02X", c);
        return Fail(buf);
      }
      pending_.push_back(ch);
    }
    return true;
  }

  bool Finish(InputLog& out) {
    if (!error_.empty()) return false;
    // A last line without a line feed is still a line.
    if (!pending_.empty() && !EndLine()) return false;
    if (!headerSeen_) {
      if (line_ == 0) line_ = 1;
      return Fail("expected \"zorvanek-input 1\" as the first line, got end of file");
    }
    out = std::move(log_);
    return true;
  }

  std::string& Error() { return error_; }

 private:
  bool EndLine() {
    ++line_;
    std::string_view raw = pending_;
    if (line_ == 1 && raw.substr(0, kByteOrderMark.size()) == kByteOrderMark) raw.remove_prefix(kByteOrderMark.size());
    // The same limit whether the line ends in LF or in CR LF.
    const size_t length = raw.size() - (!raw.empty() && raw.back() == '\r' ? 1 : 0);
    if (length > kMaxInputLogLine)
      return Fail("expected a line of at most " + std::to_string(kMaxInputLogLine) + " characters, got a longer one");
    const bool ok = Line(raw);
    // The words are views into pending_, so it is emptied only once Line is done with them.
    pending_.clear();
    return ok;
  }

  bool Fail(std::string_view what) {
    error_ = std::string(name_) + ":" + std::to_string(line_) + ": " + std::string(what);
    return false;
  }

  bool Line(std::string_view raw) {
    // Cut before the split, so "down#x" still reads as "down".
    if (const size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);

    words_.clear();
    size_t i = 0;
    while (i < raw.size()) {
      while (i < raw.size() && IsSpace(raw[i])) ++i;
      const size_t start = i;
      while (i < raw.size() && !IsSpace(raw[i])) ++i;
      if (i > start) words_.push_back(raw.substr(start, i - start));
    }
    if (words_.empty()) return true;

    if (!headerSeen_) return Header(raw);
    // Blank and comment lines have returned above, so they may still follow the end line.
    if (endLine_ != 0)
      return Fail("expected nothing after the end line (line " + std::to_string(endLine_) + "), got " +
                  Quote(words_[0]));
    // In a version 1 log "end" goes on to Event, which refuses it as no stamp.
    if (words_[0] == kEnd && ended_) return End();
    if (words_[0] == kTimeOfDay || words_[0] == kPassesPerTick) return Setting();
    return Event();
  }

  bool Header(std::string_view raw) {
    // Tested before the general form, so that "zorvanek-input 3" is answered with its unsupported
    // version and not with a missing header.
    if (words_[0] == kHeaderWord && words_.size() >= 2 && words_[1] != kVersion && words_[1] != kEndedVersion)
      return Fail("expected \"zorvanek-input 1\" or \"zorvanek-input 2\", got the unsupported version " +
                  Quote(words_[1]));
    if (words_.size() != 2 || words_[0] != kHeaderWord) {
      size_t a = 0, b = raw.size();
      while (a < b && IsSpace(raw[a])) ++a;
      while (b > a && IsSpace(raw[b - 1])) --b;
      return Fail("expected \"zorvanek-input 1\" as the first line, got " + Quote(raw.substr(a, b - a)));
    }
    headerSeen_ = true;
    ended_ = words_[1] == kEndedVersion;
    return true;
  }

  // "end STAMP": where the recorded run ended (version 2).
  bool End() {
    if (words_.size() < 2) return Fail("expected a stamp after \"end\", got end of line");
    Cycle stamp = 0;
    if (!Stamp(words_[1], "a stamp (\"T\" or \"T+C\") after \"end\"", stamp)) return false;
    if (last_ && stamp < *last_)
      return Fail("expected an end no earlier than the last event (" + StampText(*last_) + "), got " +
                  Quote(words_[1]));
    if (words_.size() > 2) return Fail("expected end of line after the end, got " + Quote(words_[2]));
    log_.end = stamp;
    // Lines count from 1, so 0 can stand for no end line yet.
    endLine_ = line_;
    return true;
  }

  bool Setting() {
    const std::string_view setting = words_[0];
    const bool isTime = setting == kTimeOfDay;
    int& seenOn = isTime ? timeOfDayLine_ : passesLine_;
    // last_ is set by events alone, so it shows whether the time for settings is over.
    if (last_)
      return Fail("expected an event, got the setting " + Quote(setting) + " (settings come before the first event)");
    if (seenOn != 0)
      return Fail("expected " + Quote(setting) + " at most once, got it again (first on line " +
                  std::to_string(seenOn) + ")");
    const uint64_t lo = isTime ? 0 : 1;
    const uint64_t hi = isTime ? kTimeOfDayWrap - 1 : kMaxPassesPerTick;
    const std::string expected = "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                                 " after " + Quote(setting) + ", got ";
    if (words_.size() < 2) return Fail(expected + "end of line");
    const auto value = ParseDecimal(words_[1], hi);
    // ParseDecimal is given only the upper bound; the lower one is tested here and refuses
    // "passes-per-tick 0".
    if (!value || *value < lo) return Fail(expected + Quote(words_[1]));
    if (words_.size() > 2) return Fail("expected end of line after the setting, got " + Quote(words_[2]));
    if (isTime)
      log_.timeOfDay = static_cast<uint32_t>(*value);
    else
      log_.passesPerTick = static_cast<int>(*value);
    seenOn = line_;
    return true;
  }

  // Reads "T" or "T+C" into `stamp`; `what` is what a word that is no stamp was expected to be.
  bool Stamp(std::string_view word, std::string_view what, Cycle& stamp) {
    const size_t plus = word.find('+');
    const std::string_view tickPart = word.substr(0, plus);
    const std::string_view offsetPart = plus == std::string_view::npos ? std::string_view("0") : word.substr(plus + 1);
    // Digits first, ranges after: a word like "F2" gets the caller's message about what belongs
    // here, while a number too large gets one that states the range.
    if (!AllDigits(tickPart) || !AllDigits(offsetPart))
      return Fail("expected " + std::string(what) + ", got " + Quote(word));
    const auto tick = ParseDecimal(tickPart, kMaxStampTick);
    if (!tick) return Fail("expected a stamp tick from 0 to " + std::to_string(kMaxStampTick) + ", got " + Quote(word));
    const auto offset = ParseDecimal(offsetPart, kTickCycles - 1);
    if (!offset)
      return Fail("expected a stamp offset from 0 to " + std::to_string(kTickCycles - 1) + ", got " + Quote(word));
    const Cycle base = *tick * kTickCycles;
    // On the last tick not every offset need fit. Comparing with what is left above base avoids a
    // sum that wraps.
    if (*offset > std::numeric_limits<Cycle>::max() - base)
      return Fail("expected a stamp no later than " + StampText(std::numeric_limits<Cycle>::max()) + ", got " +
                  Quote(word));
    stamp = base + *offset;
    return true;
  }

  bool Event() {
    const std::string_view stampWord = words_[0];
    Cycle stamp = 0;
    if (!Stamp(stampWord,
               ended_ ? "a stamp (\"T\" or \"T+C\"), \"time-of-day\", \"passes-per-tick\" or \"end\""
                      : "a stamp (\"T\" or \"T+C\"), \"time-of-day\" or \"passes-per-tick\"",
               stamp))
      return false;
    // Equal stamps are allowed and keep the order of their lines.
    if (last_ && stamp < *last_)
      return Fail("expected a stamp no earlier than the one before (" + StampText(*last_) + "), got " +
                  Quote(stampWord));

    if (words_.size() < 2) return Fail("expected a key name or \"byte\" after the stamp, got end of line");
    uint8_t byte = 0;
    if (words_[1] == "byte") {
      if (words_.size() < 3) return Fail("expected a byte 0x00 to 0xFF after \"byte\", got end of line");
      const auto value = ParseHexByte(words_[2]);
      if (!value) return Fail("expected a byte 0x00 to 0xFF after \"byte\", got " + Quote(words_[2]));
      byte = *value;
    } else {
      const auto make = scan::MakeCodeByName(words_[1]);
      if (!make) return Fail("expected a key name or \"byte\" after the stamp, got " + Quote(words_[1]));
      if (words_.size() < 3) return Fail("expected \"down\" or \"up\" after the key name, got end of line");
      if (words_[2] == "down")
        byte = *make;
      else if (words_[2] == "up")
        byte = static_cast<uint8_t>(*make | scan::kBreak);
      else
        return Fail("expected \"down\" or \"up\" after the key name, got " + Quote(words_[2]));
    }
    if (words_.size() > 3) return Fail("expected end of line after the event, got " + Quote(words_[3]));
    // Set only once the whole line is accepted. From here on settings are refused, and later
    // stamps are measured against this one.
    last_ = stamp;
    // A sink comes before the log's own list; with neither in use, the event has been checked and
    // is dropped.
    if (sink_ != nullptr)
      sink_->push_back({stamp, byte});
    else if (keep_)
      log_.events.push_back({stamp, byte});
    return true;
  }

  std::string name_;
  std::string pending_;        // the line being read
  std::optional<Cycle> last_;  // the last event's stamp
  std::deque<KeyEvent>* sink_ = nullptr;
  bool keep_ = true;
  int line_ = 0;
  bool headerSeen_ = false;
  bool ended_ = false;  // a version that has the end line
  int endLine_ = 0;
  int timeOfDayLine_ = 0, passesLine_ = 0;
  std::vector<std::string_view> words_;
  InputLog log_;
  std::string error_;
};

}  // namespace

bool ParseInputLog(std::string_view text, std::string_view name, InputLog& out, std::string& error) {
  Parser parser(name);
  // Finish writes to out only on success, so a failed parse leaves the caller's log untouched.
  if (parser.Feed(text) && parser.Finish(out)) return true;
  error = std::move(parser.Error());
  return false;
}

namespace {

// Reads the file at `path` a piece at a time into `parser`.
class LogFile {
 public:
  ~LogFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) return true;
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  // Feeds the next piece; false at the end of the file (`done`) or at an
  // error, with `error` set.
  bool FeedNext(Parser& parser, bool& done, std::string& error) {
    for (;;) {
      const ssize_t got = ::read(fd_, buf_.data(), buf_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error = path_ + ": cannot read: " + std::strerror(errno);
        return false;
      }
      // Zero bytes mean the end of the file. The result is false then too, so callers must look at
      // done to tell the end from an error.
      done = got == 0;
      if (done) return false;
      // A piece may stop in the middle of a line; the parser holds the begun line until the next
      // piece.
      if (parser.Feed(std::string_view(buf_.data(), static_cast<size_t>(got)))) return true;
      error = std::move(parser.Error());
      return false;
    }
  }

 private:
  int fd_ = -1;
  std::string path_;
  std::array<char, 65536> buf_{};
};

// A piece at a time: a file that is no log (a device, a program) is refused
// at its first line, whatever its size.
bool ReadLog(const std::string& path, Parser& parser, InputLog& out, std::string& error) {
  LogFile file;
  if (!file.Open(path, error)) return false;
  bool done = false;
  while (file.FeedNext(parser, done, error)) {
  }
  // The loop also ends on an error, which FeedNext has already put in error.
  if (!done) return false;
  if (parser.Finish(out)) return true;
  error = std::move(parser.Error());
  return false;
}

}  // namespace

bool ReadInputLog(const std::string& path, InputLog& out, std::string& error) {
  Parser parser(path);
  return ReadLog(path, parser, out, error);
}

bool ScanInputLog(const std::string& path, InputLog& out, std::optional<Cycle>& lastStamp, std::string& error) {
  Parser parser(path);
  parser.KeepNoEvents();
  if (!ReadLog(path, parser, out, error)) return false;
  // Left alone on failure; empty for a log with no events.
  lastStamp = parser.LastStamp();
  return true;
}

struct InputLogStream::Reader {
  // The parser keeps the address of ready, so a Reader must not move; the stream holds it through
  // a pointer.
  explicit Reader(const std::string& path) : parser(path) { parser.SendEventsTo(&ready); }
  Parser parser;
  LogFile file;
  std::deque<KeyEvent> ready;
  bool done = false;
};

// Both are defined here, after Reader, because unique_ptr needs the whole type to delete it.
InputLogStream::InputLogStream() = default;
InputLogStream::~InputLogStream() = default;

bool InputLogStream::Open(const std::string& path, std::string& error) {
  reader_ = std::make_unique<Reader>(path);
  if (reader_->file.Open(path, error)) return true;
  reader_.reset();
  return false;
}

std::optional<KeyEvent> InputLogStream::Next() {
  if (!reader_) return std::nullopt;
  Reader& r = *reader_;
  // One piece may bring no event at all, such as a long run of comments, so reading goes on until
  // one is ready or the file is over.
  while (r.ready.empty() && !r.done) {
    bool atEnd = false;
    if (r.file.FeedNext(r.parser, atEnd, error_)) continue;
    // Events read before a wrong line are already in ready and are still handed out before the
    // stream gives nothing.
    r.done = true;
    InputLog rest;
    // Finish may add one more event, from a last line without a line feed, so ready is looked at
    // again after the loop.
    if (atEnd && !r.parser.Finish(rest)) error_ = std::move(r.parser.Error());
  }
  if (r.ready.empty()) return std::nullopt;
  const KeyEvent next = r.ready.front();
  r.ready.pop_front();
  return next;
}

std::string FormatInputLogHeader(const InputLog& log) {
  std::string out;
  out += kHeaderWord;
  out += ' ';
  out += log.end ? kEndedVersion : kVersion;
  out += '\n';
  if (log.timeOfDay) out += std::string(kTimeOfDay) + " " + std::to_string(*log.timeOfDay) + "\n";
  if (log.passesPerTick) out += std::string(kPassesPerTick) + " " + std::to_string(*log.passesPerTick) + "\n";
  return out;
}

std::string FormatInputEvents(std::span<const KeyEvent> events) {
  std::string out;
  for (const KeyEvent& event : events) {
    out += StampText(event.stamp);
    // The low seven bits name the key and the break bit says up, the reverse of what Event does. A
    // byte without a name, or with these bits zero such as 0x80, is written as "byte 0x80" and so
    // reads back the same.
    const auto make = static_cast<uint8_t>(event.byte & 0x7F);
    const std::string_view name = make != 0 ? scan::NameOfMakeCode(make) : std::string_view();
    if (!name.empty()) {
      out += ' ';
      out += name;
      out += (event.byte & scan::kBreak) ? " up\n" : " down\n";
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, " byte 0x%02X\n", event.byte);
      out += buf;
    }
  }
  return out;
}

std::string FormatInputEnd(Cycle end) { return std::string(kEnd) + " " + StampText(end) + "\n"; }

std::string FormatInputLog(const InputLog& log) {
  return FormatInputLogHeader(log) + FormatInputEvents(log.events) + (log.end ? FormatInputEnd(*log.end) : "");
}

bool WriteInputLog(const std::string& path, const InputLog& log, std::string& error) {
  return WriteWholeFile(path, FormatInputLog(log), error);
}

bool InputLogWriter::Open(const std::string& path, const InputLog& settings, std::string& error) {
  InputLog header = settings;
  // Only the presence of an end matters: it makes the header say version 2, and the zero is never
  // written.
  header.end = header.end.value_or(0);  // the header of a log that will end
  return file_.Open(path, false, error) && file_.Add(FormatInputLogHeader(header), error);
}

bool InputLogWriter::Append(std::span<const KeyEvent> events, std::string& error) {
  // A closed file is not passed over: the call goes on to Add and gives its result.
  if (events.empty() && file_.IsOpen()) return true;
  return file_.Add(FormatInputEvents(events), error);
}

// The stamp is not compared here; it must be no lower than the last event appended, or the reader
// refuses the line.
bool InputLogWriter::End(Cycle end, std::string& error) { return file_.Add(FormatInputEnd(end), error); }

bool InputLogWriter::Close(std::string& error) { return file_.Close(error); }

}  // namespace zv
