#include "host/live/live_run.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/key_places.h"
#include "host/keymap.h"
#include "host/live/controller.h"
#include "host/live/diagnostic_logs.h"
#include "host/live/host_messages.h"
#include "host/live/replay_controls.h"
#include "host/live/screenshot.h"
#include "host/live/window.h"
#include "host/picture.h"
#include "host/virtual_clock.h"

namespace zv {

// SDL names a key by its place with the same number as host/key_places.h, so
// an SDL_Scancode goes to the shared key map as it is.
static_assert(SDL_SCANCODE_A == place::A && SDL_SCANCODE_KP_7 == place::KP_7 && SDL_SCANCODE_RGUI == place::RGUI &&
              SDL_NUM_SCANCODES == place::kCount);

namespace {

// A run in the window: the simulation on a thread of its own, this (the
// main) thread pumping the window's events and presenting pictures.
class LiveRun {
 public:
  LiveRun(LiveHost& host, live::LiveWindow& window);
  int Run(const std::function<int(Host&)>& program);

 private:
  void StartSimulation(const std::function<int(Host&)>& program);
  // Waits for an event until the next picture is due, then handles every
  // event that has come.
  void PumpEvents();
  void Handle(const SDL_Event& e);
  void KeyDown(const SDL_Event& e);
  void TakeScreenshot();
  // The connection's status, the host's notes and a replay's line, in the
  // title and over the picture.
  void ShowNotes(WallTime now);
  // Takes the picture asked for and draws it if it changed or the window
  // needs drawing again; sets when the next one is due.
  void Present(WallTime now);
  // The replay has ended the program: its last picture stays, the title
  // says so, until a key goes down or the window is closed.
  void AwaitLeave();

  LiveHost& host_;
  live::LiveWindow& window_;
  const bool replay_;

  // The simulation's end is seen at the main thread's next wake, within a
  // refresh. It pushes no event to wake it sooner: SDL sends that through a
  // second X connection, which can reach the X server after the window is
  // gone, and an X error then ends the program with status 1.
  std::thread simulation_;
  std::atomic<bool> ended_{false};
  int status_ = 1;
  std::exception_ptr failure_;

  KeyTranslator keys_;
  live::Controllers pads_;
  live::TimingLog* timing_ = live::TimingLog::Active();
  live::FrameLog frameLog_;
  std::vector<uint8_t> bytes_;
  std::vector<std::string> padNotes_;

  Picture shown_{}, fresh_{};
  bool redraw_ = true;
  const Nanos period_;
  // Wake this long before the refresh, so the picture taken is recent.
  const Nanos margin_;
  WallTime nextFrame_ = SteadyClock::now();

  live::HostMessages messages_;
  std::optional<live::ReplayControls> controls_;
  // The title repeats the newest note, or the replay's line while it is shown.
  std::string note_, titleNote_;
  WallTime noteUntil_{};
};

LiveRun::LiveRun(LiveHost& host, live::LiveWindow& window)
    : host_(host),
      window_(window),
      replay_(!host.settings().script.empty()),
      keys_(host.settings().laptopKeys, host.settings().playerKeys, host.settings().keyPlaces),
      pads_(host.settings().playerKeys),
      period_(window.RefreshPeriod()),
      margin_(std::min<Nanos>(period_ / 4, std::chrono::milliseconds(3))) {
  if (replay_) {
    controls_.emplace(host, host.settings().script.back().stamp);
    messages_.Note("replay: Space pauses, + - speed, Left Right 10 s, Esc ends", SteadyClock::now());
  }
}

int LiveRun::Run(const std::function<int(Host&)>& program) {
  StartSimulation(program);
  if (timing_ != nullptr) timing_->Start();
  host_.RequestFrame();
  while (!ended_.load(std::memory_order_acquire)) {
    PumpEvents();
    if (ended_.load(std::memory_order_acquire)) break;
    const WallTime now = SteadyClock::now();
    ShowNotes(now);
    if (now >= nextFrame_) Present(now);
  }
  simulation_.join();
  // Esc and the close button asked to leave: the program goes at once.
  if (replay_ && !host_.QuitRequested()) AwaitLeave();
  if (timing_ != nullptr) {
    const LiveStats stats = host_.Stats();
    timing_->Finish(stats.ticks, stats.tickRate);
  }
  if (failure_) std::rethrow_exception(failure_);
  return status_;
}

void LiveRun::StartSimulation(const std::function<int(Host&)>& program) {
  simulation_ = std::thread([this, &program] {
    try {
      status_ = program(host_);
    } catch (...) {
      failure_ = std::current_exception();
    }
    ended_.store(true, std::memory_order_release);
  });
  pthread_setname_np(simulation_.native_handle(), "simulation");  // for profilers and tools/bench
}

void LiveRun::PumpEvents() {
  const WallTime now = SteadyClock::now();
  SDL_Event event;
  int got = 0;
  if (nextFrame_ > now) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(nextFrame_ - now).count();
    got = SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<int64_t>(ms, 1, 100)));
  } else {
    got = SDL_PollEvent(&event);
  }
  while (got != 0) {
    Handle(event);
    got = SDL_PollEvent(&event);
  }
}

void LiveRun::Handle(const SDL_Event& e) {
  bytes_.clear();
  switch (e.type) {
    case SDL_QUIT: host_.RequestQuit(); break;
    case SDL_KEYDOWN: KeyDown(e); break;
    case SDL_KEYUP: keys_.KeyUp(e.key.keysym.scancode, bytes_); break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: keys_.ReleaseAll(bytes_); break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: redraw_ = true; break;
        default: break;
      }
      break;
    default:
      padNotes_.clear();
      if (pads_.Handle(e, bytes_, padNotes_) && !padNotes_.empty()) {
        for (const std::string& line : padNotes_) std::printf("zorvanek: %s\n", line.c_str());
        std::fflush(stdout);
        host_.Announce(padNotes_.back());
      }
      break;
  }
  // A replay's game hears only its log.
  if (replay_) bytes_.clear();
  if (!bytes_.empty()) {
    const WallTime taken = SteadyClock::now();
    if (timing_ != nullptr) timing_->KeysTaken(bytes_, timing_->QueuedAt(e), taken);
    host_.PushKeyBytes(bytes_, taken);
  }
}

void LiveRun::KeyDown(const SDL_Event& e) {
  if (replay_ && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
    host_.RequestQuit();
    return;
  }
  if (replay_ && controls_->KeyDown(e.key.keysym.scancode, e.key.repeat != 0, SteadyClock::now())) return;
  switch (keys_.KeyDown(e.key.keysym.scancode, e.key.repeat != 0, bytes_)) {
    case KeyTranslator::HostAction::ToggleFullscreen:
      window_.ToggleFullscreen();
      redraw_ = true;
      break;
    case KeyTranslator::HostAction::Screenshot: TakeScreenshot(); break;
    case KeyTranslator::HostAction::None: break;
  }
}

void LiveRun::TakeScreenshot() {
  std::vector<std::string> names;
  std::string why;
  const LiveSettings& s = host_.settings();
  const std::string folder = live::ScreenshotFolder(s.screenshotDir, std::getenv("XDG_CONFIG_HOME"),
                                                    std::getenv("HOME"), std::getenv("XDG_PICTURES_DIR"));
  if (live::SaveScreenshot(shown_, s.squareAspect, LitColour(s.palette), window_.PictureSize(), folder,
                           std::time(nullptr), names, why)) {
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    std::fflush(stdout);
    if (!names.empty()) host_.Announce("screenshot saved: " + live::HomeShort(names.front(), std::getenv("HOME")));
  } else {
    std::fprintf(stderr, "zorvanek: screenshot: %s\n", why.c_str());
    host_.Announce("screenshot: " + why);
  }
}

void LiveRun::ShowNotes(WallTime now) {
  if (auto connection = host_.TakeStatus()) {
    window_.SetTitleStatus(*connection);
    messages_.Status(*connection, now);
  }
  if (auto taken = host_.TakeNote()) {
    messages_.Note(*taken, now);
    note_ = *taken;
    noteUntil_ = now + live::kNoteShown;
  } else if (!note_.empty() && now >= noteUntil_) {
    note_.clear();
  }
  const std::optional<std::string> replayLine = controls_ ? controls_->Line(now) : std::nullopt;
  if (const std::string& title = replayLine ? *replayLine : note_; title != titleNote_) {
    titleNote_ = title;
    window_.SetTitleNote(titleNote_);
  }
  if (window_.SetOverlay(messages_.Lines(now, replayLine))) redraw_ = true;
}

void LiveRun::Present(WallTime now) {
  Cycle at = 0;
  const bool came = host_.TakeFrame(fresh_, at);
  bool changed = false;
  if (came) {
    host_.RequestFrame();
    if (controls_) controls_->Shown(at);
    changed = fresh_ != shown_;
    if (changed) shown_ = fresh_;
  }
  if (changed || redraw_) {
    // Logged before it is drawn: a program stopped in between shows the
    // picture of the line before or this one.
    if (came) frameLog_.Shown(at);
    window_.Draw(shown_, changed);
    if (timing_ != nullptr) timing_->Drawn(shown_);
    host_.CountPresented();
    redraw_ = false;
    nextFrame_ = std::max(now + period_, SteadyClock::now() + period_ - margin_);
  } else if (!came) {
    nextFrame_ = now + std::chrono::milliseconds(1);  // asked for, not here yet
  } else {
    nextFrame_ = now + period_;  // the same picture again
  }
}

void LiveRun::AwaitLeave() {
  constexpr char kEnded[] = "replay ended: press a key or close the window";
  window_.SetTitleNote(kEnded);
  window_.SetOverlay({kEnded});
  window_.Draw(shown_, false);
  SDL_Event e;
  while (SDL_WaitEvent(&e) != 0) {
    if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN) return;
    if (e.type == SDL_WINDOWEVENT) window_.Draw(shown_, false);
  }
}

}  // namespace

int RunLive(LiveHost& host, const std::function<int(Host&)>& program) {
  live::LiveWindow* window = host.window();
  if (window == nullptr) throw std::logic_error("RunLive needs a host with a window");
  LiveRun run(host, *window);
  return run.Run(program);
}

}  // namespace zv
