// The host's port opened on the home router while an online game runs
// (--host, unless --no-port-mapping or "port-mapping = off"), and what a
// friend outside must be given, told as it is known.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/options.h"
#include "host/portmap/port_mapping.h"

namespace zv {

bool WantsPortMapping(const Options& options);

class RouterPort {
 public:
  // A line for the user, and what a friend outside joins ("203.0.114.1:28713")
  // once the router has opened the port and said its address; empty before,
  // and when the port is closed again.
  using Show = std::function<void(const std::string& line, const std::string& friendJoins)>;
  // Starts at once and returns; `show` is called from another thread.
  // With `removeOnSignal` (a run without a window, whose SIGINT and SIGTERM
  // would end the program where it stands), those signals remove the
  // mapping first and then end the program as they would have.
  RouterPort(const Options& options, Show show, bool removeOnSignal);
  ~RouterPort();
  RouterPort(const RouterPort&) = delete;
  RouterPort& operator=(const RouterPort&) = delete;

 private:
  void WaitForSignals();

  std::unique_ptr<portmap::PortMapping> mapping_;
  std::thread signals_;
  std::atomic<bool> ending_{false};
};

}  // namespace zv
