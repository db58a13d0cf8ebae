/*
 * Turns a settings file into a Settings value, stopping at the first wrong line. ReadSettingsFile
 * feeds the lines in order to a Reader, which remembers the line number, whether [keys] has begun
 * and what was set before, and checks a line against the option table or hands it to MoveKey. The
 * caller's Settings is replaced only after the whole file has passed, so a failed read leaves it
 * as it was.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/option_table.h"
#include "app/settings_file.h"
#include "host/xdg_dirs.h"
#include "util/text.h"

namespace zv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads the lines of one file, each checked where its number is known.
class Reader {
 public:
  Reader(const std::string& path, const SettingsPlace& place, Settings& out) : path_(path), place_(place), out_(out) {}

  // False with `error_` set at the first wrong line.
  bool Line(std::string raw) {
    ++number_;
    // Left in, the mark would become part of the first name, or hide the '#' of a comment.
    if (number_ == 1 && raw.rfind(kByteOrderMark, 0) == 0) raw.erase(0, kByteOrderMark.size());
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') return true;
    if (line.front() == '[') {
      if (line != "[keys]") return Fail("expected a setting or the section \"[keys]\", got " + Quote(line));
      // Nothing sets this back, so ordinary settings must stand before the [keys] line.
      inKeys_ = true;
      return true;
    }
    // Split at the first '=', so a value may hold more of them: "a = b=c" gives the name a and the
    // value b=c.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return Fail("expected NAME = VALUE, got " + Quote(line));
    const std::string key = Trim(std::string_view(line).substr(0, eq));
    const std::string value = Trim(std::string_view(line).substr(eq + 1));
    // The prefix keeps a key apart from an ordinary setting of the same name, so the two do not
    // count as a repeat.
    const std::string where = (inKeys_ ? "keys." : "") + key;
    if (const auto it = seenOn_.find(where); it != seenOn_.end())
      return Fail(Quote(key) + " is given again (first on line " + std::to_string(it->second) + ")");
    seenOn_[where] = number_;
    if (inKeys_) return MoveKey(key, value);
    const OptionDef* def = FindOption(key);
    if (def == nullptr) return Fail("unknown setting " + Quote(key));
    if (!def->setting) return Fail(Quote(key) + " is given on the command line only");
    if (const std::string wrong = def->rule.check(value); !wrong.empty()) return Fail(key + ": " + wrong);
    out_.values.emplace_back(key, value);
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& what) {
    error_ = path_ + ":" + std::to_string(number_) + ": " + what;
    return false;
  }

  bool MoveKey(const std::string& key, const std::string& value) {
    const auto named = std::find(kMovableKeyNames.begin(), kMovableKeyNames.end(), key);
    if (named == kMovableKeyNames.end())
      return Fail("unknown key " + Quote(key) + " (the keys are listed in the manual)");
    const int place = place_.keyPlace ? place_.keyPlace(value) : 0;
    if (place == 0)
      return Fail(key + ": expected an SDL key name such as \"Left\" or \"Keypad 4\", got " + Quote(value));
    // `keyPlace` is set by now: without it, `place` would be 0 and have failed above. Places are
    // compared, not names, so another spelling of the same key is refused too.
    for (const std::string_view gameKey : {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"})
      if (place == place_.keyPlace(gameKey)) return Fail(key + ": " + Quote(value) + " is the game's own key");
    const size_t index = static_cast<size_t>(named - kMovableKeyNames.begin());
    // A place can serve one key only; the message names the key that took it first and its line.
    if (const auto it = takenBy_.find(place); it != takenBy_.end())
      return Fail(key + ": " + Quote(value) + " already moves " + std::string(kMovableKeyNames[it->second.first]) +
                  " (line " + std::to_string(it->second.second) + ")");
    takenBy_[place] = {index, number_};
    out_.keyPlaces[index] = place;
    return true;
  }

  // Held by reference, so the path, the place and the output must outlive the Reader.
  const std::string& path_;
  const SettingsPlace& place_;
  Settings& out_;
  int number_ = 0;
  bool inKeys_ = false;
  std::map<std::string, int> seenOn_;              // a setting: its line
  std::map<int, std::pair<size_t, int>> takenBy_;  // a place: the key moved there, its line
  std::string error_;
};

}  // namespace

std::string DefaultSettingsPath(const char* xdgConfigHome, const char* home) {
  const std::string base = XdgBaseDir(xdgConfigHome, home, ".config");
  return base.empty() ? "" : base + "/zorvanek/zorvanek.conf";
}

bool ReadSettingsFile(const std::string& path, const SettingsPlace& place, Settings& out, std::string& error) {
  std::error_code ec;
  // Tested apart because opening a folder as a stream can succeed on Linux and fail only at the
  // first read.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a folder, not a settings file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  Settings read;
  Reader reader(path, place, read);
  for (std::string raw; std::getline(in, raw);) {
    if (!reader.Line(raw)) {
      error = reader.Error();
      return false;
    }
  }
  // getline ends the loop on a read error as well as at the end of the file; bad() tells the two
  // apart.
  if (in.bad()) {
    error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  out = std::move(read);
  return true;
}

}  // namespace zv
