/*
 * Merges the key bytes of two sides into one order that does not depend on which side is local.
 * AddLocal queues own bytes twice, for the merge and for sending until acknowledged; AcceptRemote
 * checks and queues the peer's. A horizon is the stamp below which a side sends nothing more, and
 * Merge moves to merged_ what lies below it on both sides. Peek and Pop read that stream and may
 * run ahead of it on own bytes; when the merge then contradicts them, Changed gives the stamp and
 * Rewind takes the reader back.
 */
#include "host/net/lockstep.h"

#include <algorithm>
#include <cmath>

namespace zv::net {

Lockstep::Lockstep(Role local, Cycle delay, const KeySet& remoteAllowed)
    : local_(local), delay_(std::max(delay, kMinDelay)), check_(remoteAllowed) {
  if (local_ == Role::Watcher) {
    EndLocal();
    active_ = false;
    followFeed_ = true;
  }
}

void Lockstep::AddLocal(Cycle stamp, uint8_t byte) {
  if (!active_) return;
  // The peer may already hold a horizon up to here, so an earlier stamp is lifted to it, then to
  // the last pending one to keep the queue sorted: horizon 500, last 620, stamp 480 gives 620.
  stamp = std::max(stamp, localHorizon_);
  if (!localPending_.empty()) stamp = std::max(stamp, localPending_.back().stamp);
  localPending_.push_back({stamp, byte});
  if (paired_) localUnacked_.push_back({stamp, byte});
}

void Lockstep::AdvanceLocal(Cycle now) {
  // The horizon never falls, even when hold_ lies below it. With now 1000, delay 200 and hold_
  // 1100 it goes to 1100.
  if (active_) localHorizon_ = std::max(localHorizon_, hold_ ? std::min(now + delay_, *hold_) : now + delay_);
  Merge();
}

Seat Lockstep::SeatPlayer(Cycle delay, Cycle now, const KeySet& remoteAllowed) {
  SetDelay(delay);
  // Past every own byte so far: all that lies before it is merged now.
  const Cycle at = std::max(localHorizon_, now + delay_) + 1;
  localHorizon_ = at;
  // Unpaired, the merge goes by the local horizon alone, so own bytes below `at` need not wait for
  // the newcomer.
  paired_ = false;
  Merge();
  paired_ = true;
  remoteEnded_ = false;
  check_ = StreamCheck(remoteAllowed, at);
  remotePending_.clear();
  remoteRecent_.clear();
  remoteCount_ = 0;
  localUnacked_.clear();
  // Own bytes are numbered on from the merged stream the late comer was fed: after 40 merged bytes
  // the next sent is number 40, while the newcomer's start at 0.
  unackedFirst_ = sentUpTo_ = merged_.size();
  sentHorizon_ = at;
  return {at, merged_.size(), static_cast<uint32_t>(delay_)};
}

void Lockstep::CatchUp() {
  active_ = false;
  // Leaves the merged horizon to the feed alone, as the lower of the two decides.
  localHorizon_ = kNoHorizon;
  followFeed_ = true;
}

void Lockstep::JoinAt(const Seat& seat, const KeySet& hostKeys) {
  active_ = true;
  delay_ = std::max<Cycle>(seat.delay, kMinDelay);
  localHorizon_ = seat.at;
  sentHorizon_ = 0;
  seat_ = seat;
  hostKeys_ = hostKeys;
  SeatIfFed();
}

// The seat can arrive before the feed has reached it, so both JoinAt and AcceptRemote try this.
// Until count and horizon are both there, the stream is still taken as feed.
void Lockstep::SeatIfFed() {
  if (!seat_ || remoteCount_ < seat_->count || check_.Horizon() < seat_->at) return;
  check_ = StreamCheck(hostKeys_, check_.Horizon());
  followFeed_ = false;
  seat_.reset();
}

std::vector<uint8_t> Lockstep::Held(const std::array<uint8_t, kBindings>& makes) const {
  std::array<bool, 256> down{};
  const auto see = [&](const KeyEvent& e) {
    // The low seven bits name the key and the top bit marks its release: 0x1E presses, 0x9E
    // releases the same key. The last event seen decides.
    const uint8_t make = e.byte & 0x7F;
    if (std::find(makes.begin(), makes.end(), make) != makes.end()) down[make] = (e.byte & 0x80) == 0;
  };
  for (const KeyEvent& e : merged_) see(e);
  for (const KeyEvent& e : remotePending_) see(e);
  for (const KeyEvent& e : localPending_) see(e);
  std::vector<uint8_t> held;
  for (uint8_t make : makes)
    if (down[make] && std::find(held.begin(), held.end(), make) == held.end()) held.push_back(make);
  return held;
}

// Each packet starts at the oldest unacknowledged byte, so a lost one is made good by the next.
// Without new bytes or `repeat`, a moved horizon goes out once it has gained `step`, or at once
// with `force`.
std::optional<Keys> Lockstep::TakeOutgoing(Cycle step, bool force, bool repeat) {
  if (!active_ || !paired_) return std::nullopt;
  // Bytes at or past the horizon wait for a later one; a packet holds a
  // bounded number, its horizon then at the first left out.
  auto due = std::find_if(localUnacked_.begin(), localUnacked_.end(),
                          [&](const KeyEvent& e) { return e.stamp >= localHorizon_; });
  Cycle horizon = localHorizon_;
  if (due - localUnacked_.begin() > static_cast<std::ptrdiff_t>(kMaxKeysPerPacket)) {
    due = localUnacked_.begin() + static_cast<std::ptrdiff_t>(kMaxKeysPerPacket);
    // A horizon past the first byte left out would promise that byte away; the max keeps it from
    // falling below one already sent.
    horizon = std::max(due->stamp, sentHorizon_);
  }
  const uint64_t upTo = unackedFirst_ + static_cast<uint64_t>(due - localUnacked_.begin());
  const bool fresh = upTo > sentUpTo_;
  const bool moved = horizon > sentHorizon_;
  if (!fresh && !repeat && !(moved && (force || horizon - sentHorizon_ >= step))) return std::nullopt;
  Keys keys{horizon, {localUnacked_.begin(), due}};
  keys.first = unackedFirst_;
  keys.ack = remoteCount_;
  sentUpTo_ = std::max(sentUpTo_, upTo);
  sentHorizon_ = std::max(sentHorizon_, horizon);
  return keys;
}

bool Lockstep::AcceptRemote(const Keys& keys, Cycle now, std::string& error) {
  if (remoteEnded_) {
    error = "key bytes after the goodbye";
    return false;
  }
  // A gap cannot be filled later, whereas an overlap is just a repeat.
  if (keys.first > remoteCount_) {
    error =
        "key bytes from the " + std::to_string(keys.first) + "th on, with " + std::to_string(remoteCount_) + " come";
    return false;
  }
  // Acknowledged would otherwise drop bytes that never went out.
  if (keys.ack > sentUpTo_) {
    error =
        "an acknowledgement of " + std::to_string(keys.ack) + " key bytes, with " + std::to_string(sentUpTo_) + " sent";
    return false;
  }
  // The bytes already come must be the same again.
  const uint64_t known = std::min<uint64_t>(remoteCount_ - keys.first, keys.events.size());
  const uint64_t recentFirst = remoteCount_ - remoteRecent_.size();
  for (uint64_t i = 0; i < known; ++i) {
    const uint64_t index = keys.first + i;
    if (index < recentFirst) continue;  // too old to check, and taken long ago
    const KeyEvent& had = remoteRecent_[static_cast<size_t>(index - recentFirst)];
    if (!(had == keys.events[static_cast<size_t>(i)])) {
      error = "the key byte " + std::to_string(index) + " changed in a repeat";
      return false;
    }
  }
  // With 12 bytes taken, a packet of 5 from number 10 has two known, 10 and 11, and 12 to 14 are
  // fresh.
  Keys fresh{keys.horizon, {keys.events.begin() + static_cast<std::ptrdiff_t>(known), keys.events.end()}};
  // A late packet with nothing new says nothing new.
  if (fresh.events.empty() && fresh.horizon <= check_.Horizon()) {
    // Even a stale packet can carry a newer acknowledgement.
    Acknowledged(keys.ack);
    return true;
  }
  if (remotePending_.size() + fresh.events.size() > kMaxPendingKeys) {
    error = "more than " + std::to_string(kMaxPendingKeys) + " key bytes ahead";
    return false;
  }
  // The other player runs at most to our horizon, and stamps its own a delay
  // past that; the host's feed may lie far ahead of a late comer.
  const bool player = !followFeed_;
  if (!check_.Accept(fresh, player ? now + delay_ : now, player, error)) return false;
  Acknowledged(keys.ack);
  remotePending_.insert(remotePending_.end(), fresh.events.begin(), fresh.events.end());
  remoteRecent_.insert(remoteRecent_.end(), fresh.events.begin(), fresh.events.end());
  while (remoteRecent_.size() > 2 * kMaxKeysPerPacket) remoteRecent_.pop_front();
  remoteCount_ += fresh.events.size();
  // Must follow the new count, which it compares with the seat's.
  SeatIfFed();
  Merge();
  return true;
}

void Lockstep::Acknowledged(uint64_t ack) {
  while (unackedFirst_ < ack && !localUnacked_.empty()) {
    localUnacked_.pop_front();
    ++unackedFirst_;
  }
}

// With horizons 900 here and 700 there, an own byte at 750 waits, since the peer may still send
// one at 720.
Cycle Lockstep::MergedHorizon() const { return paired_ ? std::min(localHorizon_, check_.Horizon()) : localHorizon_; }

void Lockstep::Merge() {
  const Cycle below = MergedHorizon();
  std::deque<KeyEvent>& left = local_ == Role::Left ? localPending_ : remotePending_;
  std::deque<KeyEvent>& right = local_ == Role::Left ? remotePending_ : localPending_;
  while (true) {
    const bool l = !left.empty() && left.front().stamp < below;
    const bool r = !right.empty() && right.front().stamp < below;
    if (!l && !r) break;
    // On equal stamps the left ship's byte goes first, whichever side is local; otherwise the two
    // machines would order them differently.
    std::deque<KeyEvent>& from = l && (!r || left.front().stamp <= right.front().stamp) ? left : right;
    merged_.push_back(from.front());
    from.pop_front();
  }
  // The predicted bytes taken must be what the merged stream now says.
  while (!given_.empty() && givenFirst_ < merged_.size()) {
    const KeyEvent& merged = merged_[givenFirst_];
    if (!(given_.front() == merged)) {
      // The earlier stamp is where the games part: own byte 620 was given, but the peer's 590
      // merged in its place, so 590.
      const Cycle at = std::min(given_.front().stamp, merged.stamp);
      changed_ = changed_ ? std::min(*changed_, at) : at;
    }
    given_.pop_front();
    ++givenFirst_;
  }
}

Cycle Lockstep::ViewHorizon() const {
  const Cycle merged = MergedHorizon();
  // Only a player's own game with the other player runs ahead.
  if (ahead_ == 0 || remoteEnded_ || !paired_ || followFeed_ || !active_) return merged;
  const Cycle remote = check_.Horizon();
  // The comparison keeps the sum from overflowing. Local 900, remote 700 and ahead_ 150 give 850.
  const Cycle predicted = std::min(localHorizon_, remote > kNoHorizon - ahead_ ? kNoHorizon : remote + ahead_);
  return std::max(merged, predicted);
}

const KeyEvent* Lockstep::ViewAt(size_t index) const {
  if (index < merged_.size()) return &merged_[index];
  // Above the merged horizon the view holds this side's own bytes only: the
  // other side's are predicted not to come.
  const size_t tail = index - merged_.size();
  if (tail >= localPending_.size() || localPending_[tail].stamp >= ViewHorizon()) return nullptr;
  return &localPending_[tail];
}

std::optional<Cycle> Lockstep::Changed(Cycle passed) const {
  std::optional<Cycle> at = changed_;
  // A byte not yet delivered but stamped before `passed` came too late for the reader, so it
  // counts as a change too.
  if (const KeyEvent* next = ViewAt(next_); next != nullptr && next->stamp < passed)
    at = at ? std::min(*at, next->stamp) : next->stamp;
  return at;
}

void Lockstep::Rewind(uint64_t count) {
  if (count > next_) return;
  const auto delivered = static_cast<size_t>(count);
  next_ = delivered;
  // With givenFirst_ 40 and three bytes given, a rewind to 41 keeps one; a rewind to 38 drops them
  // all.
  if (delivered < givenFirst_) {
    given_.clear();
    givenFirst_ = delivered;
  } else if (delivered - givenFirst_ < given_.size()) {
    given_.resize(delivered - givenFirst_);
  }
  changed_.reset();
}

Lockstep::Next Lockstep::Peek(Cycle limit) const {
  // The order matters: a key is given before the end is reported, and Gone only when nothing up to
  // `limit` is left to deliver.
  if (const KeyEvent* next = ViewAt(next_); next != nullptr && next->stamp <= limit) return {Answer::Key, *next};
  if (limit < ViewHorizon()) return {Answer::None};
  if (paired_ && remoteEnded_ && check_.Horizon() <= limit) return {Answer::Gone};
  return {Answer::Wait};
}

void Lockstep::Pop() {
  const KeyEvent* next = ViewAt(next_);
  if (next == nullptr) return;
  // Bytes beyond the merged stream are remembered, so that Merge can compare them later.
  if (next_ >= merged_.size()) {
    if (given_.empty()) givenFirst_ = next_;
    given_.push_back(*next);
  }
  ++next_;
}

std::optional<uint64_t> DigestCheck::Add(std::map<uint64_t, uint64_t>& mine, std::map<uint64_t, uint64_t>& theirs,
                                         uint64_t tick, uint64_t value) {
  // Whichever digest of a tick comes first waits in its side's map; the second settles it. No
  // value means equal or still waiting.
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
  // Rounds up to whole ticks and adds one: 2.3 ticks become 4. A trip of 80 ms with 5 ms jitter
  // asks for 40 + 10 = 50 ms before that.
  const Cycle ticks = static_cast<Cycle>(std::ceil(std::max(cycles, 0.0) / kTickCycles)) + 1;
  return std::max(ticks * kTickCycles, kMinDelay);
}

Cycle ChooseDelay(std::vector<double> roundTripsMs, double& medianMs) {
  // medianMs is left untouched here.
  if (roundTripsMs.empty()) return kMinDelay;
  std::sort(roundTripsMs.begin(), roundTripsMs.end());
  medianMs = roundTripsMs[roundTripsMs.size() / 2];
  // The median distance from the median: one resent ping among them moves
  // neither.
  std::vector<double> distances;
  // Trips of 20, 22, 23, 24 and 90 have median 23 and distances 3, 1, 0, 1 and 67, whose median is
  // 1.
  for (double r : roundTripsMs) distances.push_back(std::abs(r - medianMs));
  std::sort(distances.begin(), distances.end());
  return ChooseDelay(medianMs, distances[distances.size() / 2]);
}

double StartWaitMs(double roundTripMs) { return roundTripMs / 2; }

}  // namespace zv::net
