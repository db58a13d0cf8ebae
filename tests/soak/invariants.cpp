#include "soak/invariants.h"

#include <algorithm>

#include "state/timing.h"

namespace zv::proof {

namespace {

// Playfield of the objects right after their motion step.
constexpr int kMinX = 8, kMaxX = 631, kMinY = 8, kMaxY = 191;
// A bounce in the match loop, or a hyperspace landing inside the tick after
// the motion step, may leave an object up to 2 pixels outside until it next moves.
constexpr int kSlack = 2;
// Passes stop only for a pause or a ship's explosion (its particle frames and
// its delay take about 230 ticks); anything longer is a stall.
constexpr uint64_t kLongestPassGap = 400;
constexpr int kHyperTicks = 64;

}  // namespace

bool InvariantChecker::Fail(uint64_t tick, const std::string& what) {
  fault_ = "after tick " + std::to_string(tick) + ": " + what;
  return false;
}

bool InvariantChecker::Check(uint64_t tick, const Game& g) {
  const Machine& m = g.machine;
  if (tick != lastTick_ + 1 || m.TicksDelivered() != tick)
    return Fail(tick, "ticks not delivered in order (the tick before was " + std::to_string(lastTick_) + ")");
  if (m.Now() != TickStamp(tick))
    return Fail(tick, "virtual time is " + std::to_string(m.Now()) + ", not the tick's stamp " +
                          std::to_string(TickStamp(tick)));
  lastTick_ = tick;

  if (seen_ && (g.leftScore < leftScore_ || g.rightScore < rightScore_ ||
                g.leftScore + g.rightScore > leftScore_ + rightScore_ + 1))
    return Fail(tick, "scores went from " + std::to_string(leftScore_) + ":" + std::to_string(rightScore_) + " to " +
                          std::to_string(g.leftScore) + ":" + std::to_string(g.rightScore));

  const bool match = g.tickMode == TickMode::Match;
  const bool newMatch = match && mode_ != TickMode::Match;
  if (newMatch) {
    ++matches_;
    lastPassTick_ = tick;
  }
  const ObjectTable& o = g.objects;

  if (match) {
    // Positions: every active object has just been moved and wrapped, unless
    // the tick was paused or the object is a ship that has just landed.
    for (int s = 0; s < kSlots; ++s) {
      if (o.state[s] <= 0) continue;
      const int p = s == kLeftShip ? 0 : s == kRightShip ? 1 : -1;
      const bool landed = p >= 0 && seen_ && hyperCounter_[p] == kHyperTicks && g.hyperCounter[p] == 0;
      const int slack = (g.paused & 1) || landed ? kSlack : 0;
      if (o.x[s] < kMinX - slack || o.x[s] > kMaxX + slack || o.y[s] < kMinY - slack || o.y[s] > kMaxY + slack)
        return Fail(tick, "slot " + std::to_string(s) + " (state " + std::to_string(o.state[s]) + ") at (" +
                              std::to_string(o.x[s]) + ", " + std::to_string(o.y[s]) + "), outside the playfield" +
                              (slack ? " even with its 2 pixels of slack" : ""));
    }
    if (newMatch) matchScores_ = g.leftScore + g.rightScore;
    const bool exploding = g.leftScore + g.rightScore != matchScores_;
    for (int p = 0; p < 2; ++p) {
      const int s = p == 0 ? kLeftShip : kRightShip;
      const std::string who = p == 0 ? "left ship" : "right ship";
      // The lowest energy in play is -3: a torpedo launched at 0 leaves -1
      // with the engines and the cloak still on, and a 32nd tick before the
      // next control pass charges both. While a ship explodes no control
      // pass runs to switch the other ship's engines off, and the tick goes
      // on draining them: only then may energy fall further.
      if (o.energy[s] < -3 && !exploding)
        return Fail(tick, who + " energy " + std::to_string(o.energy[s]) + ", below -3");
      if (g.hyperCounter[p] > kHyperTicks)
        return Fail(tick, who + " hyperspace counter " + std::to_string(g.hyperCounter[p]));
      if (g.hyperCounter[p] != 0) {
        for (int i = p * 32; i < p * 32 + 32; ++i)
          if (g.particles.x[i] >= 640 || g.particles.y[i] >= 200)
            return Fail(tick, who + " hyperspace particle " + std::to_string(i) + " off the screen at (" +
                                  std::to_string(g.particles.x[i]) + ", " + std::to_string(g.particles.y[i]) + ")");
      }
      if (!newMatch && seen_) {
        // Only the transfers raise the shield, one unit a pass on passes that
        // see a tickCount that is a multiple of 4 (one pass may still be under
        // way when the tick comes); the recharge adds one unit of energy when
        // tickCount comes round to 0.
        const uint64_t passes = g.passes - passes_ + 1;
        const int transfers = tickCount_ % 4 == 0 ? static_cast<int>(std::min<uint64_t>(passes, 255)) : 0;
        const int shieldRise = o.shield[s] - shield_[p];
        const int energyRise = o.energy[s] - energy_[p];
        if (shieldRise > transfers)
          return Fail(tick, who + " shield rose from " + std::to_string(shield_[p]) + " to " +
                                std::to_string(o.shield[s]) + " with " + std::to_string(transfers) +
                                " transfer passes");
        if (energyRise > transfers + (g.tickCount == 0 ? 1 : 0))
          return Fail(tick, who + " energy rose from " + std::to_string(energy_[p]) + " to " +
                                std::to_string(o.energy[s]) + " with " + std::to_string(transfers) +
                                " transfer passes");
      }
    }
    if (g.passes != passes_ || (g.paused & 1)) lastPassTick_ = tick;
    if (tick - lastPassTick_ > kLongestPassGap)
      return Fail(tick, "no match-loop pass for " + std::to_string(tick - lastPassTick_) + " ticks");
  }

  seen_ = true;
  mode_ = g.tickMode;
  leftScore_ = g.leftScore;
  rightScore_ = g.rightScore;
  passes_ = g.passes;
  tickCount_ = g.tickCount;
  for (int p = 0; p < 2; ++p) {
    shield_[p] = o.shield[p == 0 ? kLeftShip : kRightShip];
    energy_[p] = o.energy[p == 0 ? kLeftShip : kRightShip];
    hyperCounter_[p] = g.hyperCounter[p];
  }
  return true;
}

}  // namespace zv::proof
