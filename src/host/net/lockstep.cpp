#include "host/net/lockstep.h"

#include <algorithm>
#include <cmath>

namespace zv::net {

Lockstep::Lockstep(Role local, Cycle delay, const KeySet& remoteAllowed)
    : local_(local), delay_(std::max(delay, kMinDelay)), check_(remoteAllowed) {
  if (local_ == Role::Watcher) EndLocal();
}

void Lockstep::AddLocal(Cycle stamp, uint8_t byte) {
  if (local_ == Role::Watcher) return;
  stamp = std::max(stamp, localHorizon_);
  if (!localPending_.empty()) stamp = std::max(stamp, localPending_.back().stamp);
  localPending_.push_back({stamp, byte});
  localUnsent_.push_back({stamp, byte});
}

void Lockstep::AdvanceLocal(Cycle now) {
  if (local_ != Role::Watcher) localHorizon_ = std::max(localHorizon_, now + delay_);
  Merge();
}

std::optional<Keys> Lockstep::TakeOutgoing(Cycle step, bool force) {
  if (local_ == Role::Watcher) return std::nullopt;
  // Bytes at or past the horizon wait for a later one.
  const auto due = std::find_if(localUnsent_.begin(), localUnsent_.end(),
                                [&](const KeyEvent& e) { return e.stamp >= localHorizon_; });
  const bool moved = localHorizon_ > sentHorizon_;
  if (due == localUnsent_.begin() && !(moved && (force || localHorizon_ - sentHorizon_ >= step))) return std::nullopt;
  Keys keys{localHorizon_, {localUnsent_.begin(), due}};
  localUnsent_.erase(localUnsent_.begin(), due);
  sentHorizon_ = localHorizon_;
  return keys;
}

bool Lockstep::AcceptRemote(const Keys& keys, Cycle now, std::string& error) {
  if (remoteEnded_) {
    error = "key bytes after the goodbye";
    return false;
  }
  if (!check_.Accept(keys, now, error)) return false;
  remotePending_.insert(remotePending_.end(), keys.events.begin(), keys.events.end());
  Merge();
  return true;
}

Cycle Lockstep::MergedHorizon() const { return std::min(localHorizon_, check_.Horizon()); }

void Lockstep::Merge() {
  const Cycle below = MergedHorizon();
  std::deque<KeyEvent>& left = local_ == Role::Left ? localPending_ : remotePending_;
  std::deque<KeyEvent>& right = local_ == Role::Left ? remotePending_ : localPending_;
  while (true) {
    const bool l = !left.empty() && left.front().stamp < below;
    const bool r = !right.empty() && right.front().stamp < below;
    if (!l && !r) break;
    std::deque<KeyEvent>& from = l && (!r || left.front().stamp <= right.front().stamp) ? left : right;
    merged_.push_back(from.front());
    from.pop_front();
  }
}

Lockstep::Next Lockstep::Peek(Cycle limit) const {
  if (next_ < merged_.size() && merged_[next_].stamp <= limit) return {Answer::Key, merged_[next_]};
  if (limit < MergedHorizon()) return {Answer::None};
  if (remoteEnded_ && check_.Horizon() <= limit) return {Answer::Gone};
  return {Answer::Wait};
}

void Lockstep::Pop() {
  if (next_ < merged_.size()) ++next_;
}

std::optional<uint64_t> DigestCheck::Add(std::map<uint64_t, uint64_t>& mine, std::map<uint64_t, uint64_t>& theirs,
                                         uint64_t tick, uint64_t value) {
  const auto other = theirs.find(tick);
  if (other == theirs.end()) {
    mine[tick] = value;
    return std::nullopt;
  }
  const bool differ = other->second != value;
  theirs.erase(other);
  if (differ) return tick;
  return std::nullopt;
}

Cycle ChooseDelay(double roundTripMs, double jitterMs) {
  const double cycles = (roundTripMs / 2 + 2 * jitterMs) * kTimerHz / 1000.0;
  const Cycle ticks = static_cast<Cycle>(std::ceil(std::max(cycles, 0.0) / kTickCycles)) + 1;
  return std::max(ticks * kTickCycles, kMinDelay);
}

Cycle ChooseDelay(std::vector<double> roundTripsMs, double& medianMs) {
  if (roundTripsMs.empty()) return kMinDelay;
  std::sort(roundTripsMs.begin(), roundTripsMs.end());
  medianMs = roundTripsMs[roundTripsMs.size() / 2];
  double jitter = 0;
  for (double r : roundTripsMs) jitter += std::abs(r - medianMs);
  jitter /= static_cast<double>(roundTripsMs.size());
  return ChooseDelay(medianMs, jitter);
}

double StartWaitMs(double roundTripMs) { return roundTripMs / 2; }

}  // namespace zv::net
