// The settings file: "name = value" lines named after the long options,
// '#' or ';' comment lines, and a [keys] section that moves keys. The
// command line's reader takes a setting where the command line gives none.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/keymap.h"

namespace zv {

// Where a run looks for its settings file, and how the [keys] section's key
// names are read.
struct SettingsPlace {
  std::string defaultPath;  // read by a window run without --config or --no-config; empty: none
  // The place (an SDL scancode) of a key by its SDL name; 0: no such key.
  // Unset: a [keys] line is an error.
  std::function<int(std::string_view)> keyPlace;
};

// $XDG_CONFIG_HOME/zorvanek/zorvanek.conf, or ~/.config/zorvanek/zorvanek.conf
// without it; empty with neither set.
std::string DefaultSettingsPath(const char* xdgConfigHome, const char* home);

// A settings file as read, every line checked with the option table's rules.
struct Settings {
  std::vector<std::pair<std::string, std::string>> values;  // name, value; in the file's order
  KeyPlaces keyPlaces{};
};

// On failure `error` is one line: "PATH:LINE: what is wrong", or "PATH:
// cannot read: REASON".
bool ReadSettingsFile(const std::string& path, const SettingsPlace& place, Settings& out, std::string& error);

// The text of a new settings file: every setting at its default, with comments.
std::string DefaultSettingsText();
// Writes `name = value` into the settings file at `path`, in place of the
// line that sets it or at the end of its settings; the other lines stay.
bool SaveSetting(const std::string& path, std::string_view name, const std::string& value, std::string& error);
// Creates the settings file with DefaultSettingsText, and its folder.
bool CreateSettingsFile(const std::string& path, std::string& error);

}  // namespace zv
