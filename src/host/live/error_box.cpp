#include "host/live/error_box.h"

#include <SDL.h>
#include <unistd.h>

namespace zv::live {

void ShowErrorBox(const std::string& text) {
  if (isatty(STDERR_FILENO) != 0) return;
  // SDL opens a box of its own on the display, whether or not its video
  // has been started; without a display it fails at once.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kErrorBoxTitle, text.c_str(), nullptr);
}

}  // namespace zv::live
