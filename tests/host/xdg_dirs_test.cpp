/*
 * Runs XdgBaseDir over a table of variable values and home folders, with .config as the folder
 * wanted under home, and compares each result with the expected path.
 */
#include "host/xdg_dirs.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(XdgBaseDir, TakesAnAbsoluteValueElseTheFolderUnderHome) {
  struct Case {
    const char* value;
    const char* home;
    const char* want;
  };
  const Case cases[] = {
      {"/x/config", "/home/p", "/x/config"},
      {"/x/config", nullptr, "/x/config"},  // no home: the value still counts
      {nullptr, "/home/p", "/home/p/.config"},
      {"", "/home/p", "/home/p/.config"},
      {"config", "/home/p", "/home/p/.config"},  // relative: ignored
      {"./x", "/home/p", "/home/p/.config"},
      {"/home/p/", "/home/p/", "/home/p/"},
      {nullptr, "/home/p/", "/home/p/.config"},
      {nullptr, nullptr, ""},
      {"config", "", ""},
  };
  // A null pointer cannot be streamed as text, so the failure message prints (unset) in its place.
  for (const Case& c : cases)
    EXPECT_EQ(XdgBaseDir(c.value, c.home, ".config"), c.want)
        << (c.value ? c.value : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

}  // namespace
}  // namespace zv
