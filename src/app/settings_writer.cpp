#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/option_table.h"
#include "app/settings_file.h"
#include "util/text.h"

namespace zv {
namespace {

std::string CannotWrite(const std::string& path, int reason) {
  return "zorvanek: " + path + ": cannot write: " + std::strerror(reason);
}

// The file a settings path names: a symbolic link is followed, so that its
// target is the file written.
std::filesystem::path SettingsTarget(const std::string& path) {
  std::filesystem::path target = path;
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// Holds the settings file's folder locked (flock) for its lifetime: one
// program at a time reads, changes and writes the file.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // and the lock with it
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// Replaces the file at `target` by `text` at once: the text goes to a new
// file of its own beside it, which is then renamed over it. The file is
// whole before and after, never half-written. Call with the folder locked.
bool ReplaceFile(const std::filesystem::path& target, const std::string& text, std::string& error) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = CannotWrite(target.string(), errno);
    return false;
  }
  // The new file keeps the old one's permissions, or takes the usual ones.
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  int reason = ::fchmod(fd, mode) == 0 ? 0 : errno;
  for (size_t done = 0; reason == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      reason = n < 0 ? errno : EIO;
    else
      done += static_cast<size_t>(n);
  }
  if (reason == 0 && ::fsync(fd) != 0) reason = errno;
  if (::close(fd) != 0 && reason == 0) reason = errno;
  if (reason == 0 && ::rename(temp.c_str(), target.c_str()) != 0) reason = errno;
  if (reason == 0) return true;
  ::unlink(temp.c_str());
  error = CannotWrite(target.string(), reason);
  return false;
}

}  // namespace

std::string DefaultSettingsText() {
  std::string out =
      "# zorvanek's settings: NAME = VALUE, named after the long options (see\n"
      "# zorvanek --help). An option on the command line wins for one run.\n"
      "# The window's size and full screen are kept here when they change.\n\n";
  for (const OptionDef& d : OptionTable()) {
    if (!d.setting) continue;
    out += "# " + std::string(d.help) + "\n";
    out += std::string(d.fileLine) + "\n";
  }
  out +=
      "\n[keys]\n"
      "# Moves a key to another place, named as SDL names keys (\"Left\",\n"
      "# \"Keypad 4\", \"Right Shift\"); the key's own place then does nothing.\n"
      "# F1 to F8 stay the game's. The keys:\n#";
  for (size_t i = 0; i < kMovableKeyNames.size(); ++i)
    out += std::string(i % 4 == 0 && i != 0 ? "\n#" : "") + " " + std::string(kMovableKeyNames[i]);
  out += "\n# For example:\n# left-rotate-cw = Right\n# left-rotate-ccw = Left\n";
  return out;
}

bool CreateSettingsFile(const std::string& path, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) {
    error = "zorvanek: " + std::filesystem::path(path).parent_path().string() + ": cannot create: " + ec.message();
    return false;
  }
  const std::filesystem::path target = SettingsTarget(path);
  FolderLock lock(target.parent_path());
  std::error_code exists;
  if (std::filesystem::exists(target, exists)) return true;  // another window made it meanwhile
  return ReplaceFile(target, DefaultSettingsText(), error);
}

bool SaveSetting(const std::string& path, std::string_view name, const std::string& value, std::string& error) {
  const std::filesystem::path target = SettingsTarget(path);
  FolderLock lock(target.parent_path());
  std::ifstream in(target, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string entry = std::string(name) + " = " + value;
  size_t end = lines.size();  // where the settings before the first section end
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string line = Trim(lines[i]);
    if (!line.empty() && line[0] == '[') {
      end = i;
      break;
    }
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || line[0] == ';' || eq == std::string::npos) continue;
    if (Trim(std::string_view(line).substr(0, eq)) == name) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    while (end > 0 && Trim(lines[end - 1]).empty()) --end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), entry);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return ReplaceFile(target, text, error);
}

}  // namespace zv
