// Rollback in an online match: the passes of a match run ahead of the other
// side's horizon on the prediction that no byte of it comes (its keys held
// as they are), up to a number of ticks, and go back when its bytes show
// the prediction wrong.
//
// A layer over the online host, between it and the machine. At every pass
// point of the match loop it keeps a snapshot in a ring; when the merged
// stream changes under what the machine was given, it goes back to the
// newest snapshot before the change and plays on from there, muted, to the
// present. Every other spend (the attract sequence, an explosion, a pause)
// waits in lockstep, so a long wait never needs a snapshot of its own.
//
// What leaves the machine for good comes from confirmed ticks only (those no
// byte of the other side can still change): the ticks handed on, with the
// game as it was right after each, carry the trace, the digests, the record
// and the dumps. The picture and the speaker are of the present: the window
// shows the predicted picture and, after a rollback, the corrected one; the
// speaker hears the predicted events, and at a correction whatever the
// corrected run has on at that moment (a tone predicted wrongly stops there;
// a tone already heard is not taken back).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/game_run.h"
#include "host/net/lockstep.h"
#include "machine/machine.h"
#include "program/snapshot.h"

namespace zv::net {

inline constexpr int kDefaultRollbackTicks = 15;
inline constexpr int kMaxRollbackTicks = 60;

class Rollback : public RunLayer {
 public:
  // `ticks` from 1 to kMaxRollbackTicks: how far a match may run ahead.
  Rollback(Host& inner, Lockstep& stream, int ticks);

  // The game whose pass points it looks in at.
  void Attach(Game& g) override;
  // The run has ended: the machine is put back to the last tick handed on,
  // so that what is written at the end (the record) is confirmed too.
  void Settle();
  // The other side is gone (NetHost::beforeLoss): its last bytes are put
  // right, and a machine that ran past the end of its stream goes back to
  // where lockstep would have found it gone; the ticks before are handed on.
  void RemoteGone();

  struct Stats {
    uint64_t rollbacks = 0;
    uint64_t ticksRerun = 0;
    uint64_t deepest = 0;  // ticks of the deepest rollback
    double worstMs = 0;    // the longest re-run, wall clock
    double rerunMs = 0;    // all re-runs
  };
  const Stats& Statistics() const { return stats_; }

  void AtPassPoint(Game& g, MatchPoint at) override;

  std::optional<KeyEvent> PeekKey(Cycle now, Cycle limit) override;
  void RewindKeys(uint64_t delivered) override {
    if (!settling_) inner_.RewindKeys(delivered);
  }
  void WaitUntil(Cycle when) override;
  void AtSpendPoint(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override;
  void AfterHandler(const std::array<uint8_t, kVideoBytes>& video, Cycle now) override;
  void Speaker(const SpeakerEvent& event) override;
  void AfterTick(uint64_t tick) override;

 private:
  // What the speaker sounds: a tone of a divisor, or nothing.
  struct Sound {
    bool on = false;
    uint16_t divisor = 0;
    bool operator==(const Sound&) const = default;
  };
  struct Kept {
    bool valid = false;
    MatchSnapshot snapshot;
  };

  bool Confirmed(uint64_t tick) const;
  // Goes back if the stream changed before `passed` or under a byte taken.
  void Check(Cycle passed);
  [[noreturn]] void GoBackBefore(Cycle stamp);
  // Hands on the held ticks that have become confirmed, in order.
  void Release();
  void HandOn(uint64_t tick, const MatchSnapshot* held);
  // Notes the machine's time; a re-run that reaches the present ends there.
  void Reached();
  bool Muted() const { return rerunning_; }

  Lockstep& stream_;
  Cycle ahead_;
  Game* game_ = nullptr;
  std::vector<Kept> kept_;           // the newest snapshot of each tick, by tick modulo its size
  std::vector<MatchSnapshot> held_;  // the game right after each held tick, by tick modulo its size
  uint64_t handedOn_ = 0;            // the last tick handed on
  uint64_t delivered_ = 0;           // the last tick delivered
  Machine::Registers handedOnAt_{};  // the machine right after tick handedOn_
  bool handedOnLive_ = true;         // tick handedOn_ was handed on as the present
  Cycle passEnd_ = 0;                // the spends of the pass point's pass run ahead up to here
  bool shortDelay_ = false;          // the match's delay is on
  Cycle lockstepDelay_ = 0;          // the delay to go back to after the match
  Cycle present_ = 0;                // the furthest the machine has been
  Cycle asked_ = 0;                  // the furthest a key was asked for
  bool rerunning_ = false;
  Cycle rerunTo_ = 0;
  uint64_t rerunFromTick_ = 0;
  std::chrono::steady_clock::time_point rerunStart_{};
  Sound heard_;      // what the speaker was last told
  Sound corrected_;  // what a muted re-run has on
  bool settling_ = false;
  MatchSnapshot live_;  // the present, while a held tick is handed on
  std::vector<KeyEvent> liveKeys_;
  Stats stats_;
};

}  // namespace zv::net
