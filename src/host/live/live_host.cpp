#include "host/live/live_host.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "host/live/diagnostic_logs.h"
#include "host/live/window.h"
#include "host/print_line.h"

namespace zv {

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
  now = NanosToCycles(std::chrono::duration_cast<Nanos>(SteadyClock::now().time_since_epoch()).count() - origin);
  return true;
}

void LiveHost::AdvanceClock(Cycle by) {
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
                static_cast<unsigned long long>(s.ticks), s.tickRate, s.lateMedianMs, s.late99Ms, s.lateWorstMs,
                static_cast<unsigned long long>(s.framesPresented), static_cast<unsigned long long>(s.sleeps));
  std::string out = buf;
  if (s.resyncs != 0) out += ", resyncs " + std::to_string(s.resyncs);
  return out;
}

// ---- Opening ----

std::unique_ptr<LiveHost> OpenLiveHost(const LiveSettings& settings, std::string& why) {
  auto window = live::LiveWindow::Open(settings, why);
  if (!window) return nullptr;
  return std::make_unique<LiveHost>(settings, std::move(window));
}

}  // namespace zv
