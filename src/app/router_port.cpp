/*
 * Holds a router port mapping for the life of a RouterPort and turns the mapping's events into
 * lines for the user. The constructor does nothing unless a mapping is wanted; otherwise it starts
 * the mapping and, on request, a thread that waits for SIGINT and SIGTERM. Both the destructor and
 * that thread stop the mapping before they unblock the signals.
 */
#include "app/router_port.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "host/net/packet.h"

namespace zv {
namespace {

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

bool WantsPortMapping(const Options& options) {
  // An explicit setting wins; without one, a host in a window gets a mapping and a headless host
  // does not.
  return options.net.part == NetPart::Host && options.net.portMapping.value_or(!options.headless);
}

RouterPort::RouterPort(const Options& options, Show show, bool removeOnSignal) {
  if (!WantsPortMapping(options)) return;
  // Blocked before the mapping's thread starts, so that it inherits the
  // mask and only WaitForSignals takes them.
  const sigset_t set = EndingSignals();
  if (removeOnSignal) pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const uint16_t port = options.net.port.value_or(net::kDefaultPort);
  mapping_ = std::make_unique<portmap::PortMapping>(
      portmap::PortMapOptions{.udpPort = port, .tcpPort = port},  // ENet, and the page's HTTP and WebSocket
      [show = std::move(show), port, code = options.net.code, mapped = std::string(),
       now = std::string()](const portmap::PortMapEvent& event) mutable {
        using Kind = portmap::PortMapEvent::Kind;
        // `mapped` outlives a Lost event, which clears only `now`, so a later Renewed can show the
        // same address again.
        if (event.kind == Kind::Mapped) mapped = portmap::FriendJoins(event).value_or("");
        if (event.kind == Kind::Mapped || event.kind == Kind::Renewed) now = mapped;
        if (event.kind == Kind::Lost || event.kind == Kind::Removed || event.kind == Kind::NotMapped) now.clear();
        show(portmap::DescribeEvent(event, port, code.empty() ? "" : " --code " + code), now);
      });
  if (removeOnSignal) signals_ = std::thread(&RouterPort::WaitForSignals, this);
}

RouterPort::~RouterPort() {
  if (mapping_) mapping_->Stop();
  if (signals_.joinable()) {
    ending_ = true;
    signals_.join();
    const sigset_t set = EndingSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void RouterPort::WaitForSignals() {
  const sigset_t set = EndingSignals();
  const timespec step{0, 200'000'000};
  while (!ending_) {
    const int signal = sigtimedwait(&set, nullptr, &step);
    // A timeout returns -1 and comes through here, so `ending_` is looked at again about every 200
    // ms.
    if (signal != SIGINT && signal != SIGTERM) continue;
    if (mapping_) mapping_->Stop();
    // Ends the program as the signal would have, had it not been blocked.
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    return;
  }
}

}  // namespace zv
