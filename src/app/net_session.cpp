/*
 * Runs one online game from the opening of its link to the final error text. OpenNetLink turns the
 * options into link options, waits for the link and copies the agreed game settings into the
 * RunSettings; RunNetGame then stacks a NetHost over the given host, with a rollback layer when
 * one is wanted, and plays the game through them. A window run passes a NetWindow, whose callbacks
 * reach the NetHost and which gets the statistics back; a headless run passes null. ChooseJoinCode
 * has to come before the texts and the link, since both read the code.
 */
#include "app/net_session.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/replay.h"
#include "host/headless_host.h"
#include "host/game_run.h"
#include "host/net/join_code.h"
#include "host/net/net_host.h"
#include "host/net/rollback.h"
#include "host/net/ws_transport.h"
#include "program/key_bindings.h"
#include "program/program.h"

namespace zv {
namespace {

// Where the merged stream goes after a desync when --record names no file.
constexpr const char* kDesyncLog = "zorvanek-desync.input";

// An explicit side wins for a host or a joiner: --join with side Right gives Role::Right, without
// it EitherSide, while a host falls back to Left. The default case also takes NetPart::None, so
// callers ask WantsNet first.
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

// This machine's first address that another could reach, if it has one:
// the first IPv4 address not of the loopback.
std::string ReachableAddress() {
  // The list belongs to getifaddrs and is freed below on the one path that got it; found is a
  // string of its own and outlives it. The loop ends at the first address that converts to text.
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return "";
  std::string found;
  for (const ifaddrs* a = all; a != nullptr && found.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = "";
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) found = text;
  }
  freeifaddrs(all);
  return found;
}

}  // namespace

bool WantsNet(const Options& options) { return options.net.part != NetPart::None; }

// Fills in a code only for a host that is neither open nor given one, so a code from the options
// stays as it is.
void ChooseJoinCode(Options& options) {
  NetOptions& net = options.net;
  if (net.part == NetPart::Host && !net.open && net.code.empty()) net.code = net::MakeJoinCode();
}

// "http://192.0.2.7:28713/?join=7KQ3-M2XD-9HTB": what a friend opens in a browser.
static std::string BrowserAddress(const NetOptions& net) {
  std::string address = net::PageAddress(net.port.value_or(net::kDefaultPort));
  if (!net.code.empty()) address += "?join=" + net.code;
  return address;
}

// The host's own address is looked up anew at each call, so a later status shows the network as it
// then is. With no address found, that part of the text is left out.
std::string NetWaitingText(const Options& options) {
  const NetOptions& net = options.net;
  const std::string port = std::to_string(net.port.value_or(net::kDefaultPort));
  const std::string scheme = net.webSocket ? "ws://" : "";
  switch (net.part) {
    case NetPart::Host: {
      std::string text = "waiting for a player on UDP port " + port;
      const std::string address = ReachableAddress();
      // An empty code is read as an open host, which holds only once ChooseJoinCode has run.
      if (!net.code.empty())
        text += " (join code " + net.code + (address.empty() ? "" : ", address " + address) + ")";
      else
        text += " (open to anyone" + (address.empty() ? "" : ", address " + address) + ")";
      return text + ", or a browser at " + BrowserAddress(net);
    }
    case NetPart::Join: return "joining " + scheme + net.address + ":" + port;
    default: return "watching " + scheme + net.address + ":" + port;
  }
}

// Returns null in two cases that the caller tells apart by error: text in it means a failure, an
// empty one that the wait was given up. On success run holds the link's game settings, so it must
// be called before the GameRun is built from run.
std::unique_ptr<net::Link> OpenNetLink(const Options& options, RunSettings& run, const std::function<bool()>& quit,
                                       std::string& error, bool startAlone,
                                       std::function<void(const std::string&)> announce) {
  const NetOptions& net = options.net;
  net::LinkOptions link;
  link.hosting = net.part == NetPart::Host;
  link.role = RoleOf(net);
  link.address = net.address;
  link.webSocket = net.webSocket;
  link.port = net.port.value_or(net::kDefaultPort);
  if (net.delayTicks) link.delay = TickStamp(static_cast<uint64_t>(*net.delayTicks));
  link.timeOfDay = run.timeOfDay;
  link.passesPerTick = run.passesPerTick;
  link.bindings = KeyBindings;
  link.code = net.code;
  link.startAlone = startAlone;
  // announce is captured by value because it is a parameter, and a notice may come after this
  // function has returned.
  link.onNotice = [announce](const std::string& line) {
    std::fprintf(stderr, "zorvanek: %s\n", line.c_str());
    if (announce) announce(line);
  };
  if (link.hosting) {
    std::fprintf(stderr, "zorvanek: %s\n", NetWaitingText(options).c_str());
    // The address to pass on to a friend with a browser.
    std::printf("%s\n", BrowserAddress(net).c_str());
    // Open may wait a long time for a player. When stdout is a pipe its text is held in a buffer,
    // and without the flush a reader would not see the address until much later.
    std::fflush(stdout);
  }
  std::unique_ptr<net::Link> opened = net::Link::Open(link, quit, error);
  if (!opened) {
    // An empty error stays empty, without the prefix, so that the caller can still see that
    // nothing failed.
    if (!error.empty()) error = "zorvanek: " + error;
    return nullptr;
  }
  run.timeOfDay = opened->Game().timeOfDay;
  run.passesPerTick = opened->Game().passesPerTick;
  return opened;
}

// "online: delay 4 ticks (55 ms), round trip 51 ms, 12 waits (1.2 a minute, 230 ms in all), caught up 1 time
// (55 ms), sent 310 B/s, received 305 B/s, 600.2 s": the waits that held the game up, and how far this side's
// clock caught up with the other's
std::string FormatNetStats(const net::Link& link, const net::NetHost& host, double seconds) {
  // A run of 600 s is 10 minutes, so 12 waits give 1.2 a minute. Zero seconds would divide by
  // zero; the rates are then given as 0.
  const double minutes = seconds / 60;
  const double perSecond = seconds > 0 ? 1 / seconds : 0;
  const auto waits = static_cast<double>(host.Waits());
  char buf[400];
  // The link's delay and the caught-up time are in timer cycles: dividing by kTickCycles gives
  // whole ticks, and times 1000 over kTimerHz gives milliseconds.
  std::snprintf(buf, sizeof buf,
                "online: delay %llu ticks (%.0f ms), round trip %.0f ms, %llu waits (%.1f a minute, %.0f ms in all), "
                "caught up %llu %s (%.0f ms), sent %.0f B/s, received %.0f B/s, %.1f s",
                static_cast<unsigned long long>(link.Stream().Delay() / kTickCycles),
                static_cast<double>(link.Stream().Delay()) * 1000.0 / kTimerHz, link.RoundTripMs(),
                static_cast<unsigned long long>(host.Waits()), minutes > 0 ? waits / minutes : 0, host.WaitedMs(),
                static_cast<unsigned long long>(host.CatchUps()), host.CatchUps() == 1 ? "time" : "times",
                static_cast<double>(host.CaughtUp()) * 1000.0 / kTimerHz,
                static_cast<double>(link.BytesSent()) * perSecond,
                static_cast<double>(link.BytesReceived()) * perSecond, seconds);
  return buf;
}

// ", 41 rollbacks (4.1 a minute, 3.2 ticks deep, 9 at most; the longest 0.2 ms)"
std::string FormatRollbackStats(const net::Rollback& rollback, double seconds) {
  // The mean depth is the ticks run again over the number of rollbacks: 131 ticks in 41 rollbacks
  // print as 3.2. With no rollbacks it is 0 rather than a division by zero.
  const net::Rollback::Stats& s = rollback.Statistics();
  const double minutes = seconds / 60;
  const auto count = static_cast<double>(s.rollbacks);
  char buf[200];
  std::snprintf(buf, sizeof buf, ", %llu rollbacks (%.1f a minute, %.1f ticks deep, %llu at most; the longest %.2f ms)",
                static_cast<unsigned long long>(s.rollbacks), minutes > 0 ? count / minutes : 0,
                s.rollbacks > 0 ? static_cast<double>(s.ticksRerun) / count : 0,
                static_cast<unsigned long long>(s.deepest), s.worstMs);
  return buf;
}

// Plays the game over an open link and gives the exit status, with any message in error. The setup
// order matters: the callbacks refer to a game that does not exist until GameRun is built, and the
// NetHost must be attached to its machine before Run.
int RunNetGame(Host& inner, net::Link& link, const Options& options, const RunSettings& run, NetWindow* window,
               std::string& error) {
  const auto started = std::chrono::steady_clock::now();
  // The digest and attract callbacks capture this pointer by reference and follow it without a
  // check, so it has to be set before either is called.
  Game* running = nullptr;
  net::NetHostOptions hostOptions;
  hostOptions.stampAhead = window != nullptr;
  // The host goes on when its player leaves, and takes the next.
  hostOptions.goOnAlone = options.net.part == NetPart::Host;
  if (hostOptions.goOnAlone) hostOptions.invite = NetWaitingText(options);
  hostOptions.digest = [&](uint64_t tick) { return TraceDigest(*running, tick); };
  hostOptions.inAttract = [&] { return running->tickMode == TickMode::Attract; };
  if (window != nullptr) {
    hostOptions.wallNow = window->wallNow;
    hostOptions.advanceClock = window->advanceClock;
    hostOptions.onStatus = window->onStatus;
    hostOptions.onCatchUp = window->onCatchUp;
  }
  net::NetHost netHost(inner, link, hostOptions);

  TickOutputs outputs;
  if (!outputs.Open(options, run, error)) return 2;
  RunLimit limit(options, run.log, options.headless);
  // A player's matches run ahead on predictions; a watcher follows the host's stream.
  const int ahead =
      link.Game().role == net::Role::Watcher ? 0 : options.net.rollbackTicks.value_or(net::kDefaultRollbackTicks);
  GameRun::Layer layer;
  // Left empty for a watcher or for --rollback 0; online.layer() is then tested for null below.
  // This factory makes nothing but a Rollback, which is what the static_cast further down relies
  // on.
  if (ahead > 0) layer = [&](Host& below) { return std::make_unique<net::Rollback>(below, link.Stream(), ahead); };
  GameRun online(
      netHost, run,
      [&](const Game& g, uint64_t tick) {
        // The outputs come before the limit, so the tick is already written if the limit ends the
        // run on it.
        if (!outputs.AfterTick(g, tick, error)) throw ProgramEnd{1};
        limit.AfterTick(tick);
      },
      0, layer);
  const Machine& machine = online.machine();
  online.machine().recordKeys = true;  // the merged stream, for --record and after a desync
  running = &online.game();
  netHost.Attach(online.machine());
  auto* rollback = static_cast<net::Rollback*>(online.layer());
  if (rollback != nullptr) netHost.beforeLoss = [rollback] { rollback->RemoteGone(); };

  int status = online.Run();
  // Settled before the statistics are read, the link closed and the outputs finished, as all of
  // these come from the state the run ends in.
  if (rollback != nullptr) rollback->Settle();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string stats = FormatNetStats(link, netHost, seconds);
  if (rollback != nullptr) stats += FormatRollbackStats(*rollback, seconds);
  if (window != nullptr) window->stats = stats;
  // ZORVANEK_NET_STATS=FILE: the same line from any run online, for the benchmarks.
  if (const char* path = std::getenv("ZORVANEK_NET_STATS"); path != nullptr && *path != '\0')
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", stats.c_str());
      std::fclose(f);
    }
  link.Close(net::Reason::Ended, link.Stream().LocalHorizon());
  // A stop reported by the NetHost comes first; the limit's complaint about an unfinished log is
  // looked at only without one, and leaves the status alone.
  if (netHost.Stopped()) {
    error = "zorvanek: " + *netHost.Stopped();
    status = 1;
  } else if (const std::string unended = limit.Unended(machine); !unended.empty()) {
    error = unended;
  }
  // Kept apart from error so that a failed write is added on a new line and does not replace the
  // reason the run ended.
  std::string writeError;
  if (!outputs.Close(machine, writeError)) {
    error += (error.empty() ? "" : "\n") + writeError;
    status = 1;
  }
  if (link.DesyncTick()) {
    // The merged stream is kept for a replay: the record, or a log of its own.
    std::string kept = options.record;
    if (kept.empty()) {
      // With no --record there is no file holding the merged keys yet, so they are written from
      // the run's own recording.
      kept = kDesyncLog;
      if (!WriteInputLog(kept, online.Recorded(), writeError)) {
        error += (error.empty() ? "" : "\n") + ("zorvanek: " + writeError);
        return 1;
      }
    }
    error += "; the merged key bytes are in " + kept;
  }
  return status;
}

// The link is opened first, since it may change run, which the game is then built from. No quit
// callback is passed, and the keys come from the log's events.
int RunNetHeadless(const Options& options, RunSettings& run, std::string& error) {
  std::unique_ptr<net::Link> link = OpenNetLink(options, run, nullptr, error);
  if (!link) return 1;
  HeadlessHost inner(run.log.events);
  return RunNetGame(inner, *link, options, run, nullptr, error);
}

}  // namespace zv
