/*
 * Asks a router to open and close ports, over either of two protocols behind one interface.
 * FindUpnp and FindNatPmp each search, check the reply and hand back a gateway ready for Map,
 * Unmap and Outside, or null with the reason in `why`. Refusals end up in `why`, while answers
 * that make no sense are set aside with a line in `notes`. The calls block, and a gateway keeps
 * library state without a lock, so it belongs to one thread at a time.
 */
#include "host/portmap/gateways.h"

#include <arpa/inet.h>
// strnatpmperr is declared only when asked for.
#define ENABLE_STRNATPMPERR
#include <natpmp.h>
#include <poll.h>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <cstring>

#include "host/portmap/router_answers.h"
#include "util/text.h"

namespace zv::portmap {

// These words also go to the router as the protocol field of the UPnP requests, so they are more
// than message text.
const char* ProtocolName(Protocol protocol) { return protocol == Protocol::Udp ? "UDP" : "TCP"; }

namespace {

// The name a mapping carries in the router's list.
constexpr const char* kMappingName = "zorvanek";

// A router's text as it goes into a message: quoted and cut short.
std::string Said(const char* text) { return Quote(std::string_view(text, strnlen(text, 64))); }

// The library may have no text for a code; the number then stands alone.
std::string UpnpError(int code) {
  const char* text = strupnperror(code);
  return "UPnP error " + std::to_string(code) + (text != nullptr ? std::string(" ") + text : "");
}

// ---- UPnP ----

class UpnpGateway final : public Gateway {
 public:
  UpnpGateway() = default;
  // urls_ holds strings the library allocates while FindUpnp fills it. It starts zeroed, so a
  // gateway dropped before that frees nothing. Copying is deleted because two owners would free
  // the same strings.
  ~UpnpGateway() override { FreeUPNPUrls(&urls_); }
  UpnpGateway(const UpnpGateway&) = delete;
  UpnpGateway& operator=(const UpnpGateway&) = delete;

  const char* Method() const override { return "UPnP"; }
  // Map falls back to a lease of 0 for routers that grant nothing else, so the renewal code must
  // read that 0 as lasting.
  bool ZeroLeaseIsPermanent() const override { return true; }

  std::optional<uint32_t> Outside(std::vector<std::string>& notes) override {
    char address[64] = {};
    const int r = UPNP_GetExternalIPAddress(urls_.controlURL, data_.first.servicetype, address);
    if (r != UPNPCOMMAND_SUCCESS) {
      notes.push_back("the UPnP router did not give its outside address (" + UpnpError(r) + ")");
      return std::nullopt;
    }
    // The text comes from the router, so its length is bounded by the buffer before it is parsed.
    const auto parsed = ParseIpv4(std::string_view(address, strnlen(address, sizeof address - 1)));
    if (!parsed) {
      notes.push_back("the UPnP router's outside address " + Said(address) + " is no IPv4 address: ignored");
      return std::nullopt;
    }
    return parsed;
  }

  // Asks for the mapping, then reads it back, because a router can report success while the port
  // leads elsewhere. The outside port is the same as the inside one, so publicPort is simply
  // `port`. The lease returned is the one read back if that can be had, otherwise the one asked
  // for.
  MapAnswer Map(Protocol protocol, uint16_t port, uint32_t lease, std::vector<std::string>& notes) override {
    MapAnswer answer;
    const std::string ext = std::to_string(port);
    const char* proto = ProtocolName(protocol);
    std::string asked = std::to_string(lease);
    // The null remote host lets any outside address use the port.
    int r = UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, ext.c_str(), ext.c_str(), lan_, kMappingName,
                                proto, nullptr, asked.c_str());
    if (r == 725) {  // OnlyPermanentLeasesSupported
      // Such a router refuses any timed lease, so the same request goes out again with 0. For a
      // lease of 3600 the first try fails with 725, the second succeeds, and answer.lease becomes
      // 0 instead of 3600.
      asked = "0";
      r = UPNP_AddPortMapping(urls_.controlURL, data_.first.servicetype, ext.c_str(), ext.c_str(), lan_, kMappingName,
                              proto, nullptr, asked.c_str());
    }
    if (r != UPNPCOMMAND_SUCCESS) {
      answer.why = "the router refused (" + UpnpError(r) + ")";
      return answer;
    }
    answer.ok = true;
    answer.publicPort = port;
    answer.lease = asked == "0" ? 0 : lease;
    // What the router now holds for the port: it must lead to this computer.
    char client[64] = {}, inPort[16] = {}, desc[96] = {}, enabled[16] = {}, duration[32] = {};
    r = UPNP_GetSpecificPortMappingEntry(urls_.controlURL, data_.first.servicetype, ext.c_str(), proto, nullptr, client,
                                         inPort, desc, enabled, duration);
    // The mapping was accepted, so without a read-back it still counts as made, with the lease as
    // asked.
    if (r != UPNPCOMMAND_SUCCESS) return answer;  // not every router lists its mappings
    // lan_ is the address this computer has towards the router, found during the search. Another
    // client or inside port means friends would reach the wrong place, so the success set above is
    // taken back.
    if (std::strcmp(client, lan_) != 0 || ext != inPort) {
      answer.ok = false;
      answer.why = "the router says its port " + ext + " leads to " + Said(client) + " port " + Said(inPort) +
                   ", not to this computer (" + lan_ + ")";
      return answer;
    }
    // An unreadable duration costs only a note: the mapping stands and the lease keeps the value
    // set above.
    const auto granted = ParseLease(std::string_view(duration, strnlen(duration, sizeof duration - 1)));
    if (granted)
      answer.lease = *granted;
    else
      notes.push_back("the UPnP router's lease " + Said(duration) + " is no number of seconds: ignored");
    return answer;
  }

  // The last port is unnamed because Map always gets the same number outside as inside, and UPnP
  // deletes by the outside one.
  bool Unmap(Protocol protocol, uint16_t port, uint16_t, std::string& why) override {
    const std::string ext = std::to_string(port);
    const int r =
        UPNP_DeletePortMapping(urls_.controlURL, data_.first.servicetype, ext.c_str(), ProtocolName(protocol), nullptr);
    if (r == UPNPCOMMAND_SUCCESS) return true;
    why = UpnpError(r);
    return false;
  }

  UPNPUrls urls_{};
  IGDdatas data_{};
  char lan_[64] = {};
};

// ---- NAT-PMP ----

class NatPmpGateway final : public Gateway {
 public:
  NatPmpGateway() = default;
  ~NatPmpGateway() override {
    // Set only after initnatpmp succeeded; before that there is no socket to close.
    if (open_) closenatpmp(&natpmp_);
  }
  NatPmpGateway(const NatPmpGateway&) = delete;
  NatPmpGateway& operator=(const NatPmpGateway&) = delete;

  const char* Method() const override { return "NAT-PMP"; }
  // In NAT-PMP a lifetime of 0 asks for removal, so it cannot stand for a lasting mapping.
  bool ZeroLeaseIsPermanent() const override { return false; }

  // Sends nothing: the answer to the first request, which found the router.
  std::optional<uint32_t> Outside(std::vector<std::string>& notes) override {
    // A private address passes here and is returned; whoever asked has to tell it apart from a
    // public one.
    if (ClassifyOutside(outside_) == OutsideAddress::Unusable) {
      notes.push_back("the NAT-PMP router's outside address " + FormatIpv4(outside_) + " cannot be: ignored");
      return std::nullopt;
    }
    return outside_;
  }

  // Requests the same port outside, but the router may choose another, so callers must use
  // answer.publicPort. The answer is checked in turn for its type and inside port, its outside
  // port, and its lifetime; the first that fails ends the call with ok still false.
  MapAnswer Map(Protocol protocol, uint16_t port, uint32_t lease, std::vector<std::string>& notes) override {
    MapAnswer answer;
    const int proto = protocol == Protocol::Udp ? NATPMP_PROTOCOL_UDP : NATPMP_PROTOCOL_TCP;
    natpmpresp_t response{};
    const int r =
        Ask(response, kAnswerWithin, [&] { return sendnewportmappingrequest(&natpmp_, proto, port, port, lease); });
    if (r != 0) {
      answer.why = Failure(r);
      return answer;
    }
    const uint16_t expected =
        protocol == Protocol::Udp ? NATPMP_RESPTYPE_UDPPORTMAPPING : NATPMP_RESPTYPE_TCPPORTMAPPING;
    // Answers arrive as datagrams on one socket, so a late one to an earlier request can turn up
    // here. A UDP answer arriving while TCP is asked for fails the type test, and one for another
    // port fails the port test.
    if (response.type != expected || response.pnu.newportmapping.privateport != port) {
      notes.push_back("the NAT-PMP router answered of another mapping (type " + std::to_string(response.type) +
                      ", port " + std::to_string(response.pnu.newportmapping.privateport) + "): ignored");
      answer.why = "the router's answer was not for this port";
      return answer;
    }
    const auto publicPort = CheckPort(response.pnu.newportmapping.mappedpublicport);
    if (!publicPort) {
      notes.push_back("the NAT-PMP router's outside port 0 cannot be: ignored");
      answer.why = "the router gave no outside port";
      return answer;
    }
    if (response.pnu.newportmapping.lifetime == 0) {
      answer.why = "the router refused (a lease of 0 s)";
      return answer;
    }
    answer.ok = true;
    answer.publicPort = *publicPort;
    answer.lease = response.pnu.newportmapping.lifetime;
    return answer;
  }

  bool Unmap(Protocol protocol, uint16_t port, uint16_t publicPort, std::string& why) override {
    const int proto = protocol == Protocol::Udp ? NATPMP_PROTOCOL_UDP : NATPMP_PROTOCOL_TCP;
    natpmpresp_t response{};
    // A lifetime of 0 turns the mapping request into a removal. The wait is shorter than for
    // mapping, since this runs while the program is ending.
    const int r = Ask(response, std::chrono::milliseconds(1000),
                      [&] { return sendnewportmappingrequest(&natpmp_, proto, port, publicPort, 0); });
    if (r == 0) return true;
    why = Failure(r);
    return false;
  }

  // Sends a request and waits up to `wait` for its answer, which libnatpmp
  // takes only from the gateway; it sends again as RFC 6886 asks. 0, an
  // error of libnatpmp, or NATPMP_TRYAGAIN when the time is up.
  template <typename Send>
  int Ask(natpmpresp_t& response, std::chrono::milliseconds wait, const Send& send) {
    // A failed send returns at once; waiting could bring no answer.
    const int sent = send();
    if (sent < 0) return sent;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The deadline is fixed before the loop, so repeated sends and early wake-ups cannot stretch
      // the total wait.
      if (left.count() <= 0) return NATPMP_TRYAGAIN;
      timeval retry{};
      int waitMs = static_cast<int>(left.count());
      // Sleeps no longer than until the library's next resend is due. The extra millisecond makes
      // up for the division rounding down: with 250400 us left it waits 251 ms, not 250, which
      // would wake just before the time and go round again.
      if (getnatpmprequesttimeout(&natpmp_, &retry) == 0)
        waitMs = std::min<int>(waitMs, static_cast<int>(retry.tv_sec * 1000 + retry.tv_usec / 1000) + 1);
      pollfd fd{natpmp_.s, POLLIN, 0};
      // The result of poll is not needed: whether data came or the time ran out, the next call
      // either reads the answer or sends the request again.
      poll(&fd, 1, std::max(waitMs, 0));
      const int r = readnatpmpresponseorretry(&natpmp_, &response);
      if (r != NATPMP_TRYAGAIN) return r < 0 ? r : 0;
    }
  }

  std::string Failure(int r) const {
    // Silence, a refusal of the port, or too many tries: nobody speaks NAT-PMP there.
    if (r == NATPMP_TRYAGAIN || r == NATPMP_ERR_NOGATEWAYSUPPORT || r == NATPMP_ERR_RECVFROM)
      return "no NAT-PMP answer from the gateway " + FormatIpv4(ntohl(natpmp_.gateway));
    // These codes are the router's own refusals; what is left for the last line is trouble on this
    // side, such as a failed socket call.
    if (r == NATPMP_ERR_NOTAUTHORIZED || r == NATPMP_ERR_NETWORKFAILURE || r == NATPMP_ERR_OUTOFRESOURCES ||
        r == NATPMP_ERR_UNSUPPORTEDOPCODE || r == NATPMP_ERR_UNSUPPORTEDVERSION)
      return std::string("the router refused (NAT-PMP: ") + strnatpmperr(r) + ")";
    return std::string("NAT-PMP: ") + strnatpmperr(r);
  }

  static constexpr std::chrono::milliseconds kAnswerWithin{2000};
  natpmp_t natpmp_{};
  bool open_ = false;
  uint32_t outside_ = 0;
};

}  // namespace

std::unique_ptr<Gateway> FindUpnp(std::chrono::milliseconds wait, std::string& why, std::vector<std::string>& notes) {
  // Asked for all at once, so that the wait is one `wait` in all (a router
  // answers within milliseconds; the search waits out its time all the same).
  static const char* const kTypes[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                       "urn:schemas-upnp-org:service:WANIPConnection:1",
                                       "urn:schemas-upnp-org:service:WANPPPConnection:1", nullptr};
  int error = 0;
  // No IPv6, a TTL of 2, and the final 1 makes the search cover all the types listed instead of
  // stopping at the first that answers.
  UPNPDev* devices = upnpDiscoverDevices(kTypes, static_cast<int>(wait.count()), nullptr, nullptr, UPNP_LOCAL_PORT_ANY,
                                         0, 2, &error, 1);
  if (devices == nullptr) {
    why = "no UPnP router answered";
    return nullptr;
  }
  auto gateway = std::make_unique<UpnpGateway>();
  // Fills the gateway's URLs, service data and this computer's LAN address. These are copies, so
  // the device list can be freed straight after.
  const int found = UPNP_GetValidIGD(devices, &gateway->urls_, &gateway->data_, gateway->lan_, sizeof gateway->lan_);
  freeUPNPDevlist(devices);
  if (found == 0) {
    why = "no UPnP router answered";
    return nullptr;
  }
  if (found == 3) {
    why = "a UPnP device answered, but it is no router";
    return nullptr;
  }
  if (found == 2) notes.push_back("the UPnP router says it is not connected; trying it all the same");
  // The commands go to the machine that described itself, never to one its
  // description names.
  const auto described = HttpHost(gateway->urls_.rootdescURL ? gateway->urls_.rootdescURL : "");
  // If the description came from one host and its control URL names another, every later request
  // would go to that other machine, so the router is turned down.
  const auto commanded = HttpHost(gateway->urls_.controlURL ? gateway->urls_.controlURL : "");
  if (!described || !commanded || *described != *commanded) {
    why = "the UPnP router's description sends its commands to " +
          Said(gateway->urls_.controlURL ? gateway->urls_.controlURL : "") + ", not to itself: ignored";
    return nullptr;
  }
  // Map sends this address as the target of the mapping and compares the read-back with it, so it
  // has to be a real IPv4 address.
  if (!ParseIpv4(gateway->lan_)) {
    why = "no address of this computer towards the UPnP router";
    return nullptr;
  }
  return gateway;
}

std::unique_ptr<Gateway> FindNatPmp(std::chrono::milliseconds wait, std::string& why, std::vector<std::string>&) {
  auto gateway = std::make_unique<NatPmpGateway>();
  // The two zeros let the library take the gateway from the default route.
  const int r = initnatpmp(&gateway->natpmp_, 0, 0);
  if (r < 0) {
    why =
        r == NATPMP_ERR_CANNOTGETGATEWAY ? "no gateway (no default route)" : std::string("NAT-PMP: ") + strnatpmperr(r);
    return nullptr;
  }
  // Must come before any later return, or the destructor would leave the socket open.
  gateway->open_ = true;
  natpmpresp_t response{};
  // Asking for the outside address doubles as the test that the gateway speaks NAT-PMP at all; the
  // answer is kept for Outside.
  const int asked = gateway->Ask(response, wait, [&] { return sendpublicaddressrequest(&gateway->natpmp_); });
  if (asked != 0) {
    why = gateway->Failure(asked);
    return nullptr;
  }
  if (response.type != NATPMP_RESPTYPE_PUBLICADDRESS) {
    why = "the NAT-PMP router answered another question: ignored";
    return nullptr;
  }
  // Kept in host byte order, which FormatIpv4 and ClassifyOutside are given elsewhere too.
  gateway->outside_ = ntohl(response.pnu.publicaddress.addr.s_addr);
  return gateway;
}

}  // namespace zv::portmap
