// zorvanek: the game in a window, or headless for replays and tests.
#include <cstdio>
#include <memory>
#include <string>

#include "app/net_session.h"
#include "app/options.h"
#include "app/session.h"
#include "program/key_bindings.h"
#include "program/program.h"
#include "host/host_tap.h"
#include "host/live/audio.h"
#include "host/live/live_host.h"

namespace {

int Fail(const std::string& line, int status) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}

zv::LiveSettings LiveSettingsOf(const zv::Options& o, const zv::RunSettings& run) {
  zv::LiveSettings live;
  live.playerKeys = zv::KeyBindings;
  live.scale = o.scale;
  live.fullscreen = o.fullscreen;
  live.squareAspect = o.aspect == zv::Aspect::Square;
  live.palette = static_cast<int>(o.palette);
  if (o.laptopKeys) live.laptopKeys = *o.laptopKeys;
  live.script = run.log.events;
  return live;
}

// No window could be opened: the game starts, finds no display and says so.
int RunWithoutDisplay(const zv::RunSettings& run, const std::string& why) {
  zv::NoDisplayHost host;
  zv::Machine machine(host, run.timeOfDay);
  zv::Game game(machine);
  const int status = zv::RunProgram(game);
  std::fprintf(stderr, "zorvanek: %s\n", why.c_str());
  return status;
}

int RunInWindow(const zv::Options& options, const zv::RunSettings& run) {
  std::string why;
  std::unique_ptr<zv::LiveHost> host = zv::OpenLiveHost(LiveSettingsOf(options, run), why);
  if (!host) return RunWithoutDisplay(run, why);
  // Declared after the host, so the device is closed before the host goes.
  zv::live::LiveAudio audio(*host, {.enabled = !options.noAudio, .volume = options.volume});
  std::string error;
  const int status = zv::RunLive(*host, [&](zv::Host& live) {
    // The same per-tick outputs as headless: trace lines and pictures.
    zv::TickOutputs outputs;
    if (!outputs.Open(options, error)) return 1;
    zv::Game* running = nullptr;
    zv::HostTap h(live, [&](uint64_t tick) {
      if (!outputs.AfterTick(*running, tick, error)) throw zv::ProgramEnd{1};
    });
    zv::Machine machine(h, run.timeOfDay);
    machine.passesPerTick = run.passesPerTick;
    machine.recordKeys = !options.record.empty();
    zv::Game game(machine);
    running = &game;
    int result = zv::RunProgram(game);
    if (!outputs.Close(error)) result = 1;
    if (!options.record.empty() && !zv::WriteRecord(options.record, machine, run, error)) result = 1;
    return result;
  });
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  if (options.stats) std::fprintf(stderr, "%s\n", zv::FormatLiveStats(host->Stats()).c_str());
  return status;
}

// Online play in the window: the window opens at once and says whom it waits
// for; the simulation thread connects, so that both machines' clocks start
// right after the handshake.
int RunOnlineInWindow(const zv::Options& options, zv::RunSettings& run) {
  zv::LiveSettings settings = LiveSettingsOf(options, run);
  settings.script.clear();  // the keys come from this keyboard and the network
  std::string why;
  std::unique_ptr<zv::LiveHost> host = zv::OpenLiveHost(settings, why);
  if (!host) return Fail("zorvanek: " + why, 1);
  zv::live::LiveAudio audio(*host, {.enabled = !options.noAudio, .volume = options.volume});
  zv::NetWindow window;
  window.wallNow = [&](zv::Cycle& now) { return host->VirtualNow(now); };
  window.onStatus = [&](const std::string& status) { host->SetTitle("ZORVANEK - " + status); };
  window.onStatus(zv::NetWaitingText(options));
  std::string error;
  const int status = zv::RunLive(*host, [&](zv::Host& live) {
    std::unique_ptr<zv::net::Link> link = zv::OpenNetLink(options, run, [&] { return live.QuitRequested(); }, error);
    if (!link) return 1;
    window.onStatus(link->Describe());
    return zv::RunNetGame(live, *link, options, run, &window, error);
  });
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  if (options.stats) {
    std::fprintf(stderr, "%s\n", zv::FormatLiveStats(host->Stats()).c_str());
    if (!window.stats.empty()) std::fprintf(stderr, "%s\n", window.stats.c_str());
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const zv::ParsedOptions parsed = zv::ParseOptions(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "%s\n%s\n", parsed.error.c_str(), std::string(zv::UsageLine()).c_str());
    return 2;
  }
  const zv::Options& options = parsed.options;
  if (options.help) {
    std::fputs(zv::HelpText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("zorvanek " ZV_VERSION);
    return 0;
  }
  zv::RunSettings run;
  std::string error;
  if (!zv::ResolveSettings(options, run, error)) return Fail(error, 2);
  if (options.headless) {
    const int status =
        zv::WantsNet(options) ? zv::RunNetHeadless(options, run, error) : zv::RunHeadless(options, run, error);
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return status;
  }
  if (zv::WantsNet(options)) return RunOnlineInWindow(options, run);
  return RunInWindow(options, run);
}
