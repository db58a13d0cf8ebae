// The live host: the game in a window, held to the wall clock.
//
// The simulation runs on a thread of its own and owns all game state; the
// main thread pumps the window's events and presents pictures. Key bytes
// cross in, copies of the picture and speaker events cross out, nothing else.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_arrivals.h"
#include "host/live/audio.h"
#include "host/live/host_messages.h"
#include "host/virtual_clock.h"
#include "host/live/replay_controls.h"
#include "host/live/live_settings.h"
#include "host/print_line.h"
#include "machine/machine.h"

namespace zv {

namespace live {
class LiveWindow;
}

// What a run in the window measured, for --stats.
struct LiveStats {
  uint64_t ticks = 0;       // tick waits seen
  double tickRate = 0;      // ticks per second of wall time, first tick to last
  double lateMedianMs = 0;  // how late a tick's wait woke after its deadline
  double late99Ms = 0;
  double lateWorstMs = 0;
  uint64_t framesPresented = 0;  // pictures handed to the display
  uint64_t resyncs = 0;          // times the clock gave up on a long stall and moved on
  uint64_t sleeps = 0;           // waits of the simulation that slept (each ended by a wake-up)
};

// "ticks 7280 at 72.80/s, late median 0.06 ms, 99% 0.31 ms, worst 1.20 ms, frames 6000, sleeps 14600"
std::string FormatLiveStats(const LiveStats& stats);

class LiveHost : public Host {
 public:
  // `window` may be null (a host driven without a display, as in tests);
  // RunLive (host/live/live_run.h) needs one.
  LiveHost(const LiveSettings& settings, std::unique_ptr<live::LiveWindow> window);
  ~LiveHost() override;
  LiveHost(const LiveHost&) = delete;
  LiveHost& operator=(const LiveHost&) = delete;

  // ---- Host: called on the simulation thread only ----
  std::optional<KeyEvent> PeekKey(Cycle now, Cycle limit) override;
  void PopKey() override;
  void WaitUntil(Cycle when) override;
  void AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override;
  void AfterHandler(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override;
  bool QuitRequested() override { return quit_.load(std::memory_order_acquire); }
  void Speaker(const SpeakerEvent& event) override {
    if (!silent_) speaker_.Push(event);
  }
  bool DisplayPresent() override { return true; }
  void VideoModeSet(uint8_t mode) override;
  void Print(std::string_view text) override;
  [[noreturn]] void Fault(std::string_view what) override { ReportFault(what); }

  // ---- The main thread's side ----
  // Key bytes that arrived at `arrival` (stamped when the machine looks).
  void PushKeyBytes(std::span<const uint8_t> bytes, WallTime arrival);
  // The window was closed: wakes a waiting simulation at once.
  void RequestQuit();
  // Asks for a copy of the picture at the simulation's next consistent
  // point: a spend point, or the end of a tick in a spend longer than a
  // tick, so within a tick also in the foreground's long waits.
  void RequestFrame() { frameWanted_.store(true, std::memory_order_release); }
  // Copies the picture asked for into `out` if it has come since the last
  // call, with the virtual time it shows.
  bool TakeFrame(std::array<uint8_t, kVideoBytes>& out, Cycle& shownAt);
  void CountPresented() { framesPresented_.fetch_add(1, std::memory_order_relaxed); }
  // A short message for the player, from any thread: shown in the window's
  // title for a few seconds.
  void Announce(std::string note) { note_.Put(std::move(note)); }
  std::optional<std::string> TakeNote() { return note_.Take(); }
  // The window title's status (who is connected), from any thread; the main
  // thread shows it.
  void SetStatus(std::string status) { status_.Put(std::move(status)); }
  std::optional<std::string> TakeStatus() { return status_.Take(); }
  // A replay's controls (host/live/replay_controls.h), from the main
  // thread; the simulation takes them at its next wait. Away from its own
  // speed, paused or seeking, the replay is silent.
  void SetReplayPace(const ReplayPace& pace);
  // Goes to cycle `to`: forward as fast as the machine goes, or back by
  // running the replay again from its start (the simulation throws
  // ReplayRerun for the program to start again).
  void SeekReplay(Cycle to);
  void MuteSpeaker(bool muted);
  // A late comer online catches up: the simulation runs as fast as it goes,
  // silent and showing no picture, until `on` is false; then on at the
  // game's own pace from where it is.
  void CatchUp(bool on);

  // Meaningful once the simulation has ended (RunLive has returned).
  LiveStats Stats() const;
  const LiveSettings& settings() const { return settings_; }
  live::LiveWindow* window() { return window_.get(); }
  SpeakerQueue& speaker() { return speaker_; }
  // The virtual time the simulation's clock shows at this moment, from any
  // thread (the audio callback's); false until the clock has started.
  bool VirtualNow(Cycle& now) const;
  // Moves the clock on by `by` (from the simulation's thread): the
  // simulation then runs without sleeping until it is there again.
  void AdvanceClock(Cycle by);

  // A stall longer than this (the process was stopped, the machine slept)
  // moves the clock on instead of racing to catch up.
  static constexpr Nanos kResyncAfter = std::chrono::milliseconds(500);

  // The game's busy delays have steps of a fraction of a millisecond (a
  // glyph of the title's flight, a particle of an explosion; a pass at a
  // high pass rate), hundreds a tick. Rather than sleep for each, the
  // simulation runs such steps up to kRunAhead ahead of the wall clock,
  // then sleeps to the next one's deadline: a picture or a sound is never
  // later for it, a key comes at most kRunAhead later in the game's time.
  // Ticks and longer spends (the match loop's passes) keep to the clock.
  static constexpr Cycle kShortSpend = kTimerHz / 1000;  // 1 ms
  static constexpr Nanos kRunAhead = std::chrono::milliseconds(2);

 private:
  // Whether a wait for `until` ends once its deadline is within kRunAhead.
  bool MayRunAhead(Cycle until) const { return until % kTickCycles != 0 && until - spendFrom_ <= kShortSpend; }

  void StartClock(Cycle now);
  // Whether the simulation keeps to the game's own clock (not a replay
  // paused, faster, slower or seeking).
  bool OwnPace() const { return pace_.Own() && !seekTo_ && !catchingUp_; }
  // When cycle `c` falls due at the replay's pace; with keyMutex_ held.
  WallTime PacedDeadline(Cycle c);
  void TakeControls(Cycle c);
  // Copies the picture if the main thread asked for one.
  void OfferPicture(const std::array<uint8_t, kVideoBytes>& video, Cycle now);
  void PublishClock();

  const LiveSettings settings_;
  std::unique_ptr<live::LiveWindow> window_;

  // Simulation thread only.
  VirtualClock clock_;
  LatenessRecord lateness_;
  size_t scriptNext_ = 0;
  KeySource peeked_ = KeySource::None;
  Cycle spendFrom_ = 0;        // where the foreground's current spend began
  bool keyJustTaken_ = false;  // PopKey since the last PeekKey: the next handler is the keyboard's
  uint64_t resyncs_ = 0;
  uint64_t sleeps_ = 0;
  // The replay's pace as the simulation keeps it: cycle paceFrom_ fell due
  // at wall time paceWall_.
  ReplayPace pace_;
  std::optional<Cycle> seekTo_;
  bool muted_ = false, silent_ = false, catchingUp_ = false;
  Cycle paceFrom_ = 0;
  WallTime paceWall_{};
  uint64_t controlsTaken_ = 0;
  // The display memory as of the last consistent point, for the picture of
  // a paused replay (the machine's own array; null after a rerun until the
  // new machine's first).
  const std::array<uint8_t, kVideoBytes>* video_ = nullptr;

  // Key bytes from the main thread, and the quit flag's wake-up.
  mutable std::mutex keyMutex_;
  std::condition_variable keyArrived_;
  std::deque<ArrivedKey> liveKeys_;
  std::atomic<bool> quit_{false};
  // The replay's controls from the main thread, under keyMutex_.
  struct Controls {
    ReplayPace pace;
    std::optional<Cycle> seek;
    bool muted = false;
    bool catchUp = false;
    uint64_t count = 0;  // changes so far
  } controls_;

  // The picture on its way out.
  std::atomic<bool> frameWanted_{false};
  std::mutex frameMutex_;
  std::array<uint8_t, kVideoBytes> frame_{};
  Cycle frameAt_ = 0;
  bool frameFresh_ = false;
  std::atomic<uint64_t> framesPresented_{0};

  SpeakerQueue speaker_;
  // A line for the title, handed from any thread to the main thread; a
  // newer one replaces one not yet taken.
  class TitleLine {
   public:
    void Put(std::string line) {
      std::lock_guard lock(mutex_);
      line_ = std::move(line);
    }
    std::optional<std::string> Take() {
      std::lock_guard lock(mutex_);
      return std::exchange(line_, std::nullopt);
    }

   private:
    std::mutex mutex_;
    std::optional<std::string> line_;
  };
  TitleLine note_, status_;
  // Where cycle 0 falls due on the steady clock, for VirtualNow; written
  // only when the clock starts or moves on after a stall.
  static constexpr int64_t kNoClock = INT64_MIN;
  std::atomic<int64_t> clockOrigin_{kNoClock};
};

// Thrown out of the simulation when a replay goes back: the program runs
// again from its start, which the host passes at full speed.
struct ReplayRerun {};

// Opens the window on the calling (main) thread. Gives nullptr, and the
// reason in `why`, when no window can be opened (no display, SDL fails).
std::unique_ptr<LiveHost> OpenLiveHost(const LiveSettings& settings, std::string& why);

}  // namespace zv
