/*
 * Checks that the game plays the same way twice from the same state, by making it go back and
 * replay its own recent ticks. At a pass point of the match a snapshot is kept, then GoBack is
 * thrown with an older one. While the ticks are played again, AfterTick compares each with what
 * the first run left, and AtPassPoint compares everything once the clock is back where it left
 * off. The first difference ends the program. Attach must come before any tick, since AfterTick
 * uses the game it stores.
 */
#include "host/sync_test.h"

#include <cstdlib>
#include <utility>

#include "host/headless_host.h"
#include "host/trace.h"

namespace zv {

// A streamed input log keeps the bytes a sync test may go back over.
static_assert(kMaxSyncTestTicks < HeadlessHost::kKeptTicks);

namespace {

std::string Was(const std::string& field, const std::string& now, const std::string& first) {
  return field + " is " + now + ", the first run's " + first;
}

template <typename T>
std::string WasNumber(const std::string& field, const T& now, const T& first) {
  return Was(field, std::to_string(static_cast<unsigned long long>(now)),
             std::to_string(static_cast<unsigned long long>(first)));
}

// What differs between the game's memory of a re-run and of the first run.
std::string StateDifference(const State& now, const State& first, uint64_t tick) {
  // The trace fields go first because they give a name and both values. Callers come here once
  // they know something differs, so the last return keeps the answer from ever being empty.
  const auto a = TraceFields(TraceLine(now, tick));
  const auto b = TraceFields(TraceLine(first, tick));
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return Was(a[i].first, a[i].second, b[i].second);
  if (now.particles != first.particles) return "the particles differ";
  if (now.keyStateTable != first.keyStateTable) return "the key table differs";
  if (now.rowTable != first.rowTable) return "the row table differs";
  if (now.tickMode != first.tickMode) return "the tick handler differs";
  if (now.savedVideoMode != first.savedVideoMode)
    return WasNumber("savedVideoMode", now.savedVideoMode, first.savedVideoMode);
  return "the game's memory differs";
}

std::string VideoDifference(const std::array<uint8_t, kVideoBytes>& now,
                            const std::array<uint8_t, kVideoBytes>& first) {
  for (size_t i = 0; i < kVideoBytes; ++i)
    if (now[i] != first[i]) return WasNumber("display memory byte " + std::to_string(i), now[i], first[i]);
  return {};
}

std::string RegisterDifference(const Machine::Registers& now, const Machine::Registers& first) {
  using R = Machine::Registers;
  // Each value is widened to one type so that a single loop can compare and print them all. The
  // whole-struct comparison after the loop catches what the table does not name.
  const std::pair<const char*, unsigned long long (*)(const R&)> fields[] = {
      {"the machine's clock", [](const R& r) -> unsigned long long { return r.now; }},
      {"the machine's tick count", [](const R& r) -> unsigned long long { return r.ticks; }},
      {"the position in the key stream", [](const R& r) -> unsigned long long { return r.keysDelivered; }},
      {"the interrupt flag", [](const R& r) -> unsigned long long { return r.interruptsEnabled; }},
      {"the handler flag", [](const R& r) -> unsigned long long { return r.inHandler; }},
      {"the tick divisor", [](const R& r) -> unsigned long long { return r.tickDivisor; }},
      {"the last scan byte", [](const R& r) -> unsigned long long { return r.scanByte; }},
      {"the video mode", [](const R& r) -> unsigned long long { return r.videoMode; }},
      {"port 0x61", [](const R& r) -> unsigned long long { return r.port61; }},
      {"the speaker's divisor", [](const R& r) -> unsigned long long { return r.speakerDivisor; }},
      {"the time of day", [](const R& r) -> unsigned long long { return r.timeOfDay; }},
      {"the midnight flag", [](const R& r) -> unsigned long long { return r.midnightFlag; }},
  };
  for (const auto& [name, value] : fields)
    if (value(now) != value(first)) return WasNumber(name, value(now), value(first));
  if (now != first) return "the machine's handlers differ";
  return {};
}

}  // namespace

// One slot more than ticksBack lets the current tick and the oldest one in reach live side by
// side. With ticksBack 8 there are 9 slots: tick 20 uses slot 2 and tick 12 slot 3.
SyncTest::SyncTest(Host& inner, int ticksBack)
    : ForwardingHost(inner),
      ticksBack_(ticksBack),
      kept_(static_cast<size_t>(ticksBack) + 1),
      firstRuns_(static_cast<size_t>(ticksBack) + 1) {}

void SyncTest::Attach(Game& g) {
  game_ = &g;
  g.passWatch = this;
}

void SyncTest::AtPassPoint(Game& g, MatchPoint at) {
  const uint64_t tick = g.machine.TicksDelivered();
  const Cycle now = g.machine.Now();
  inMatch_ = true;
  // The end of a re-run is told by the clock and not by the tick, because one tick can hold
  // several pass points. Landing beyond the origin's cycle is already a difference, as the first
  // run stopped exactly there.
  if (rerunning_ && now >= origin_.machine.now) {
    if (now > origin_.machine.now)
      Differs("the re-run passes the pass point it went back from (cycle " + std::to_string(origin_.machine.now) +
              ") at cycle " + std::to_string(now));
    // Back where it went back from: all of it must be as the first run left it.
    std::string what;
    if (g.passes != origin_.state.passes || !(static_cast<const State&>(g) == origin_.state)) {
      what = StateDifference(g, origin_.state, tick);
    } else if (at != origin_.at) {
      what = "the match loop is at another point of its pass";
    } else {
      what = RegisterDifference(g.machine.registers(), origin_.machine);
      if (what.empty() && g.machine.video != origin_.video) what = VideoDifference(g.machine.video, origin_.video);
    }
    if (!what.empty()) Differs("at the pass point gone back from: " + what);
    // Play goes on from here as a first run. The return below skips the search for an older
    // snapshot, which would otherwise send the game back from this same point without end.
    rerunning_ = false;
    return;  // on from here, without going back again
  }
  // A later pass point of the same tick writes over the earlier one, so a slot holds the newest.
  // Re-runs refresh their slots too, but leave before they could go back again.
  Kept& slot = kept_[tick % kept_.size()];
  TakeSnapshot(g, at, slot.snapshot);
  slot.valid = true;
  if (rerunning_) return;

  // The oldest snapshot of this match within reach: the newest of tick
  // `tick - ticksBack`, or of the match's first pass point if it is younger.
  const uint64_t first = tick >= static_cast<uint64_t>(ticksBack_) ? tick - static_cast<uint64_t>(ticksBack_) : 0;
  // Oldest first: with ticksBack 8 at tick 20 this tries 12 to 19 and takes the first that fits.
  // The tick check turns away a slot still holding a snapshot from an earlier round of the ring.
  for (uint64_t t = first; t < tick; ++t) {
    const Kept& back = kept_[t % kept_.size()];
    if (!back.valid || back.snapshot.machine.ticks != t) continue;
    // This has to be a copy, since the re-run's pass points in this tick write into the same slot.
    // The thrown pointer leads into kept_, so the snapshot must be restored before the next pass
    // point is taken.
    origin_ = slot.snapshot;
    rerunning_ = true;
    rerunFrom_ = t;
    ++rollbacks_;
    ticksRerun_ += tick - t;
    throw GoBack{&back.snapshot};
  }
}

void SyncTest::AfterTick(uint64_t tick) {
  const Game& g = *game_;
  if (rerunning_) {
    const FirstRun& first = firstRuns_[tick % firstRuns_.size()];
    // lastTick_ stands still during a re-run, so it marks how far the first run came. The second
    // test catches a slot that holds some other tick.
    if (tick > lastTick_ || first.tick != tick) Differs("the re-run delivers a tick the first run never reached");
    if (!(static_cast<const State&>(g) == first.state)) Differs(StateDifference(g, first.state, tick));
    if (g.machine.video != first.video) Differs(VideoDifference(g.machine.video, first.video));
    return;
  }
  lastTick_ = tick;
  if (g.tickMode != TickMode::Match && inMatch_) {
    // Out of the match: its snapshots are of no use to the next.
    for (Kept& k : kept_) k.valid = false;
    inMatch_ = false;
  }
  if (inMatch_) {
    FirstRun& first = firstRuns_[tick % firstRuns_.size()];
    first.tick = tick;
    first.state = g;
    first.video = g.machine.video;
  }
  // Reached by first runs only, so the inner host hears of each tick once, however often it is
  // replayed.
  inner_.AfterTick(tick);
}

// Does not return: the throw ends the run at the first difference, and the callers count on that
// by going on as if all had matched.
void SyncTest::Differs(const std::string& what) {
  const uint64_t tick = game_ != nullptr ? game_->machine.TicksDelivered() : 0;
  mismatch_ = "sync test: tick " + std::to_string(tick) + ", played again from tick " + std::to_string(rerunFrom_) +
              ": " + what;
  throw ProgramEnd{1};
}

}  // namespace zv
