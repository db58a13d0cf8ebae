// The lockstep of two machines, without sockets: each side stamps its own
// key bytes a delay after its own clock and announces a horizon, "every byte
// of mine stamped before H is sent"; virtual time may run only below the
// lower of the two horizons, and below it the two streams are merged in stamp
// order, the left player's byte first at one stamp. A watcher's lockstep has
// one stream only, the host's merged one.
//
// In a match the machine may run ahead of the other side's horizon on a
// prediction (rollback): the view it is fed is the merged stream, then its
// own bytes above the other side's horizon, as if no byte of the other side
// came there. When the other side's bytes come, the view's past may change;
// the earliest stamp where it changed tells the machine how far to go back.
//
// Key packets may be lost: each repeats every own byte the other side has not
// acknowledged yet (each packet says how many of the other's bytes have
// come), so that the next packet makes up for a lost one. A repeated byte is
// taken quietly, a changed one refused.
//
// Who joins late. A host with no other player is alone: its merged stream is
// its own stream (its keyboard flies both ships, as one keyboard would), and
// a player may come at any time. The newcomer first catches up as a watcher
// does, on the merged stream from the start, fed by the host. Once it has
// (nearly) reached the present, the host seats it (SeatPlayer): it names a
// stamp S past its own horizon and stamps its own bytes from S on only;
// every merged byte before S is then known (the host's own, and nobody
// else's), and there are `count` of them. So the rule is:
//   - before S, the merged stream is the host's alone, and the newcomer gets
//     it as the feed (count bytes, horizon S);
//   - from S on, the ship's bytes are the newcomer's (its stream starts at S,
//     no byte of it stamped before), the host's only its own ship's, and the
//     host's virtual time waits at S for the newcomer's horizon as for any
//     player's.
// The newcomer's lockstep (JoinAt) takes the feed up to S as a watcher
// would, then the host's own bytes, numbered on from `count`.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/net/packet.h"
#include "machine/machine.h"

namespace zv::net {

inline constexpr Cycle kNoHorizon = ~Cycle{0};
// Every this many ticks both sides send the digest of their traced state.
inline constexpr uint64_t kDigestEvery = 64;
// The smallest delay that lets one side always run: above one tick, as the
// machine asks at a tick's start for the whole tick's key bytes, and without
// a wall clock (headless) both clocks stand at that start until it has them.
inline constexpr Cycle kMinDelay = 2 * kTickCycles;
// A horizon is announced again once it has moved this far, so that the
// other side learns of it within a few milliseconds, not a tick late (a
// packet about 290 times a second while the clock runs).
inline constexpr Cycle kAnnounceStep = kTickCycles / 4;
// The delay of a match that runs ahead on predictions: own bytes act right
// after the next tick (the cycle after it keeps the horizon past the spend
// up to that tick, so a side never waits for itself).
inline constexpr Cycle kRollbackDelay = kTickCycles + 1;
// The other side's key bytes that may wait, not yet merged, at most.
inline constexpr size_t kMaxPendingKeys = 16384;

class Lockstep {
 public:
  // `local`: Left or Right for a player; Watcher for a watcher, whose own
  // stream is empty and whose other stream (`remoteAllowed`) is the host's.
  Lockstep(Role local, Cycle delay, const KeySet& remoteAllowed);

  Cycle Delay() const { return delay_; }
  // A new delay for the bytes from now on. The horizon never goes back: after
  // a shorter delay it stays where it is until the clock catches up.
  void SetDelay(Cycle delay) { delay_ = std::max(delay, kRollbackDelay); }

  // ---- Running ahead (rollback) ----
  // How far past the other side's horizon the machine may be fed on the
  // prediction "no byte of the other side there"; 0: lockstep.
  void SetAhead(Cycle ahead) { ahead_ = ahead; }
  // The machine's view is known up to here: the merged horizon, or as far
  // as the prediction reaches.
  Cycle ViewHorizon() const;
  // The earliest stamp at which the view has changed under what the machine
  // was given (a byte of the other side before one of ours it took, or one
  // stamped before `passed`, a time the machine has gone by); none while all
  // it took still stands.
  std::optional<Cycle> Changed(Cycle passed) const;
  // The machine went back to where it had taken `delivered` bytes of the view.
  void Rewind(uint64_t delivered);
  // Bytes of the view the machine has taken.
  uint64_t Taken() const { return next_; }
  bool RemoteEnded() const { return remoteEnded_; }

  // ---- The own stream ----
  // A byte of this side wanted at `stamp`; it goes in at the horizon already
  // announced if that is later.
  void AddLocal(Cycle stamp, uint8_t byte);
  // The own clock reached `now`: the horizon moves to now + delay.
  void AdvanceLocal(Cycle now);
  // The own bytes not yet acknowledged and the horizon, if the horizon moved
  // by at least `step` or new bytes wait; `force` sends any move at all,
  // `repeat` sends even with none (a repeat, in case the last was lost).
  std::optional<Keys> TakeOutgoing(Cycle step, bool force, bool repeat = false);
  // The own stream ends: no byte of this side will come again.
  void EndLocal() { localHorizon_ = kNoHorizon; }
  // The own horizon goes to `at` and no further (none: as the clock says).
  // Only for a host alone, whose horizon nobody else waits on.
  void Hold(std::optional<Cycle> at) {
    hold_ = at;
    if (at) localHorizon_ = std::max(localHorizon_, *at);
    Merge();
  }
  Cycle LocalHorizon() const { return localHorizon_; }

  // ---- The other stream ----
  // Checks and takes a key packet of the other side; false, with the reason,
  // for a bad one, which changes nothing. A player's horizon may lie at most
  // kMaxAhead past this side's horizon (its clock `now` and the delay); the
  // host's to a watcher (who may be catching up) past the last one.
  bool AcceptRemote(const Keys& keys, Cycle now, std::string& error);
  // The other side is gone: its stream ends at the horizon it last sent.
  void EndRemote() { remoteEnded_ = true; }

  // ---- Who plays ----
  // No other side (any more; the host, or a page whose host left): the
  // merged stream runs at the own horizon alone, from where the other's
  // ended for a side that had no stream of its own.
  void Unpair() {
    if (!active_) {
      active_ = true;
      localHorizon_ = check_.Horizon();
    }
    paired_ = false;
    Merge();
  }
  bool Paired() const { return paired_; }
  // Hosting: a newcomer takes the other ship, whose keys (`remoteAllowed`)
  // it sends from the stamp given on (see the rule above); `now` is this
  // side's clock.
  Seat SeatPlayer(Cycle delay, Cycle now, const KeySet& remoteAllowed);
  // A late comer: the other stream is the host's merged one from the start,
  // and the own stream has not begun.
  void CatchUp();
  // A late player: its own stream begins at the seat, and the host's stream
  // after the seat's bytes holds only `hostKeys`.
  void JoinAt(const Seat& seat, const KeySet& hostKeys);
  // The other stream is the host's merged one (a watcher's, a late player's before its seat).
  bool Following() const { return followFeed_; }
  // A late player still on the feed before its seat.
  bool OnFeed() const { return followFeed_ && local_ != Role::Watcher; }
  // The key bytes of `makes` that the merged stream (and what waits to be
  // merged) leaves held down.
  std::vector<uint8_t> Held(const std::array<uint8_t, kBindings>& makes) const;
  Cycle RemoteHorizon() const { return check_.Horizon(); }
  // How many key bytes of the other side have come.
  uint64_t RemoteCount() const { return remoteCount_; }

  // ---- The merged stream ----
  enum class Answer { Key, None, Wait, Gone };
  struct Next {
    Answer answer;
    KeyEvent key{};
  };
  // What the machine may do up to `limit`: Key, the earliest byte of the
  // view at or before it; None, no byte up to it; Wait, the view is not
  // known past it yet; Gone, the other stream has ended before it.
  Next Peek(Cycle limit) const;
  void Pop();
  // Every merged byte below the lower horizon, in order, from the start.
  // Whatever moves a horizon merges at once, so that every byte before
  // MergedHorizon() is in it.
  const std::vector<KeyEvent>& Merged() const { return merged_; }
  Cycle MergedHorizon() const;

 private:
  void Merge();
  // The byte of the view at `index`, if it is known.
  const KeyEvent* ViewAt(size_t index) const;
  // The other side has this many of our bytes: they need no repeat.
  void Acknowledged(uint64_t ack);
  // A late player whose feed has reached the seat: on as a player.
  void SeatIfFed();

  Role local_;
  Cycle delay_;
  StreamCheck check_;
  bool paired_ = true;
  bool active_ = true;        // the own stream runs (not a watcher's, nor a late player's before its seat)
  bool followFeed_ = false;   // the other stream is the host's merged one (watcher, late player)
  std::optional<Seat> seat_;  // a late player's, until the feed has reached it
  KeySet hostKeys_{};
  std::optional<Cycle> hold_;
  Cycle localHorizon_ = 0;
  Cycle sentHorizon_ = 0;
  bool remoteEnded_ = false;
  std::deque<KeyEvent> localPending_;  // own bytes not yet merged
  std::deque<KeyEvent> localUnacked_;  // own bytes the other side has not acknowledged
  uint64_t unackedFirst_ = 0;          // the index in the own stream of localUnacked_'s first
  uint64_t sentUpTo_ = 0;              // own bytes sent at least once
  std::deque<KeyEvent> remotePending_;
  uint64_t remoteCount_ = 0;
  std::deque<KeyEvent> remoteRecent_;  // the other side's latest bytes, to check repeats against
  std::vector<KeyEvent> merged_;
  size_t next_ = 0;  // the first byte of the view the machine has not taken
  Cycle ahead_ = 0;
  // The predicted bytes the machine took, the first being view byte
  // givenFirst_, until the merged stream reaches them.
  std::deque<KeyEvent> given_;
  size_t givenFirst_ = 0;
  std::optional<Cycle> changed_;
};

// The digests of both sides, tick by tick; the first tick they differ at.
// Of this side's own, only the latest kKeptDigests wait for the other's.
class DigestCheck {
 public:
  static constexpr size_t kKeptDigests = 1024;

  std::optional<uint64_t> Local(uint64_t tick, uint64_t value) {
    const auto differ = Add(local_, remote_, tick, value);
    if (local_.size() > kKeptDigests) local_.erase(local_.begin());
    return differ;
  }
  std::optional<uint64_t> Remote(uint64_t tick, uint64_t value) { return Add(remote_, local_, tick, value); }

 private:
  static std::optional<uint64_t> Add(std::map<uint64_t, uint64_t>& mine, std::map<uint64_t, uint64_t>& theirs,
                                     uint64_t tick, uint64_t value);
  std::map<uint64_t, uint64_t> local_, remote_;
};

// The delay the two sides stamp their bytes with: half the round trip and
// twice its jitter, rounded up to whole ticks, and one tick of slack (the
// jitter measured from round trips falls short of a one-way time's spread,
// and a horizon is read a few milliseconds old).
Cycle ChooseDelay(double roundTripMs, double jitterMs);
// The same from some measured round trips: their median, and the median
// distance from it as the jitter. `medianMs` gets the median.
Cycle ChooseDelay(std::vector<double> roundTripsMs, double& medianMs);
// How long the host waits after sending its welcome before its clock starts,
// so that both clocks start together: half the round trip.
double StartWaitMs(double roundTripMs);

}  // namespace zv::net
