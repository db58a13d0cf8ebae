// An error that ends a window run, in a message box: a game started from a
// menu has no terminal to read standard error on.
#pragma once

#include <string>

namespace zv::live {

// The box's title, for a window manager or a test to find it by.
inline constexpr char kErrorBoxTitle[] = "ZORVANEK - error";

// Shows `text` in a message box and waits until it is closed, when standard
// error is not a terminal (where it is, the player has read the line
// already); does nothing when no box can be opened (no display).
void ShowErrorBox(const std::string& text);

}  // namespace zv::live
