// The transport over WebSocket (libwebsockets): one packet a binary message.
// A host's listening socket also answers plain HTTP with the page's files,
// so that a browser opened at the host's address loads the page and joins
// from it.
//
// libwebsockets runs on a thread of its own, which alone touches its
// connections; the caller's thread and it share the queues below under one
// lock, and the caller wakes it with lws_cancel_service.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <libwebsockets.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "host/net/ws_transport.h"

#include "host/net/packet.h"

namespace zv::net {
namespace {

constexpr const char* kProtocolName = "zorvanek";
// Connections over the TCP port at once (pages loading, players, watchers).
constexpr unsigned kMaxConnections = 24;
// What one connection may send us: a burst, then this many bytes a second.
// A player's key packets come nowhere near; more ends the connection.
constexpr double kInBytesPerSecond = 64 * 1024;
constexpr double kInBurstBytes = 256 * 1024;
// The page's files go out at most this fast on one connection.
constexpr double kHttpBytesPerSecond = 4 * 1024 * 1024;
constexpr double kHttpBurstBytes = 512 * 1024;
constexpr size_t kHttpChunk = 16 * 1024;
// What may wait to go out to one connection; a peer that reads no faster is
// dropped rather than held in memory.
constexpr size_t kMaxQueuedBytes = 16u << 20;
// A connection we ended waits this long for the other side to end it too.
constexpr std::chrono::seconds kClosingFor{2};

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(NetClock::now().time_since_epoch()).count();
}

// Bytes a second with a burst: Take says whether `n` more fit now.
struct Bucket {
  double tokens;
  int64_t at;
  bool started;
  void Refill(double rate, double burst) {
    const int64_t now = NowUs();
    if (!started) {
      started = true;
      tokens = burst;
    } else {
      tokens = std::min(burst, tokens + rate * static_cast<double>(now - at) / 1e6);
    }
    at = now;
  }
};

// libwebsockets' per-connection memory (zeroed by it): plain data only.
struct Session {
  const PageFile* file;  // HTTP: the file going out
  bool gzip;
  size_t offset;
  Bucket bucket;
};

ConnId IdOf(lws* wsi) { return static_cast<ConnId>(reinterpret_cast<uintptr_t>(lws_get_opaque_user_data(wsi))); }
void SetId(lws* wsi, ConnId id) { lws_set_opaque_user_data(wsi, reinterpret_cast<void*>(static_cast<uintptr_t>(id))); }

// Whether a WebSocket request comes from the page this host served (or
// from no page at all: a desktop joiner): a page of any other site, open in
// the same browser, may not reach in.
bool SameOrigin(lws* wsi) {
  char origin[256] = "", host[256] = "";
  const int o = lws_hdr_copy(wsi, origin, sizeof origin, WSI_TOKEN_ORIGIN);
  if (o <= 0) return lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN) == 0;
  if (lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) <= 0) return false;
  return std::string(origin) == std::string("http://") + host;
}

class WebSocketTransport final : public Transport {
 public:
  explicit WebSocketTransport(std::optional<PageFiles> page) : page_(std::move(page)) {}

  ~WebSocketTransport() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    if (context_ != nullptr) {
      lws_cancel_service(context_);
      if (thread_.joinable()) thread_.join();
      lws_context_destroy(context_);
    }
  }

  bool Start(std::optional<uint16_t> listenPort, std::string& error) {
    protocols_[0] = {kProtocolName, &WebSocketTransport::Callback, sizeof(Session), 0, 0, nullptr, 0};
    protocols_[1] = {nullptr, nullptr, 0, 0, 0, nullptr, 0};
    lws_context_creation_info info{};
    info.port = listenPort ? *listenPort : CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols_;
    info.user = this;
    info.gid = -1;
    info.uid = -1;
    info.timeout_secs = 5;
    info.keepalive_timeout = 5;
    // The connections, the listening sockets and the library's own wake-up pipe.
    if (listenPort) info.fd_limit_per_thread = kMaxConnections + 8;
    context_ = lws_create_context(&info);
    if (context_ == nullptr) {
      error = listenPort ? "cannot listen on TCP port " + std::to_string(*listenPort) + " (in use?)"
                         : "the WebSocket library could not start";
      return false;
    }
    thread_ = std::thread([this] {
      while (true) {
        {
          std::lock_guard lock(mutex_);
          if (stopping_) break;
        }
        if (lws_service(context_, 0) < 0) break;
      }
    });
    return true;
  }

  std::optional<ConnId> Connect(const std::string& host, uint16_t port, std::string& error) override {
    if (host.empty() || host.size() > 200 || host.find_first_of("/ \t\r\n") != std::string::npos) {
      error = "cannot find the host " + host;
      return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const ConnId id = ++lastId_;
    connects_.push_back({id, host, port});
    addresses_[id] = host + ":" + std::to_string(port);
    open_.insert(id);
    lws_cancel_service(context_);
    return id;
  }

  void Send(ConnId conn, uint8_t, bool, std::span<const uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    if (!open_.contains(conn)) return;
    Outgoing& out = out_[conn];
    out.queue.emplace_back(bytes.begin(), bytes.end());
    out.bytes += bytes.size();
    lws_cancel_service(context_);
  }

  std::optional<TransportEvent> Receive(uint32_t waitMs) override {
    std::unique_lock lock(mutex_);
    if (events_.empty() && waitMs > 0)
      ready_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !events_.empty(); });
    if (events_.empty()) return std::nullopt;
    TransportEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  void Close(ConnId conn, bool now) override {
    std::lock_guard lock(mutex_);
    CloseLocked(conn, now);
    lws_cancel_service(context_);
  }

  void Finish(uint32_t waitMs) override {
    std::unique_lock lock(mutex_);
    for (ConnId conn : std::vector<ConnId>(open_.begin(), open_.end())) CloseLocked(conn, false);
    lws_cancel_service(context_);
    ready_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return live_ == 0; });
  }

  std::string AddressOf(ConnId conn) const override {
    std::lock_guard lock(mutex_);
    const auto it = addresses_.find(conn);
    return it == addresses_.end() ? "?" : it->second;
  }

  uint64_t BytesSent() const override { return sent_; }
  uint64_t BytesReceived() const override { return received_; }

 private:
  struct Outgoing {
    std::deque<std::vector<uint8_t>> queue;
    size_t bytes = 0;
    bool close = false;     // once the queue has gone
    bool closeNow = false;  // at once, the queue dropped
  };
  struct Pending {
    ConnId id;
    std::string host;
    uint16_t port;
  };

  // The caller is done with `conn`: no event of it comes again.
  void CloseLocked(ConnId conn, bool now) {
    if (open_.erase(conn) == 0) return;
    addresses_.erase(conn);
    std::erase_if(events_, [&](const TransportEvent& e) { return e.conn == conn; });
    Outgoing& out = out_[conn];
    out.close = true;
    if (now) {
      out.closeNow = true;
      out.queue.clear();
      out.bytes = 0;
    }
  }

  void Post(TransportEvent event) {
    std::lock_guard lock(mutex_);
    if (!open_.contains(event.conn)) return;
    if (event.kind == TransportEvent::Kind::Closed) open_.erase(event.conn);
    events_.push_back(std::move(event));
    ready_.notify_all();
  }

  // ---- On the library's thread ----

  static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    auto* self = static_cast<WebSocketTransport*>(lws_context_user(lws_get_context(wsi)));
    if (self == nullptr) return lws_callback_http_dummy(wsi, reason, user, in, len);
    return self->On(wsi, reason, static_cast<Session*>(user), in, len);
  }

  int On(lws* wsi, lws_callback_reasons reason, Session* session, void* in, size_t len) {
    switch (reason) {
      case LWS_CALLBACK_EVENT_WAIT_CANCELLED: Woken(); return 0;

      // ---- HTTP: the page's files, nothing else ----
      case LWS_CALLBACK_HTTP: return Request(wsi, session, static_cast<const char*>(in));
      case LWS_CALLBACK_HTTP_WRITEABLE: return WriteFile(wsi, session);
      case LWS_CALLBACK_TIMER: lws_callback_on_writable(wsi); return 0;

      // ---- WebSocket ----
      case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: return SameOrigin(wsi) ? 0 : 1;
      case LWS_CALLBACK_ESTABLISHED: {
        char peer[128] = "?";
        lws_get_peer_simple(wsi, peer, sizeof peer);
        std::string address = peer;
        if (address.starts_with("::ffff:") && address.find('.') != std::string::npos) address.erase(0, 7);
        if (address.find(':') != std::string::npos) address = "[" + address + "]";
        ConnId id = 0;
        {
          std::lock_guard lock(mutex_);
          id = ++lastId_;
          open_.insert(id);
          addresses_[id] = address + ":" + std::to_string(PeerPort(wsi));
        }
        Adopt(wsi, session, id);
        return 0;
      }
      case LWS_CALLBACK_CLIENT_ESTABLISHED: Adopt(wsi, session, IdOf(wsi)); return 0;
      case LWS_CALLBACK_RECEIVE:
      case LWS_CALLBACK_CLIENT_RECEIVE: return Received(wsi, session, static_cast<const uint8_t*>(in), len);
      case LWS_CALLBACK_SERVER_WRITEABLE:
      case LWS_CALLBACK_CLIENT_WRITEABLE: return Writable(wsi);
      case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      case LWS_CALLBACK_CLOSED:
      case LWS_CALLBACK_CLIENT_CLOSED: Gone(wsi); return 0;
      default: break;
    }
    return lws_callback_http_dummy(wsi, reason, session, in, len);
  }

  static int PeerPort(lws* wsi) {
    sockaddr_storage addr{};
    socklen_t size = sizeof addr;
    if (getpeername(lws_get_socket_fd(wsi), reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return 0;
  }

  int Request(lws* wsi, Session* session, const char* path) {
    const PageFile* file = nullptr;
    if (page_ && path != nullptr && lws_hdr_total_length(wsi, WSI_TOKEN_GET_URI) > 0) file = page_->Find(path);
    if (file == nullptr) {
      if (lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr)) return -1;
      return lws_http_transaction_completed(wsi) ? -1 : 0;
    }
    char accepts[256] = "";
    lws_hdr_copy(wsi, accepts, sizeof accepts, WSI_TOKEN_HTTP_ACCEPT_ENCODING);
    session->file = file;
    session->gzip =
        !file->gzipped.empty() && file->gzipped.size() < file->body.size() && std::strstr(accepts, "gzip") != nullptr;
    session->offset = 0;
    const std::string& body = session->gzip ? file->gzipped : file->body;
    uint8_t buf[LWS_PRE + 1024];
    uint8_t* start = buf + LWS_PRE;
    uint8_t* p = start;
    uint8_t* end = buf + sizeof buf - 1;
    const std::string type(file->type);
    const auto header = [&](const char* name, const char* value) {
      return lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(name),
                                         reinterpret_cast<const unsigned char*>(value),
                                         static_cast<int>(std::strlen(value)), &p, end) == 0;
    };
    if (lws_add_http_common_headers(wsi, HTTP_STATUS_OK, type.c_str(), body.size(), &p, end) != 0 ||
        (session->gzip && !header("content-encoding:", "gzip")) || !header("vary:", "Accept-Encoding") ||
        !header("cache-control:", "no-cache") || !header("x-content-type-options:", "nosniff") ||
        lws_finalize_write_http_header(wsi, start, &p, end) != 0)
      return 1;
    lws_callback_on_writable(wsi);
    return 0;
  }

  int WriteFile(lws* wsi, Session* session) {
    if (session->file == nullptr) return 0;
    const std::string& body = session->gzip ? session->file->gzipped : session->file->body;
    session->bucket.Refill(kHttpBytesPerSecond, kHttpBurstBytes);
    const size_t left = body.size() - session->offset;
    const size_t n = std::min({left, kHttpChunk, static_cast<size_t>(std::max(0.0, session->bucket.tokens))});
    if (n == 0 && left > 0) {
      // Too fast: come back when the bytes a second allow a chunk.
      const double wait =
          (static_cast<double>(std::min(left, kHttpChunk)) - session->bucket.tokens) / kHttpBytesPerSecond;
      lws_set_timer_usecs(wsi, static_cast<lws_usec_t>(wait * 1e6) + 1000);
      return 0;
    }
    std::vector<uint8_t> buf(LWS_PRE + n);
    std::memcpy(buf.data() + LWS_PRE, body.data() + session->offset, n);
    const bool last = n == left;
    if (lws_write(wsi, buf.data() + LWS_PRE, n, last ? LWS_WRITE_HTTP_FINAL : LWS_WRITE_HTTP) != static_cast<int>(n))
      return 1;
    session->offset += n;
    session->bucket.tokens -= static_cast<double>(n);
    sent_ += n;
    if (!last) {
      lws_callback_on_writable(wsi);
      return 0;
    }
    session->file = nullptr;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
  }

  void Adopt(lws* wsi, Session* session, ConnId id) {
    *session = Session{};
    SetId(wsi, id);
    wsis_[id] = wsi;
    ++live_;
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, static_cast<int>(kSilentFor.count()));
    Post(TransportEvent{TransportEvent::Kind::Connected, id, 0, {}});
    std::lock_guard lock(mutex_);
    if (const auto it = out_.find(id); it != out_.end() && it->second.close) lws_callback_on_writable(wsi);
  }

  int Received(lws* wsi, Session* session, const uint8_t* bytes, size_t len) {
    const ConnId id = IdOf(wsi);
    if (id == 0 || !wsis_.contains(id)) return -1;
    received_ += len;
    if (!closing_.contains(id)) lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, static_cast<int>(kSilentFor.count()));
    session->bucket.Refill(kInBytesPerSecond, kInBurstBytes);
    session->bucket.tokens -= static_cast<double>(len);
    if (session->bucket.tokens < 0) return Drop(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, "sends faster than a player");
    std::vector<uint8_t>& message = partial_[id];
    if (message.size() + len > kMaxPacketBytes)
      return Drop(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, "a message longer than any packet");
    message.insert(message.end(), bytes, bytes + len);
    if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) != 0) return 0;
    TransportEvent event{TransportEvent::Kind::Received, id, 0, std::move(message)};
    partial_.erase(id);
    Post(std::move(event));
    return 0;
  }

  // Ends a connection from our side, with the reason in its close frame.
  int Drop(lws* wsi, lws_close_status status, const char* why) {
    lws_close_reason(wsi, status, reinterpret_cast<unsigned char*>(const_cast<char*>(why)), std::strlen(why));
    return -1;
  }

  int Writable(lws* wsi) {
    const ConnId id = IdOf(wsi);
    std::vector<uint8_t> message;
    bool more = false;
    {
      std::lock_guard lock(mutex_);
      const auto it = out_.find(id);
      if (it == out_.end()) return 0;
      Outgoing& out = it->second;
      if (out.closeNow || out.bytes > kMaxQueuedBytes) return -1;
      if (out.queue.empty()) {
        if (!out.close || closing_.contains(id)) return 0;
        if (lws_partial_buffered(wsi)) {
          lws_callback_on_writable(wsi);
          return 0;
        }
        // Everything has gone to the socket: its end follows the last byte,
        // and the other side, having read them all, closes its own. Closed
        // at once, unread bytes of the other side's would make the system
        // reset the connection and lose ours on the way.
        closing_.insert(id);
        shutdown(lws_get_socket_fd(wsi), SHUT_WR);
        lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, static_cast<int>(kClosingFor.count()));
        return 0;
      }
      message = std::move(out.queue.front());
      out.queue.pop_front();
      out.bytes -= message.size();
      more = !out.queue.empty() || out.close;
    }
    std::vector<uint8_t> buf(LWS_PRE + message.size());
    std::memcpy(buf.data() + LWS_PRE, message.data(), message.size());
    if (lws_write(wsi, buf.data() + LWS_PRE, message.size(), LWS_WRITE_BINARY) != static_cast<int>(message.size()))
      return -1;
    sent_ += message.size();
    if (more) lws_callback_on_writable(wsi);
    return 0;
  }

  void Gone(lws* wsi) {
    const ConnId id = IdOf(wsi);
    if (id == 0) return;
    SetId(wsi, 0);
    if (wsis_.erase(id) != 0) --live_;
    closing_.erase(id);
    partial_.erase(id);
    TransportEvent event{TransportEvent::Kind::Closed, id, 0, {}};
    {
      std::lock_guard lock(mutex_);
      out_.erase(id);
      ready_.notify_all();
    }
    Post(std::move(event));
  }

  // The caller has asked for something: connections to make, packets to
  // send, connections to close.
  void Woken() {
    std::vector<Pending> connects;
    std::vector<lws*> writable;
    {
      std::lock_guard lock(mutex_);
      connects.swap(connects_);
      for (auto& [id, out] : out_)
        if (const auto it = wsis_.find(id); it != wsis_.end() && (!out.queue.empty() || out.close))
          writable.push_back(it->second);
    }
    for (lws* wsi : writable) lws_callback_on_writable(wsi);
    for (const Pending& pending : connects) {
      const std::string host = pending.host + ":" + std::to_string(pending.port);
      lws_client_connect_info ci{};
      ci.context = context_;
      ci.address = pending.host.c_str();
      ci.port = pending.port;
      ci.path = "/";
      ci.host = host.c_str();
      ci.origin = host.c_str();  // sent as http://host:port, the page's own origin
      ci.protocol = kProtocolName;
      ci.opaque_user_data = reinterpret_cast<void*>(static_cast<uintptr_t>(pending.id));
      if (lws_client_connect_via_info(&ci) == nullptr) {
        std::lock_guard lock(mutex_);
        if (open_.erase(pending.id) != 0) {
          events_.push_back(TransportEvent{TransportEvent::Kind::Closed, pending.id, 0, {}});
          ready_.notify_all();
        }
      }
    }
  }

  std::optional<PageFiles> page_;
  lws_protocols protocols_[2]{};
  lws_context* context_ = nullptr;
  std::thread thread_;

  // The library's thread only.
  std::map<ConnId, lws*> wsis_;
  std::map<ConnId, std::vector<uint8_t>> partial_;
  std::set<ConnId> closing_;  // ended on our side, waiting for the other's end

  // Shared, under the lock.
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  bool stopping_ = false;
  ConnId lastId_ = 0;
  std::set<ConnId> open_;  // the caller's connections: those it has not closed and that have not closed
  std::deque<TransportEvent> events_;
  std::map<ConnId, Outgoing> out_;
  std::vector<Pending> connects_;
  std::map<ConnId, std::string> addresses_;
  std::atomic<size_t> live_ = 0;  // connections the library holds
  std::atomic<uint64_t> sent_ = 0, received_ = 0;
};

}  // namespace

std::string PageAddress(uint16_t port) {
  std::string address = "127.0.0.1";
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) == 0) {
    for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
      if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0 ||
          (i->ifa_flags & IFF_LOOPBACK) != 0)
        continue;
      char ip[INET_ADDRSTRLEN] = "";
      if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, ip, sizeof ip) != nullptr) {
        address = ip;
        break;
      }
    }
    freeifaddrs(all);
  }
  return "http://" + address + ":" + std::to_string(port) + "/";
}

std::unique_ptr<Transport> OpenWebSocketTransport(std::optional<uint16_t> listenPort, std::optional<PageFiles> page,
                                                  std::string& error) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { lws_set_log_level(0, nullptr); });
  auto transport = std::make_unique<WebSocketTransport>(std::move(page));
  if (!transport->Start(listenPort, error)) return nullptr;
  return transport;
}

}  // namespace zv::net
