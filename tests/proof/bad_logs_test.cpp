// Broken input logs given to the program as a user would give them
// (`zorvanek --headless --input FILE`): each ends at once with one line that
// names the file and the line, exit status 2, and nothing run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/entry.h"
#include "support/bad_logs.h"

namespace zv {
namespace {

// Names of this process's own, so that two test runs on one machine keep
// apart.
std::string TempName(const std::string& name) {
  return testing::TempDir() + "zv_bad_" + std::to_string(getpid()) + "_" + name;
}

struct Outcome {
  int status = -1;
  std::string stderrText;
  bool ran = false;  // a tick was traced
};

// The program's own entry with `--headless --input PATH`; a run would trace
// its ticks to a file, so that file tells whether anything ran.
Outcome RunCommandLine(const std::string& path) {
  const std::string trace = TempName("trace.jsonl");
  std::remove(trace.c_str());
  const char* argv[] = {"zorvanek", "--headless", "--input", path.c_str(), "--trace", trace.c_str()};
  const WindowRun noWindow = [](const Options&, const RunSettings&) {
    ADD_FAILURE() << "a headless run asked for the window";
    return 1;
  };
  Outcome out;
  testing::internal::CaptureStderr();
  out.status = ZorvanekMain(6, argv, {noWindow, {}});
  out.stderrText = testing::internal::GetCapturedStderr();
  out.ran = std::ifstream(trace).good();
  return out;
}

std::string WriteLog(const std::string& name, const std::string& text) {
  const std::string path = TempName(name + ".log");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

TEST(BadLogs, EachEndsWithItsLineNamedAndStatusTwo) {
  for (const test::BadLog& c : test::BadLogs()) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteLog(c.name, c.text);
    const auto start = std::chrono::steady_clock::now();
    const Outcome out = RunCommandLine(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out.status, 2);
    EXPECT_FALSE(out.ran);
    EXPECT_EQ(out.stderrText, "zorvanek: " + path + ":" + c.message + "\n");
    EXPECT_LT(seconds, 10.0);
  }
}

TEST(BadLogs, AMissingFileSaysSoWithStatusTwo) {
  const std::string path = testing::TempDir() + "zv_bad_no_such_dir/none.log";
  const Outcome out = RunCommandLine(path);
  EXPECT_EQ(out.status, 2);
  EXPECT_FALSE(out.ran);
  EXPECT_EQ(out.stderrText, "zorvanek: " + path + ": cannot read: No such file or directory\n");
}

}  // namespace
}  // namespace zv
