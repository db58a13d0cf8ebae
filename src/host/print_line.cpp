/*
 * Writes text by its length, so no ending zero is needed, and flushes so a pipe's reader gets each
 * line immediately.
 */
#include "host/print_line.h"

#include <cstdio>
#include <cstdlib>

namespace zv {

void PrintLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ReportFault(std::string_view what) {
  std::fprintf(stderr, "zorvanek: internal error: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace zv
