// The options of the command line and the settings file: each one's name,
// how its value looks, its help, and the rule that checks a value and
// stores it in the options. The command line and the settings file are both
// read through this one table.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace zv {

// How one option's value is taken. `check` gives "" for a good value and
// otherwise what was expected ("expected ..., got ..."); `store` is given
// only values `check` took. A switch's value is "true" or "false".
struct ValueRule {
  std::function<std::string(std::string_view)> check;
  std::function<void(Options&, std::string_view)> store;
};

struct OptionDef {
  std::string_view name;   // without the leading "--"
  std::string_view value;  // what the value looks like; empty for a switch; "[...]": may be left out
  std::string_view help;
  ValueRule rule;
  bool setting = false;             // may be given in the settings file too
  std::string_view fileLine = {};   // what a new settings file says of it, under its help
  std::string_view shortName = {};  // a one-letter alias, "-h"
  bool repeatable = false;
  bool windowOnly = false;     // only a window uses it: given with --headless, a warning
  std::string_view sets = {};  // the setting it gives a value to, when another's ("no-port-mapping")
};

// Every option, in the order of the help.
const std::vector<OptionDef>& OptionTable();
// The option of that name (without "--"); null for none.
const OptionDef* FindOption(std::string_view name);

}  // namespace zv
