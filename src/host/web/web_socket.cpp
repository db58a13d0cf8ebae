#include "host/web/web_socket.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <deque>

#include "host/net/packet.h"

// A wait for the host: it ends when its time is up or when the WebSocket
// has something, whichever comes first. A hidden page's timers fire once a
// second at most, and a WebSocket's messages come at once: woken by them,
// a page in the background keeps the host's game going.
// clang-format off
EM_ASYNC_JS(void, zv_wait_for_host, (int ms), {
  await new Promise((resolve) => {
    Module.zvHostCame = resolve;
    setTimeout(resolve, ms);
  });
  Module.zvHostCame = null;
});
EM_JS(void, zv_host_came, (), {
  if (Module.zvHostCame) Module.zvHostCame();
});
// clang-format on

namespace zv::web {
namespace {

using net::ConnId;
using net::TransportEvent;

// The subprotocol the host's WebSocket takes.
constexpr const char* kProtocolName = "zorvanek";
// What is queued for the game at most: a host that floods the page ends the
// connection rather than its memory.
constexpr size_t kMaxQueuedBytes = 16u << 20;

class BrowserWebSocket : public net::Transport {
 public:
  ~BrowserWebSocket() override { Drop(); }

  std::optional<ConnId> Connect(const std::string& host, uint16_t port, std::string& error) override {
    if (socket_ > 0) {
      error = "already connected";
      return std::nullopt;
    }
    // An IPv6 address goes in brackets; the page's own host is the only one
    // it is given.
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    url_ = "ws://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url_.c_str();
    attributes.protocols = kProtocolName;
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
      error = "the browser cannot open " + url_;
      return std::nullopt;
    }
    socket_ = socket;
    emscripten_websocket_set_onopen_callback(socket_, this, &BrowserWebSocket::Opened);
    emscripten_websocket_set_onmessage_callback(socket_, this, &BrowserWebSocket::Message);
    emscripten_websocket_set_onclose_callback(socket_, this, &BrowserWebSocket::Closed);
    emscripten_websocket_set_onerror_callback(socket_, this, &BrowserWebSocket::Failed);
    return kConn;
  }

  void Send(ConnId conn, uint8_t /*channel*/, bool /*reliable*/, std::span<const uint8_t> bytes) override {
    if (conn != kConn || !open_ || socket_ <= 0) return;
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    if (emscripten_websocket_send_binary(socket_, copy.data(), static_cast<uint32_t>(copy.size())) ==
        EMSCRIPTEN_RESULT_SUCCESS)
      sent_ += copy.size();
  }

  std::optional<TransportEvent> Receive(uint32_t waitMs) override {
    if (events_.empty() && waitMs > 0) zv_wait_for_host(static_cast<int>(waitMs));
    if (events_.empty()) return std::nullopt;
    TransportEvent event = std::move(events_.front());
    events_.pop_front();
    queued_ -= event.bytes.size();
    return event;
  }

  void Close(ConnId conn, bool now) override {
    if (conn != kConn) return;
    if (!now) Finish(1000);
    Drop();
  }

  void Finish(uint32_t waitMs) override {
    // The goodbye leaves before the socket closes.
    for (uint32_t waited = 0; socket_ > 0 && open_ && waited < waitMs; waited += 10) {
      unsigned long long buffered = 0;
      if (emscripten_websocket_get_buffered_amount(socket_, &buffered) != EMSCRIPTEN_RESULT_SUCCESS || buffered == 0)
        break;
      emscripten_sleep(10);
    }
    Drop();
  }

  std::string AddressOf(ConnId /*conn*/) const override { return url_; }
  uint64_t BytesSent() const override { return sent_; }
  uint64_t BytesReceived() const override { return received_; }

 private:
  static constexpr ConnId kConn = 1;

  void Drop() {
    if (socket_ <= 0) return;
    emscripten_websocket_close(socket_, 1000, "");
    emscripten_websocket_delete(socket_);
    socket_ = 0;
    open_ = false;
    events_.clear();
    queued_ = 0;
  }

  void Post(TransportEvent event) {
    queued_ += event.bytes.size();
    events_.push_back(std::move(event));
    zv_host_came();
  }

  static EM_BOOL Opened(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto* me = static_cast<BrowserWebSocket*>(self);
    me->open_ = true;
    me->Post({TransportEvent::Kind::Connected, kConn, 0, {}});
    return EM_TRUE;
  }

  static EM_BOOL Message(int, const EmscriptenWebSocketMessageEvent* event, void* self) {
    auto* me = static_cast<BrowserWebSocket*>(self);
    if (me->socket_ <= 0) return EM_TRUE;
    me->received_ += event->numBytes;
    // Text, or more than a packet or than the game could take: the host
    // sends neither, and the connection ends.
    if (event->isText || event->numBytes > net::kMaxPacketBytes || me->queued_ + event->numBytes > kMaxQueuedBytes) {
      me->Lost();
      return EM_TRUE;
    }
    me->Post(
        {TransportEvent::Kind::Received, kConn, 0, std::vector<uint8_t>(event->data, event->data + event->numBytes)});
    return EM_TRUE;
  }

  static EM_BOOL Closed(int, const EmscriptenWebSocketCloseEvent*, void* self) {
    static_cast<BrowserWebSocket*>(self)->Lost();
    return EM_TRUE;
  }

  static EM_BOOL Failed(int, const EmscriptenWebSocketErrorEvent*, void* self) {
    static_cast<BrowserWebSocket*>(self)->Lost();
    return EM_TRUE;
  }

  // The connection is gone: what came before it stays to be taken, then
  // its end.
  void Lost() {
    if (socket_ <= 0 || lost_) return;
    lost_ = true;
    open_ = false;
    events_.push_back({TransportEvent::Kind::Closed, kConn, 0, {}});
    zv_host_came();
  }

  EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
  std::string url_;
  bool open_ = false;
  bool lost_ = false;
  std::deque<TransportEvent> events_;
  size_t queued_ = 0;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
};

}  // namespace

std::unique_ptr<net::Transport> OpenBrowserWebSocket() { return std::make_unique<BrowserWebSocket>(); }

}  // namespace zv::web
