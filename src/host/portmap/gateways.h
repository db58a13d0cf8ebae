// The two ways of asking a home router to open a port: UPnP's Internet
// Gateway Device protocol (miniupnpc) and NAT-PMP (libnatpmp). Each call
// blocks for a bounded time and gives what the router said, checked.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::portmap {

enum class Protocol { Udp, Tcp };
const char* ProtocolName(Protocol protocol);  // "UDP", "TCP"

// The answer to a request for a mapping.
struct MapAnswer {
  bool ok = false;
  uint16_t publicPort = 0;
  uint64_t lease = 0;  // seconds, as granted (UPnP: as asked, or what the router says)
  std::string why;     // when not ok: what the router said, in words
};

class Gateway {
 public:
  virtual ~Gateway() = default;
  virtual const char* Method() const = 0;  // "UPnP", "NAT-PMP"
  // The router's outside address, if it gave one that can be believed;
  // a wrong answer adds a note.
  virtual std::optional<uint32_t> Outside(std::vector<std::string>& notes) = 0;
  // Maps `port` of this computer to the same port outside, for `lease`
  // seconds (0: until removed, where the router allows it).
  virtual MapAnswer Map(Protocol protocol, uint16_t port, uint32_t lease, std::vector<std::string>& notes) = 0;
  virtual bool Unmap(Protocol protocol, uint16_t port, uint16_t publicPort, std::string& why) = 0;
  // Whether a lease of 0 means "until removed" (UPnP) rather than "none".
  virtual bool ZeroLeaseIsPermanent() const = 0;
};

// Looks for a UPnP router for up to `wait`; none, with why, if none answers
// or its answer cannot be believed.
std::unique_ptr<Gateway> FindUpnp(std::chrono::milliseconds wait, std::string& why, std::vector<std::string>& notes);
// Asks the default route's gateway for NAT-PMP, for up to `wait`.
std::unique_ptr<Gateway> FindNatPmp(std::chrono::milliseconds wait, std::string& why, std::vector<std::string>& notes);

}  // namespace zv::portmap
