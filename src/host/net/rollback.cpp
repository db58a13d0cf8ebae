#include "host/net/rollback.h"

#include <algorithm>

namespace zv::net {

Rollback::Rollback(Host& inner, Lockstep& stream, int ticks)
    : RunLayer(inner),
      stream_(stream),
      ahead_(TickStamp(static_cast<uint64_t>(ticks))),
      // Back to the newest pass point before a byte that came late: at most
      // the ticks run ahead, the tick the byte lies in and the one before.
      kept_(static_cast<size_t>(ticks) + 4),
      held_(static_cast<size_t>(ticks) + 4) {}

void Rollback::Attach(Game& g) {
  game_ = &g;
  g.passWatch = this;
}

bool Rollback::Confirmed(uint64_t tick) const {
  return stream_.RemoteEnded() || TickStamp(tick) <= stream_.MergedHorizon();
}

void Rollback::AtPassPoint(Game& g, MatchPoint at) {
  Reached();
  const Cycle now = g.machine.Now();
  Release();
  Kept& slot = kept_[g.machine.TicksDelivered() % kept_.size()];
  TakeSnapshot(g, at, slot.snapshot);
  slot.valid = true;
  // A paused match polls in lockstep.
  if (at != MatchPoint::Pass || stream_.RemoteEnded()) {
    passEnd_ = 0;
    return;
  }
  passEnd_ = now + kTickCycles;
  // The match's own delay from its first pass point, which both sides reach
  // at the same cycle, confirmed.
  if (!shortDelay_ && stream_.MergedHorizon() > now) {
    lockstepDelay_ = stream_.Delay();
    stream_.SetDelay(kRollbackDelay);
    shortDelay_ = true;
  }
}

std::optional<KeyEvent> Rollback::PeekKey(Cycle now, Cycle limit) {
  Reached();
  const bool ahead = limit <= passEnd_;
  stream_.SetAhead(ahead ? ahead_ : 0);
  const std::optional<KeyEvent> key = inner_.PeekKey(now, limit);
  asked_ = std::max(asked_, limit);
  Check(now);
  if (!ahead && shortDelay_ && stream_.MergedHorizon() > now) {
    // Out of the match's passes and confirmed up to here: the lockstep's
    // delay again, at a cycle both sides reach alike.
    stream_.SetDelay(lockstepDelay_);
    shortDelay_ = false;
  }
  Release();
  return key;
}

void Rollback::WaitUntil(Cycle when) {
  Reached();
  // A re-run goes as fast as it can up to the present.
  if (!rerunning_ || when > rerunTo_) inner_.WaitUntil(when);
  Check(when);
  Release();
}

void Rollback::AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle now) {
  Reached();
  if (!rerunning_) inner_.AtSpendPoint(video, now);
}

void Rollback::AfterHandler(const std::array<uint8_t, kVideoBytes>& video, Cycle now) {
  Reached();
  if (!rerunning_) inner_.AfterHandler(video, now);
}

void Rollback::Speaker(const SpeakerEvent& event) {
  Reached();
  Sound& sound = rerunning_ ? corrected_ : heard_;
  // A click leaves the tone's gate off.
  sound = event.op == SpeakerOp::Tone ? Sound{true, event.value} : Sound{};
  if (!rerunning_) inner_.Speaker(event);
}

void Rollback::AfterTick(uint64_t tick) {
  Reached();
  if (tick <= handedOn_) return;  // played again, and handed on already as it is again
  Release();                      // the ticks before it
  delivered_ = tick;
  if (tick == handedOn_ + 1 && Confirmed(tick)) {
    HandOn(tick, nullptr);
    return;
  }
  if (tick - handedOn_ >= held_.size()) Fault("more ticks ahead of the other side than can be held");
  TakeSnapshot(*game_, MatchPoint::Pass, held_[tick % held_.size()]);
}

void Rollback::Release() {
  while (handedOn_ < delivered_ && Confirmed(handedOn_ + 1)) {
    const uint64_t tick = handedOn_ + 1;
    HandOn(tick, &held_[tick % held_.size()]);
  }
}

void Rollback::HandOn(uint64_t tick, const MatchSnapshot* held) {
  Game& g = *game_;
  Machine& m = g.machine;
  handedOn_ = tick;
  handedOnLive_ = held == nullptr;
  if (held == nullptr) {
    handedOnAt_ = m.registers();
    inner_.AfterTick(tick);
    return;
  }
  // What is written of the tick is of the game right after it; the present
  // is put back after.
  handedOnAt_ = held->machine;
  TakeSnapshot(g, MatchPoint::Pass, live_);
  const size_t keys = static_cast<size_t>(std::min<uint64_t>(held->machine.keysDelivered, m.recorded.size()));
  liveKeys_.assign(m.recorded.begin() + static_cast<std::ptrdiff_t>(keys), m.recorded.end());
  m.recorded.resize(keys);
  static_cast<State&>(g) = held->state;
  m.video = held->video;
  try {
    inner_.AfterTick(tick);
  } catch (const ProgramEnd&) {
    // The run ends right after this tick, and the machine stays there.
    Settle();
    throw;
  }
  static_cast<State&>(g) = live_.state;
  m.video = live_.video;
  m.recorded.insert(m.recorded.end(), liveKeys_.begin(), liveKeys_.end());
}

void Rollback::Settle() {
  // Nothing to do when the last tick handed on was the present's and none is held.
  if (game_ == nullptr || (handedOnLive_ && delivered_ <= handedOn_)) return;
  settling_ = true;
  game_->machine.Restore(handedOnAt_);
  settling_ = false;
}

void Rollback::RemoteGone() {
  if (game_ == nullptr) return;
  Check(game_->machine.Now());
  // Lockstep finds the other side gone at the first key asked for at or
  // past its last horizon.
  const Cycle end = stream_.RemoteHorizon();
  if (asked_ >= end) GoBackBefore(end);
  Release();
}

void Rollback::Check(Cycle passed) {
  if (const std::optional<Cycle> at = stream_.Changed(passed)) GoBackBefore(*at);
}

void Rollback::GoBackBefore(Cycle stamp) {
  const Kept* back = nullptr;
  for (const Kept& k : kept_)
    if (k.valid && k.snapshot.machine.now < stamp &&
        (back == nullptr || k.snapshot.machine.now > back->snapshot.machine.now))
      back = &k;
  if (back == nullptr) Fault("a key byte came from before the oldest snapshot of the match");
  // The snapshots after it are of the run given up.
  for (Kept& k : kept_)
    if (k.valid && k.snapshot.machine.now > back->snapshot.machine.now) k.valid = false;
  const Machine::Registers& at = back->snapshot.machine;
  if (!rerunning_) {
    rerunning_ = true;
    rerunStart_ = std::chrono::steady_clock::now();
    rerunFromTick_ = game_->machine.TicksDelivered();
  }
  delivered_ = std::min(delivered_, at.ticks);  // the ticks held after it are played again
  corrected_ = (at.port61 & 0x03) == 0x03 ? Sound{true, at.speakerDivisor} : Sound{};
  rerunTo_ = present_;
  asked_ = at.now;
  const uint64_t depth = present_ / kTickCycles - at.ticks;
  ++stats_.rollbacks;
  stats_.ticksRerun += depth;
  stats_.deepest = std::max(stats_.deepest, depth);
  throw GoBack{&back->snapshot};
}

void Rollback::Reached() {
  if (game_ == nullptr) return;
  const Cycle now = game_->machine.Now();
  if (rerunning_ && now >= rerunTo_) {
    rerunning_ = false;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - rerunStart_).count();
    stats_.rerunMs += ms;
    stats_.worstMs = std::max(stats_.worstMs, ms);
    // The speaker goes on as the corrected run has it now.
    if (!(corrected_ == heard_)) {
      inner_.Speaker(
          {now, corrected_.on ? SpeakerOp::Tone : SpeakerOp::Off, corrected_.on ? corrected_.divisor : uint16_t{0}});
      heard_ = corrected_;
    }
  }
  present_ = std::max(present_, now);
}

}  // namespace zv::net
