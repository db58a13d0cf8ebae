// The host's text output: DOS lines on standard output, faults on standard error.
#pragma once

#include <string_view>

namespace zv {

// Writes one line of DOS text to standard output, at once.
void PrintLine(std::string_view text);

// Names a fault of the program on standard error and ends it at once.
[[noreturn]] void ReportFault(std::string_view what);

}  // namespace zv
