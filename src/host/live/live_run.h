// A run of the game in the window.
#pragma once

#include <functional>

#include "host/live/live_host.h"
#include "machine/machine.h"

namespace zv {

// Runs `program` (which builds the Machine and the game on the simulation
// thread and runs it to its end, giving the exit status) on a simulation
// thread while this thread pumps the window's events and presents pictures;
// gives the program's status once it has ended. In a replay (a script),
// Esc ends the program at once, and a program that ends by itself leaves
// the window up, saying so, until a key or the close button. An exception that leaves
// `program` is thrown again here, after the thread has been joined.
int RunLive(LiveHost& host, const std::function<int(Host&)>& program);

}  // namespace zv
