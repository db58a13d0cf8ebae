// zorvanek: the game in a window, or headless for replays and tests.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "app/entry.h"
#include "app/net_session.h"
#include "app/options.h"
#include "app/settings_file.h"
#include "app/router_port.h"
#include "app/session.h"
#include "program/key_bindings.h"
#include "program/program.h"
#include "host/game_run.h"
#include "host/headless_host.h"
#include "host/live/audio.h"
#include "host/live/window.h"
#include "host/live/error_box.h"
#include "host/key_names.h"
#include "host/keymap.h"
#include "host/live/live_host.h"
#include "host/live/live_run.h"

namespace {

zv::LiveSettings LiveSettingsOf(const zv::Options& o, const zv::RunSettings& run) {
  zv::LiveSettings live;
  live.playerKeys = zv::KeyBindings;
  live.scale = o.scale;
  live.fullscreen = o.fullscreen;
  live.squareAspect = o.aspect == zv::Aspect::Square;
  live.palette = static_cast<int>(o.palette);
  if (o.laptopKeys) live.laptopKeys = *o.laptopKeys;
  live.keyPlaces = o.keyPlaces;
  live.windowWidth = o.windowWidth;
  live.windowHeight = o.windowHeight;
  live.screenshotDir = o.screenshotDir;
  live.script = run.log.events;
  return live;
}

// The window's size and full screen as the window opened, and kept in the
// settings file when the run changed them.
struct WindowState {
  zv::Size size;
  bool fullscreen = false;
  static WindowState Of(const zv::live::LiveWindow& window) { return {window.WindowedSize(), window.Fullscreen()}; }
};

void KeepWindowState(const std::string& settingsFile, const WindowState& opened, const WindowState& now) {
  if (settingsFile.empty()) return;
  std::string error;
  if (now.fullscreen != opened.fullscreen &&
      !zv::SaveSetting(settingsFile, "fullscreen", now.fullscreen ? "true" : "false", error))
    std::fprintf(stderr, "%s\n", error.c_str());
  if (!(now.size == opened.size) &&
      !zv::SaveSetting(settingsFile, "window-size", std::to_string(now.size.w) + "x" + std::to_string(now.size.h),
                       error))
    std::fprintf(stderr, "%s\n", error.c_str());
}

// Says in the window's title when the game pauses or goes on and when its
// sound goes off or on: the window's player may not see the key bar.
class GameNotes {
 public:
  void AfterTick(const zv::Game& game, zv::LiveHost& host) {
    if (seen_ && game.paused != paused_) host.Announce(game.paused ? "paused" : "going on");
    if (seen_ && game.soundEnabled != sound_) host.Announce(game.soundEnabled ? "sound on" : "sound off");
    seen_ = true;
    paused_ = game.paused;
    sound_ = game.soundEnabled;
  }

 private:
  bool seen_ = false;
  uint8_t paused_ = 0, sound_ = 0;
};

// A hang-up (the terminal closed) ends the window run as SIGTERM does: the
// window's own way out, its files and settings kept. Called once the window
// is open and its library has taken SIGTERM.
extern "C" void HangUpAsTerm(int) { std::raise(SIGTERM); }

void EndOnHangUpAsOnTerm() {
  struct sigaction term {};
  if (sigaction(SIGTERM, nullptr, &term) != 0 || term.sa_handler == SIG_DFL || term.sa_handler == SIG_IGN) return;
  struct sigaction hup {};
  hup.sa_handler = HangUpAsTerm;
  sigemptyset(&hup.sa_mask);
  sigaction(SIGHUP, &hup, nullptr);
}

// Says where the record of a run goes when the `records` setting keeps it.
void AnnounceRecord(const zv::Options& options, zv::LiveHost& host) {
  if (!options.records || options.record.empty()) return;
  std::fprintf(stderr, "zorvanek: recording to %s\n", options.record.c_str());
  host.Announce("recording to " + options.record);
}

// No window could be opened: the game starts, finds no display and says so.
int RunWithoutDisplay(const zv::RunSettings& run, const std::string& why) {
  zv::HeadlessHost host;
  host.displayPresent = false;
  const int status = zv::GameRun(host, run).Run();
  std::fprintf(stderr, "zorvanek: %s\n", why.c_str());
  return status;
}

// A window run: `failure` gets the error that ended it, for the message box
// shown once the window has gone.
int RunInWindow(const zv::Options& options, const zv::RunSettings& run, std::string& failure) {
  std::string error;
  // The record and the trace exist, their headers written, before any window opens.
  zv::TickOutputs outputs;
  if (!outputs.Open(options, run, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    failure = error;
    return 2;
  }
  std::string why;
  std::unique_ptr<zv::LiveHost> host = zv::OpenLiveHost(LiveSettingsOf(options, run), why);
  if (!host) return RunWithoutDisplay(run, why);
  EndOnHangUpAsOnTerm();
  AnnounceRecord(options, *host);
  const WindowState opened = WindowState::Of(*host->window());
  // Declared after the host, so the device is closed before the host goes.
  zv::live::LiveAudio audio(*host, {.enabled = !options.noAudio, .volume = options.volume});
  // A replay that goes back runs again from its start; the ticks already
  // written are the same again and are not written twice.
  uint64_t written = 0;
  const int status = zv::RunLive(*host, [&](zv::Host& live) {
    for (;;) {
      try {
        GameNotes notes;
        zv::GameRun game(live, run, [&](const zv::Game& g, uint64_t tick) {
          if (tick > written) {
            if (!outputs.AfterTick(g, tick, error)) throw zv::ProgramEnd{1};
            written = tick;
          }
          notes.AfterTick(g, *host);
          // A replayed record ends where its run did.
          if (run.log.end && tick >= *run.log.end / zv::kTickCycles) throw zv::ProgramEnd{0};
        });
        game.machine().recordKeys = outputs.Recording();
        int result = game.Run();
        if (!outputs.Close(game.machine(), error)) result = 1;
        return result;
      } catch (const zv::ReplayRerun&) {
      }
    }
  });
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  if (status != 0) failure = error;
  KeepWindowState(options.settingsFile, opened, WindowState::Of(*host->window()));
  if (options.stats) std::fprintf(stderr, "%s\n", zv::FormatLiveStats(host->Stats()).c_str());
  return status;
}

// Online play in the window: the window opens at once and says whom it waits
// for; the simulation thread connects, so that both machines' clocks start
// right after the handshake.
int RunOnlineInWindow(const zv::Options& options, zv::RunSettings& run, std::string& failure) {
  zv::LiveSettings settings = LiveSettingsOf(options, run);
  settings.script.clear();  // the keys come from this keyboard and the network
  std::string why;
  std::unique_ptr<zv::LiveHost> host = zv::OpenLiveHost(settings, why);
  if (!host) {
    std::fprintf(stderr, "zorvanek: %s\n", why.c_str());
    return 1;
  }
  EndOnHangUpAsOnTerm();
  AnnounceRecord(options, *host);
  zv::live::LiveAudio audio(*host, {.enabled = !options.noAudio, .volume = options.volume});
  zv::NetWindow window;
  window.wallNow = [&](zv::Cycle& now) { return host->VirtualNow(now); };
  window.advanceClock = [&](zv::Cycle by) { host->AdvanceClock(by); };
  // While the host waits, its status says what a friend outside joins, once
  // the router has said it.
  std::mutex statusMutex;
  bool waiting = true;
  std::string outside;
  window.onStatus = [&](const std::string& status) {
    std::lock_guard lock(statusMutex);
    const bool alone = waiting || status.rfind("alone", 0) == 0;
    host->SetStatus(alone && !outside.empty() ? status + "; from outside: --join " + outside : status);
  };
  window.onCatchUp = [&](bool catchingUp) { host->CatchUp(catchingUp); };
  window.onStatus(zv::NetWaitingText(options));
  // SDL turns SIGINT and SIGTERM into a close of the window, which ends the
  // run in order and removes the mapping.
  const zv::RouterPort routerPort(
      options,
      [&](const std::string& line, const std::string& friendJoins) {
        std::fprintf(stderr, "zorvanek: %s\n", line.c_str());
        host->Announce(line);
        {
          std::lock_guard lock(statusMutex);
          outside = friendJoins;
        }
        window.onStatus(zv::NetWaitingText(options));
      },
      false);
  std::string error;
  const int status = zv::RunLive(*host, [&](zv::Host& live) {
    // A host's game starts at once, at this keyboard; whoever joins comes late.
    std::unique_ptr<zv::net::Link> link = zv::OpenNetLink(
        options, run, [&] { return live.QuitRequested(); }, error, options.net.part == zv::NetPart::Host,
        [&](const std::string& line) { host->Announce(line); });
    if (!link) return error.empty() ? 0 : 1;  // closed while waiting: status 0
    {
      std::lock_guard lock(statusMutex);
      waiting = false;
    }
    window.onStatus(link->Describe());
    return zv::RunNetGame(live, *link, options, run, &window, error);
  });
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  if (status != 0) failure = error;
  if (options.stats) {
    std::fprintf(stderr, "%s\n", zv::FormatLiveStats(host->Stats()).c_str());
    if (!window.stats.empty()) std::fprintf(stderr, "%s\n", window.stats.c_str());
  }
  return status;
}

// The window run: a game at this keyboard, or one of online play.
int RunWindowed(const zv::Options& options, const zv::RunSettings& run) {
  std::string failure;
  zv::RunSettings online = run;
  const int status =
      zv::WantsNet(options) ? RunOnlineInWindow(options, online, failure) : RunInWindow(options, run, failure);
  if (!failure.empty()) zv::live::ShowErrorBox(failure);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  zv::WindowHost window{RunWindowed, zv::KeyPlaceByName};
  window.showError = zv::live::ShowErrorBox;
  return zv::ZorvanekMain(argc, argv, window);
}
