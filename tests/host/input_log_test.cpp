/*
 * Checks the text form of key logs: the key names, the parser, the formatter and the functions
 * that read, scan and stream files. A log holds optional settings, events in order of their stamps
 * and an optional end. The parser takes many spellings of a log while the formatter writes a
 * single one, so tests compare the parsed log as well as the text. Failures must name the file,
 * where possible the line, and what was expected.
 */
#include "host/input_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "machine/scancodes.h"
#include "support/bad_logs.h"

namespace zv {
namespace {

// A stamp counts cycles from the start: whole ticks plus an offset in cycles, written tick+offset
// in the text form.
constexpr Cycle T(uint64_t tick, uint64_t offset = 0) { return TickStamp(tick) + offset; }

// ---- Key names ----

TEST(ScanCodes, NamesAndCodesAgree) {
  int named = 0;
  for (int make = 0x01; make <= 0x7F; ++make) {
    const std::string_view name = scan::NameOfMakeCode(static_cast<uint8_t>(make));
    if (name.empty()) continue;
    ++named;
    EXPECT_EQ(scan::MakeCodeByName(name), make) << name;
  }
  // 0x53 is 83, so the codes 0x01 to 0x53 and the two further keys make 85.
  EXPECT_EQ(named, 85);  // 0x01..0x53 and F11, F12
  EXPECT_EQ(scan::NameOfMakeCode(0x00), "");
  EXPECT_EQ(scan::NameOfMakeCode(0x54), "");
  EXPECT_EQ(scan::NameOfMakeCode(0x80), "");
}

TEST(ScanCodes, LookUps) {
  struct Case {
    std::string_view name;
    std::optional<uint8_t> make;
  };
  // A hex name needs a lower-case 0x and exactly two digits, which may be of either case, and must
  // lie in 0x01 to 0x7F. Names are matched exactly, so esc and a trailing space fail. An empty
  // make means that no code is found.
  const Case cases[] = {
      {"ESC", scan::Esc}, {"0", 0x0B},     {"BACKQUOTE", 0x29}, {"KPSTAR", 0x37}, {"F10", scan::F10}, {"F11", 0x57},
      {"F12", 0x58},      {"KPDOT", 0x53}, {"DEL", 0x53},       {"0x01", 0x01},   {"0x7F", 0x7F},     {"0x1e", 0x1E},
      {"esc", {}},        {"", {}},        {"0x00", {}},        {"0x80", {}},     {"0xFF", {}},       {"0x1", {}},
      {"0x001", {}},      {"0X1E", {}},    {"0xG1", {}},        {"F13", {}},      {"ESC ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan::MakeCodeByName(c.name), c.make) << c.name;
  // KPDOT and DEL are both read as 0x53, but the way back gives one name, so a log written with
  // KPDOT comes out with DEL.
  EXPECT_EQ(scan::NameOfMakeCode(0x53), "DEL");
}

// ---- Reading ----

TEST(InputLog, ReadsTheDocumentedExample) {
  const std::string_view text =
      "zorvanek-input 1\n"
      "time-of-day 0\n"
      "passes-per-tick 1\n"
      "120 F2 down\n"
      "121+4000 F2 up\n"
      "300 E down\n"
      "310 E up\n"
      "400 byte 0xE0\n";
  InputLog log;
  std::string error;
  ASSERT_TRUE(ParseInputLog(text, "input.log", log, error)) << error;
  // Up is the make code with the high bit set: F2 is 0x3C, and 0x3C + 0x80 = 0xBC. The byte 0xE0
  // belongs to no key by itself, so it is written as a plain byte.
  const InputLog want{0u, 1, {{T(120), 0x3C}, {T(121, 4000), 0xBC}, {T(300), 0x12}, {T(310), 0x92}, {T(400), 0xE0}}};
  EXPECT_EQ(log, want);
  EXPECT_EQ(FormatInputLog(want), text);
}

TEST(InputLog, AcceptsTheLooseParts) {
  struct Case {
    const char* what;
    std::string text;
    InputLog want;
  };
  const Cycle maxCycle = std::numeric_limits<Cycle>::max();
  // Splits the largest Cycle into tick and offset. One cycle more could not be stored, so this is
  // the last stamp the parser can accept.
  const std::string maxStamp = std::to_string(maxCycle / kTickCycles) + "+" + std::to_string(maxCycle % kTickCycles);
  // Settings and end that are absent from the text stay unset in the log and are not filled with
  // defaults. The longest line is # and 4095 more characters, 4096 in all, with neither LF nor CR
  // LF counted. An end may share the stamp of the last event.
  const Case cases[] = {
      {"header only", "zorvanek-input 1", {}},
      {"comments, blanks, spaces, CRLF",
       "# a log\r\n\r\n  \t zorvanek-input   1  # header\r\n# note\r\n\t5   ESC\tdown#x\r\n   \n",
       {{}, {}, {{T(5), 0x01}}}},
      {"equal stamps and leading zeros",
       "zorvanek-input 1\n007 A down\n7+0 A up\n7+00000 byte 0x00\n",
       {{}, {}, {{T(7), 0x1E}, {T(7), 0x9E}, {T(7), 0x00}}}},
      {"settings at the ends of their ranges, either order",
       "zorvanek-input 1\npasses-per-tick 1000\ntime-of-day 1573039\n",
       {1573039u, 1000, {}}},
      {"lowest passes", "zorvanek-input 1\npasses-per-tick 1\n", {{}, 1, {}}},
      {"hex keys, aliases, last offset",
       "zorvanek-input 1\n0 0x7F down\n0+16389 KPDOT up\n1 DEL down\n2 byte 0xff\n",
       {{}, {}, {{0, 0x7F}, {T(0, 16389), 0xD3}, {T(1), 0x53}, {T(2), 0xFF}}}},
      {"the last cycle", "zorvanek-input 1\n" + maxStamp + " byte 0x01\n", {{}, {}, {{maxCycle, 0x01}}}},
      {"UTF-8 in a comment", "zorvanek-input 1 # caf\xC3\xA9\n", {}},
      {"a byte-order mark before the header", "\xEF\xBB\xBFzorvanek-input 1\n1 A down\n", {{}, {}, {{T(1), 0x1E}}}},
      {"a byte-order mark before a comment", "\xEF\xBB\xBF# a log\nzorvanek-input 1\n", {}},
      {"the longest line with LF and with CR LF",
       "zorvanek-input 1\n#" + std::string(4095, 'x') + "\n#" + std::string(4095, 'x') + "\r\n",
       {}},
      {"version 2 without an end (a record cut short)", "zorvanek-input 2\n3 A down\n", {{}, {}, {{T(3), 0x1E}}}},
      {"version 2 ended",
       "zorvanek-input 2\ntime-of-day 4\n3 A down\n  end 7+12 # closed\n\n# after\n",
       {4u, {}, {{T(3), 0x1E}}, T(7, 12)}},
      {"an end at the last event's stamp",
       "zorvanek-input 2\n3+5 A down\nend 3+5\n",
       {{}, {}, {{T(3, 5), 0x1E}}, T(3, 5)}},
      {"an end with no events", "zorvanek-input 2\nend 0\n", {{}, {}, {}, 0}},
  };
  for (const Case& c : cases) {
    InputLog log;
    log.events.push_back({1, 1});  // must be replaced, not appended to
    std::string error;
    EXPECT_TRUE(ParseInputLog(c.text, "in", log, error)) << c.what << ": " << error;
    EXPECT_EQ(log, c.want) << c.what;
  }
}

TEST(InputLog, RejectsWithFileLineAndWhatWasExpected) {
  for (const test::BadLog& c : test::BadLogs()) {
    SCOPED_TRACE(c.name);
    // Filled with values beforehand, so that a parser which clears or partly fills its output
    // before it fails is noticed.
    InputLog log{7u, 3, {{9, 9}}};
    const InputLog before = log;
    std::string error;
    EXPECT_FALSE(ParseInputLog(c.text, "bad.log", log, error));
    EXPECT_EQ(error, "bad.log:" + c.message);
    EXPECT_EQ(log, before) << "a failed read leaves the log alone";
  }
}

TEST(InputLog, ParsesInLinearTime) {
  // 200,000 events, a stamp of 4,000 digits and a 50 MB line with no newline.
  std::string many = "zorvanek-input 1\n";
  for (int i = 0; i < 200000; ++i) many += std::to_string(i) + "+16389 byte 0xE0\n";
  const std::string digits = "zorvanek-input 1\n" + std::string(4000, '9') + " A down\n";
  const std::string wide = "zorvanek-input 1\n" + std::string(50 << 20, ' ');

  // The clock starts after the inputs are built, so only parsing is timed. The limit is wide
  // enough for a slow machine but not for work that grows with the square of the input.
  const auto start = std::chrono::steady_clock::now();
  InputLog log;
  std::string error;
  ASSERT_TRUE(ParseInputLog(many, "many", log, error)) << error;
  EXPECT_EQ(log.events.size(), 200000u);
  EXPECT_FALSE(ParseInputLog(digits, "digits", log, error));
  // rfind with position 0 matches only at the start, so the text after "to" is left open.
  EXPECT_EQ(error.rfind("digits:2: expected a stamp tick from 0 to", 0), 0u) << error;
  EXPECT_FALSE(ParseInputLog(wide, "wide", log, error));
  EXPECT_EQ(error, "wide:2: expected a line of at most 4096 characters, got a longer one");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// ---- Writing ----

TEST(InputLog, FormatReadsBackAsTheSameLog) {
  InputLog all;
  Cycle stamp = 0;
  for (int byte = 0; byte <= 0xFF; ++byte) {
    all.events.push_back({stamp, static_cast<uint8_t>(byte)});
    // A byte's remainder by 3 decides the gap to the next event: byte 0 adds nothing, byte 1 adds
    // 8195 cycles or half a tick, and byte 2 adds 16390, a whole tick. Stamps never go down, as
    // the parser requires.
    stamp += static_cast<Cycle>(byte % 3) * 8195;  // whole ticks, half ticks, equal stamps
  }
  all.events.push_back({std::numeric_limits<Cycle>::max(), 0x80});

  const InputLog logs[] = {
      {},
      all,
      {0u, {}, {{0, 0x00}, {0, 0x80}, {1, 0xE0}, {T(1) - 1, 0xE1}, {T(1), 0xFF}}},
      {{}, 1000, {{T(3), 0x53}, {T(3), 0xD3}}},
      {1573039u, 1, {}},
      {{}, {}, {{T(3), 0x1E}}, T(9, 1)},
  };
  for (const InputLog& log : logs) {
    const std::string text = FormatInputLog(log);
    InputLog back;
    std::string error;
    EXPECT_TRUE(ParseInputLog(text, "round", back, error)) << error;
    EXPECT_EQ(back, log) << text.substr(0, 400);
  }
  // Pins the exact text, which a round trip cannot do. An offset of 0 is left out, a code with a
  // name becomes key and direction, and 0x00, 0x80, 0xE0 and 0xFF have none and stay bytes.
  EXPECT_EQ(FormatInputLog({{}, {}, {{0, 0x00}, {1, 0x80}, {T(2), 0xE0}, {T(2), 0xD3}, {T(2), 0xD8}, {T(2), 0xFF}}}),
            "zorvanek-input 1\n"
            "0 byte 0x00\n"
            "0+1 byte 0x80\n"
            "2 byte 0xE0\n"
            "2 DEL up\n"
            "2 F12 up\n"
            "2 byte 0xFF\n");
  // An end raises the header to version 2; without one the formatter writes version 1. The unset
  // passes-per-tick gets no line.
  EXPECT_EQ(FormatInputLog({5u, {}, {{T(2, 7), 0x1E}}, T(40)}),
            "zorvanek-input 2\ntime-of-day 5\n2+7 A down\nend 40\n");
}

// A file is read a piece at a time: one that is no log is refused at its
// first line, however long (a device without end).
TEST(InputLog, ReadsAFileAPieceAtATime) {
  InputLog log;
  std::string error;
  // /dev/zero never ends and holds no newline, so a reader that waited for either before checking
  // would not return.
  EXPECT_FALSE(ReadInputLog("/dev/zero", log, error));
  EXPECT_EQ(error, "/dev/zero:1: expected text, got the control byte 0x00");
  // Bytes of every value but the newline, longer than a piece: no line ends.
  const std::string noise = testing::TempDir() + "zv_noise.log";
  {
    std::string bytes;
    for (uint32_t i = 0; bytes.size() < (1u << 20); ++i) {
      // 167 is odd, so the product runs through all 256 byte values before it repeats.
      const auto b = static_cast<char>((i * 167u + 13u) & 0xFF);
      if (b != '\n') bytes += b;
    }
    std::ofstream(noise, std::ios::binary) << bytes;
  }
  EXPECT_FALSE(ReadInputLog(noise, log, error));
  EXPECT_EQ(error.rfind(noise + ":1: expected ", 0), 0u) << error;

  // A log longer than the reader's pieces, its lines cut across them.
  const std::string path = testing::TempDir() + "zv_pieces.log";
  InputLog many;
  // The offsets 0 to 6 vary the length of the lines, so they do not meet the piece boundaries at
  // one fixed place.
  for (uint64_t i = 0; i < 20000; ++i) many.events.push_back({T(i, i % 7), static_cast<uint8_t>(i & 0xFF)});
  many.end = T(20000);
  ASSERT_TRUE(WriteInputLog(path, many, error)) << error;
  ASSERT_TRUE(ReadInputLog(path, log, error)) << error;
  EXPECT_EQ(log, many);

  // Checked without its events, then read as they come: the same log.
  InputLog scanned;
  // Receives the stamp of the last event, which the caller could not otherwise know, since the
  // scan hands back no events.
  std::optional<Cycle> last;
  ASSERT_TRUE(ScanInputLog(path, scanned, last, error)) << error;
  EXPECT_TRUE(scanned.events.empty());
  EXPECT_EQ(scanned.end, many.end);
  EXPECT_EQ(last, many.events.back().stamp);
  // Next gives nothing both at the end and after an error, so Error has to be asked afterwards to
  // tell them apart.
  InputLogStream stream;
  ASSERT_TRUE(stream.Open(path, error)) << error;
  std::vector<KeyEvent> streamed;
  while (const auto event = stream.Next()) streamed.push_back(*event);
  EXPECT_EQ(streamed, many.events);
  EXPECT_EQ(stream.Error(), "");

  // A file that went wrong after it was checked: the events before, then the error.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("zorvanek-input 1\n1 A down\n0 A up\n", f);
  std::fclose(f);
  InputLogStream changed;
  ASSERT_TRUE(changed.Open(path, error)) << error;
  EXPECT_EQ(changed.Next(), (KeyEvent{T(1), 0x1E}));
  EXPECT_EQ(changed.Next(), std::nullopt);
  EXPECT_EQ(changed.Error(), path + ":3: expected a stamp no earlier than the one before (1), got \"0\"");
  std::remove(path.c_str());
}

TEST(InputLog, FilesAndTheirErrors) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the six X
  // characters.
  char dir[] = "/tmp/zv_input_log_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/run.log";
  const InputLog log{12345u, 4, {{T(120), 0x3C}, {T(121, 4000), 0xBC}}};
  std::string error;
  ASSERT_TRUE(WriteInputLog(path, log, error)) << error;
  InputLog back;
  ASSERT_TRUE(ReadInputLog(path, back, error)) << error;
  EXPECT_EQ(back, log);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("zorvanek-input 1\n1 NOPE down\n", f);
  std::fclose(f);
  EXPECT_FALSE(ReadInputLog(path, back, error));
  EXPECT_EQ(error, path + ":2: expected a key name or \"byte\" after the stamp, got \"NOPE\"");

  EXPECT_FALSE(ReadInputLog(std::string(dir) + "/missing.log", back, error));
  EXPECT_EQ(error, std::string(dir) + "/missing.log: cannot read: No such file or directory");
  EXPECT_FALSE(ReadInputLog(dir, back, error));
  EXPECT_EQ(error, std::string(dir) + ": cannot read: Is a directory");
  EXPECT_FALSE(WriteInputLog(std::string(dir) + "/no/such/dir.log", log, error));
  EXPECT_EQ(error, std::string(dir) + "/no/such/dir.log: cannot write: No such file or directory");
  // The three failed reads since then have left the last good log in place.
  EXPECT_EQ(back, log);

  // rmdir removes only an empty directory, so the file has to go first.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace zv
