#include "host/input_log.h"

#include "util/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "machine/scancodes.h"

namespace zv {
namespace {

constexpr std::string_view kHeaderWord = "zorvanek-input";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kTimeOfDay = "time-of-day";
constexpr std::string_view kPassesPerTick = "passes-per-tick";
constexpr uint64_t kMaxStampTick = std::numeric_limits<Cycle>::max() / kTickCycles;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string StampText(Cycle stamp) {
  const uint64_t tick = stamp / kTickCycles, offset = stamp % kTickCycles;
  std::string out = std::to_string(tick);
  if (offset != 0) out += "+" + std::to_string(offset);
  return out;
}

class Parser {
 public:
  Parser(std::string_view text, std::string_view name) : text_(text), name_(name) {}

  bool Run(InputLog& out, std::string& error) {
    size_t pos = 0;
    while (pos < text_.size()) {
      const size_t end = std::min(text_.find('\n', pos), text_.size());
      ++line_;
      if (!Line(text_.substr(pos, end - pos))) {
        error = std::move(error_);
        return false;
      }
      pos = end + 1;
    }
    if (!headerSeen_) {
      if (line_ == 0) line_ = 1;
      Fail("expected \"zorvanek-input 1\" as the first line, got end of file");
      error = std::move(error_);
      return false;
    }
    out = std::move(log_);
    return true;
  }

 private:
  bool Fail(std::string_view what) {
    error_ = std::string(name_) + ":" + std::to_string(line_) + ": " + std::string(what);
    return false;
  }

  bool Line(std::string_view raw) {
    if (raw.size() > kMaxInputLogLine)
      return Fail("expected a line of at most " + std::to_string(kMaxInputLogLine) +
                  " characters, got " + std::to_string(raw.size()));
    for (char ch : raw) {
      const auto c = static_cast<unsigned char>(ch);
      if ((c < 0x20 && !IsSpace(ch)) || c == 0x7F) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "expected text, got the control byte 0x%02X", c);
        return Fail(buf);
      }
    }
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
    if (words_[0] == kTimeOfDay || words_[0] == kPassesPerTick) return Setting();
    return Event();
  }

  bool Header(std::string_view raw) {
    if (words_[0] == kHeaderWord && words_.size() >= 2 && words_[1] != kVersion)
      return Fail("expected \"zorvanek-input 1\", got the unsupported version " + Quote(words_[1]));
    if (words_.size() != 2 || words_[0] != kHeaderWord) {
      size_t a = 0, b = raw.size();
      while (a < b && IsSpace(raw[a])) ++a;
      while (b > a && IsSpace(raw[b - 1])) --b;
      return Fail("expected \"zorvanek-input 1\" as the first line, got " + Quote(raw.substr(a, b - a)));
    }
    headerSeen_ = true;
    return true;
  }

  bool Setting() {
    const std::string_view setting = words_[0];
    const bool isTime = setting == kTimeOfDay;
    int& seenOn = isTime ? timeOfDayLine_ : passesLine_;
    if (!log_.events.empty())
      return Fail("expected an event, got the setting " + Quote(setting) +
                  " (settings come before the first event)");
    if (seenOn != 0)
      return Fail("expected " + Quote(setting) + " at most once, got it again (first on line " +
                  std::to_string(seenOn) + ")");
    const uint64_t lo = isTime ? 0 : 1;
    const uint64_t hi = isTime ? kTimeOfDayWrap - 1 : kMaxPassesPerTick;
    const std::string expected = "expected a whole number from " + std::to_string(lo) + " to " +
                                 std::to_string(hi) + " after " + Quote(setting) + ", got ";
    if (words_.size() < 2) return Fail(expected + "end of line");
    const auto value = ParseDecimal(words_[1], hi);
    if (!value || *value < lo) return Fail(expected + Quote(words_[1]));
    if (words_.size() > 2) return Fail("expected end of line after the setting, got " + Quote(words_[2]));
    if (isTime)
      log_.timeOfDay = static_cast<uint32_t>(*value);
    else
      log_.passesPerTick = static_cast<int>(*value);
    seenOn = line_;
    return true;
  }

  bool Event() {
    const std::string_view stampWord = words_[0];
    const size_t plus = stampWord.find('+');
    const std::string_view tickPart = stampWord.substr(0, plus);
    const std::string_view offsetPart =
        plus == std::string_view::npos ? std::string_view("0") : stampWord.substr(plus + 1);
    if (!AllDigits(tickPart) || !AllDigits(offsetPart))
      return Fail("expected a stamp (\"T\" or \"T+C\"), \"time-of-day\" or \"passes-per-tick\", got " +
                  Quote(stampWord));
    const auto tick = ParseDecimal(tickPart, kMaxStampTick);
    if (!tick)
      return Fail("expected a stamp tick from 0 to " + std::to_string(kMaxStampTick) + ", got " +
                  Quote(stampWord));
    const auto offset = ParseDecimal(offsetPart, kTickCycles - 1);
    if (!offset)
      return Fail("expected a stamp offset from 0 to " + std::to_string(kTickCycles - 1) + ", got " +
                  Quote(stampWord));
    const Cycle base = *tick * kTickCycles;
    if (*offset > std::numeric_limits<Cycle>::max() - base)
      return Fail("expected a stamp no later than " + StampText(std::numeric_limits<Cycle>::max()) +
                  ", got " + Quote(stampWord));
    const Cycle stamp = base + *offset;
    if (!log_.events.empty() && stamp < log_.events.back().stamp)
      return Fail("expected a stamp no earlier than the one before (" +
                  StampText(log_.events.back().stamp) + "), got " + Quote(stampWord));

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
    log_.events.push_back({stamp, byte});
    return true;
  }

  std::string_view text_, name_;
  int line_ = 0;
  bool headerSeen_ = false;
  int timeOfDayLine_ = 0, passesLine_ = 0;
  std::vector<std::string_view> words_;
  InputLog log_;
  std::string error_;
};

}  // namespace

bool ParseInputLog(std::string_view text, std::string_view name, InputLog& out, std::string& error) {
  return Parser(text, name).Run(out, error);
}

bool ReadInputLog(const std::string& path, InputLog& out, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, got);
  const bool failed = std::ferror(file) != 0;
  const int reason = errno;
  std::fclose(file);
  if (failed) {
    error = path + ": cannot read: " + std::strerror(reason);
    return false;
  }
  return ParseInputLog(text, path, out, error);
}

std::string FormatInputLogHeader(const InputLog& log) {
  std::string out;
  out += kHeaderWord;
  out += ' ';
  out += kVersion;
  out += '\n';
  if (log.timeOfDay) out += std::string(kTimeOfDay) + " " + std::to_string(*log.timeOfDay) + "\n";
  if (log.passesPerTick) out += std::string(kPassesPerTick) + " " + std::to_string(*log.passesPerTick) + "\n";
  return out;
}

std::string FormatInputEvents(std::span<const KeyEvent> events) {
  std::string out;
  for (const KeyEvent& event : events) {
    out += StampText(event.stamp);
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

std::string FormatInputLog(const InputLog& log) { return FormatInputLogHeader(log) + FormatInputEvents(log.events); }

bool WriteInputLog(const std::string& path, const InputLog& log, std::string& error) {
  InputLogWriter writer;
  return writer.Open(path, log, error) && writer.Append(log.events, error) && writer.Close(error);
}

InputLogWriter::~InputLogWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputLogWriter::Fail(std::string& error, int reason) {
  error = path_ + ": cannot write: " + std::strerror(reason);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

bool InputLogWriter::Write(const std::string& text, std::string& error) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  return true;
}

bool InputLogWriter::Open(const std::string& path, const InputLog& settings, std::string& error) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return Fail(error, errno);
  return Write(FormatInputLogHeader(settings), error);
}

bool InputLogWriter::Append(std::span<const KeyEvent> events, std::string& error) {
  if (fd_ < 0) return Fail(error, EBADF);
  if (events.empty()) return true;
  return Write(FormatInputEvents(events), error);
}

bool InputLogWriter::Close(std::string& error) {
  if (fd_ < 0) return true;
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail(error, errno);
  return true;
}

}  // namespace zv
