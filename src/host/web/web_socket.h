// The page's transport for online play: the browser's WebSocket, one packet
// a binary message, to the host that served the page. Its events come while
// the game sleeps (Asyncify): a Receive with nothing come sleeps for the
// wait it was given, or until something comes, which hands the browser a
// turn.
#pragma once

#include <memory>

#include "host/net/transport.h"

namespace zv::web {

std::unique_ptr<net::Transport> OpenBrowserWebSocket();

}  // namespace zv::web
