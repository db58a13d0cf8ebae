#include "app/options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <optional>
#include <utility>
#include <vector>

namespace zv {
namespace {

// A folder name of this process's own under the test folder, so that two
// test runs on one machine keep apart.
std::string SettingsTemp() { return testing::TempDir() + "zv_settings_" + std::to_string(getpid()) + "_"; }


// Puts a program name in front because ParseOptions takes its arguments the way main does, with
// the name at index 0. No default settings path or key lookup is passed, unlike in ParseWith.
ParsedOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zorvanek");
  return ParseOptions(static_cast<int>(args.size()), args.data());
}

TEST(Options, DefaultsWithNoArguments) {
  const ParsedOptions p = Parse({});
  ASSERT_TRUE(p.ok) << p.error;
  const Options& o = p.options;
  EXPECT_FALSE(o.headless);
  EXPECT_FALSE(o.ticks);
  // 0 lies outside the 1 to 16 that --scale accepts, so it can't be confused with a scale somebody
  // asked for.
  EXPECT_EQ(o.scale, 0);
  EXPECT_EQ(o.volume, 70);
  EXPECT_EQ(o.aspect, Aspect::FourThree);
  EXPECT_EQ(o.palette, Palette::White);
  EXPECT_FALSE(o.laptopKeys);
  EXPECT_TRUE(o.dumps.empty());
}

TEST(Options, GoodCommandLines) {
  struct Case {
    std::vector<const char*> args;
    std::function<bool(const Options&)> check;
  };
  // The rows mix both spellings, the value as the next argument and the value after "=". The
  // second is the way to pass a value that starts with dashes: "--input=--odd name=.log" is taken
  // here, while "--input" followed by "--headless" is refused in BadCommandLines.
  const Case cases[] = {
      {{"--headless", "--ticks", "1"}, [](const Options& o) { return o.headless && o.ticks == 1u; }},
      {{"--headless", "--ticks=1000000000000"}, [](const Options& o) { return o.ticks == 1000000000000u; }},
      {{"--headless", "--input", "a.log"}, [](const Options& o) { return o.input == "a.log" && !o.ticks; }},
      {{"--headless", "--input=--odd name=.log"}, [](const Options& o) { return o.input == "--odd name=.log"; }},
      {{"--record", "r.log", "--trace=t.txt", "--speaker-log", "s.txt"},
       [](const Options& o) { return o.record == "r.log" && o.trace == "t.txt" && o.speakerLog == "s.txt"; }},
      {{"--headless", "--ticks", "9", "--wav", "out.wav"}, [](const Options& o) { return o.wav == "out.wav"; }},
      {{"--headless", "--ticks", "9", "--sync-test", "64"}, [](const Options& o) { return o.syncTest == 64; }},
      {{"--time-of-day", "0", "--passes-per-tick=1"},
       [](const Options& o) { return o.timeOfDay == 0u && o.passesPerTick == 1; }},
      {{"--time-of-day=1573039", "--passes-per-tick", "1000"},
       [](const Options& o) { return o.timeOfDay == 1573039u && o.passesPerTick == 1000; }},
      {{"--dump", "5=a.bin", "--dump=1=b=c.bin", "--dump", "5=a2.bin"},
       [](const Options& o) {
         // The tick ends at the first "=" of the value, so "1=b=c.bin" is tick 1 and file
         // "b=c.bin". Repeated dumps are all kept in the order given, even two for tick 5, whereas
         // a second --ticks is an error.
         return o.dumps == std::vector<std::pair<uint64_t, std::string>>{{5, "a.bin"}, {1, "b=c.bin"}, {5, "a2.bin"}};
       }},
      {{"--scale", "16", "--fullscreen", "--aspect=square", "--palette", "amber", "--laptop-keys=off", "--volume", "0",
        "--stats", "--no-audio"},
       [](const Options& o) {
         // Scale 16 and volume 0 are ends of their ranges; the next row takes the opposite ends, 1
         // and 100. BadCommandLines has values one step outside: scale 0 and 17, volume 101.
         return o.scale == 16 && o.fullscreen && o.aspect == Aspect::Square && o.palette == Palette::Amber &&
                o.laptopKeys == false && o.volume == 0 && o.stats && o.noAudio;
       }},
      {{"--scale=1", "--aspect", "4:3", "--palette=green", "--laptop-keys", "on", "--volume=100"},
       [](const Options& o) {
         return o.scale == 1 && o.aspect == Aspect::FourThree && o.palette == Palette::Green && o.laptopKeys == true &&
                o.volume == 100;
       }},
      // Window options are kept, and harmless, in a headless run.
      {{"--headless", "--ticks", "3", "--scale", "2", "--palette", "white"},
       [](const Options& o) { return o.headless && o.scale == 2; }},
      // --help and --version skip the checks between options.
      {{"--help", "--headless"}, [](const Options& o) { return o.help && o.headless; }},
      {{"--version", "--wav", "x.wav"}, [](const Options& o) { return o.version; }},
      {{"-h"}, [](const Options& o) { return o.help && !o.version; }},
      {{"-v"}, [](const Options& o) { return o.version && !o.help; }},
      // CLI11 takes a switch with an empty value, or its own, as the switch.
      {{"--fullscreen=", "--stats=true"}, [](const Options& o) { return o.fullscreen && o.stats; }},
      {{"--no-config", "--window-size=800x500"},
       [](const Options& o) { return o.windowWidth == 800 && o.windowHeight == 500 && o.settingsFile.empty(); }},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = Parse(c.args);
    std::string line;
    // Joins the arguments again so that a failure names the command line it came from.
    for (const char* a : c.args) line += std::string(a) + " ";
    // A refused line stops the whole test here, as its options would mean nothing to the check
    // below. A failed check only marks the test and lets the next case run.
    ASSERT_TRUE(p.ok) << line << ": " << p.error;
    EXPECT_TRUE(c.check(p.options)) << line;
    EXPECT_TRUE(p.error.empty());
  }
}

// A window's option in a headless run does nothing: it is said so, and the run goes on.
TEST(Options, AWindowOptionWithHeadlessIsAWarning) {
  const ParsedOptions p = Parse({"--headless", "--ticks", "5", "--fullscreen", "--volume=3", "--trace", "t"});
  ASSERT_TRUE(p.ok) << p.error;
  // The vector is compared whole, so the order counts and a warning about --trace, which does work
  // without a window, would fail the test. The options are named without their values.
  EXPECT_EQ(p.warnings,
            (std::vector<std::string>{"zorvanek: warning: --fullscreen is for the window; --headless leaves it unused",
                                      "zorvanek: warning: --volume is for the window; --headless leaves it unused"}));
  EXPECT_TRUE(Parse({"--fullscreen", "--volume=3"}).warnings.empty());
}

// Each line must fail with exactly its message. Cases of one option on its own test its value or
// spelling; those that say "needs" or "is not for" have good values in a combination that isn't
// allowed.
TEST(Options, BadCommandLines) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  // 1000000000001 is one above the largest tick count, which GoodCommandLines accepts, and the
  // 23-digit number doesn't fit in 64 bits, so a reader that let it wrap could take it for a valid
  // count. An empty value differs by spelling: "--record=" counts as a missing value, but
  // "--record" followed by an empty argument is a value, refused as a file name.
  const Case cases[] = {
      {{"--ticks", "12x"}, "zorvanek: --ticks: expected a whole number from 1 to 1000000000000, got \"12x\""},
      {{"--ticks=0"}, "zorvanek: --ticks: expected a whole number from 1 to 1000000000000, got \"0\""},
      {{"--ticks", "1000000000001"},
       "zorvanek: --ticks: expected a whole number from 1 to 1000000000000, got \"1000000000001\""},
      {{"--ticks", "99999999999999999999999"},
       "zorvanek: --ticks: expected a whole number from 1 to 1000000000000, got \"99999999999999999999999\""},
      {{"--ticks", "-5"}, "zorvanek: --ticks: expected a whole number from 1 to 1000000000000, got \"-5\""},
      // A value left out is CLI11's to name.
      {{"--ticks="}, "zorvanek: --ticks: 1 required N missing"},
      {{"--ticks"}, "zorvanek: --ticks: 1 required N missing"},
      {{"--input", "--headless"}, "zorvanek: --input: expected FILE, got the option \"--headless\""},
      {{"--record="}, "zorvanek: --record: 1 required FILE missing"},
      {{"--record", ""}, "zorvanek: --record: expected a file name, got \"\""},
      {{"--time-of-day", "1573040"},
       "zorvanek: --time-of-day: expected a whole number from 0 to 1573039, got \"1573040\""},
      {{"--passes-per-tick=0"}, "zorvanek: --passes-per-tick: expected a whole number from 1 to 1000, got \"0\""},
      {{"--passes-per-tick", "1001"},
       "zorvanek: --passes-per-tick: expected a whole number from 1 to 1000, got \"1001\""},
      {{"--dump", "0=a"},
       "zorvanek: --dump: expected T=FILE with T a whole number from 1 to 1000000000000, got \"0=a\""},
      {{"--dump", "5"}, "zorvanek: --dump: expected T=FILE with T a whole number from 1 to 1000000000000, got \"5\""},
      {{"--dump=5="}, "zorvanek: --dump: expected T=FILE with T a whole number from 1 to 1000000000000, got \"5=\""},
      {{"--dump", "=a"}, "zorvanek: --dump: expected T=FILE with T a whole number from 1 to 1000000000000, got \"=a\""},
      {{"--scale", "0"}, "zorvanek: --scale: expected a whole number from 1 to 16, got \"0\""},
      {{"--scale=17"}, "zorvanek: --scale: expected a whole number from 1 to 16, got \"17\""},
      {{"--volume", "101"}, "zorvanek: --volume: expected a whole number from 0 to 100, got \"101\""},
      {{"--aspect", "16:9"}, "zorvanek: --aspect: expected \"4:3\" or \"square\", got \"16:9\""},
      {{"--palette=Green"}, "zorvanek: --palette: expected \"white\", \"green\" or \"amber\", got \"Green\""},
      {{"--laptop-keys", "yes"}, "zorvanek: --laptop-keys: expected \"on\" or \"off\", got \"yes\""},
      {{"--headless=yes"}, "zorvanek: headless was given a disallowed flag override"},
      {{"--headless=false"}, "zorvanek: headless was given a disallowed flag override"},
      {{"--ticks", "5", "--ticks", "6"}, "zorvanek: --ticks: given more than once"},
      {{"--stats", "--stats"}, "zorvanek: --stats: given more than once"},
      {{"--bogus"}, "zorvanek: unknown option \"--bogus\""},
      {{"--bogus=1"}, "zorvanek: unknown option \"--bogus\""},
      {{"--Headless"}, "zorvanek: unknown option \"--Headless\""},
      {{"-x"}, "zorvanek: unknown option \"-x\""},
      {{"--"}, "zorvanek: unknown option \"--\""},
      {{"game.exe"}, "zorvanek: unexpected argument \"game.exe\" (every argument is an option)"},
      {{"--ticks", "5", "-"}, "zorvanek: unexpected argument \"-\" (every argument is an option)"},
      {{"--window-size", "800"},
       "zorvanek: --window-size: expected WxH with W from 320 to 10240 and H from 100 to 7680, got \"800\""},
      {{"--wav", "a.wav"}, "zorvanek: --wav needs --headless"},
      {{"--sync-test", "0"}, "zorvanek: --sync-test: expected a whole number from 1 to 64, got \"0\""},
      {{"--sync-test", "65"}, "zorvanek: --sync-test: expected a whole number from 1 to 64, got \"65\""},
      {{"--sync-test", "8"}, "zorvanek: --sync-test needs --headless"},
      {{"--headless", "--ticks", "9", "--sync-test", "8", "--join", "h"},
       "zorvanek: --sync-test is not for online play"},
      {{"--headless"}, "zorvanek: --headless needs --ticks or --input (an input log that ends the run)"},
      {{"--headless", "--record", "r.log"},
       "zorvanek: --headless needs --ticks or --input (an input log that ends the run)"},
      // A bad option is still an error next to --help.
      {{"--help", "--ticks", "x"}, "zorvanek: --ticks: expected a whole number from 1 to 1000000000000, got \"x\""},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = Parse(c.args);
    // The expected message labels the failure, since a line wrongly accepted has no error of its
    // own to show.
    EXPECT_FALSE(p.ok) << c.error;
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(Options, UsageAndHelpNameEveryOption) {
  const std::string_view usage = UsageLine();
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix.
  // The help text is tested the same way below: it must open with the usage line and a line break.
  EXPECT_EQ(usage.rfind("usage: zorvanek ", 0), 0u);
  EXPECT_EQ(usage.find('\n'), std::string_view::npos);
  const std::string help = HelpText();
  EXPECT_EQ(help.rfind(std::string(usage) + "\n", 0), 0u);
  // The names carry their value placeholders, so a changed placeholder in the usage line or the
  // help fails here as well. A new option has to be added to this list by hand to be covered.
  for (const char* name : {"--headless",
                           "--ticks N",
                           "--input FILE",
                           "--record FILE",
                           "--time-of-day N",
                           "--passes-per-tick K",
                           "--dump T=FILE",
                           "--trace FILE",
                           "--speaker-log FILE",
                           "--wav FILE",
                           "--scale N",
                           "--fullscreen",
                           "--aspect 4:3|square",
                           "--palette white|green|amber",
                           "--laptop-keys on|off",
                           "--volume N",
                           "--stats",
                           "--no-audio",
                           "--window-size WxH",
                           "--config FILE",
                           "--no-config",
                           "--help",
                           "--version",
                           "--host [PORT]",
                           "--join ADDRESS[:PORT]",
                           "--watch ADDRESS[:PORT]",
                           "--side left|right",
                           "--net-delay TICKS",
                           "--rollback TICKS",
                           "--code CODE",
                           "--open"}) {
    EXPECT_NE(usage.find(name), std::string_view::npos) << name;
    // The line break and two spaces in front require the option to head its own line in the help;
    // a mention inside another option's description isn't enough.
    EXPECT_NE(help.find("\n  " + std::string(name)), std::string::npos) << name;
    // Every option the help names is one the parser takes.
    const std::string flag = std::string(name).substr(0, std::string(name).find(' '));
    // The flag is the name up to its first space: "--ticks N" gives "--ticks", and "--stats" has
    // no space and stays whole. Given alone, many of these still fail, for a missing value or a
    // missing partner option, so the only thing ruled out is the "unknown option" error.
    EXPECT_EQ(Parse({flag.c_str()}).error.find("unknown option"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// ---- The settings file ----

std::string TempFile(const std::string& name, const std::string& text) {
  const std::string path = SettingsTemp() + name;
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the path is returned. Truncating lets a test write the same name again for each case,
  // and binary mode keeps the carriage returns and the byte order mark as given.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// A file that can't be opened reads as empty text, so a missing file shows up as a failed
// comparison in the caller.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A few key names as SDL gives them, with their scancodes.
int FakeKeyPlace(std::string_view name) {
  // 0 stands for a name that isn't known, which is how "Lft" gets refused in
  // ABadLineNamesTheFileAndTheLine. F3 has to be listed here: its case expects the message about
  // the game's own key, not the one about an unknown name.
  static const std::map<std::string_view, int> places = {{"Left", 80}, {"Right", 79}, {"F3", 60}, {"F11", 68}};
  const auto it = places.find(name);
  return it == places.end() ? 0 : it->second;
}

// Like Parse, but with a default settings path and FakeKeyPlace as the key lookup, so key names
// resolve without SDL. Tests that name their file with --config pass an empty default path.
ParsedOptions ParseWith(const std::string& defaultPath, std::vector<const char*> args) {
  args.insert(args.begin(), "zorvanek");
  return ParseOptions(static_cast<int>(args.size()), args.data(), {defaultPath, FakeKeyPlace});
}

TEST(Settings, AFirstStartCreatesTheFileAndItsDefaultsReadBackAsTheDefaults) {
  const std::string path = SettingsTemp() + "none/zorvanek.conf";
  // A folder left from an earlier run with the same process id would hold a settings file, and
  // this would no longer be a first start. The test doesn't make the folder again, so
  // CreateSettingsFile has to manage without it.
  std::filesystem::remove_all(SettingsTemp() + "none");
  const ParsedOptions first = ParseWith(path, {});
  ASSERT_TRUE(first.ok) << first.error;
  // The missing default file is no error: parsing reports it through this flag and keeps the path.
  // The file itself is made by the CreateSettingsFile call below.
  EXPECT_TRUE(first.options.createSettingsFile);
  EXPECT_EQ(first.options.settingsFile, path);
  std::string error;
  ASSERT_TRUE(CreateSettingsFile(path, error)) << error;

  // Reads the file just written, so the values in its text have to agree with the ones expected
  // below. The flag must now be off, or each start would ask for the file again.
  const ParsedOptions again = ParseWith(path, {});
  ASSERT_TRUE(again.ok) << again.error;
  const Options& o = again.options;
  EXPECT_FALSE(o.createSettingsFile);
  EXPECT_EQ(o.settingsFile, path);
  EXPECT_EQ(o.scale, 0);
  EXPECT_EQ(o.windowWidth, 0);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_EQ(o.aspect, Aspect::FourThree);
  EXPECT_EQ(o.palette, Palette::White);
  // On with the created file, whereas DefaultsWithNoArguments, which passes no settings path,
  // expects this to test as false.
  EXPECT_EQ(o.laptopKeys, true);
  EXPECT_EQ(o.volume, kDefaultVolume);
  EXPECT_FALSE(o.stats || o.noAudio);
  EXPECT_EQ(o.keyPlaces, KeyPlaces{});
}

TEST(Settings, TheFileGivesValuesTheCommandLineLeavesAndHeadlessRunsReadNone) {
  // "fullscreen" stands here twice without being a duplicate: above "[keys]" it is the setting,
  // below it the name of a key. The spaces around " volume = 5 " test that names and values are
  // trimmed.
  const std::string path = TempFile("values.conf",
                                    "# a comment\n volume = 5 \npalette=green\nfullscreen = true\n"
                                    "window-size = 1000x700\n\n[keys]\nleft-rotate-cw = Left\nfullscreen = Right\n");
  struct Case {
    std::vector<const char*> args;
    std::function<bool(const Options&)> check;
  };
  const Case cases[] = {
      {{},
       [](const Options& o) {
         // Index 0 is left-rotate-cw, which gets 80 because FakeKeyPlace gives that for "Left";
         // the fullscreen key gets 79 for "Right". Index 1 isn't named in the file and stays 0,
         // meaning not moved.
         return o.volume == 5 && o.palette == Palette::Green && o.fullscreen && o.windowWidth == 1000 &&
                o.windowHeight == 700 && o.keyPlaces[0] == 80 && o.keyPlaces[kFullscreenKey] == 79 &&
                o.keyPlaces[1] == 0;
       }},
      {{"--volume", "9", "--palette=amber"},
       [](const Options& o) { return o.volume == 9 && o.palette == Palette::Amber && o.fullscreen; }},
      {{"--no-config"}, [](const Options& o) { return o.volume == kDefaultVolume && o.settingsFile.empty(); }},
      {{"--headless", "--ticks", "1"},
       [](const Options& o) { return o.volume == kDefaultVolume && o.settingsFile.empty() && !o.createSettingsFile; }},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = ParseWith(path, c.args);
    ASSERT_TRUE(p.ok) << p.error;
    // The first case has no arguments, so args[0] may be read only after the check for an empty
    // list.
    EXPECT_TRUE(c.check(p.options)) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  // --config reads another file, headless too.
  const std::string other = TempFile("other.conf", "volume = 33\n");
  // A headless run skips the default path but reads a file named outright. The two files give
  // different volumes, 5 and 33, so the next check tells which one was read.
  const ParsedOptions p = ParseWith(path, {"--headless", "--ticks", "1", "--config", other.c_str()});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.volume, 33);
  EXPECT_EQ(p.options.settingsFile, other);
  EXPECT_TRUE(p.warnings.empty()) << "a window's setting from the file is no warning";
}

TEST(Settings, ABadLineNamesTheFileAndTheLine) {
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"volume = 5\nscale = 17\n", ":2: scale: expected a whole number from 1 to 16, got \"17\""},
      {"bogus = 1\n", ":1: unknown setting \"bogus\""},
      {"record = r.log\n", ":1: \"record\" is given on the command line only"},
      {"just words\n", ":1: expected NAME = VALUE, got \"just words\""},
      {"stats = yes\n", ":1: stats: expected \"true\" or \"false\", got \"yes\""},
      {"aspect = 4:3\n\naspect = square\n", ":3: \"aspect\" is given again (first on line 1)"},
      {"[colours]\n", ":1: expected a setting or the section \"[keys]\", got \"[colours]\""},
      {"[keys]\nleft-warp = Left\n", ":2: unknown key \"left-warp\" (the keys are listed in the manual)"},
      {"[keys]\nleft-cloak = Lft\n",
       ":2: left-cloak: expected an SDL key name such as \"Left\" or \"Keypad 4\", got \"Lft\""},
      {"[keys]\nscreenshot = F3\n", ":2: screenshot: \"F3\" is the game's own key"},
      {"[keys]\nleft-cloak = Left\nright-cloak = Left\n",
       ":3: right-cloak: \"Left\" already moves left-cloak (line 2)"},
  };
  for (const Case& c : cases) {
    const std::string path = TempFile("bad.conf", c.text);
    const ParsedOptions p = ParseWith(path, {});
    EXPECT_FALSE(p.ok) << c.text;
    // The full message is the program's name, the path and then the case's text, which is why each
    // of those begins with a colon.
    EXPECT_EQ(p.error, "zorvanek: " + path + c.error);
    // This flag tells a wrong settings file from a wrong command line, since both come back as a
    // failed parse with an error text.
    EXPECT_TRUE(p.settingsFileError) << c.text;
    // The command line's value does not excuse a wrong line.
    EXPECT_FALSE(ParseWith(path, {"--scale", "2"}).ok) << c.text;
    // Whether it was a window's run is known for the message.
    const ParsedOptions headless = ParseWith("", {"--headless", "--ticks", "1", "--config", path.c_str()});
    // The headless option must be filled in even though the parse failed, so the caller can choose
    // how to show the message.
    EXPECT_TRUE(headless.settingsFileError && headless.options.headless) << c.text;
  }
  // A file named with --config must exist. A missing default file, by contrast, is only marked for
  // creation, as the first-start test shows.
  const ParsedOptions missing = ParseWith("", {"--config", "/nonexistent-dir/z.conf"});
  EXPECT_EQ(missing.error, "zorvanek: /nonexistent-dir/z.conf: cannot read: No such file or directory");
}

TEST(Settings, SavingASettingKeepsTheOtherLines) {
  const std::string path = TempFile("save.conf", "# mine\nvolume = 5\n\n[keys]\nleft-cloak = Left\n");
  std::string error;
  // The file has no window-size yet, so a line is added. It must go above "[keys]": at the end of
  // the file it would be read as the name of a key and refused.
  ASSERT_TRUE(SaveSetting(path, "window-size", "800x600", error)) << error;
  ASSERT_TRUE(SaveSetting(path, "volume", "6", error)) << error;
  // Saving the same name again must replace its line, as volume is replaced in place. A second
  // window-size line would make the file unreadable, because a repeated setting is an error.
  ASSERT_TRUE(SaveSetting(path, "window-size", "900x700", error)) << error;
  // Compares the whole text, so the comment, the blank line and the keys section have to survive
  // all three saves byte for byte.
  EXPECT_EQ(ReadText(path), "# mine\nvolume = 6\nwindow-size = 900x700\n\n[keys]\nleft-cloak = Left\n");
  const ParsedOptions p = ParseWith(path, {});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.windowWidth, 900);
}

TEST(Settings, AByteOrderMarkIsSkippedAndAFolderIsNoSettingsFile) {
  // Left in place, the three mark bytes would become part of the name "volume", and the carriage
  // return part of the number. In this literal the "v" also ends the last hex escape; a name
  // starting with a letter from a to f would be swallowed by it.
  const std::string path = TempFile("bom.conf", "\xEF\xBB\xBFvolume = 12\r\n");
  const ParsedOptions p = ParseWith(path, {});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.volume, 12);
  const std::string dir = SettingsTemp() + "folder";
  std::filesystem::create_directories(dir);
  EXPECT_EQ(ParseWith("", {"--config", dir.c_str()}).error, "zorvanek: " + dir + ": is a folder, not a settings file");
}

// A settings file that is a symbolic link: its target is written, the link stays.
TEST(Settings, SavingFollowsASymbolicLink) {
  // Removed and built afresh because create_symlink fails if the link already exists, and because
  // the files in the target's folder are counted at the end.
  const std::string dir = SettingsTemp() + "link";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/dotfiles");
  const std::string target = dir + "/dotfiles/zorvanek.conf";
  std::ofstream(target) << "volume = 5\n";
  // A relative link target is resolved from the folder that holds the link, not from the working
  // directory, so it leaves out dir.
  std::filesystem::create_symlink("dotfiles/zorvanek.conf", dir + "/zorvanek.conf");
  std::string error;
  ASSERT_TRUE(SaveSetting(dir + "/zorvanek.conf", "fullscreen", "true", error)) << error;
  // Writing a new file and renaming it over the given path would replace the link with a plain
  // file and leave the target at its old text. This check and the next catch both halves of that.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/zorvanek.conf"));
  EXPECT_EQ(ReadText(target), "volume = 5\nfullscreen = true\n");
  // A default-made directory iterator is the end, so the distance is the number of entries: the
  // target alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/dotfiles"), {}), 1) << "a temporary file left";
}

// Programs saving at the same moment take turns: the file is always one of
// theirs, whole, and no temporary file is left.
TEST(Settings, ProgramsSavingTogetherLeaveOneWholeFile) {
  const std::string dir = SettingsTemp() + "together";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/zorvanek.conf";
  std::string error;
  // The file has to exist before the children start, so that they all change the same text and its
  // size can serve as the base for the last check.
  ASSERT_TRUE(CreateSettingsFile(path, error)) << error;
  const std::string base = ReadText(path);
  std::vector<pid_t> children;
  for (int child = 0; child < 4; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child reports only through its exit status. A failed ASSERT here would just return from
    // the test body and let the child run on through the remaining tests as a second test program.
    if (pid == 0) {
      std::string why;
      bool ok = true;
      // The last round has i = 99, so each child ends by saving height 399 and fullscreen "true".
      // Whichever child comes last, those two values are certain and only the width, 400 to 403,
      // is open.
      for (int i = 0; i < 100 && ok; ++i)
        ok = SaveSetting(path, "window-size", std::to_string(400 + child) + "x" + std::to_string(300 + i), why) &&
             SaveSetting(path, "fullscreen", i % 2 ? "true" : "false", why);
      // _exit leaves at once, without running exit handlers or flushing output buffers copied from
      // the parent, which would otherwise be printed twice.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  int readsWhole = 0;
  // Runs before the children are waited for, so these reads can fall between and during their
  // saves. A half-written line would fail to parse and lower the count.
  for (int i = 0; i < 200; ++i) readsWhole += ParseWith(path, {}).ok ? 1 : 0;
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS means something only for a child that ended normally, so WIFEXITED comes first;
    // a child killed by a signal counts as a failed save.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  EXPECT_EQ(readsWhole, 200);
  const ParsedOptions last = ParseWith(path, {});
  ASSERT_TRUE(last.ok) << last.error;
  EXPECT_EQ(last.options.windowHeight, 399);
  // Counts everything in the folder, so a lock file left beside the settings would fail this as
  // well as a temporary one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "a temporary file left";
  EXPECT_NE(ReadText(path).find("window-size = 4"), std::string::npos);
  // All sizes the children save have the same length, so 400x399 stands for any of them. The file
  // must grow by one window-size line of 22 bytes and lose one byte as "false" becomes "true":
  // base + 21. A lost or doubled line would change that.
  EXPECT_EQ(ReadText(path).size(), base.size() + std::string("window-size = 400x399\n").size() +
                                       std::string("fullscreen = true\n").size() -
                                       std::string("fullscreen = false\n").size());
}

TEST(NetOptions, HostJoinWatchSideAndDelay) {
  struct Case {
    std::vector<const char*> args;
    NetPart part;
    std::string address;
    std::optional<uint16_t> port;
  };
  // The port is optional in the result too, so a port left out stays apart from any number given.
  // The --side and --net-delay rows check here only that those options don't disturb the part,
  // address and port; their own values are checked after the loop.
  const Case cases[] = {
      {{"--host"}, NetPart::Host, "", std::nullopt},
      {{"--host", "4000"}, NetPart::Host, "", 4000},
      {{"--host=4000", "--side", "right"}, NetPart::Host, "", 4000},
      {{"--host", "--net-delay", "5"}, NetPart::Host, "", std::nullopt},  // the next option is no port
      {{"--join", "10.0.0.2"}, NetPart::Join, "10.0.0.2", std::nullopt},
      {{"--join=example.org:99", "--side=left"}, NetPart::Join, "example.org", 99},
      {{"--watch", "127.0.0.1:28713"}, NetPart::Watch, "127.0.0.1", 28713},
  };
  for (const Case& c : cases) {
    const ParsedOptions p = Parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.net.part, c.part);
    EXPECT_EQ(p.options.net.address, c.address);
    EXPECT_EQ(p.options.net.port, c.port);
  }
  EXPECT_EQ(Parse({"--host", "--net-delay", "5"}).options.net.delayTicks, 5);
  // 0 is a valid value and the low end of the range, not a sign that the option is missing.
  EXPECT_EQ(Parse({"--join", "h", "--rollback", "0"}).options.net.rollbackTicks, 0);
  EXPECT_EQ(Parse({"--host", "--side", "right"}).options.net.side, Side::Right);
  // The code may be typed in lower case and without hyphens; it is kept in capitals, in three
  // groups of four.
  EXPECT_EQ(Parse({"--join", "h", "--code", "7kq3m2xd9htb"}).options.net.code, "7KQ3-M2XD-9HTB");
  EXPECT_TRUE(Parse({"--host", "--open"}).options.net.open);
}

TEST(NetOptions, BadOnesAreNamed) {
  // Some messages quote just the part at fault: "h:70000" is reported as "70000". The count in the
  // join code message leaves out the hyphen, so "7KQ3-M2XD" has 8 characters. Where two options
  // clash, the row gives each one what it otherwise needs, such as --headless for --wav, so that
  // the clash itself is what gets reported.
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{"--host", "0"}, "zorvanek: --host: expected a whole number from 1 to 65535, got \"0\""},
      {{"--host", "x"}, "zorvanek: --host: expected a whole number from 1 to 65535, got \"x\""},
      {{"--join", ":5"}, "zorvanek: --join: expected ADDRESS[:PORT], got \":5\""},
      {{"--join", "h:70000"}, "zorvanek: --join: expected a whole number from 1 to 65535, got \"70000\""},
      {{"--host", "--join", "h"}, "zorvanek: --join: only one of --host, --join and --watch"},
      {{"--side", "left"}, "zorvanek: --side needs --host or --join"},
      {{"--host", "--side", "up"}, "zorvanek: --side: expected \"left\" or \"right\", got \"up\""},
      {{"--watch", "h", "--side", "left"}, "zorvanek: --side: a watcher plays no side"},
      {{"--watch", "h", "--input", "a.log"}, "zorvanek: --input: a watcher sends no keys"},
      {{"--host", "--net-delay", "1"}, "zorvanek: --net-delay: expected a whole number from 2 to 364, got \"1\""},
      {{"--net-delay", "4"}, "zorvanek: --net-delay needs --host or --join"},
      {{"--host", "--rollback", "61"}, "zorvanek: --rollback: expected a whole number from 0 to 60, got \"61\""},
      {{"--rollback", "8"}, "zorvanek: --rollback needs --host or --join"},
      {{"--watch", "h", "--rollback", "8"}, "zorvanek: --rollback: a watcher plays no match of its own"},
      {{"--join", "h", "--time-of-day", "5"}, "zorvanek: --time-of-day: the host's settings are the game's"},
      {{"--code", "7KQ3-M2XD-9HTB"}, "zorvanek: --code needs --host, --join or --watch"},
      {{"--join", "h", "--open"}, "zorvanek: --open needs --host"},
      {{"--host", "--open", "--code", "7KQ3-M2XD-9HTB"},
       "zorvanek: --open: a host with --code takes only those who give it"},
      {{"--join", "h", "--code", "7KQ3-M2XD"},
       "zorvanek: --code: expected a join code like 7KQ3-M2XD-9HTB (8 letters and digits, not 12), got \"7KQ3-M2XD\""},
      {{"--headless", "--ticks", "5", "--host", "--wav", "a.wav"},
       "zorvanek: --speaker-log and --wav are not for online play"},
  };
  // Compares the error text alone; a line wrongly accepted fails too, because its error would be
  // empty.
  for (const auto& [args, error] : cases) EXPECT_EQ(Parse(args).error, error);
}

}  // namespace
}  // namespace zv
