// Opens the host's port on the home router for as long as the game runs:
// UPnP first, NAT-PMP when no UPnP router answers. All of it happens on a
// thread of its own, so the game starts at once; what came of it is told
// through a callback, from that thread. The mapping is renewed before its
// lease ends and removed when this object goes (or Stop is called), within
// a bounded time even when the router no longer answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace zv::portmap {

// How long each way of finding the router may take at the start.
inline constexpr std::chrono::milliseconds kUpnpWait{1000};
inline constexpr std::chrono::milliseconds kNatPmpWait{1500};
// How long removing the mapping at the end may hold the program.
inline constexpr std::chrono::milliseconds kRemoveWithin{3000};

struct PortMapOptions {
  uint16_t udpPort = 0;
  std::optional<uint16_t> tcpPort;  // the page's port, when the host serves it
};

// What came of the mapping, as it happens.
struct PortMapEvent {
  enum class Kind {
    Note,       // a router's answer that was not believed, and the like
    Mapped,     // the port is open: give `outside`:`publicPort` to a friend
    NotMapped,  // no mapping: `why`
    Lost,       // a renewal failed: `why` (tried again later)
    Renewed,    // after a Lost: open again
    Removed,    // at the end, the mapping is gone (or `why` not)
  };
  Kind kind = Kind::Note;
  std::string text;                 // the note, or why not
  std::string method;               // "UPnP", "NAT-PMP"
  std::optional<uint32_t> outside;  // the router's outside address, when believed
  bool outsidePrivate = false;      // ... and it is a private one: another router stands in front
  uint16_t publicPort = 0;
  bool tcp = false;  // the TCP port is asked for too (and, when Mapped, open)
  uint16_t tcpPublicPort = 0;
  double seconds = 0;  // from the start to the mapping
};

class PortMapping {
 public:
  using Tell = std::function<void(const PortMapEvent&)>;
  PortMapping(const PortMapOptions& options, Tell tell);
  ~PortMapping();
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

  // Removes the mapping and ends the thread, waiting at most kRemoveWithin;
  // nothing is told after it returns. Safe from any thread, more than once.
  void Stop();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// One line for the user. Mapped: "UDP port 28713 is open on the router
// (UPnP, 1.1 s); a friend outside joins with --join 203.0.114.1:28713", and
// with the TCP port ", or opens http://203.0.114.1:28713/ in a browser";
// `joinArgs` (the code, once there is one) follows the address.
std::string DescribeEvent(const PortMapEvent& event, uint16_t port, const std::string& joinArgs = "");
// What a friend outside joins: "203.0.114.1:28713" for a new mapping whose
// public outside address the router said; none for any other event.
std::optional<std::string> FriendJoins(const PortMapEvent& event);

}  // namespace zv::portmap
