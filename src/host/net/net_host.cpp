#include "host/net/net_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "machine/scancodes.h"

namespace zv::net {
namespace {

// How long one wait for the other side sleeps in the network at most.
constexpr uint32_t kWaitStepMs = 2;
// The clocks are compared over this many of the other's horizons: their
// median, as one late packet makes the other's clock look behind.
constexpr size_t kAlignSamples = 32;
// A clock found further behind the other's than this and twice the round
// trip's jitter catches up; less is the error of the measure (only a packet
// with a later horizon than any before is measured, and with jitter those
// are the quicker ones).
constexpr Cycle kAlignWithin = kTimerHz / 200;  // 5 ms
// One catch-up at most; what is left is made up by the next. The inner host
// takes a longer jump for a stall and starts its clock again from where it is.
constexpr Cycle kMaxCatchUp = kTimerHz / 4;  // 250 ms

}  // namespace

NetHost::NetHost(Host& inner, Link& link, NetHostOptions options)
    : ForwardingHost(inner), link_(link), options_(std::move(options)) {
  const Role role = link_.Game().role;
  if (role != Role::Watcher) own_ = SideKeys(link_.Bindings(), role);
  both_ = SideKeys(link_.Bindings(), Role::Watcher);
}

std::optional<uint8_t> NetHost::OwnByte(uint8_t byte) const {
  // Alone, this keyboard flies both ships, as one keyboard would.
  if (!link_.Stream().Paired()) {
    if (both_[byte]) return byte;
    return std::nullopt;
  }
  if (own_[byte]) return byte;
  const Role role = link_.Game().role;
  if (role != Role::Left && role != Role::Right) return std::nullopt;
  // The other ship's key flies this side's own ship, as the same key of its block.
  const BindingTable& bindings = link_.Bindings();
  const auto& mine = bindings[static_cast<size_t>(role)];
  const auto& theirs = bindings[role == Role::Left ? 1 : 0];
  const uint8_t make = byte & static_cast<uint8_t>(~scan::kBreak);
  for (size_t i = 0; i < theirs.size(); ++i)
    if (theirs[i] == make) return static_cast<uint8_t>(mine[i] | (byte & scan::kBreak));
  return std::nullopt;
}

void NetHost::TakeLocalKeys(Cycle now) {
  // While leaving a game, this keyboard's bytes wait in the inner host.
  if (leaving_ != Leaving::No) return;
  const Lockstep& stream = link_.Stream();
  // A live key is taken when it has come and stamped ahead; a logged one is
  // taken as far ahead as the horizon will go.
  const Cycle upTo = options_.stampAhead ? now : now + stream.Delay() - 1;
  while (auto key = inner_.PeekKey(now, upTo)) {
    inner_.PopKey();
    if (key->byte == scan::F8) {
      muted_ = !muted_;
      if (muted_) inner_.Speaker({now, SpeakerOp::Off, 0});
      continue;
    }
    const std::optional<uint8_t> byte = OwnByte(key->byte);
    if (!byte) continue;  // neither ship's nor a function key: never sent, never played
    link_.Stream().AddLocal(options_.stampAhead ? key->stamp + stream.Delay() : key->stamp, *byte);
  }
}

void NetHost::Pump(Cycle now, uint32_t waitMs, bool force) {
  link_.Pump(now, waitMs, force);
  pumpedAt_ = now;
  pumpedWall_ = std::chrono::steady_clock::now();
  Align();
  CheckStop();
  CatchUp(now);
  if (options_.onStatus) {
    std::string status = link_.Describe();
    if (catchingUp_) status += ", " + link_.CatchUpText(now);
    if (link_.Alone()) {
      status = "alone";
      if (!link_.GoneWhy().empty()) status += ": " + link_.GoneWhy();
      if (!options_.invite.empty()) status += "; " + options_.invite;
    }
    if (status != status_) {
      status_ = status;
      options_.onStatus(status_);
    }
  }
}

std::optional<Cycle> NetHost::Wall() const {
  Cycle wall = 0;
  if (options_.wallNow && options_.wallNow(wall)) return wall;
  return std::nullopt;
}

void NetHost::Announce(Cycle now) {
  const std::optional<Cycle> wall = Wall();
  link_.Stream().AdvanceLocal(wall ? std::clamp(*wall, now, now + kTickCycles) : now);
}

void NetHost::Align() {
  const Lockstep& stream = link_.Stream();
  if (!options_.advanceClock || !stream.Paired() || catchingUp_ || link_.Game().role == Role::Watcher ||
      stream.RemoteHorizon() <= alignedTo_)
    return;
  alignedTo_ = stream.RemoteHorizon();
  const std::optional<Cycle> wall = Wall();
  if (!wall) return;
  // After a shorter delay (a match that runs ahead) both horizons stand
  // where the longer one put them until the clocks catch up, and show no
  // clock: ours tells when, as both switched at the same cycle.
  if (stream.LocalHorizon() > *wall + kTickCycles + stream.Delay()) return;
  if (stream.Delay() != alignDelay_) {
    alignDelay_ = stream.Delay();
    ahead_.clear();
  }
  // The other side's horizon is its clock and the delay, as it was half a
  // round trip ago.
  double jitterMs = 0;
  const auto oneWay = static_cast<int64_t>(link_.MedianRoundTripMs(&jitterMs) / 2 * kTimerHz / 1000);
  const int64_t theirs = static_cast<int64_t>(alignedTo_) - static_cast<int64_t>(stream.Delay()) + oneWay;
  ahead_.push_back(theirs - static_cast<int64_t>(*wall));
  if (ahead_.size() < kAlignSamples) return;
  const auto middle = ahead_.begin() + static_cast<std::ptrdiff_t>(ahead_.size() / 2);
  std::nth_element(ahead_.begin(), middle, ahead_.end());
  const int64_t ahead = *middle;
  ahead_.clear();
  // Only the side behind moves; the one ahead is held by the lockstep until
  // the other is there.
  if (ahead <= static_cast<int64_t>(kAlignWithin) + static_cast<int64_t>(2 * jitterMs * kTimerHz / 1000)) return;
  const Cycle by = std::min(static_cast<Cycle>(ahead), kMaxCatchUp);
  options_.advanceClock(by);
  ++catchUps_;
  caughtUp_ += by;
}

void NetHost::CatchUp(Cycle now) {
  const bool catching = link_.CatchingUp(now);
  if (catching == catchingUp_) return;
  catchingUp_ = catching;
  if (catching) inner_.Speaker({now, SpeakerOp::Off, 0});
  if (options_.onCatchUp) options_.onCatchUp(catching);
}

void NetHost::CheckStop() {
  if (!link_.Stop() || stopped_) return;
  stopped_ = link_.Stop();
  throw ProgramEnd{1};
}

void NetHost::PlayerLost() {
  const std::string& why = link_.GoneWhy();
  if (!options_.goOnAlone) {
    stopped_ = why;
    throw ProgramEnd{1};
  }
  std::fprintf(stderr, "zorvanek: %s; the game goes on at this keyboard\n", why.c_str());
  // The host goes on alone inside the merged stream, so that its record
  // replays the whole game: the gone ship's keys are let go, and a match
  // ends as F1 ends it (see Leave). No new player is seated meanwhile.
  Lockstep& stream = link_.Stream();
  stream.Unpair();
  link_.HoldSeat(true);
  const Role gone = link_.Game().role == Role::Left ? Role::Right : Role::Left;
  for (uint8_t make : stream.Held(link_.Bindings()[static_cast<size_t>(gone)]))
    stream.AddLocal(stream.LocalHorizon(), static_cast<uint8_t>(make | scan::kBreak));
  stream.Hold(stream.LocalHorizon());
  leaving_ = Leaving::Settle;
}

namespace {
// The first match-loop pass point at or after `at` (as the machine spends
// to them, `passes` a tick).
Cycle PassAtOrAfter(Cycle at, int passes) {
  const Cycle k = static_cast<Cycle>(std::max(passes, 1));
  const Cycle tick = at / kTickCycles;
  const Cycle into = at % kTickCycles;
  const Cycle j = (into * k + kTickCycles - 1) / kTickCycles;  // the smallest j with floor(j * P / K) >= into
  return j >= k ? TickStamp(tick + 1) : tick * kTickCycles + j * kTickCycles / k;
}
}  // namespace

bool NetHost::Leave() {
  Lockstep& stream = link_.Stream();
  const bool attract = options_.inAttract && options_.inAttract();
  if (leaving_ == Leaving::Settle && !attract) {
    // Every byte before the held horizon has been played, and a match runs:
    // F1 goes down there, and the horizon is held just past the next pass
    // point, where the match loop sees it and goes to the title page.
    const Cycle at = stream.LocalHorizon();
    stream.AddLocal(at, scan::F1);
    passAt_ = PassAtOrAfter(at, link_.Game().passesPerTick);
    stream.Hold(passAt_ + 1);
    leaving_ = Leaving::Jump;
    return true;
  }
  if (leaving_ == Leaving::Jump) {
    if (!attract) {
      // No pass there (a busy delay runs): the next one.
      passAt_ = PassAtOrAfter(passAt_ + 1, link_.Game().passesPerTick);
      stream.Hold(passAt_ + 1);
      return true;
    }
    // On the title page, just after the pass that jumped and before the
    // attract tick's next look at F1: it comes up.
    stream.AddLocal(stream.LocalHorizon(), static_cast<uint8_t>(scan::F1 | scan::kBreak));
  }
  leaving_ = Leaving::No;
  stream.Hold(std::nullopt);
  link_.HoldSeat(false);
  return true;
}

std::optional<KeyEvent> NetHost::PeekKey(Cycle now, Cycle limit) {
  Lockstep& stream = link_.Stream();
  TakeLocalKeys(now);
  Announce(now);
  // Catching up, the network is looked at now and then, not at every tick.
  const bool due = now >= pumpedAt_ + kTickCycles || now < pumpedAt_;
  if (due && (!catchingUp_ || std::chrono::steady_clock::now() - pumpedWall_ >= std::chrono::milliseconds(2)))
    Pump(now, 0, false);
  std::optional<std::chrono::steady_clock::time_point> waitStart;
  const auto endWait = [&] {
    if (waitStart)
      waitedMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *waitStart).count();
  };
  while (true) {
    const Lockstep::Next next = stream.Peek(limit);
    switch (next.answer) {
      case Lockstep::Answer::Key: endWait(); return KeyEvent{std::max(next.key.stamp, now), next.key.byte};
      case Lockstep::Answer::None: endWait(); return std::nullopt;
      case Lockstep::Answer::Gone:
        endWait();
        if (beforeLoss) beforeLoss();
        PlayerLost();
        break;
      case Lockstep::Answer::Wait: {
        if (leaving_ != Leaving::No && Leave()) break;
        // The wait holds the game up once the wall clock has passed where
        // the game may run to; before, the machine would be sleeping anyway.
        const std::optional<Cycle> wall = Wall();
        if (!waitStart && (!wall || *wall > stream.MergedHorizon())) {
          waitStart = std::chrono::steady_clock::now();
          ++waits_;
        }
        if (inner_.QuitRequested()) return std::nullopt;
        TakeLocalKeys(now);
        Announce(now);
        Pump(now, kWaitStepMs, true);
        break;
      }
    }
  }
}

void NetHost::PopKey() { link_.Stream().Pop(); }

void NetHost::RewindKeys(uint64_t delivered) { link_.Stream().Rewind(delivered); }

void NetHost::WaitUntil(Cycle when) {
  // Catching up, the game runs as fast as it goes.
  if (catchingUp_) return;
  // Held to the wall clock: keep the network going while the time comes.
  if (options_.wallNow) {
    Cycle now = 0;
    while (options_.wallNow(now) && now < when && !inner_.QuitRequested()) {
      const Cycle left = when - now;
      const auto ms = static_cast<uint32_t>(std::min<Cycle>(left * 1000 / kTimerHz, kWaitStepMs));
      link_.Stream().AdvanceLocal(now);
      Pump(now, ms, false);
      if (ms == 0) break;
    }
  } else if (options_.goOnAlone && !link_.Stream().Paired()) {
    // A headless host with no player seated has nobody to keep pace with:
    // it keeps the game's own, so that a newcomer can catch up with it.
    const auto wall = std::chrono::steady_clock::now();
    if (!paceFrom_) paceFrom_ = {when, wall};
    const auto due =
        paceFrom_->second +
        std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(when - paceFrom_->first) * 1e9 / kTimerHz));
    while (std::chrono::steady_clock::now() < due && !inner_.QuitRequested()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      Pump(when, static_cast<uint32_t>(std::clamp<int64_t>(left.count(), 0, kWaitStepMs)), false);
    }
  } else {
    paceFrom_.reset();
  }
  inner_.WaitUntil(when);
}

void NetHost::AfterTick(uint64_t tick) {
  inner_.AfterTick(tick);
  if (tick % kDigestEvery != 0) return;
  if (options_.inAttract && options_.inAttract() && link_.Stream().Paired())
    if (const auto delay = link_.MeasuredDelay()) link_.Stream().SetDelay(*delay);
  if (!options_.digest) return;
  link_.SendDigest(tick, options_.digest(tick));
  CheckStop();
}

}  // namespace zv::net
