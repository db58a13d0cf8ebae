// Link::Open: the link over the desktop's own transports, ENet and the
// WebSocket (the page makes its transport itself and starts the link in
// steps).
#include "host/net/link.h"

#include "host/net/ws_transport.h"

namespace zv::net {
namespace {

// The host takes the other player, the watchers, and room to refuse more.
constexpr size_t kHostPeers = 1 + kMaxWatchers + 16;

// A host listens on UDP for desktops and on TCP, at the same port number,
// for browsers (serving them the page); a joiner takes the one it was given.
std::unique_ptr<Transport> OpenTransport(const LinkOptions& options, std::string& error) {
  if (!options.hosting) {
    if (options.webSocket) return OpenWebSocketTransport(std::nullopt, std::nullopt, error);
    return OpenEnetTransport(std::nullopt, kHostPeers, error);
  }
  std::unique_ptr<Transport> enet = OpenEnetTransport(options.port, kHostPeers, error);
  if (!enet) return nullptr;
  std::string why;
  std::optional<PageFiles> page = LoadPageFiles(PageFolder(), why);
  if (!page && options.onNotice) options.onNotice("the page cannot be served (" + why + "); desktops can still join");
  std::unique_ptr<Transport> web = OpenWebSocketTransport(options.port, std::move(page), error);
  if (!web) return nullptr;
  return JoinTransports(std::move(enet), std::move(web));
}

}  // namespace

std::unique_ptr<Link> Link::Open(const LinkOptions& options, const std::function<bool()>& quit, std::string& error) {
  std::unique_ptr<Transport> transport = OpenTransport(options, error);
  if (!transport) return nullptr;
  std::unique_ptr<Link> link = Start(options, std::move(transport), error);
  if (!link) return nullptr;
  while (true) {
    if (quit && quit()) {
      error.clear();  // asked to stop: no game, and nothing wrong
      return nullptr;
    }
    switch (link->Handshake(50, error)) {
      case Progress::Pending: break;
      case Progress::Ready: return link;
      case Progress::Failed: return nullptr;
    }
  }
}

}  // namespace zv::net
