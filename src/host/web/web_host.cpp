/*
 * Runs the game against the wall clock inside a browser page. PeekKey and WaitUntil hold virtual
 * time to its deadlines and hand control to the browser through Sleep; in those gaps the page's
 * calls can queue keys, copy the picture and drain the speaker events. The first PeekKey or
 * WaitUntil starts the clock if it is not yet running. While catchingUp_ is set, deadlines are
 * pulled to the present and speaker events are dropped.
 */
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <stdexcept>

#include "program/key_bindings.h"

namespace zv::web {
namespace {

EM_JS(void, PagePrint, (const char* text), { zorvanekPage.print(UTF8ToString(text)); });
EM_JS(void, PageFault, (const char* text), { zorvanekPage.fault(UTF8ToString(text)); });

}  // namespace

WebHost::WebHost(std::vector<KeyEvent> script, bool laptopKeys, const KeyPlaces& moved)
    : script_(std::move(script)), laptopKeys_(laptopKeys), keys_(laptopKeys, KeyBindings, moved) {}

void WebHost::StartClock(Cycle now) {
  clock_.Start(now, SteadyClock::now());
  lastYield_ = SteadyClock::now();
}

void WebHost::AdvanceClock(Cycle by) {
  // The negative delay moves the origin earlier, so the cycle due now jumps ahead by `by`.
  if (clock_.Started()) clock_.Delay(-Nanos(CyclesToNanos(by)));
}

bool WebHost::VirtualNow(Cycle& now) const {
  if (!clock_.Started()) return false;
  now = clock_.CycleAt(SteadyClock::now());
  return true;
}

// Whole milliseconds, rounded up: a browser's timer never fires early, and
// one asked for less than the time left would wake only to sleep again,
// which a browser clamps to 4 ms once timers nest.
void WebHost::Sleep(Nanos span) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(span).count();
  emscripten_sleep(static_cast<unsigned>(std::max<int64_t>(0, ms)));
  lastYield_ = SteadyClock::now();
}

std::optional<KeyEvent> WebHost::PeekKey(Cycle now, Cycle limit) {
  if (!clock_.Started()) StartClock(now);
  peeked_ = KeySource::None;
  while (true) {
    const KeyEvent* scripted = ScriptedBy(script_, scriptNext_, limit);
    if (auto key = FirstArrived(scripted, liveKeys_, clock_, now, limit, peeked_)) return key;
    // A scripted key whose stamp has passed is due at `now`, not earlier.
    const Cycle until = scripted != nullptr ? std::max(scripted->stamp, now) : limit;
    const WallTime wall = SteadyClock::now();
    // Makes `until` due at this very moment, so the test below passes without a wait.
    if (catchingUp_) clock_.Start(until, wall);
    const WallTime deadline = clock_.Deadline(until);
    if (wall >= deadline) {
      if (!hidden_ && wall - lastYield_ > kYieldAfter) Sleep(Nanos(0));
      // The limit came with no key. A scripted key that is due is returned instead, and peeked_
      // tells PopKey where to remove it.
      if (scripted == nullptr) return std::nullopt;
      peeked_ = KeySource::Script;
      return *scripted;
    }
    // Sleeps to the limit whatever comes meanwhile: a key that came is
    // stamped with its arrival and runs before anything stamped later, so
    // the game sees it exactly as if it had woken for it.
    Sleep(deadline - wall);
  }
}

void WebHost::PopKey() {
  if (peeked_ == KeySource::Script)
    ++scriptNext_;
  else if (peeked_ == KeySource::Live && !liveKeys_.empty())
    liveKeys_.pop_front();
  // A second PopKey without a new peek removes nothing.
  peeked_ = KeySource::None;
}

void WebHost::WaitUntil(Cycle when) {
  if (!clock_.Started()) StartClock(when);
  if (catchingUp_) {
    clock_.Start(when, SteadyClock::now());
    // The page must still draw, take keys and hear the host now and then.
    if (SteadyClock::now() - lastYield_ > kYieldAfter) Sleep(Nanos(0));
    return;
  }
  const WallTime deadline = clock_.Deadline(when);
  for (WallTime wall = SteadyClock::now(); wall < deadline; wall = SteadyClock::now()) Sleep(deadline - wall);
  const WallTime woke = SteadyClock::now();
  const Nanos late = woke - deadline;
  // Only waits that end on a whole tick count, and cycle 0 is left out.
  if (when != 0 && when % kTickCycles == 0) lateness.Add(late, woke);
  if (late > kResyncAfter) {
    // Shifts later deadlines by the same amount, so the game goes on at normal speed from here
    // instead of rushing to make up the loss.
    clock_.Delay(late);
    ++resyncs;
  }
}

// Keeps the address, not a copy: the array must outlive later calls of TakeChanged.
void WebHost::AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle /*now*/) { video_ = &video; }

bool WebHost::TakeChanged(Picture& drawn) const {
  if (video_ == nullptr || *video_ == drawn) return false;
  drawn = *video_;
  return true;
}

void WebHost::Speaker(const SpeakerEvent& event) {
  // RenderAudio empties this queue only once audio is open, so without audio it would just grow.
  if (audio_ && !catchingUp_) speakerQueue_.push_back(event);
}

// The copy supplies the terminating zero that UTF8ToString needs and a string_view may lack.
void WebHost::Print(std::string_view text) { PagePrint(std::string(text).c_str()); }

void WebHost::Fault(std::string_view what) {
  PageFault(std::string(what).c_str());
  throw std::logic_error(std::string(what));
}

// ---- The page's side ----

void WebHost::PushNow(const std::vector<uint8_t>& bytes) {
  // One stamp for the whole batch, so the bytes of one key stay together in time and in order.
  const WallTime now = SteadyClock::now();
  for (uint8_t byte : bytes) liveKeys_.push_back({byte, now});
}

KeyTranslator::HostAction WebHost::KeyDown(int place, bool repeat) {
  bytes_.clear();
  const auto action = keys_.KeyDown(place, repeat, bytes_);
  PushNow(bytes_);
  return action;
}

void WebHost::KeyUp(int place) {
  bytes_.clear();
  keys_.KeyUp(place, bytes_);
  PushNow(bytes_);
}

void WebHost::ReleaseAllKeys() {
  bytes_.clear();
  keys_.ReleaseAll(bytes_);
  PushNow(bytes_);
}

void WebHost::MoveKeys(const KeyPlaces& moved) {
  // Must come before the swap: the new translator has no record of the keys held down.
  ReleaseAllKeys();
  keys_ = KeyTranslator(laptopKeys_, KeyBindings, moved);
}

void WebHost::PushKeyBytes(const std::vector<uint8_t>& bytes) { PushNow(bytes); }

void WebHost::OpenAudio(uint32_t sampleRate, uint32_t bufferFrames) {
  // A repeated call keeps the first settings; a rate of 0 leaves audio closed, and RenderAudio
  // then gives silence.
  if (audio_ || sampleRate == 0) return;
  audio_ = std::make_unique<AudioFill>(sampleRate, bufferFrames, SpeakerSynth::kDefaultGain, kPageAudioRoom);
}

void WebHost::RenderAudio(int16_t* out, size_t count) {
  Cycle now = 0;
  if (!audio_) {
    std::fill(out, out + count, int16_t{0});
  } else if (!VirtualNow(now)) {
    // With no clock there is no current cycle to render to; queued events stay for the first
    // clocked fill.
    audio_->FillUnclocked(out, count);
  } else {
    audio_->Fill(now, speakerQueue_, out, count);
    speakerQueue_.clear();
  }
}

}  // namespace zv::web
