/*
 * Each test plays control passes by hand: it sets the fixture's key table and a ship's fields,
 * calls the left or right control reader once per pass, then checks the object table. Keys stay as
 * set until a test changes them, so a second call without a change means the key is still held.
 * The latches carry a press from one pass to the next, which makes the order of hold, read and
 * release part of what is tested. The transfer cases call the action directly instead of going
 * through keys.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "combat/actions.h"
#include "combat/combat.h"
#include "program/program.h"
#include "machine/scancodes.h"
#include "support/rig.h"

namespace zv {
namespace {

class FlightControls : public test::RigTest<> {
 protected:
  FlightControls() { g.tickCount = 1; }  // not a transfer tick unless a test says so
  // A held key's entry is its own scan code, and a released one has the break bit added. Neither
  // helper runs any game code, so a change counts only at the next control read.
  void Hold(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) g.keyStateTable[k] = k;
  }
  void Release(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) g.keyStateTable[k] = static_cast<uint8_t>(k | scan::kBreak);
  }
};

TEST_F(FlightControls, TurnKeysSetTheRateAndBothTogetherTurnClockwise) {
  struct Case {
    Player player;
    bool ccw, cw;
    int8_t rate;
  };
  const Case cases[] = {
      {Player::Left, false, false, 0}, {Player::Left, false, true, 2}, {Player::Left, true, false, -2},
      {Player::Left, true, true, 2},   {Player::Right, true, true, 2}, {Player::Right, true, false, -2},
  };
  for (const Case& c : cases) {
    const bool left = c.player == Player::Left;
    const uint8_t ccw = left ? scan::A : scan::KP4;
    const uint8_t cw = left ? scan::D : scan::KP6;
    const int s = ShipSlot(c.player);
    // The table outlives each case. Without this, the clockwise key held in the second case would
    // still be down in the third, giving 2 instead of -2.
    Release({ccw, cw});
    if (c.ccw) Hold({ccw});
    if (c.cw) Hold({cw});
    // Starting from a nonzero rate makes the case without keys prove that the rate is actually set
    // back to 0.
    o.turnRate[s] = 2;  // last pass's rate
    o.redraw[s] = 0;
    left ? ReadLeftControls(g) : ReadRightControls(g);
    EXPECT_EQ(o.turnRate[s], c.rate) << "left " << left << " ccw " << c.ccw << " cw " << c.cw;
    EXPECT_EQ(o.redraw[s], c.rate != 0 ? 1 : 0);
  }
}

TEST_F(FlightControls, TransfersMoveOneUnitWithinTheirLimitsOnMultiplesOfFour) {
  struct Case {
    Action action;
    uint8_t tick;
    int8_t shield, energy;
    int8_t endShield, endEnergy;
  };
  // ShieldEnergy moves a unit from energy to shield, WeaponEnergy the other way. A full receiver
  // or an empty giver stops the move: 126/1 becomes 127/0, but 127/20 stays. WeaponEnergy still
  // lifts energy -1 to 0, while -2 blocks it.
  const Case cases[] = {
      {ShieldEnergy, 4, 20, 20, 21, 19}, {ShieldEnergy, 5, 20, 20, 20, 20}, {ShieldEnergy, 8, 127, 20, 127, 20},
      {ShieldEnergy, 8, 126, 1, 127, 0}, {ShieldEnergy, 8, 20, 0, 20, 0},   {WeaponEnergy, 0, 20, 20, 19, 21},
      {WeaponEnergy, 3, 20, 20, 20, 20}, {WeaponEnergy, 8, 0, 20, 0, 20},   {WeaponEnergy, 8, 20, 127, 20, 127},
      {WeaponEnergy, 8, 20, -1, 19, 0},  {WeaponEnergy, 8, 20, -2, 20, -2},
  };
  for (const Case& c : cases) {
    g.tickCount = c.tick;
    o.shield[0] = c.shield;
    o.energy[0] = c.energy;
    c.action(g, Player::Left);
    EXPECT_EQ(o.shield[0], c.endShield) << "tick " << int{c.tick} << " from " << int{c.shield} << "/" << int{c.energy};
    EXPECT_EQ(o.energy[0], c.endEnergy) << "tick " << int{c.tick} << " from " << int{c.shield} << "/" << int{c.energy};
  }
  // Both keys at once cancel out.
  g.tickCount = 4;
  // Tick 4 allows transfers and 20/20 leaves room both ways, so unchanged values can come only
  // from the two keys together.
  o.shield[8] = 20;
  o.energy[8] = 20;
  Hold({scan::KP1, scan::KP3});
  ReadRightControls(g);
  EXPECT_EQ(o.shield[8], 20);
  EXPECT_EQ(o.energy[8], 20);
}

TEST_F(FlightControls, BothFireKeysWithEnergyOnePayForTheTorpedoFirst) {
  o.energy[0] = 1;
  Hold({scan::E, scan::Q});
  ReadLeftControls(g);
  EXPECT_EQ(o.state[1], 1);
  EXPECT_EQ(o.energy[0], 0);
  EXPECT_EQ(o.phaserTimer[0], -1) << "the phaser found too little energy";

  // With energy to spare the phaser fires too.
  o.energy[8] = 5;
  Hold({scan::KP9, scan::KP7});
  ReadRightControls(g);
  EXPECT_NE(o.state[9], 0) << "launched (the beam may meet it at once)";
  EXPECT_EQ(o.phaserTimer[8], kPhaserFired);
  // One unit went to the torpedo and one to the phaser.
  EXPECT_EQ(o.energy[8], 3);
}

TEST_F(FlightControls, AtEnergyZeroOnlyTheTorpedoIsPaidThenEnginesAndCloakDrop) {
  o.energy[0] = 0;
  Hold({scan::X, scan::W, scan::S, scan::E, scan::Q});
  ReadLeftControls(g);
  EXPECT_EQ(o.state[0], 1) << "no jump at energy 0";
  // The refused jump still sets its latch, so the press is used up.
  EXPECT_EQ(o.latches[0], kPhotonLatch | kHyperLatch);
  EXPECT_EQ(o.controls[0], kImpulse | kCloak) << "switched on at energy 0";
  EXPECT_EQ(o.state[1], 1);
  EXPECT_EQ(o.energy[0], -1);
  EXPECT_EQ(o.phaserTimer[0], -1);

  // The torpedo took energy from 0 to -1 after the switches were read, so only this second pass
  // turns them off.
  ReadLeftControls(g);
  EXPECT_EQ(o.controls[0], 0) << "keys held, but energy is negative";
  EXPECT_EQ(o.state[2], 0);
}

TEST_F(FlightControls, HyperspaceNeedsAFreshPressOnceRefused) {
  // One short of the 8 units a jump takes.
  o.energy[0] = 7;
  Hold({scan::X});
  ReadLeftControls(g);
  EXPECT_EQ(o.state[0], 1);
  o.energy[0] = 8;
  ReadLeftControls(g);
  EXPECT_EQ(o.state[0], 1) << "still the same press";
  EXPECT_EQ(o.energy[0], 8);
  Release({scan::X});
  // The latch clears only when a pass sees the key up; releasing and pressing again between two
  // reads would go unnoticed.
  ReadLeftControls(g);
  EXPECT_EQ(o.latches[0], 0);
  Hold({scan::X});
  ReadLeftControls(g);
  EXPECT_EQ(o.state[0], 0) << "jumped";
  EXPECT_EQ(o.energy[0], 0);
}

TEST_F(FlightControls, PhotonKeyLaunchesOncePerPressIntoTheLowestFreeSlot) {
  // Fills all of the right player's torpedo slots.
  for (int t = 9; t <= 15; ++t) o.state[t] = 1;
  Hold({scan::KP9});
  ReadRightControls(g);
  EXPECT_EQ(o.latches[8], kPhotonLatch) << "latched although nothing left";
  // A launch that finds no slot costs nothing.
  EXPECT_EQ(o.energy[8], 127);
  // Two free slots show that the lower one is chosen.
  o.state[12] = 0;
  o.state[14] = 0;
  ReadRightControls(g);
  EXPECT_EQ(o.state[12], 0) << "a slot freed while the key stays down";
  Release({scan::KP9});
  ReadRightControls(g);
  Hold({scan::KP9});
  ReadRightControls(g);
  EXPECT_EQ(o.state[12], 1);
  EXPECT_EQ(o.state[14], 0);
  EXPECT_EQ(o.energy[8], 126);

  // Held while energy is negative the latch stays clear, so the torpedo
  // leaves as soon as energy is back at 0.
  o.energy[0] = -1;
  Hold({scan::E});
  ReadLeftControls(g);
  EXPECT_EQ(o.latches[0] & kPhotonLatch, 0);
  EXPECT_EQ(o.state[1], 0);
  o.energy[0] = 0;
  ReadLeftControls(g);
  EXPECT_EQ(o.state[1], 1);
  EXPECT_EQ(o.energy[0], -1);
}

}  // namespace
}  // namespace zv
