#include "combat/combat.h"
#include "state/timing.h"
#include "gfx/gfx.h"
#include "sound/sound.h"
#include "util/fixed.h"
#include "state/random.h"

namespace zv {

namespace {

inline constexpr uint8_t kHyperTurn = 32;    // the cloud turns back
inline constexpr uint8_t kHyperFinish = 64;  // the ship comes out
inline constexpr int kExplosionFrames = 128;

constexpr int FirstParticle(Player p) { return p == Player::Left ? 0 : kHyperParticles; }

// Adds a step to a particle's 32-bit position and wraps its whole part
// around the screen.
void MoveParticle(uint16_t& whole, uint16_t& frac, int32_t step, int size) {
  const int32_t v = WrapAdd(Join(whole, frac), step);
  whole = static_cast<uint16_t>(WrapOnce(Whole(v), 0, size));
  frac = Frac(v);
}

void SeedParticles(Game& g, int first, int count, uint16_t x, uint16_t y) {
  auto& ps = g.particles;
  for (int i = first; i < first + count; ++i) {
    ps.xFrac[i] = 0;
    ps.yFrac[i] = 0;
    ps.x[i] = x;
    ps.y[i] = y;
    ps.vx[i] = static_cast<int16_t>(Random(g));
    ps.vy[i] = static_cast<int16_t>(Random(g));
  }
}

void XorParticles(Game& g, int first, int count) {
  const Screen s = ScreenOf(g);
  for (int i = first; i < first + count; ++i) XorPixel(s, g.particles.x[i], g.particles.y[i]);
}

// The jump's velocity: the displacement divided by 64, as 16.16.
void SetJumpVelocity(int16_t& whole, uint16_t& frac, int16_t d) {
  whole = static_cast<int16_t>(d >> 6);
  frac = static_cast<uint16_t>(d << 10);
}

// An explosion needs all 90 particles, so a hyperspace effect still running
// for the other ship is stopped: its cloud is erased and the ship stays away
// for the rest of the match, which the explosion ends.
void StopHyperspaceEffects(Game& g) {
  for (Player p : {Player::Left, Player::Right}) {
    uint8_t& counter = g.hyperCounter[static_cast<int>(p)];
    if (counter == 0) continue;
    Machine::InterruptGuard guard(g.machine);
    XorParticles(g, FirstParticle(p), kHyperParticles);
    counter = 0;
  }
}

}  // namespace

void StartHyperspace(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  {
    Machine::InterruptGuard guard(g.machine);
    o.state[s] = 0;
    o.redraw[s] = 0;
  }
  const uint16_t nx = RandomX(g);
  o.x[s] = nx;
  SetJumpVelocity(o.vx[s], o.vxFrac[s], static_cast<int16_t>(PlainDiff(nx, o.drawnX[s])));
  const uint16_t ny = RandomY(g);
  o.y[s] = ny;
  SetJumpVelocity(o.vy[s], o.vyFrac[s], static_cast<int16_t>(PlainDiff(ny, o.drawnY[s])));
  SeedParticles(g, FirstParticle(p), kHyperParticles, o.drawnX[s], o.drawnY[s]);
  XorParticles(g, FirstParticle(p), kHyperParticles);  // 32 on one pixel: nothing shows yet
  ++g.hyperCounter[static_cast<int>(p)];
  g.soundRequest |= sound::kHyperspace;
}

void HyperspaceStep(Game& g, Player p) {
  const int s = ShipSlot(p);
  const int first = FirstParticle(p);
  auto& o = g.objects;
  auto& ps = g.particles;
  uint8_t& counter = g.hyperCounter[static_cast<int>(p)];
  const uint8_t c = counter;
  if (c == 0) return;
  counter = static_cast<uint8_t>(c + 1);
  if (c == kHyperTurn) {
    for (int i = first; i < first + kHyperParticles; ++i) {
      // Two's complement: -32768 stays -32768 and keeps its direction.
      ps.vx[i] = static_cast<int16_t>(-ps.vx[i]);
      ps.vy[i] = static_cast<int16_t>(-ps.vy[i]);
    }
  }
  if (c == kHyperFinish) {
    HyperspaceLanding(g, p);
    return;
  }
  const Screen screen = ScreenOf(g);
  const int32_t shipVx = Join(o.vx[s], o.vxFrac[s]);
  const int32_t shipVy = Join(o.vy[s], o.vyFrac[s]);
  for (int i = first; i < first + kHyperParticles; ++i) {
    XorPixel(screen, ps.x[i], ps.y[i]);
    MoveParticle(ps.x[i], ps.xFrac[i], WrapAdd(2 * int32_t{ps.vx[i]}, shipVx), kScreenWidth);
    MoveParticle(ps.y[i], ps.yFrac[i], WrapAdd(4 * int32_t{ps.vy[i]}, shipVy), kScreenHeight);
    XorPixel(screen, ps.x[i], ps.y[i]);
  }
}

// The ship materialises, at rest, where its block's first particle ended.
void HyperspaceLanding(Game& g, Player p) {
  const int s = ShipSlot(p);
  const int first = FirstParticle(p);
  auto& o = g.objects;
  auto& ps = g.particles;
  XorParticles(g, first, kHyperParticles);
  g.hyperCounter[static_cast<int>(p)] = 0;
  o.redraw[s] |= 1;
  o.state[s] |= 1;
  o.x[s] = o.drawnX[s] = ps.x[first];
  o.y[s] = o.drawnY[s] = ps.y[first];
  o.vx[s] = o.vy[s] = 0;
  o.vxFrac[s] = o.vyFrac[s] = 0;
  o.xFrac[s] = o.yFrac[s] = 0;
  g.soundRequest &= static_cast<uint8_t>(~sound::kHyperspace);
}

void DestroyShip(Game& g, Player p) {
  const int s = ShipSlot(p);
  auto& o = g.objects;
  HideShip(g, p);
  {
    Machine::InterruptGuard guard(g.machine);
    o.redraw[s] = 0;
    o.state[s] = 0;
    o.turnRate[s] = 0;
    o.controls[s] = 0;
  }
  if (p == Player::Left) {
    ++g.rightScore;
  } else {
    ++g.leftScore;
  }
  ExplodeShip(g, s);
  g.machine.Jump(Entry::Attract);
}

void ExplodeShip(Game& g, int slot) {
  Machine& m = g.machine;
  auto& o = g.objects;
  auto& ps = g.particles;
  g.soundRequest = sound::kExplosion;  // the speaker is the explosion's now
  StopHyperspaceEffects(g);
  SeedParticles(g, 0, kParticles, o.drawnX[slot], o.drawnY[slot]);
  XorParticles(g, 0, kParticles);
  const Screen screen = ScreenOf(g);
  for (int k = 1; k <= kExplosionFrames; ++k) {
    // Frame k offers a click every k particle steps: a crackle that thins out.
    int countdown = k;
    for (int i = 0; i < kParticles; ++i) {
      XorPixel(screen, ps.x[i], ps.y[i]);
      MoveParticle(ps.x[i], ps.xFrac[i], ps.vx[i], kScreenWidth);
      MoveParticle(ps.y[i], ps.yFrac[i], ps.vy[i], kScreenHeight);
      XorPixel(screen, ps.x[i], ps.y[i]);
      if (--countdown == 0) {
        if (g.soundEnabled) m.SpeakerClick(static_cast<uint8_t>((Random(g) >> 9) & 1));
        countdown = k;
      }
      m.Spend(kExplosionParticleSpan);
    }
  }
  XorParticles(g, 0, kParticles);
  m.SpeakerOff();
  m.Spend(kExplosionDelaySpan);
}

}  // namespace zv
