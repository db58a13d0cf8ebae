#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/session.h"
#include "attract/attract.h"
#include "host/trace.h"
#include "golden/golden_set.h"
#include "host/input_log.h"
#include "support/rig.h"
#include "state/random.h"

namespace zv {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Temp(const std::string& name) { return testing::TempDir() + "zv_headless_" + name; }

int RunHeadlessFor(Options o, std::string& error) {
  o.headless = true;
  RunSettings settings;
  if (!ResolveSettings(o, settings, error)) return 2;
  return RunHeadless(o, settings, error);
}

TEST(Headless, TheFirstTickShowsTheZeroSeedsStarsUnderTheTitle) {
  Options o;
  o.ticks = 1;
  o.timeOfDay = 0;
  o.dumps = {{1, Temp("a.pbm")}};
  o.trace = Temp("t.jsonl");
  std::string error;
  ASSERT_EQ(RunHeadlessFor(o, error), 0) << error;

  // The attract entry's background, then the title page and word, and the
  // velocities of the title flight, all drawn before the first tick.
  test::Rig expected;
  DrawStars(expected.game);
  ShowFunctionKeyBar(expected.game);
  DrawTitlePage(expected.game);
  PlaceTitleGlyphs(expected.game);
  for (int i = 0; i < 2 * kParticles; ++i) Random(expected.game.rng);
  EXPECT_EQ(ReadAll(Temp("a.pbm")), PictureAsPbm(expected.video()));

  const std::string trace = ReadAll(Temp("t.jsonl"));
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1);
  std::string rng = "\"rng\":[";
  for (int i = 0; i < 6; ++i) rng += (i ? "," : "") + std::to_string(expected.game.rng.s[i]);
  EXPECT_NE(trace.find(rng + "]"), std::string::npos) << trace.substr(0, 300);
  EXPECT_NE(trace.find("\"tick\":1,\"mode\":\"attract\""), std::string::npos);
}

// A run recorded and replayed gives the same trace, every time.
TEST(Headless, ARecordedRunReplaysTickForTick) {
  InputLog log;
  log.timeOfDay = 4321;
  log.passesPerTick = 3;
  log.events = {{TickStamp(10), 0x3D}, {TickStamp(11), 0xBD},       // F3: left robot
                {TickStamp(12), 0x3E}, {TickStamp(13), 0xBE},       // F4: right robot
                {TickStamp(20), 0x3C}, {TickStamp(21) + 5, 0xBC}};  // F2: play
  std::string error;
  ASSERT_TRUE(WriteInputLog(Temp("in.log"), log, error)) << error;

  Options o;
  o.ticks = 1500;
  o.input = Temp("in.log");
  o.record = Temp("rec.log");
  o.trace = Temp("first.jsonl");
  ASSERT_EQ(RunHeadlessFor(o, error), 0) << error;

  // The record ends where the run did: its replay stops there, status 0.
  Options again;
  again.input = Temp("rec.log");
  again.trace = Temp("second.jsonl");
  ASSERT_EQ(RunHeadlessFor(again, error), 0) << error;
  const std::string first = ReadAll(Temp("first.jsonl"));
  EXPECT_GT(first.size(), 100000u);
  EXPECT_EQ(first, ReadAll(Temp("second.jsonl")));
  EXPECT_NE(first.find("\"mode\":\"match\""), std::string::npos);

  InputLog recorded;
  ASSERT_TRUE(ReadInputLog(Temp("rec.log"), recorded, error)) << error;
  EXPECT_EQ(recorded.events, log.events);
  EXPECT_EQ(recorded.timeOfDay, 4321u);
  EXPECT_EQ(recorded.passesPerTick, 3);
  EXPECT_EQ(recorded.end, TickStamp(1500));
}

// A sync-tested run writes what the straight run writes: the trace, the
// record, the speaker's events and the pictures, each tick once.
TEST(Headless, ASyncTestedRunWritesTheStraightRunsFiles) {
  std::string files[2];
  for (const int syncTest : {0, 15}) {
    Options o;
    o.input = std::string(ZV_TEST_DATA) + "/golden/hyper_explosion.log";
    o.ticks = 2500;
    o.syncTest = syncTest;
    const std::string stem = Temp("sync" + std::to_string(syncTest));
    o.trace = stem + ".jsonl";
    o.record = stem + ".log";
    o.speakerLog = stem + ".csv";
    o.dumps = {{1800, stem + ".pbm"}};
    std::string error;
    ASSERT_EQ(RunHeadlessFor(o, error), 0) << error;
    for (const char* ext : {".jsonl", ".log", ".csv", ".pbm"})
      files[syncTest ? 1 : 0] += ReadAll(stem + ext) + "\n--\n";
  }
  EXPECT_GT(files[0].size(), 100000u);
  EXPECT_TRUE(files[0] == files[1]);
}

// Field `name` of a trace line, as written.
std::string TraceField(const std::string& line, const std::string& name) {
  for (const auto& [path, value] : golden::TraceFields(line))
    if (path == name) return value;
  return "";
}

TEST(Headless, ALogThroughBothModesAndOut) {
  Options o;
  o.input = std::string(ZV_TEST_DATA) + "/modes.log";
  o.trace = Temp("modes.jsonl");
  std::string error;
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunHeadlessFor(o, error), 0) << error;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "May the force be with you.\n");
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(Temp("modes.jsonl")));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 201u);  // tick 201 saw F1 in the attract sequence
  auto at = [&](size_t tick, const char* name) { return TraceField(lines[tick - 1], name); };
  // A key stamped T is delivered right after tick T: the match loop acts on
  // it at once, the attract tick at tick T + 1.
  EXPECT_EQ(at(21, "mode"), "\"attract\"");  // the tick that saw F2
  EXPECT_EQ(at(22, "mode"), "\"match\"");
  EXPECT_EQ(at(22, "indicatorBits"), "15");
  EXPECT_EQ(at(60, "paused"), "0");
  EXPECT_EQ(at(61, "paused"), "1");
  EXPECT_EQ(at(100, "passes"), at(61, "passes"));  // nothing runs while paused
  EXPECT_EQ(at(81, "soundEnabled"), "0");          // but F8 works
  EXPECT_EQ(at(101, "paused"), "0");
  EXPECT_NE(at(140, "passes"), at(101, "passes"));
  EXPECT_EQ(at(140, "mode"), "\"match\"");
  EXPECT_EQ(at(141, "mode"), "\"attract\"");  // F1: the match loop left at once
  EXPECT_EQ(at(141, "leftScore"), "0");
  EXPECT_EQ(at(141, "rightScore"), "0");
}

TEST(Headless, ALogThatNeverEndsTheProgramIsStopped) {
  InputLog log;
  log.events = {{TickStamp(3), 0x3D}};
  std::string error;
  ASSERT_TRUE(WriteInputLog(Temp("short.log"), log, error)) << error;
  Options o;
  o.input = Temp("short.log");
  EXPECT_EQ(RunHeadlessFor(o, error), 1);
  EXPECT_NE(error.find("ended without ending the program"), std::string::npos) << error;
}

// The record is on disk as the run goes: its header before the first tick,
// each key byte by the end of the tick that delivered it.
TEST(Headless, TheRecordGrowsOnDiskTickByTick) {
  Options o;
  o.record = Temp("growing.log");
  RunSettings settings;
  settings.timeOfDay = 77;
  settings.passesPerTick = 2;
  TickOutputs outputs;
  std::string error;
  ASSERT_TRUE(outputs.Open(o, settings, error)) << error;
  InputLog onDisk;
  ASSERT_TRUE(ReadInputLog(o.record, onDisk, error)) << error;
  EXPECT_EQ(onDisk.timeOfDay, 77u);
  EXPECT_EQ(onDisk.passesPerTick, 2);
  EXPECT_TRUE(onDisk.events.empty());

  test::Rig rig;
  rig.machine.recorded = {{TickStamp(3), 0x3C}, {TickStamp(3) + 9, 0xBC}};
  ASSERT_TRUE(outputs.AfterTick(rig.game, 3, error)) << error;
  ASSERT_TRUE(ReadInputLog(o.record, onDisk, error)) << error;
  EXPECT_EQ(onDisk.events, rig.machine.recorded);

  EXPECT_FALSE(onDisk.end) << "no end before the run ends";

  rig.machine.recorded.push_back({TickStamp(4), 0x3B});
  ASSERT_TRUE(outputs.Close(rig.machine, error)) << error;
  ASSERT_TRUE(ReadInputLog(o.record, onDisk, error)) << error;
  EXPECT_EQ(onDisk.events, rig.machine.recorded);
  EXPECT_EQ(onDisk.end, TickStamp(4));
}

TEST(Headless, AnOutputThatCannotBeCreatedStopsTheRunBeforeItStarts) {
  for (const auto field : {&Options::record, &Options::trace, &Options::speakerLog}) {
    Options o;
    o.ticks = 5;
    o.*field = "/nonexistent-dir/out";
    std::string error;
    EXPECT_EQ(RunHeadlessFor(o, error), 2);
    EXPECT_EQ(error, "zorvanek: /nonexistent-dir/out: cannot write: No such file or directory");
  }
}

TEST(Headless, ADumpTickNeverReachedIsAWarningAndStatus1) {
  Options o;
  o.ticks = 10;
  o.dumps = {{5, Temp("reached.pbm")}, {50, Temp("never.pbm")}};
  std::string error;
  EXPECT_EQ(RunHeadlessFor(o, error), 1);
  EXPECT_EQ(error,
            "zorvanek: warning: --dump 50=" + Temp("never.pbm") + ": the run ended after tick 10, nothing written");
  EXPECT_FALSE(ReadAll(Temp("reached.pbm")).empty());
}

// The command line wins over the log's own settings, saying so when they differ.
TEST(Headless, ACommandLineValueThatOverridesTheLogsIsNamedWithBoth) {
  InputLog log;
  log.timeOfDay = 100;
  log.passesPerTick = 4;
  std::string error;
  ASSERT_TRUE(WriteInputLog(Temp("settings.log"), log, error)) << error;
  struct Case {
    std::optional<uint32_t> timeOfDay;
    std::optional<int> passes;
    uint32_t wantTime;
    int wantPasses;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 100, 4, {}},
      {100, 4, 100, 4, {}},
      {7, std::nullopt, 7, 4, {"zorvanek: warning: --time-of-day 7 overrides the input log's time-of-day 100"}},
      {std::nullopt, 9, 100, 9, {"zorvanek: warning: --passes-per-tick 9 overrides the input log's passes-per-tick 4"}},
  };
  for (const Case& c : cases) {
    Options o;
    o.headless = true;
    o.input = Temp("settings.log");
    o.timeOfDay = c.timeOfDay;
    o.passesPerTick = c.passes;
    RunSettings settings;
    ASSERT_TRUE(ResolveSettings(o, settings, error)) << error;
    EXPECT_EQ(settings.timeOfDay, c.wantTime);
    EXPECT_EQ(settings.passesPerTick, c.wantPasses);
    EXPECT_EQ(settings.warnings, c.warnings);
  }
}

}  // namespace
}  // namespace zv
