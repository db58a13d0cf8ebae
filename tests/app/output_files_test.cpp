// The files a run writes, under faults: one file named twice, a full
// device, a full disk, a run too long for a WAV file. Each ends with the
// reason and a status, and leaves nothing half a line long.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/session.h"
#include "host/input_log.h"
#include "host/speaker_synth.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened reads
// as an empty string, so this cannot tell a missing file from an empty one; the tests use
// fs::exists for that.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder for one test.
std::string Folder(const std::string& name) {
  // Clearing first matters because several tests check that a file does not exist. Each test needs
  // its own name, or it would wipe another's folder.
  const std::string dir = testing::TempDir() + "zv_outputs_" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The status starts at -1, which no test expects, so an outcome that was never filled in cannot
// pass.
struct Outcome {
  int status = -1;
  std::string err;
};

// The program's own entry with these arguments, headless.
Outcome RunZorvanek(std::vector<std::string> args) {
  args.insert(args.begin(), {"zorvanek", "--headless"});
  // These pointers lead into the strings of args, so args must not change once this loop has
  // begun.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  // No test expects 99, so a run that took the window's result as its status would fail its check.
  const WindowRun noWindow = [](const Options&, const RunSettings&) { return 99; };
  Outcome out;
  // Googletest allows one capture per stream at a time, so both must be collected before the next
  // call. Standard output is captured only to keep it out of the test log.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  out.status = ZorvanekMain(static_cast<int>(argv.size()), argv.data(), {noWindow, {}});
  testing::internal::GetCapturedStdout();
  out.err = testing::internal::GetCapturedStderr();
  return out;
}

// Both robots playing: key bytes and speaker events from the first ticks on.
InputLog RobotMatch(int extraKeys) {
  InputLog log;
  // Keys come in pairs, the second byte being the first with its high bit set: 0x3D, then 0xBD.
  // Stamps rise from event to event.
  log.events = {{TickStamp(5), 0x3D}, {TickStamp(6), 0xBD},  {TickStamp(7), 0x3E},
                {TickStamp(8), 0xBE}, {TickStamp(10), 0x3C}, {TickStamp(11), 0xBC}};
  // One more event per tick from tick 20 on: 50 extra keys end at tick 69, 6000 at tick 6019. A
  // test that wants them all played needs a longer run than that.
  for (int i = 0; i < extraKeys; ++i) log.events.push_back({TickStamp(20 + static_cast<uint64_t>(i)), 0x39});
  return log;
}

// Each case reaches one file by two routes: the same path, a hard link, a symbolic link, a detour
// through a folder, or the path inside a --dump argument. Comparing the path texts alone would
// miss most of them.
TEST(OutputFiles, AFileNamedTwiceIsRefusedBeforeAnythingRuns) {
  const std::string dir = Folder("twice");
  const std::string in = dir + "/in.log";
  std::string error;
  ASSERT_TRUE(WriteInputLog(in, RobotMatch(0), error)) << error;
  const std::string kept = ReadAll(in);
  fs::create_hard_link(in, dir + "/hard.log");
  // The target is relative to the link's own folder, so it resolves whatever the working directory
  // is.
  fs::create_symlink("in.log", dir + "/soft.log");
  // The folder must exist, or the system could not resolve a path through "sub/..".
  fs::create_directories(dir + "/sub");
  const std::string input = "--input=" + in;
  struct Case {
    std::vector<std::string> args;
    std::string message;  // after "zorvanek: "
  };
  // The message names the refused option first, then the one that already has the file. In the
  // last two cases neither output exists yet, so the match cannot come from looking up an existing
  // file.
  const Case cases[] = {
      {{input, "--record", in},
       "--record " + in + ": the same file as --input " + in + " (writing it would destroy it)"},
      {{input, "--trace", dir + "/hard.log"},
       "--trace " + dir + "/hard.log: the same file as --input " + in + " (writing it would destroy it)"},
      {{input, "--speaker-log", dir + "/soft.log"},
       "--speaker-log " + dir + "/soft.log: the same file as --input " + in + " (writing it would destroy it)"},
      {{input, "--wav", dir + "/sub/../in.log"},
       "--wav " + dir + "/sub/../in.log: the same file as --input " + in + " (writing it would destroy it)"},
      {{input, "--dump", "5=" + in},
       "--dump 5=" + in + ": the same file as --input " + in + " (writing it would destroy it)"},
      {{"--ticks=9", "--record", dir + "/x", "--trace", dir + "/sub/../x"},
       "--trace " + dir + "/sub/../x: the same file as --record " + dir + "/x (one file cannot hold both)"},
      {{"--ticks=9", "--dump", "3=" + dir + "/p.pbm", "--dump", "6=" + dir + "/./p.pbm"},
       "--dump 6=" + dir + "/./p.pbm: the same file as --dump 3=" + dir + "/p.pbm (one file cannot hold both)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome out = RunZorvanek(c.args);
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.err, "zorvanek: " + c.message + "\n");
    // The input must keep its bytes even though an output option pointed at it.
    EXPECT_EQ(ReadAll(in), kept);
    EXPECT_FALSE(fs::exists(dir + "/x"));
    EXPECT_FALSE(fs::exists(dir + "/p.pbm"));
  }
  // The settings file is an input too.
  std::ofstream(dir + "/z.conf") << "volume = 5\n";
  const Outcome settings = RunZorvanek({"--ticks=3", "--config", dir + "/z.conf", "--trace", dir + "/sub/../z.conf"});
  EXPECT_EQ(settings.status, 2);
  EXPECT_EQ(settings.err, "zorvanek: --trace " + dir + "/sub/../z.conf: the same file as the settings file " + dir +
                              "/z.conf (writing it would destroy it)\n");
  EXPECT_EQ(ReadAll(dir + "/z.conf"), "volume = 5\n");
  // A device may be named twice.
  EXPECT_EQ(RunZorvanek({"--ticks=3", "--trace", "/dev/null", "--speaker-log", "/dev/null"}).status, 0);
}

// Every output to a device that is always full: the reason, and status 1
// (2 when the file's first write comes before the run).
TEST(OutputFiles, AFullDeviceIsNamedWithItsReason) {
  const std::string full = "/dev/full";
  if (!fs::exists(full)) GTEST_SKIP() << "no /dev/full here";
  const std::string dir = Folder("full");
  std::string error;
  ASSERT_TRUE(WriteInputLog(dir + "/in.log", RobotMatch(50), error)) << error;
  const std::string reason = "zorvanek: /dev/full: cannot write: No space left on device";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--record", full}, 2}, {{"--trace", full}, 1},        {{"--speaker-log", full}, 1},
      {{"--wav", full}, 2},    {{"--dump", "30=" + full}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The run outlasts the last key at tick 69 and the dump at tick 30, so each output has
    // something to write.
    std::vector<std::string> args = {"--input", dir + "/in.log", "--ticks", "400"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome out = RunZorvanek(args);
    EXPECT_EQ(out.status, c.status);
    // An exact match also proves that the reason is printed once, however many writes fail.
    EXPECT_EQ(out.err, reason + "\n");
  }
}

// A disk that fills up while the run goes: the record and the trace end on
// a whole line, and the record replays.
TEST(OutputFiles, AFullDiskLeavesWholeLinesAndARecordThatReplays) {
  const std::string dir = Folder("disk");
  const std::string disk = dir + "/disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=32k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (not root?)";
  // Declared after the skip, so it exists only if the mount worked. Its destructor also runs when
  // an ASSERT returns early; a disk left mounted would stop Folder from clearing this directory
  // next time.
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{disk};
  std::string error;
  // The input lies outside the small disk, so it takes none of the 32k.
  ASSERT_TRUE(WriteInputLog(dir + "/in.log", RobotMatch(6000), error)) << error;
  for (const char* output : {"--record", "--trace", "--speaker-log"}) {
    SCOPED_TRACE(output);
    const std::string file = disk + "/out";
    const Outcome out = RunZorvanek({"--input", dir + "/in.log", "--ticks", "7000", output, file});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.err, "zorvanek: " + file + ": cannot write: No space left on device\n");
    const std::string text = ReadAll(file);
    // Shows that a good deal was written before the disk filled, and makes text.back() valid.
    ASSERT_GT(text.size(), 1000u);
    EXPECT_EQ(text.back(), '\n');
    if (std::string(output) == "--record") {
      InputLog cut;
      EXPECT_TRUE(ReadInputLog(file, cut, error)) << error;
      EXPECT_FALSE(cut.end) << "a record cut short says nothing of its end";
      EXPECT_GT(cut.events.size(), 100u);
    }
    if (std::string(output) == "--trace") {
      // Starting at size - 2 steps over the final newline, so rfind finds the one before the last
      // line. In "ab\ncd\n" the search starts at 4 and finds 2, and the last line begins at 3.
      // With a single line, npos + 1 wraps to 0, which is also right.
      EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 8), "{\"tick\":");
    }
    // Gives the space back, so the next output starts on an empty disk.
    fs::remove(file);
  }
}

// --wav renders as the run goes: the file is the sound a whole render gives.
TEST(OutputFiles, TheWavWrittenAsItGoesIsTheWholeRender) {
  const std::string dir = Folder("wav");
  std::string error;
  ASSERT_TRUE(WriteInputLog(dir + "/in.log", RobotMatch(0), error)) << error;
  constexpr uint64_t kTicks = 3000;
  // Both files come from one run, so the log holds the very events behind the sound.
  ASSERT_EQ(RunZorvanek({"--input", dir + "/in.log", "--ticks", std::to_string(kTicks), "--wav", dir + "/a.wav",
                         "--speaker-log", dir + "/a.csv"})
                .status,
            0);
  std::vector<SpeakerEvent> events;
  std::istringstream csv(ReadAll(dir + "/a.csv"));
  for (std::string line; std::getline(csv, line);) {
    // For "120,tone,500" the commas are at 3 and 8, so the middle field is the 4 characters from
    // 4. A line that does not start with a number makes stoull throw.
    const size_t a = line.find(','), b = line.rfind(',');
    const std::string op = line.substr(a + 1, b - a - 1);
    events.push_back({std::stoull(line.substr(0, a)),
                      op == "tone"  ? SpeakerOp::Tone
                      : op == "off" ? SpeakerOp::Off
                                    : SpeakerOp::Click,
                      static_cast<uint16_t>(std::stoul(line.substr(b + 1)))});
  }
  // Keeps the comparison from passing on near silence.
  ASSERT_GT(events.size(), 10u);
  const std::vector<int16_t> whole = RenderSpeaker(events, TickStamp(kTicks));
  const std::string wav = ReadAll(dir + "/a.wav");
  // A 44-byte header comes first, then two bytes per sample.
  ASSERT_EQ(wav.size(), 44 + whole.size() * 2);
  // Compares the samples as they lie in memory, which matches WAV's byte order on a little-endian
  // machine.
  EXPECT_EQ(wav.substr(44), std::string(reinterpret_cast<const char*>(whole.data()), whole.size() * 2));
}

// WAV sizes are 32-bit. At 48,000 two-byte samples a second, 4 GiB lasts about 44,739 seconds, or
// 12.4 hours.
TEST(OutputFiles, AWavTooLongIsRefusedBeforeTheRun) {
  const std::string dir = Folder("wavlong");
  const Outcome out = RunZorvanek({"--ticks", "4000000", "--wav", dir + "/long.wav"});
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.err,
            "zorvanek: --wav " + dir +
                "/long.wav: a run of 4000000 ticks is longer than a WAV file holds (about 12 hours at 48 kHz)\n");
  EXPECT_FALSE(fs::exists(dir + "/long.wav"));
}

// A file that is no log is refused at its first line, however long it is.
TEST(OutputFiles, AnInputThatIsNoLogIsRefusedAtOnce) {
  // This device never ends and never gives a newline, so a reader that fetched a whole line before
  // checking it would hang here.
  const Outcome out = RunZorvanek({"--input", "/dev/zero"});
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.err, "zorvanek: /dev/zero:1: expected text, got the control byte 0x00\n");
}

// Both dumps would fail, but only the one at tick 50 is reported. The status is 1, not 2, because
// the failure comes during the run.
TEST(OutputFiles, ADumpThatCannotBeWrittenSaysSo) {
  const Outcome out =
      RunZorvanek({"--ticks", "60", "--dump", "50=/nonexistent-dir/a.pbm", "--dump", "55=/nonexistent-dir/b.pbm"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.err, "zorvanek: /nonexistent-dir/a.pbm: cannot write: No such file or directory\n");
}

}  // namespace
}  // namespace zv
