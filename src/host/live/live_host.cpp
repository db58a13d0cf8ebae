#include "host/live/live_host.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "host/live/controller.h"
#include "host/live/window.h"
#include "host/live/host_messages.h"
#include "host/key_places.h"
#include "host/keymap.h"
#include "host/live/screenshot.h"
#include "host/live/timing_log.h"
#include "host/print_line.h"

namespace zv {

// SDL names a key by its place with the same number as host/key_places.h, so
// an SDL_Scancode goes to the shared key map as it is.
static_assert(SDL_SCANCODE_A == place::A && SDL_SCANCODE_KP_7 == place::KP_7 && SDL_SCANCODE_RGUI == place::RGUI &&
              SDL_NUM_SCANCODES == place::kCount);


// ---- SpeakerQueue ----

void SpeakerQueue::Open(size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
}

void SpeakerQueue::Push(const SpeakerEvent& event) {
  std::lock_guard lock(mutex_);
  if (capacity_ == 0) return;
  if (events_.size() >= capacity_) {
    events_.pop_front();  // a consumer that fell behind loses the oldest
    dropped_.fetch_add(1, std::memory_order_relaxed);
  }
  events_.push_back(event);
}

void SpeakerQueue::Drain(std::vector<SpeakerEvent>& out) {
  std::lock_guard lock(mutex_);
  out.insert(out.end(), events_.begin(), events_.end());
  events_.clear();
}

// ---- LiveHost: the simulation's side ----

LiveHost::LiveHost(const LiveSettings& settings, std::unique_ptr<live::LiveWindow> window)
    : settings_(settings), window_(std::move(window)) {}

LiveHost::~LiveHost() = default;

void LiveHost::StartClock(Cycle now) {
  clock_.Start(now, SteadyClock::now());
  PublishClock();
}

void LiveHost::PublishClock() {
  clockOrigin_.store(std::chrono::duration_cast<Nanos>(clock_.Deadline(0).time_since_epoch()).count(),
                     std::memory_order_release);
}

bool LiveHost::VirtualNow(Cycle& now) const {
  const int64_t origin = clockOrigin_.load(std::memory_order_acquire);
  if (origin == kNoClock) return false;
  now = NanosToCycles(
      std::chrono::duration_cast<Nanos>(SteadyClock::now().time_since_epoch()).count() - origin);
  return true;
}

void LiveHost::CatchUp(Cycle by) {
  std::lock_guard lock(keyMutex_);
  if (!clock_.Started() || !OwnPace()) return;
  clock_.Delay(-Nanos(CyclesToNanos(by)));
  PublishClock();
}

std::optional<KeyEvent> LiveHost::PeekKey(Cycle now, Cycle limit) {
  if (!clock_.Started()) StartClock(now);
  peeked_ = KeySource::None;
  keyJustTaken_ = false;
  const std::vector<KeyEvent>& script = settings_.script;
  std::unique_lock lock(keyMutex_);
  while (!QuitRequested()) {
    const KeyEvent* scripted = ScriptedBy(script, scriptNext_, limit);
    if (auto key = FirstArrived(scripted, liveKeys_, clock_, now, limit, peeked_)) return key;
    // Nothing has come: wait for the scripted key's time or the limit,
    // whichever is first, unless a live key comes before.
    const Cycle until = scripted != nullptr ? std::max(scripted->stamp, now) : limit;
    const WallTime deadline = PacedDeadline(until);
    if (SteadyClock::now() >= (OwnPace() && MayRunAhead(until) ? deadline - kRunAhead : deadline)) {
      if (scripted == nullptr) return std::nullopt;
      peeked_ = KeySource::Script;
      return *scripted;
    }
    ++sleeps_;
    keyArrived_.wait_until(lock, deadline);
  }
  return std::nullopt;
}

void LiveHost::PopKey() {
  if (peeked_ == KeySource::Script) {
    if (++scriptNext_ == settings_.script.size()) Announce("replay ended");
  } else if (peeked_ == KeySource::Live) {
    std::lock_guard lock(keyMutex_);
    if (!liveKeys_.empty()) liveKeys_.pop_front();
    if (live::TimingLog* timing = live::TimingLog::Active()) timing->KeyRead(SteadyClock::now());
  }
  peeked_ = KeySource::None;
  keyJustTaken_ = true;
}

void LiveHost::WaitUntil(Cycle when) {
  if (!clock_.Started()) StartClock(when);
  WallTime deadline;
  {
    std::unique_lock lock(keyMutex_);
    deadline = PacedDeadline(when);
    if (OwnPace() && MayRunAhead(when) && SteadyClock::now() >= deadline - kRunAhead) return;
    if (SteadyClock::now() < deadline) ++sleeps_;
    while (!QuitRequested() && SteadyClock::now() < deadline) {
      const uint64_t controls = controls_.count;
      keyArrived_.wait_until(lock, deadline, [&] { return QuitRequested() || controls_.count != controls; });
      deadline = PacedDeadline(when);
    }
  }
  // Lateness is the clock's own at the game's own speed.
  if (QuitRequested() || !OwnPace()) return;
  const WallTime woke = SteadyClock::now();
  const Nanos late = woke - deadline;
  if (when != 0 && when % kTickCycles == 0) lateness_.Add(late, woke);
  if (late > kResyncAfter) {
    clock_.Delay(late);
    PublishClock();
    ++resyncs_;
  }
}

void LiveHost::TakeControls(Cycle c) {
  controlsTaken_ = controls_.count;
  if (controls_.seek) {
    const Cycle to = *std::exchange(controls_.seek, std::nullopt);
    if (to < c) {
      // Back: the program starts again, and the host with it.
      seekTo_ = to;
      scriptNext_ = 0;
      peeked_ = KeySource::None;
      keyJustTaken_ = false;
      spendFrom_ = 0;
      video_ = nullptr;
      if (!silent_) speaker_.Push({c, SpeakerOp::Off, 0});
      silent_ = true;
      throw ReplayRerun{};
    }
    seekTo_ = to;
  }
  pace_ = controls_.pace;
  muted_ = controls_.muted;
  catchingUp_ = controls_.catchUp;
  const bool silent = muted_ || !pace_.Own() || seekTo_.has_value() || catchingUp_;
  if (silent && !silent_) speaker_.Push({c, SpeakerOp::Off, 0});
  silent_ = silent;
  paceFrom_ = c;
  paceWall_ = SteadyClock::now();
  if (pace_.Own()) {
    clock_.Start(c, paceWall_);
    PublishClock();
  }
}

WallTime LiveHost::PacedDeadline(Cycle c) {
  if (controls_.count != controlsTaken_) TakeControls(c);
  if (seekTo_) {
    if (c < *seekTo_) return WallTime::min();
    // Arrived: on at the replay's pace from here.
    seekTo_.reset();
    silent_ = true;
    TakeControls(c);
  }
  if (pace_.paused) {
    // The picture stands still at the paused time: the window shows it, and
    // is asked again now and then in case it was not asking just now.
    if (video_ != nullptr) OfferPicture(*video_, c);
    return SteadyClock::now() + std::chrono::milliseconds(50);
  }
  if (pace_.quarters == 0 || catchingUp_) return WallTime::min();
  if (pace_.quarters == ReplayPace::kOwnSpeed) return clock_.Deadline(c);
  const int64_t ns = c >= paceFrom_ ? CyclesToNanos(c - paceFrom_) : 0;
  return paceWall_ + Nanos(ns / pace_.quarters * ReplayPace::kOwnSpeed);
}

void LiveHost::CatchUp(bool on) {
  {
    std::lock_guard lock(keyMutex_);
    controls_.catchUp = on;
    ++controls_.count;
  }
  keyArrived_.notify_all();
}

void LiveHost::SetReplayPace(const ReplayPace& pace) {
  {
    std::lock_guard lock(keyMutex_);
    controls_.pace = pace;
    ++controls_.count;
  }
  keyArrived_.notify_all();
}

void LiveHost::SeekReplay(Cycle to) {
  {
    std::lock_guard lock(keyMutex_);
    controls_.seek = to;
    ++controls_.count;
  }
  keyArrived_.notify_all();
}

void LiveHost::MuteSpeaker(bool muted) {
  {
    std::lock_guard lock(keyMutex_);
    controls_.muted = muted;
    ++controls_.count;
  }
  keyArrived_.notify_all();
}

void LiveHost::OfferPicture(const std::array<uint8_t, kVideoBytes>& video, Cycle now) {
  if (catchingUp_ || !frameWanted_.load(std::memory_order_acquire)) return;
  // Never wait for the main thread: if it holds the picture just now, the
  // next consistent point will do.
  std::unique_lock lock(frameMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  frame_ = video;
  frameAt_ = now;
  frameFresh_ = true;
  frameWanted_.store(false, std::memory_order_release);
}

void LiveHost::AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle now) {
  spendFrom_ = now;
  video_ = &video;
  OfferPicture(video, now);
}

void LiveHost::AfterHandler(const std::array<uint8_t, kVideoBytes>& video, Cycle now) {
  // The keyboard handler only notes the key; what the key does is drawn by
  // the next tick or pass. A copy taken here would be the picture just
  // before the key's effect, and the window would show that a refresh late.
  if (std::exchange(keyJustTaken_, false)) return;
  // A spend of a tick or less (a pass of the match loop) ends within a tick
  // at a spend point, whose picture also has what the foreground draws after
  // the tick; only a longer one (a held screen, a delay) needs this picture.
  if (now - spendFrom_ <= kTickCycles) return;
  OfferPicture(video, now);
}

void LiveHost::VideoModeSet(uint8_t /*mode*/) {
  // The mode change cleared the display memory: show that too.
  frameWanted_.store(true, std::memory_order_release);
}

void LiveHost::Print(std::string_view text) { PrintLine(text); }

// ---- LiveHost: the main thread's side ----

void LiveHost::PushKeyBytes(std::span<const uint8_t> bytes, WallTime arrival) {
  if (bytes.empty()) return;
  {
    std::lock_guard lock(keyMutex_);
    for (uint8_t byte : bytes) liveKeys_.push_back({byte, arrival});
  }
  keyArrived_.notify_all();
}

void LiveHost::RequestQuit() {
  {
    // Under the lock, so that a waiter between its check and its sleep
    // cannot miss the wake-up.
    std::lock_guard lock(keyMutex_);
    quit_.store(true, std::memory_order_release);
  }
  keyArrived_.notify_all();
}

bool LiveHost::TakeFrame(std::array<uint8_t, kVideoBytes>& out, Cycle& shownAt) {
  std::lock_guard lock(frameMutex_);
  if (!frameFresh_) return false;
  out = frame_;
  shownAt = frameAt_;
  frameFresh_ = false;
  return true;
}

LiveStats LiveHost::Stats() const {
  auto ms = [](Nanos n) { return static_cast<double>(n.count()) / 1e6; };
  LiveStats s;
  s.ticks = lateness_.Count();
  s.tickRate = lateness_.Rate();
  s.lateMedianMs = ms(lateness_.Quantile(0.5));
  s.late99Ms = ms(lateness_.Quantile(0.99));
  s.lateWorstMs = ms(lateness_.Worst());
  s.framesPresented = framesPresented_.load(std::memory_order_relaxed);
  s.resyncs = resyncs_;
  s.sleeps = sleeps_;
  return s;
}

std::string FormatLiveStats(const LiveStats& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "ticks %llu at %.2f/s, late median %.2f ms, 99%% %.2f ms, worst %.2f ms, frames %llu, sleeps %llu",
                static_cast<unsigned long long>(s.ticks), s.tickRate, s.lateMedianMs, s.late99Ms,
                s.lateWorstMs, static_cast<unsigned long long>(s.framesPresented),
                static_cast<unsigned long long>(s.sleeps));
  std::string out = buf;
  if (s.resyncs != 0) out += ", resyncs " + std::to_string(s.resyncs);
  return out;
}

void NoDisplayHost::Print(std::string_view text) { PrintLine(text); }

// ---- Opening and running ----

std::unique_ptr<LiveHost> OpenLiveHost(const LiveSettings& settings, std::string& why) {
  auto window = live::LiveWindow::Open(settings, why);
  if (!window) return nullptr;
  return std::make_unique<LiveHost>(settings, std::move(window));
}

namespace {

// ZORVANEK_FRAME_LOG=FILE: one line per picture shown, the virtual time it
// shows ("TICK+CYCLES"), so that a screenshot can be matched to a tick.
class FrameLog {
 public:
  FrameLog() {
    if (const char* path = std::getenv("ZORVANEK_FRAME_LOG"); path != nullptr && *path != '\0')
      file_ = std::fopen(path, "w");
  }
  ~FrameLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  void Shown(Cycle at) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%llu+%llu\n", static_cast<unsigned long long>(at / kTickCycles),
                 static_cast<unsigned long long>(at % kTickCycles));
    std::fflush(file_);
  }

 private:
  FILE* file_ = nullptr;
};

// The replay has ended the program: its last picture stays, the title says
// so, until a key goes down or the window is closed.
void AwaitLeave(live::LiveWindow& window, const Picture& shown) {
  constexpr char kEnded[] = "replay ended: press a key or close the window";
  window.SetTitleNote(kEnded);
  window.SetOverlay({kEnded});
  window.Draw(shown, false);
  SDL_Event e;
  while (SDL_WaitEvent(&e) != 0) {
    if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN) return;
    if (e.type == SDL_WINDOWEVENT) window.Draw(shown, false);
  }
}

}  // namespace

int RunLive(LiveHost& host, const std::function<int(Host&)>& program) {
  live::LiveWindow* window = host.window();
  if (window == nullptr) throw std::logic_error("RunLive needs a host with a window");

  // The simulation's end is seen at the main thread's next wake, within a
  // refresh. It pushes no event to wake it sooner: SDL sends that through a
  // second X connection, which can reach the X server after the window is
  // gone, and an X error then ends the program with status 1.
  std::atomic<bool> ended{false};
  int status = 1;
  std::exception_ptr failure;
  std::thread simulation([&] {
    try {
      status = program(host);
    } catch (...) {
      failure = std::current_exception();
    }
    ended.store(true, std::memory_order_release);
  });
  pthread_setname_np(simulation.native_handle(), "simulation");  // for profilers and tools/bench

  KeyTranslator keys(host.settings().laptopKeys, host.settings().playerKeys, host.settings().keyPlaces);
  live::Controllers pads(host.settings().playerKeys);
  live::TimingLog* timing = live::TimingLog::Active();
  if (timing != nullptr) timing->Start();
  std::vector<uint8_t> bytes;
  std::vector<std::string> notes;
  Picture shown{}, fresh{};
  bool redraw = true;
  FrameLog frameLog;
  const Nanos period = window->RefreshPeriod();
  // Wake this long before the refresh, so the picture taken is recent.
  const Nanos margin = std::min<Nanos>(period / 4, std::chrono::milliseconds(3));
  WallTime nextFrame = SteadyClock::now();
  host.RequestFrame();
  const bool replay = !host.settings().script.empty();
  live::HostMessages messages;
  std::optional<live::ReplayControls> controls;
  if (replay) {
    controls.emplace(host, host.settings().script.back().stamp);
    messages.Note("replay: Space pauses, + - speed, Left Right 10 s, Esc ends", SteadyClock::now());
  }
  // The title repeats the newest note, or the replay's line while it is shown.
  std::string note, titleNote;
  WallTime noteUntil{};
  auto showNotes = [&](WallTime now) {
    if (auto connection = host.TakeStatus()) {
      window->SetTitleStatus(*connection);
      messages.Status(*connection, now);
    }
    if (auto taken = host.TakeNote()) {
      messages.Note(*taken, now);
      note = *taken;
      noteUntil = now + kNoteShown;
    } else if (!note.empty() && now >= noteUntil) {
      note.clear();
    }
    const std::optional<std::string> replayLine = controls ? controls->Line(now) : std::nullopt;
    if (const std::string& title = replayLine ? *replayLine : note; title != titleNote) {
      titleNote = title;
      window->SetTitleNote(titleNote);
    }
    if (window->SetOverlay(messages.Lines(now, replayLine))) redraw = true;
  };

  auto screenshot = [&] {
    std::vector<std::string> names;
    std::string why;
    const LiveSettings& s = host.settings();
    const std::string folder = live::ScreenshotFolder(s.screenshotDir, std::getenv("XDG_CONFIG_HOME"),
                                                      std::getenv("HOME"), std::getenv("XDG_PICTURES_DIR"));
    if (live::SaveScreenshot(shown, s.squareAspect, LitColour(s.palette), window->PictureSize(), folder,
                             std::time(nullptr), names, why)) {
      for (const std::string& name : names) std::printf("%s\n", name.c_str());
      std::fflush(stdout);
      if (!names.empty()) host.Announce("screenshot saved: " + live::HomeShort(names.front(), std::getenv("HOME")));
    } else {
      std::fprintf(stderr, "zorvanek: screenshot: %s\n", why.c_str());
      host.Announce("screenshot: " + why);
    }
  };

  auto handle = [&](const SDL_Event& e) {
    bytes.clear();
    switch (e.type) {
      case SDL_QUIT:
        host.RequestQuit();
        break;
      case SDL_KEYDOWN:
        if (replay && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
          host.RequestQuit();
          break;
        }
        if (replay && controls->KeyDown(e.key.keysym.scancode, e.key.repeat != 0, SteadyClock::now())) break;
        switch (keys.KeyDown(e.key.keysym.scancode, e.key.repeat != 0, bytes)) {
          case KeyTranslator::HostAction::ToggleFullscreen:
            window->ToggleFullscreen();
            redraw = true;
            break;
          case KeyTranslator::HostAction::Screenshot:
            screenshot();
            break;
          case KeyTranslator::HostAction::None:
            break;
        }
        break;
      case SDL_KEYUP:
        keys.KeyUp(e.key.keysym.scancode, bytes);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            keys.ReleaseAll(bytes);
            break;
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_MAXIMIZED:
            redraw = true;
            break;
          default:
            break;
        }
        break;
      default:
        notes.clear();
        if (pads.Handle(e, bytes, notes) && !notes.empty()) {
          for (const std::string& line : notes) std::printf("zorvanek: %s\n", line.c_str());
          std::fflush(stdout);
          host.Announce(notes.back());
        }
        break;
    }
    // A replay's game hears only its log.
    if (replay) bytes.clear();
    if (!bytes.empty()) {
      const WallTime taken = SteadyClock::now();
      if (timing != nullptr) timing->KeysTaken(bytes, timing->QueuedAt(e), taken);
      host.PushKeyBytes(bytes, taken);
    }
  };

  while (!ended.load(std::memory_order_acquire)) {
    WallTime now = SteadyClock::now();
    SDL_Event event;
    int got = 0;
    if (nextFrame > now) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(nextFrame - now).count();
      got = SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<int64_t>(ms, 1, 100)));
    } else {
      got = SDL_PollEvent(&event);
    }
    while (got != 0) {
      handle(event);
      got = SDL_PollEvent(&event);
    }
    if (ended.load(std::memory_order_acquire)) break;

    now = SteadyClock::now();
    showNotes(now);
    if (now < nextFrame) continue;
    Cycle at = 0;
    const bool came = host.TakeFrame(fresh, at);
    bool changed = false;
    if (came) {
      host.RequestFrame();
      if (controls) controls->Shown(at);
      changed = fresh != shown;
      if (changed) shown = fresh;
    }
    if (changed || redraw) {
      // Logged before it is drawn: a program stopped in between shows the
      // picture of the line before or this one.
      if (came) frameLog.Shown(at);
      window->Draw(shown, changed);
      if (timing != nullptr) timing->Drawn(shown);
      host.CountPresented();
      redraw = false;
      nextFrame = std::max(now + period, SteadyClock::now() + period - margin);
    } else if (!came) {
      nextFrame = now + std::chrono::milliseconds(1);  // asked for, not here yet
    } else {
      nextFrame = now + period;  // the same picture again
    }
  }

  simulation.join();
  // Esc and the close button asked to leave: the program goes at once.
  if (replay && !host.QuitRequested()) AwaitLeave(*window, shown);
  if (timing != nullptr) {
    const LiveStats stats = host.Stats();
    timing->Finish(stats.ticks, stats.tickRate);
  }
  if (failure) std::rethrow_exception(failure);
  return status;
}

}  // namespace zv
