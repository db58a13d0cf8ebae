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
// A clock found further behind the other's than this catches up; less is
// the error of the measure.
constexpr Cycle kAlignWithin = kTimerHz / 200;  // 5 ms
// One catch-up at most; what is left is made up by the next. The inner host
// takes a longer jump for a stall and starts its clock again from where it is.
constexpr Cycle kMaxCatchUp = kTimerHz / 4;  // 250 ms

}  // namespace

NetHost::NetHost(Host& inner, Link& link, NetHostOptions options)
    : inner_(inner), link_(link), options_(std::move(options)) {
  const Role role = link_.Game().role;
  if (role != Role::Watcher) own_ = SideKeys(link_.Bindings(), role);
}

std::optional<uint8_t> NetHost::OwnByte(uint8_t byte) const {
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
  Align();
  CheckStop();
  if (options_.onStatus) {
    std::string status = link_.Describe();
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
  if (!options_.catchUp || alone_ || link_.Game().role == Role::Watcher || stream.RemoteHorizon() <= alignedTo_)
    return;
  alignedTo_ = stream.RemoteHorizon();
  const std::optional<Cycle> wall = Wall();
  if (!wall) return;
  if (stream.Delay() != alignDelay_) {
    alignDelay_ = stream.Delay();
    ahead_.clear();
  }
  // The other side's horizon is its clock and the delay, as it was half a
  // round trip ago.
  const auto oneWay = static_cast<int64_t>(link_.MedianRoundTripMs() / 2 * kTimerHz / 1000);
  const int64_t theirs = static_cast<int64_t>(alignedTo_) - static_cast<int64_t>(stream.Delay()) + oneWay;
  ahead_.push_back(theirs - static_cast<int64_t>(*wall));
  if (ahead_.size() < kAlignSamples) return;
  const auto middle = ahead_.begin() + static_cast<std::ptrdiff_t>(ahead_.size() / 2);
  std::nth_element(ahead_.begin(), middle, ahead_.end());
  const int64_t ahead = *middle;
  ahead_.clear();
  // Only the side behind moves; the one ahead is held by the lockstep until
  // the other is there.
  if (ahead <= static_cast<int64_t>(kAlignWithin)) return;
  const Cycle by = std::min(static_cast<Cycle>(ahead), kMaxCatchUp);
  options_.catchUp(by);
  ++catchUps_;
  caughtUp_ += by;
}

void NetHost::CheckStop() {
  if (!link_.Stop() || stopped_) return;
  stopped_ = link_.Stop();
  throw ProgramEnd{1};
}

void NetHost::PlayerLost() {
  const std::string& why = link_.GoneWhy();
  if (!options_.goOnAlone || machine_ == nullptr) {
    stopped_ = why;
    throw ProgramEnd{1};
  }
  alone_ = true;
  std::fprintf(stderr, "zorvanek: %s; the game goes on at this keyboard\n", why.c_str());
  if (options_.onStatus) options_.onStatus("alone: " + why);
  machine_->Jump(Entry::Attract);
}

std::optional<KeyEvent> NetHost::PeekKey(Cycle now, Cycle limit) {
  innerPeeked_ = alone_;
  if (alone_) return inner_.PeekKey(now, limit);
  Lockstep& stream = link_.Stream();
  TakeLocalKeys(now);
  Announce(now);
  if (now >= pumpedAt_ + kTickCycles || now < pumpedAt_) Pump(now, 0, false);
  std::optional<std::chrono::steady_clock::time_point> waitStart;
  const auto endWait = [&] {
    if (waitStart)
      waitedMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *waitStart).count();
  };
  while (true) {
    const Lockstep::Next next = stream.Peek(limit);
    switch (next.answer) {
      case Lockstep::Answer::Key:
        endWait();
        return KeyEvent{std::max(next.key.stamp, now), next.key.byte};
      case Lockstep::Answer::None:
        endWait();
        return std::nullopt;
      case Lockstep::Answer::Gone:
        endWait();
        PlayerLost();
        return std::nullopt;
      case Lockstep::Answer::Wait: {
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

void NetHost::PopKey() {
  if (innerPeeked_) inner_.PopKey();
  else link_.Stream().Pop();
}

void NetHost::WaitUntil(Cycle when) {
  // Held to the wall clock: keep the network going while the time comes.
  if (options_.wallNow && !alone_) {
    Cycle now = 0;
    while (options_.wallNow(now) && now < when && !inner_.QuitRequested()) {
      const Cycle left = when - now;
      const auto ms = static_cast<uint32_t>(std::min<Cycle>(left * 1000 / kTimerHz, kWaitStepMs));
      link_.Stream().AdvanceLocal(now);
      Pump(now, ms, false);
      if (ms == 0) break;
    }
  }
  inner_.WaitUntil(when);
}

void NetHost::AfterTick(uint64_t tick) {
  inner_.AfterTick(tick);
  if (alone_ || tick % kDigestEvery != 0) return;
  if (options_.inAttract && options_.inAttract())
    if (const auto delay = link_.MeasuredDelay()) link_.Stream().SetDelay(*delay);
  if (!options_.digest) return;
  link_.SendDigest(tick, options_.digest(tick));
  CheckStop();
}

}  // namespace zv::net
