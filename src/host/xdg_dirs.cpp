/*
 * Picks a base folder by string tests alone: nothing here reads the environment or touches the
 * disk.
 */
#include "host/xdg_dirs.h"

namespace zv {

std::string XdgBaseDir(const char* value, const char* home, std::string_view underHome) {
  if (value != nullptr && value[0] == '/') return value;
  if (home == nullptr || home[0] == '\0') return "";
  std::string base = home;
  if (base.back() != '/') base += '/';
  return base.append(underHome);
}

}  // namespace zv
