// Online play over WebSocket, for a browser, which sends no UDP. A host's
// WebSocket listens on TCP at the port number of its ENet one and serves
// the page's files over plain HTTP there too.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/net/page_files.h"
#include "host/net/transport.h"

namespace zv::net {

// `listenPort` set: takes connections on that TCP port of every address, and
// answers HTTP requests for the files of `page` (with none, every request
// gets 404); unset: a joiner's single connection ("ws://HOST:PORT/"). Null,
// with the reason, when the socket cannot be had.
std::unique_ptr<Transport> OpenWebSocketTransport(std::optional<uint16_t> listenPort, std::optional<PageFiles> page,
                                                  std::string& error);

// Where a browser on the local network opens a host listening on `port`:
// "http://192.168.1.20:28713/" (this machine's first address that is not
// the loopback, or the loopback if it has none).
std::string PageAddress(uint16_t port);

}  // namespace zv::net
