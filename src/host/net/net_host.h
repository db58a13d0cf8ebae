// The host of a machine in online play: it wraps the host the machine would
// have alone (headless or the window) and feeds the machine the merged
// stream of both players' key bytes, letting virtual time run only as far as
// both sides have spoken for.
#pragma once

#include <chrono>
#include <utility>
#include <vector>
#include <functional>
#include <optional>
#include <string>

#include "host/forwarding_host.h"
#include "host/net/link.h"
#include "machine/machine.h"

namespace zv::net {

struct NetHostOptions {
  // Own key bytes from the inner host are stamped this far ahead of the
  // clock (a live keyboard); 0 takes their stamps as they are (an input log,
  // whose bytes are read that far ahead instead).
  bool stampAhead = true;
  // The digest of the traced state right after a tick.
  std::function<uint64_t(uint64_t tick)> digest;
  // Where the inner host's clock is now, for a host held to the wall clock;
  // empty for a headless one.
  std::function<bool(Cycle& now)> wallNow;
  // Moves the inner host's clock on by `by`, which it then makes up by
  // running without sleeping: when the other player's clock is found ahead
  // of ours (after a freeze one side re-anchored later than the other).
  std::function<void(Cycle by)> advanceClock;
  // The other player gone: true to go on at one keyboard from the title page
  // (the host); false to end the run (status 1).
  bool goOnAlone = false;
  // Said while no other player is in the game (where to join, the code).
  std::string invite;
  // A late comer begins or ends its catching up (the window runs at full
  // speed, silent, meanwhile).
  std::function<void(bool catchingUp)> onCatchUp;
  // Whether the game is in its attract sequence, where the delay may follow
  // the measured round trip (never in a match: a key's lag stays the same).
  std::function<bool()> inAttract;
  // Called whenever what Describe() says may have changed.
  std::function<void(const std::string& status)> onStatus;
};

class NetHost : public ForwardingHost {
 public:
  NetHost(Host& inner, Link& link, NetHostOptions options);

  // The machine whose mode the host may change (the title page after a loss).
  void Attach(Machine& machine) { machine_ = &machine; }
  // Called when the other player is found gone, before the game goes on
  // without it: a layer that ran ahead puts right what it predicted first.
  std::function<void()> beforeLoss;
  // Why the run stopped, if the network stopped it.
  const std::optional<std::string>& Stopped() const { return stopped_; }
  // The waits that held the game up: its clock fell behind the wall clock
  // (headless, with no wall clock: every wait).
  uint64_t Waits() const { return waits_; }
  double WaitedMs() const { return waitedMs_; }
  // How often and how far this side's clock caught up with the other's.
  uint64_t CatchUps() const { return catchUps_; }
  Cycle CaughtUp() const { return caughtUp_; }

  std::optional<KeyEvent> PeekKey(Cycle now, Cycle limit) override;
  void PopKey() override;
  // A restored snapshot: the merged stream goes back to its position.
  void RewindKeys(uint64_t delivered) override;
  void WaitUntil(Cycle when) override;
  // F8 is this machine's own here: it silences this machine's speaker and
  // leaves the game's sound switch, which both games must keep alike, alone.
  void Speaker(const SpeakerEvent& event) override {
    if (!muted_) inner_.Speaker(event);
  }
  void AfterTick(uint64_t tick) override;

 private:
  // The byte this side sends for a key byte of its keyboard: its own ship's
  // and the function keys as they are, the other ship's as the same key of
  // its own block; none for the rest.
  std::optional<uint8_t> OwnByte(uint8_t byte) const;
  void TakeLocalKeys(Cycle now);
  void Pump(Cycle now, uint32_t waitMs, bool force);
  // The wall clock, if the inner host has one and it has started.
  std::optional<Cycle> Wall() const;
  // The own horizon follows the wall clock as it moves, not only the
  // machine's clock, which stands at the start of a tick while the tick's
  // time goes by; at most a tick past the machine's, so that a side held
  // up promises no more than it will keep to.
  void Announce(Cycle now);
  // Compares the other player's clock, as its latest horizon shows it, with
  // the wall clock, and catches up when ours is behind.
  void Align();
  void CheckStop();
  void PlayerLost();
  // Waiting at the held horizon while leaving the gone player's game: the
  // next step of it; true while it goes on.
  bool Leave();
  void CatchUp(Cycle now);

  Link& link_;
  NetHostOptions options_;
  KeySet own_;
  KeySet both_;
  Machine* machine_ = nullptr;
  // After the other player left, the host ends its part of that game inside
  // the merged stream, with its horizon held (see Leave).
  enum class Leaving : uint8_t { No, Settle, Jump } leaving_ = Leaving::No;
  Cycle passAt_ = 0;
  bool muted_ = false;
  bool catchingUp_ = false;
  Cycle pumpedAt_ = 0;
  std::chrono::steady_clock::time_point pumpedWall_{};
  // A headless host alone keeps the game's own pace from here.
  std::optional<std::pair<Cycle, std::chrono::steady_clock::time_point>> paceFrom_;
  std::optional<std::string> stopped_;
  std::string status_;
  uint64_t waits_ = 0;
  double waitedMs_ = 0;
  Cycle alignedTo_ = 0;         // the other's horizon last compared
  Cycle alignDelay_ = 0;        // the delay the samples were taken with
  std::vector<int64_t> ahead_;  // how far ahead of our wall clock the other's clock was, in cycles
  uint64_t catchUps_ = 0;
  Cycle caughtUp_ = 0;
};

}  // namespace zv::net
