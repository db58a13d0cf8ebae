// The base folders of the XDG rules: a variable such as $XDG_CONFIG_HOME
// where it names an absolute path, else a folder under the home folder.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// `value` (the variable's value, or nullptr where it is not set) if it is an
// absolute path; else `home`/`underHome` ("~/.config" for `underHome`
// ".config"); a relative or empty value is ignored, as the rules say. Empty
// when neither gives a folder (no value and no home).
std::string XdgBaseDir(const char* value, const char* home, std::string_view underHome);

}  // namespace zv
