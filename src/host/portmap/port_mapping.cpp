/*
 * Keeps the game's ports open on the router from a background thread, and words what happened for
 * the player. The constructor starts Work, which finds a gateway, maps the ports, reports, then
 * sleeps and renews until told to stop, and finally removes the mappings. Work and the PortMapping
 * meet only in Shared: `stopping` goes one way, `done` comes back, and events leave through `tell`
 * on the worker's thread. Stop waits a limited time for the removal, then shuts off `tell`, so the
 * callback is not called after it returns.
 */
#include "host/portmap/port_mapping.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "host/portmap/gateways.h"
#include "host/portmap/router_answers.h"

namespace zv::portmap {

namespace {

PortMapEvent Event(PortMapEvent::Kind kind, std::string text = {}, std::string method = {}) {
  PortMapEvent event;
  event.kind = kind;
  event.text = std::move(text);
  event.method = std::move(method);
  return event;
}

}  // namespace

// Owned jointly by the PortMapping and its thread, so it outlives whichever ends first. `options`
// and `tell` are written before the thread starts and only read afterwards, so they need no lock.
struct PortMapping::Shared {
  PortMapOptions options;
  Tell tell;

  std::mutex mutex;  // guards the three flags
  std::condition_variable wake;
  bool stopping = false;
  bool done = false;

  std::mutex tellMutex;  // guards `open` and each call of `tell`
  bool open = true;      // false once Stop has returned

  // The callback runs with tellMutex held, so Stop cannot return in the middle of it. For the same
  // reason the callback must not call Stop or destroy the PortMapping: the thread would lock
  // tellMutex twice.
  void Say(PortMapEvent event) {
    event.tcp = options.tcpPort.has_value();
    std::lock_guard lock(tellMutex);
    if (open && tell) tell(event);
  }
  void SayNotes(std::vector<std::string>& notes) {
    for (std::string& note : notes) Say(Event(PortMapEvent::Kind::Note, std::move(note)));
    notes.clear();
  }
  bool Stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
  // Waits for `span` or Stop; true when stopped.
  bool SleepFor(Seconds span) {
    std::unique_lock lock(mutex);
    // The predicate is tested before waiting, so a Stop that came earlier ends the sleep at once.
    return wake.wait_for(lock, span, [this] { return stopping; });
  }
  // Every way out of Work ends here; without it Stop would wait its full time for a thread already
  // finished.
  void Finish() {
    std::lock_guard lock(mutex);
    done = true;
    wake.notify_all();
  }
};

namespace {

struct Mapped {
  Protocol protocol;
  uint16_t port;
  uint16_t publicPort;
};

void Work(const std::shared_ptr<PortMapping::Shared>& shared) {
  using Kind = PortMapEvent::Kind;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> notes;
  std::string upnpWhy, natPmpWhy;
  std::unique_ptr<Gateway> gateway = FindUpnp(kUpnpWait, upnpWhy, notes);
  // NAT-PMP is tried only after UPnP failed, and not if Stop came during that search, so that the
  // end is not held up by a second wait.
  if (!gateway && !shared->Stopping()) gateway = FindNatPmp(kNatPmpWait, natPmpWhy, notes);
  shared->SayNotes(notes);
  if (!gateway) {
    shared->Say(Event(Kind::NotMapped, upnpWhy + "; " + natPmpWhy));
    return shared->Finish();
  }

  // UDP goes first and TCP second; the Mapped event below picks the ports out by that order.
  std::vector<std::pair<Protocol, uint16_t>> wanted{{Protocol::Udp, shared->options.udpPort}};
  if (shared->options.tcpPort) wanted.emplace_back(Protocol::Tcp, *shared->options.tcpPort);
  std::vector<Mapped> mapped;
  const auto unmapAll = [&] {
    std::string why;
    bool all = true;
    // Unmap stands before `all`, so one failure does not skip the ports after it. `why` keeps the
    // last failure, and an empty result means that everything was removed.
    for (const Mapped& m : mapped) all = gateway->Unmap(m.protocol, m.port, m.publicPort, why) && all;
    mapped.clear();
    return all ? std::string() : why;
  };
  // Maps every port asked for; the shortest lease granted, or none.
  const auto mapAll = [&](std::string& why) -> std::optional<uint64_t> {
    // Starts at the largest value so that the first lease replaces it: leases of 3600 and 1800 s
    // give 1800.
    uint64_t shortest = ~uint64_t{0};
    std::vector<Mapped> now;
    for (const auto& [protocol, port] : wanted) {
      const MapAnswer answer = gateway->Map(protocol, port, kLeaseAsked, notes);
      if (!answer.ok) {
        why = answer.why;
        return std::nullopt;
      }
      now.push_back({protocol, port, answer.publicPort});
      shortest = std::min(shortest, answer.lease);
    }
    // Reached only when every port was granted. A renewal that fails leaves the earlier list in
    // place, so the end can still remove those mappings.
    mapped = now;
    return shortest;
  };

  std::string why;
  std::optional<uint64_t> lease;
  if (!shared->Stopping()) lease = mapAll(why);
  shared->SayNotes(notes);
  if (!lease) {
    unmapAll();
    // An end the player asked for is not reported as a failure.
    if (!shared->Stopping()) shared->Say(Event(Kind::NotMapped, why, gateway->Method()));
    return shared->Finish();
  }
  PortMapEvent event = Event(Kind::Mapped, {}, gateway->Method());
  event.publicPort = mapped.front().publicPort;
  if (mapped.size() > 1) event.tcpPublicPort = mapped[1].publicPort;
  event.outside = gateway->Outside(notes);
  // An unusable address is dropped, which makes the message ask for the address by hand; a private
  // one is kept but marked, since a friend outside cannot reach it.
  if (event.outside) {
    const OutsideAddress kind = ClassifyOutside(*event.outside);
    if (kind == OutsideAddress::Unusable) {
      notes.push_back("the router's outside address " + FormatIpv4(*event.outside) + " cannot be: ignored");
      event.outside.reset();
    }
    event.outsidePrivate = kind == OutsideAddress::Private;
  }
  // Covers the search, the mapping and the question for the outside address.
  event.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  shared->SayNotes(notes);
  shared->Say(event);

  Renewal renewal = RenewalFor(*lease, kLeaseAsked, gateway->ZeroLeaseIsPermanent());
  if (!renewal.note.empty()) shared->Say(Event(Kind::Note, renewal.note));
  int failures = 0;
  for (;;) {
    // A mapping without a lease waits for the end; a day at a time.
    if (shared->SleepFor(renewal.after.value_or(Seconds(86400)))) break;
    // No renewal is due, so a sleep that ran its full length just starts over.
    if (!renewal.after) continue;
    why.clear();
    lease = mapAll(why);
    shared->SayNotes(notes);
    if (!lease) {
      // Lost is said once per outage, however many tries follow: three failures and then a success
      // give one Lost and one Renewed. The growing count goes to RetryAfter for the next wait.
      if (++failures == 1) shared->Say(Event(Kind::Lost, why, gateway->Method()));
      renewal.after = RetryAfter(failures);
      continue;
    }
    if (failures != 0) shared->Say(Event(Kind::Renewed, {}, gateway->Method()));
    failures = 0;
    renewal = RenewalFor(*lease, kLeaseAsked, gateway->ZeroLeaseIsPermanent());
  }
  // Said before Finish, because Stop shuts off `tell` soon after it sees `done`, and the event
  // could be lost.
  shared->Say(Event(Kind::Removed, unmapAll(), gateway->Method()));
  shared->Finish();
}

}  // namespace

PortMapping::PortMapping(const PortMapOptions& options, Tell tell) : shared_(std::make_shared<Shared>()) {
  shared_->options = options;
  shared_->tell = std::move(tell);
  // The thread holds the shared state, so that a router that never answers
  // cannot hold up the end: Stop gives up waiting for it.
  std::thread(Work, shared_).detach();
}

PortMapping::~PortMapping() { Stop(); }

// May be called again, as the destructor does after an explicit Stop; once `done` is set the wait
// ends at once. The wait releases the mutex, which the thread needs to see `stopping` and to set
// `done`. If the time runs out the thread lives on with its own hold on Shared, but can no longer
// reach the callback.
void PortMapping::Stop() {
  {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notify_all();
    shared_->wake.wait_for(lock, kRemoveWithin, [this] { return shared_->done; });
  }
  std::lock_guard lock(shared_->tellMutex);
  shared_->open = false;
}

// Gives text only when a friend could really use it: the ports are mapped and the outside address
// is known and public.
std::optional<std::string> FriendJoins(const PortMapEvent& event) {
  if (event.kind != PortMapEvent::Kind::Mapped) return std::nullopt;
  if (!event.outside || event.outsidePrivate) return std::nullopt;
  return FormatIpv4(*event.outside) + ":" + std::to_string(event.publicPort);
}

// `port` is the number on this computer, used for advice about the router, while addresses for
// friends use the outside ports from the event, which NAT-PMP may have chosen differently.
// `joinArgs` is appended as it stands, so it must bring its own leading space.
std::string DescribeEvent(const PortMapEvent& event, uint16_t port, const std::string& joinArgs) {
  using Kind = PortMapEvent::Kind;
  const std::string udp = (event.tcp ? "UDP and TCP port " : "UDP port ") + std::to_string(port);
  const std::string is = event.tcp ? " are" : " is";
  switch (event.kind) {
    case Kind::Note: return "port mapping: " + event.text;
    case Kind::Mapped: {
      char took[32];
      std::snprintf(took, sizeof took, "%.1f s", event.seconds);
      std::string line = "port mapping: " + udp + is + " open on the router (" + event.method + ", " + took + ")";
      const std::string publicPort = std::to_string(event.publicPort);
      if (!event.outside)
        return line +
               ", which did not say its outside address: give a friend outside this network's public address "
               "and port " +
               publicPort + joinArgs;
      const std::string address = FormatIpv4(*event.outside) + ":" + publicPort;
      if (event.outsidePrivate)
        return line + ", but its outside address " + address +
               " is a private one: another router stands in front of it, where the port must be opened by hand";
      line += "; a friend outside joins with --join " + address + joinArgs;
      // The page is served over TCP, so the link takes the TCP outside port, which need not equal
      // the UDP one.
      if (event.tcp)
        line += ", or opens http://" + FormatIpv4(*event.outside) + ":" + std::to_string(event.tcpPublicPort) +
                "/ in a browser";
      return line;
    }
    case Kind::NotMapped:
      return "port mapping: none (" + event.text + "); for a friend outside, open " + udp +
             " on the router by hand, forwarded to this computer; players on this network join this computer's "
             "own address";
    case Kind::Lost: return "port mapping: the router did not renew " + udp + " (" + event.text + "); trying again";
    case Kind::Renewed: return "port mapping: " + udp + is + " open again";
    case Kind::Removed:
      return event.text.empty()
                 ? "port mapping: removed from the router"
                 : "port mapping: not removed (" + event.text + "); the router drops it when its lease ends";
  }
  return {};
}

}  // namespace zv::portmap
