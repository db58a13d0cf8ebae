// Input logs the reader refuses, each with the one line it must say: read by
// the parser (tests/host/input_log_test.cpp) and given to the program on its
// command line (tests/proof/bad_logs_test.cpp).
#pragma once

#include <string>
#include <vector>

namespace zv::test {

// One refused log. The fields are filled by position in the table below, so their order matters.
// Names are unique there and use only lower-case letters, digits and underscores, which keeps them
// usable as file names.
struct BadLog {
  std::string name;  // for the test's trace and its file name
  // Raw bytes, not necessarily text or newline-terminated. A NUL needs the length constructor, as
  // in "nul_byte": eight characters, the NUL and the newline make 10. Built from the bare literal,
  // the string would stop at the NUL and hold just "7 A down".
  std::string text;
  // Starts with the number of the offending line, counted from 1 with comments and blank lines
  // included. A missing header is reported on the last line there is: 3 for three lines of
  // comments and blanks, and 1 for an empty log.
  std::string message;  // the whole line, after "FILE:"
};

inline std::vector<BadLog> BadLogs() {
  const std::string h = "zorvanek-input 1\n";
  // Version 1 wording only; version 2 also offers "end", so "v2_bad_stamp" spells its message out.
  // Each case appends the refused word in quotes. Bytes above ASCII are shown there as escapes,
  // such as \xC3\xA9, and a word of 60 characters is cut to its first 40 followed by "...".
  const std::string stampExpected = "expected a stamp (\"T\" or \"T+C\"), \"time-of-day\" or \"passes-per-tick\", got ";
  std::string junk;
  // Repeatable junk. Modulo 256 the multiplier is 239, or -17, and being odd it takes every run of
  // 256 bytes through each value once. The bytes go 0x0D, 0xFC, 0xEB and so on down to 0x30, then
  // 0x1F at i = 14. That is the control byte both junk cases name, so the leading carriage return
  // and the bytes from 0x80 up must pass without complaint. No newline comes before it, so the
  // line number does not move.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + 13) & 0xFF);
  std::string many = h;
  for (int i = 0; i < 200000; ++i) many += std::to_string(100 + i) + " A down\n";
  // Limits are tried one past the end and far beyond it. A tick has 16390 cycles, and
  // 1125487740921876 * 16390 + 3975 is 2^64 - 1, the last 64-bit cycle; hence an offset of 16389
  // is valid by itself but not on that tick. The huge stamp, 2^64, and the huge time of day, 2^32,
  // would wrap to 0 in 64 and 32 bits. Equal stamps are allowed: in "backwards_offset" only the
  // third event is refused. Literals such as "\x7F" "ELF" are split because a hex escape would
  // swallow the E.
  return {
      // header
      {"empty", "", "1: expected \"zorvanek-input 1\" as the first line, got end of file"},
      {"only_comments", "# only\n\n  # comments\n",
       "3: expected \"zorvanek-input 1\" as the first line, got end of file"},
      {"wrong_version", "zorvanek-input 3\n",
       "1: expected \"zorvanek-input 1\" or \"zorvanek-input 2\", got the unsupported version \"3\""},
      {"version_with_zero", "\nzorvanek-input 01\n",
       "2: expected \"zorvanek-input 1\" or \"zorvanek-input 2\", got the unsupported version \"01\""},
      {"no_version", "zorvanek-input\n", "1: expected \"zorvanek-input 1\" as the first line, got \"zorvanek-input\""},
      {"header_and_more", "zorvanek-input 1 x\n",
       "1: expected \"zorvanek-input 1\" as the first line, got \"zorvanek-input 1 x\""},
      {"capital_header", "Zorvanek-input 1\n",
       "1: expected \"zorvanek-input 1\" as the first line, got \"Zorvanek-input 1\""},
      {"wrong_header", "zorvanek-record 1\n120 F2 down\n",
       "1: expected \"zorvanek-input 1\" as the first line, got \"zorvanek-record 1\""},
      {"no_header", "120 F2 down\n", "1: expected \"zorvanek-input 1\" as the first line, got \"120 F2 down\""},
      // keys and actions
      {"misspelt_direction", h + "1 A down\n7 F2 dwn\n",
       "3: expected \"down\" or \"up\" after the key name, got \"dwn\""},
      {"lower_case_key", h + "7 f2 down\n", "2: expected a key name or \"byte\" after the stamp, got \"f2\""},
      {"unknown_key", h + "120 F2 down\n130 F13 down\n",
       "3: expected a key name or \"byte\" after the stamp, got \"F13\""},
      {"break_code_as_key", h + "7 0x80 up\n", "2: expected a key name or \"byte\" after the stamp, got \"0x80\""},
      {"byte_too_wide", h + "7 byte 0x100\n", "2: expected a byte 0x00 to 0xFF after \"byte\", got \"0x100\""},
      {"byte_without_0x", h + "7 byte E0\n", "2: expected a byte 0x00 to 0xFF after \"byte\", got \"E0\""},
      // truncated and extra
      {"no_action", h + "7\n", "2: expected a key name or \"byte\" after the stamp, got end of line"},
      {"no_direction", h + "7 A\n", "2: expected \"down\" or \"up\" after the key name, got end of line"},
      {"cut_direction", h + "120 F2 do", "2: expected \"down\" or \"up\" after the key name, got \"do\""},
      {"byte_without_value", h + "7 byte # 0xE0\n", "2: expected a byte 0x00 to 0xFF after \"byte\", got end of line"},
      {"extra_word", h + "7 A down up\n", "2: expected end of line after the event, got \"up\""},
      {"extra_byte", h + "7 byte 0x00 0x01\n", "2: expected end of line after the event, got \"0x01\""},
      {"setting_without_value", h + "time-of-day\n",
       "2: expected a whole number from 0 to 1573039 after \"time-of-day\", got end of line"},
      {"setting_and_more", h + "passes-per-tick 2 3\n", "2: expected end of line after the setting, got \"3\""},
      // stamps
      {"letters_in_stamp", h + "12x A down\n", "2: " + stampExpected + "\"12x\""},
      {"negative_stamp", h + "-1 A down\n", "2: " + stampExpected + "\"-1\""},
      {"offset_alone", h + "+5 A down\n", "2: " + stampExpected + "\"+5\""},
      {"empty_offset", h + "5+ A down\n", "2: " + stampExpected + "\"5+\""},
      {"two_offsets", h + "1+2+3 A down\n", "2: " + stampExpected + "\"1+2+3\""},
      {"offset_too_big", h + "5+16390 A down\n", "2: expected a stamp offset from 0 to 16389, got \"5+16390\""},
      {"huge_offset", h + "5+99999999999999999999999 A down\n",
       "2: expected a stamp offset from 0 to 16389, got \"5+99999999999999999999999\""},
      {"tick_too_big", h + "1125487740921877 A down\n",
       "2: expected a stamp tick from 0 to 1125487740921876, got \"1125487740921877\""},
      {"huge_stamp", h + "18446744073709551616 A down\n",
       "2: expected a stamp tick from 0 to 1125487740921876, got \"18446744073709551616\""},
      {"past_the_last_cycle", h + "1125487740921876+16389 A down\n",
       "2: expected a stamp no later than 1125487740921876+3975, got \"1125487740921876+16389\""},
      {"backwards_offset", h + "10+5 A down\n10+5 A up\n10+4 A down\n",
       "4: expected a stamp no earlier than the one before (10+5), got \"10+4\""},
      {"backwards", h + "10 A down\n9+16389 A up\n",
       "3: expected a stamp no earlier than the one before (10), got \"9+16389\""},
      {"bad_line_after_many", many + "9 A down\n",
       "200002: expected a stamp no earlier than the one before (200099), got \"9\""},
      // settings
      {"setting_after_event", h + "1 A down\ntime-of-day 5\n",
       "3: expected an event, got the setting \"time-of-day\" (settings come before the first event)"},
      {"setting_twice", h + "time-of-day 5\n# again\ntime-of-day 5\n",
       "4: expected \"time-of-day\" at most once, got it again (first on line 2)"},
      {"passes_zero", h + "passes-per-tick 0\n",
       "2: expected a whole number from 1 to 1000 after \"passes-per-tick\", got \"0\""},
      {"passes_too_many", h + "passes-per-tick 1001\n",
       "2: expected a whole number from 1 to 1000 after \"passes-per-tick\", got \"1001\""},
      {"time_of_day_too_big", h + "time-of-day 1573040\n",
       "2: expected a whole number from 0 to 1573039 after \"time-of-day\", got \"1573040\""},
      {"huge_time_of_day", h + "time-of-day 4294967296\n",
       "2: expected a whole number from 0 to 1573039 after \"time-of-day\", got \"4294967296\""},
      {"hex_time_of_day", h + "time-of-day 0x10\n",
       "2: expected a whole number from 0 to 1573039 after \"time-of-day\", got \"0x10\""},
      {"negative_passes", h + "passes-per-tick -1\n",
       "2: expected a whole number from 1 to 1000 after \"passes-per-tick\", got \"-1\""},
      // junk
      {"nul_byte", h + std::string("7 A down\0\n", 10), "2: expected text, got the control byte 0x00"},
      {"escape_in_comment", h + "# \x1B[0m\n", "2: expected text, got the control byte 0x1B"},
      {"program_file",
       "\x7F"
       "ELF\x02\x01\n",
       "1: expected text, got the control byte 0x7F"},
      {"binary_junk", junk, "1: expected text, got the control byte 0x1F"},
      {"junk_after_events", h + "120 F2 down\n" + junk, "3: expected text, got the control byte 0x1F"},
      {"utf8_stamp", h + "\xC3\xA9 A down\n", "2: " + stampExpected + "\"\\xC3\\xA9\""},
      {"long_line", h + "1 A down\n" + std::string(5000, 'x'),
       "3: expected a line of at most 4096 characters, got a longer one"},
      {"long_crlf_line", h + std::string(4097, 'x') + "\r\n",
       "2: expected a line of at most 4096 characters, got a longer one"},
      {"byte_order_mark_later",
       h + "\xEF\xBB\xBF"
           "1 A down\n",
       "2: " + stampExpected + "\"\\xEF\\xBB\\xBF1\""},
      // the end line (version 2)
      {"end_in_version_1", h + "5 A down\nend 9\n", "3: " + stampExpected + "\"end\""},
      {"event_after_end", "zorvanek-input 2\n5 A down\nend 9\n# fine\n10 A up\n",
       "5: expected nothing after the end line (line 3), got \"10\""},
      {"end_twice", "zorvanek-input 2\nend 9\nend 9\n", "3: expected nothing after the end line (line 2), got \"end\""},
      {"end_before_last_event", "zorvanek-input 2\n5+10 A down\nend 5+9\n",
       "3: expected an end no earlier than the last event (5+10), got \"5+9\""},
      {"end_without_stamp", "zorvanek-input 2\nend\n", "2: expected a stamp after \"end\", got end of line"},
      {"end_with_word", "zorvanek-input 2\nend soon\n",
       "2: expected a stamp (\"T\" or \"T+C\") after \"end\", got \"soon\""},
      {"end_and_more", "zorvanek-input 2\nend 5 now\n", "2: expected end of line after the end, got \"now\""},
      {"v2_bad_stamp", "zorvanek-input 2\nx A down\n",
       "2: expected a stamp (\"T\" or \"T+C\"), \"time-of-day\", \"passes-per-tick\" or \"end\", got \"x\""},
      {"long_word", h + std::string(60, 'Q') + " A down\n",
       "2: " + stampExpected + "\"" + std::string(40, 'Q') + "...\""},
  };
}

}  // namespace zv::test
