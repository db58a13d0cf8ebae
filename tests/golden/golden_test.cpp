// Every golden replay must give, tick by tick, the trace and the picture it
// gave when it was recorded. A change of behaviour shows up here with the
// first tick that differs, the fields that differ and the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/replay.h"
#include "app/session.h"
#include "golden/golden_set.h"

namespace zv {
namespace {

const std::string kDir = ZV_TEST_DATA "/golden";

std::vector<std::string> Names() { return golden::ListGoldens(kDir); }

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, ReplaysAsRecorded) {
  golden::Definition def;
  std::string error;
  ASSERT_TRUE(golden::LoadDefinition(kDir, GetParam(), def, error)) << error;
  const golden::CheckResult r = golden::Check(def, kDir, testing::TempDir() + "zorvanek-golden");
  EXPECT_TRUE(r.ok) << r.message << "\n(a change made on purpose: tools/golden/regen.sh " << GetParam()
                    << " \"REASON\")";
}

// Going back 8 ticks at every pass point of every match and playing them
// again gives every tick as the golden has it.
TEST_P(Golden, PassesTheSyncTest) {
  golden::Definition def;
  std::string error;
  ASSERT_TRUE(golden::LoadDefinition(kDir, GetParam(), def, error)) << error;
  const golden::CheckResult r = golden::Check(def, kDir, testing::TempDir() + "zorvanek-golden-sync", 8);
  EXPECT_TRUE(r.ok) << r.message;
  const bool hasMatch =
      std::any_of(def.covers.begin(), def.covers.end(), [](const std::string& c) { return c != "program-end"; });
  if (hasMatch) {
    EXPECT_GT(r.rollbacks, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(All, Golden, testing::ValuesIn(Names()), [](const testing::TestParamInfo<std::string>& param) {
  std::string name = param.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST(GoldenSet, FindsItsData) { EXPECT_GE(Names().size(), 10u) << kDir; }

// The replays the goldens are made of are the command line's own runs: the
// trace file of `--headless --input LOG --trace` hashes to the digest, line
// for line, and so does the last picture dumped.
TEST(GoldenSet, DigestsAreThoseOfTheCommandLine) {
  const std::string name = "pause_sound_f1";
  golden::Definition def;
  std::string error;
  ASSERT_TRUE(golden::LoadDefinition(kDir, name, def, error)) << error;
  std::ifstream digest(kDir + "/" + name + ".digest");
  std::vector<std::string> expected;
  for (std::string line; std::getline(digest, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) expected.push_back(line);
  ASSERT_FALSE(expected.empty());

  Options o;
  o.headless = true;
  o.input = kDir + "/" + name + ".log";
  o.ticks = def.ticks;
  o.trace = testing::TempDir() + "zv_golden_trace.jsonl";
  o.dumps = {{expected.size(), testing::TempDir() + "zv_golden_last.pbm"}};
  RunSettings settings;
  ASSERT_TRUE(ResolveSettings(o, settings, error)) << error;
  RunHeadless(o, settings, error);

  std::ifstream trace(o.trace);
  size_t n = 0;
  char hex[24];
  for (std::string line; std::getline(trace, line); ++n) {
    ASSERT_LT(n, expected.size());
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(line)));
    ASSERT_EQ(expected[n].substr(expected[n].find(' ') + 1, 16), hex) << "tick " << n + 1;
  }
  EXPECT_EQ(n, expected.size());
  std::ifstream pbm(o.dumps[0].second, std::ios::binary);
  std::stringstream bytes;
  bytes << pbm.rdbuf();
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a64(bytes.str())));
  EXPECT_EQ(expected.back().substr(expected.back().rfind(' ') + 1), hex);
}

}  // namespace
}  // namespace zv
