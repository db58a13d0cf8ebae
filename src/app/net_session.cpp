#include "app/net_session.h"

#include <cstdio>

#include "app/replay.h"
#include "host/headless_host.h"
#include "host/host_tap.h"
#include "host/net/net_host.h"
#include "program/key_bindings.h"
#include "program/program.h"

namespace zv {
namespace {

// Where the merged stream goes after a desync when --record names no file.
constexpr const char* kDesyncLog = "zorvanek-desync.input";

net::Role RoleOf(const NetOptions& net) {
  const auto side = [&](net::Role otherwise) {
    if (!net.side) return otherwise;
    return *net.side == Side::Left ? net::Role::Left : net::Role::Right;
  };
  switch (net.part) {
    case NetPart::Host: return side(net::Role::Left);
    case NetPart::Join: return side(net::Role::EitherSide);
    default: return net::Role::Watcher;
  }
}

}  // namespace

bool WantsNet(const Options& options) { return options.net.part != NetPart::None; }

std::unique_ptr<net::Link> OpenNetLink(const Options& options, RunSettings& run, const std::function<bool()>& quit,
                                       std::string& error) {
  const NetOptions& net = options.net;
  net::LinkOptions link;
  link.hosting = net.part == NetPart::Host;
  link.role = RoleOf(net);
  link.address = net.address;
  link.port = net.port.value_or(net::kDefaultPort);
  if (net.delayTicks) link.delay = TickStamp(static_cast<uint64_t>(*net.delayTicks));
  link.timeOfDay = run.timeOfDay;
  link.passesPerTick = run.passesPerTick;
  link.bindings = KeyBindings;
  if (link.hosting) std::fprintf(stderr, "zorvanek: waiting for a player on UDP port %u\n", link.port);
  std::unique_ptr<net::Link> opened = net::Link::Open(link, quit, error);
  if (!opened) {
    error = "zorvanek: " + error;
    return nullptr;
  }
  run.timeOfDay = opened->Game().timeOfDay;
  run.passesPerTick = opened->Game().passesPerTick;
  return opened;
}

int RunNetGame(Host& inner, net::Link& link, const Options& options, const RunSettings& run, const NetWindow* window,
               std::string& error) {
  Game* running = nullptr;
  net::NetHostOptions hostOptions;
  hostOptions.stampAhead = window != nullptr;
  hostOptions.goOnAlone = window != nullptr;
  hostOptions.digest = [&](uint64_t tick) { return TraceDigest(*running, tick); };
  if (window != nullptr) {
    hostOptions.wallNow = window->wallNow;
    hostOptions.onStatus = window->onStatus;
  }
  net::NetHost netHost(inner, link, hostOptions);

  TickOutputs outputs;
  if (!outputs.Open(options, error)) return 1;
  const uint64_t lastKeyTick = run.log.events.empty() ? 0 : run.log.events.back().stamp / kTickCycles;
  bool unended = false;
  HostTap tap(netHost, [&](uint64_t tick) {
    if (!outputs.AfterTick(*running, tick, error)) throw ProgramEnd{1};
    if (options.ticks && tick >= *options.ticks) throw ProgramEnd{0};
    if (options.headless && !options.ticks && tick > lastKeyTick + kHeadlessGraceTicks) {
      unended = true;
      throw ProgramEnd{1};
    }
  });
  Machine machine(tap, run.timeOfDay);
  machine.passesPerTick = run.passesPerTick;
  machine.recordKeys = true;  // the merged stream, for --record and after a desync
  Game game(machine);
  running = &game;
  netHost.Attach(machine);

  int status = RunProgram(game);
  link.Close(net::Reason::Ended, link.Stream().LocalHorizon());
  if (netHost.Stopped()) {
    error = "zorvanek: " + *netHost.Stopped();
    status = 1;
  } else if (unended) {
    error = "zorvanek: the input log ended without ending the program; stopped after tick " +
            std::to_string(machine.TicksDelivered());
  }
  std::string record = options.record;
  if (link.DesyncTick() && record.empty()) record = kDesyncLog;
  std::string writeError;
  if (!record.empty() && !WriteRecord(record, machine, run, writeError)) {
    error += (error.empty() ? "" : "\n") + writeError;
    status = 1;
  } else if (link.DesyncTick()) {
    error += "; the merged key bytes are in " + record;
  }
  if (!outputs.Close(writeError)) {
    error += (error.empty() ? "" : "\n") + writeError;
    status = 1;
  }
  return status;
}

int RunNetHeadless(const Options& options, RunSettings& run, std::string& error) {
  std::unique_ptr<net::Link> link = OpenNetLink(options, run, nullptr, error);
  if (!link) return 1;
  HeadlessHost inner(run.log.events);
  return RunNetGame(inner, *link, options, run, nullptr, error);
}

}  // namespace zv
