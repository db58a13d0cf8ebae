// The page's host: the game in a browser tab, held to the page's clock.
//
// Everything runs on the page's one thread. The machine's waits sleep
// through Asyncify (emscripten_sleep), which unwinds the game's stack back to
// the browser and rewinds it when the timer fires, so a 2 s pause, which is
// one Spend, never blocks the page: between two ticks the browser runs its
// key handlers, draws the picture and fills the audio buffers, all of which
// call into the host here and find the game's state consistent (the machine
// only sleeps at a spend point or between two handlers).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/key_arrivals.h"
#include "host/keymap.h"
#include "host/audio_fill.h"
#include "host/picture.h"
#include "host/virtual_clock.h"
#include "machine/machine.h"

namespace zv::web {

// Work without a sleep longer than this hands the page a turn (a sleep of 0)
// while the game catches up, unless the page is hidden: a hidden tab's
// timers wake once a second or once a minute, so a turn handed over there
// would come back only at the next wake, and each wake runs every tick that
// fell due instead.
inline constexpr Nanos kYieldAfter = std::chrono::milliseconds(50);
// Ticks that fell behind the page's clock are caught up (a hidden tab's
// timers wake once a second, or once a minute); a stall longer than this
// (the computer slept) moves the clock on instead.
inline constexpr Nanos kResyncAfter = std::chrono::minutes(5);

class WebHost : public Host {
 public:
  // `moved`: the keys the page's settings move (as the window's settings
  // file's [keys] section does).
  WebHost(std::vector<KeyEvent> script, bool laptopKeys, const KeyPlaces& moved);

  // ---- Host ----
  std::optional<KeyEvent> PeekKey(Cycle now, Cycle limit) override;
  void PopKey() override;
  void WaitUntil(Cycle when) override;
  void AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override;
  void Speaker(const SpeakerEvent& event) override;
  void Print(std::string_view text) override;
  [[noreturn]] void Fault(std::string_view what) override;

  // ---- The page's side ----
  // Key bytes of a key that went down or up now; gives what the page does
  // with it (full screen, a screenshot).
  KeyTranslator::HostAction KeyDown(int place, bool repeat);
  void KeyUp(int place);
  void ReleaseAllKeys();  // the page lost the keyboard
  // The settings moved keys: every key held is let go first.
  void MoveKeys(const KeyPlaces& moved);
  // Bytes from a game controller.
  void PushKeyBytes(const std::vector<uint8_t>& bytes);
  // The page was hidden (another tab, a minimised window) or shown again.
  void SetHidden(bool hidden) { hidden_ = hidden; }
  // The game's clock now, once it has started (for online play, which keeps
  // the network going while the game waits for its time).
  bool VirtualNow(Cycle& now) const;
  // Moves the clock on by `by`: the game then runs without sleeping until it
  // is there again (online, behind the other player's clock).
  void AdvanceClock(Cycle by);
  // A late comer replays the host's game so far as fast as it goes: every
  // wait is over at once (the clock is set to the time waited for) and the
  // speaker is silent; when it ends, the clock runs on from there.
  void SetCatchingUp(bool on) { catchingUp_ = on; }

  // The game's display memory, read while the game sleeps (it sleeps only
  // where the picture is consistent); false before the game has started.
  // Copies it to `drawn` when it differs from it, giving true.
  bool TakeChanged(Picture& drawn) const;

  // Opens the speaker at `sampleRate` (the first key or click) and renders
  // the next `count` samples, AudioLead() behind the game's clock.
  void OpenAudio(uint32_t sampleRate, uint32_t bufferFrames);
  void RenderAudio(int16_t* out, size_t count);
  Cycle AudioLead() const { return audio_ ? audio_->Lead() : 0; }
  // Speaker operations that came too late to sound at their time.
  uint64_t LateSpeakerEvents() const { return audio_ ? audio_->Late() : 0; }

  LatenessRecord lateness;
  uint64_t resyncs = 0;

 private:
  void StartClock(Cycle now);
  void Sleep(Nanos span);
  void PushNow(const std::vector<uint8_t>& bytes);


  std::vector<KeyEvent> script_;
  size_t scriptNext_ = 0;
  KeySource peeked_ = KeySource::None;
  std::deque<ArrivedKey> liveKeys_;
  bool laptopKeys_;
  KeyTranslator keys_;
  std::vector<uint8_t> bytes_;

  VirtualClock clock_;
  WallTime lastYield_{};
  bool hidden_ = false;
  bool catchingUp_ = false;

  const Picture* video_ = nullptr;

  std::unique_ptr<AudioFill> audio_;
  std::vector<SpeakerEvent> speakerQueue_;
};

}  // namespace zv::web
