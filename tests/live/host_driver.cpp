// A stand-in program for the window host, built by host_*.sh without the
// game: `host_driver unit` checks the host's parts that need no display;
// `host_driver window RECORD [options]` runs a test picture in the window and
// writes every key byte the machine delivered to RECORD.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "state/keys.h"
#include "host/live/display.h"
#include "host/live/keymap.h"
#include "host/live/live_clock.h"
#include "host/live/live_host.h"
#include "host/live/picture_scaler.h"
#include "machine/machine.h"
#include "driver_checks.h"

namespace {

using namespace zv;
using namespace zv::live;
using namespace zv::driver;

// ---- Keys ----

void TestKeyPlaces() {
  struct Case {
    SDL_Scancode place;
    bool laptop;
    Bytes downUp;
  };
  const Case cases[] = {
      {SDL_SCANCODE_Q, true, {0x10, 0x90}},
      {SDL_SCANCODE_A, true, {0x1E, 0x9E}},
      {SDL_SCANCODE_Z, true, {0x2C, 0xAC}},
      {SDL_SCANCODE_C, true, {0x2E, 0xAE}},
      {SDL_SCANCODE_F2, true, {0x3C, 0xBC}},
      {SDL_SCANCODE_ESCAPE, true, {0x01, 0x81}},
      {SDL_SCANCODE_UP, true, {0xE0, 0x48, 0xE0, 0xC8}},
      {SDL_SCANCODE_LEFT, true, {0xE0, 0x4B, 0xE0, 0xCB}},
      {SDL_SCANCODE_RCTRL, true, {0xE0, 0x1D, 0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, true, {0xE0, 0x38, 0xE0, 0xB8}},
      {SDL_SCANCODE_KP_ENTER, true, {0xE0, 0x1C, 0xE0, 0x9C}},
      {SDL_SCANCODE_KP_DIVIDE, true, {0xE0, 0x35, 0xE0, 0xB5}},
      {SDL_SCANCODE_DELETE, true, {0xE0, 0x53, 0xE0, 0xD3}},
      {SDL_SCANCODE_PAGEDOWN, true, {0xE0, 0x51, 0xE0, 0xD1}},
      {SDL_SCANCODE_LGUI, true, {0xE0, 0x5B, 0xE0, 0xDB}},
      {SDL_SCANCODE_APPLICATION, true, {0xE0, 0x5D, 0xE0, 0xDD}},
      {SDL_SCANCODE_KP_7, true, {0x47, 0xC7}},
      {SDL_SCANCODE_KP_5, false, {0x4C, 0xCC}},
      {SDL_SCANCODE_KP_0, true, {0x52, 0xD2}},
      {SDL_SCANCODE_KP_PERIOD, true, {0x53, 0xD3}},
      {SDL_SCANCODE_KP_MULTIPLY, true, {0x37, 0xB7}},
      {SDL_SCANCODE_NONUSBACKSLASH, true, {0x56, 0xD6}},
      {SDL_SCANCODE_PRINTSCREEN, true, {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
      {SDL_SCANCODE_PAUSE, true, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      // The laptop block, and the same places as themselves without it.
      {SDL_SCANCODE_7, true, {0x47, 0xC7}},
      {SDL_SCANCODE_9, true, {0x49, 0xC9}},
      {SDL_SCANCODE_U, true, {0x4B, 0xCB}},
      {SDL_SCANCODE_I, true, {0x4C, 0xCC}},
      {SDL_SCANCODE_O, true, {0x4D, 0xCD}},
      {SDL_SCANCODE_J, true, {0x4F, 0xCF}},
      {SDL_SCANCODE_L, true, {0x51, 0xD1}},
      {SDL_SCANCODE_M, true, {0x32, 0xB2}},
      {SDL_SCANCODE_6, true, {0x07, 0x87}},
      {SDL_SCANCODE_7, false, {0x08, 0x88}},
      {SDL_SCANCODE_K, false, {0x25, 0xA5}},
      // Keys the PC lacks send nothing.
      {SDL_SCANCODE_AUDIOMUTE, true, {}},
      {SDL_SCANCODE_F13, true, {}},
  };
  for (const Case& c : cases) {
    KeyTranslator keys(c.laptop);
    Bytes out;
    keys.KeyDown(c.place, false, out);
    keys.KeyUp(c.place, out);
    char what[64];
    std::snprintf(what, sizeof what, "key %s%s", SDL_GetScancodeName(c.place), c.laptop ? "" : " (no laptop keys)");
    CheckBytes(what, out, c.downUp);
  }
}

void TestKeySequences() {
  using A = KeyTranslator::HostAction;
  {  // Repeats send the make code again; one break at the end.
    KeyTranslator keys(true);
    Bytes out;
    keys.KeyDown(SDL_SCANCODE_W, false, out);
    keys.KeyDown(SDL_SCANCODE_W, true, out);
    keys.KeyDown(SDL_SCANCODE_W, true, out);
    keys.KeyUp(SDL_SCANCODE_W, out);
    keys.KeyUp(SDL_SCANCODE_W, out);  // not held any more: nothing
    CheckBytes("repeat", out, {0x11, 0x11, 0x11, 0x91});
  }
  {  // Alt+Enter and F11 are the host's, repeats and ups included; Alt itself reaches the game.
    KeyTranslator keys(true);
    Bytes out;
    keys.KeyDown(SDL_SCANCODE_LALT, false, out);
    CHECK(keys.KeyDown(SDL_SCANCODE_RETURN, false, out) == A::ToggleFullscreen);
    CHECK(keys.KeyDown(SDL_SCANCODE_RETURN, true, out) == A::None);
    keys.KeyUp(SDL_SCANCODE_RETURN, out);
    keys.KeyUp(SDL_SCANCODE_LALT, out);
    CHECK(keys.KeyDown(SDL_SCANCODE_F11, false, out) == A::ToggleFullscreen);
    CHECK(keys.KeyDown(SDL_SCANCODE_F11, true, out) == A::None);
    keys.KeyUp(SDL_SCANCODE_F11, out);
    // Enter alone is the game's.
    CHECK(keys.KeyDown(SDL_SCANCODE_RETURN, false, out) == A::None);
    keys.KeyUp(SDL_SCANCODE_RETURN, out);
    CheckBytes("alt+enter, f11, enter", out, {0x38, 0xB8, 0x1C, 0x9C});
  }
  {  // Ctrl+Alt+Del reaches the game; Ctrl+Pause is Break.
    KeyTranslator keys(true);
    Bytes out;
    keys.KeyDown(SDL_SCANCODE_LCTRL, false, out);
    keys.KeyDown(SDL_SCANCODE_LALT, false, out);
    keys.KeyDown(SDL_SCANCODE_DELETE, false, out);
    keys.KeyUp(SDL_SCANCODE_DELETE, out);
    keys.KeyUp(SDL_SCANCODE_LALT, out);
    keys.KeyDown(SDL_SCANCODE_PAUSE, false, out);
    keys.KeyDown(SDL_SCANCODE_PAUSE, true, out);
    keys.KeyUp(SDL_SCANCODE_PAUSE, out);
    keys.KeyUp(SDL_SCANCODE_LCTRL, out);
    CheckBytes("ctrl+alt+del, ctrl+pause", out,
               {0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
  }
  {  // Losing the keyboard lets go of everything held, once; a held shortcut is forgotten.
    KeyTranslator keys(true);
    Bytes out;
    keys.KeyDown(SDL_SCANCODE_E, false, out);
    keys.KeyDown(SDL_SCANCODE_RIGHT, false, out);
    keys.KeyDown(SDL_SCANCODE_I, false, out);
    keys.KeyDown(SDL_SCANCODE_F11, false, out);
    keys.KeyDown(SDL_SCANCODE_D, false, out);
    keys.KeyUp(SDL_SCANCODE_D, out);
    out.clear();
    keys.ReleaseAll(out);
    CheckBytes("release all", out, {0x92, 0xCC, 0xE0, 0xCD});
    out.clear();
    keys.ReleaseAll(out);
    keys.KeyUp(SDL_SCANCODE_E, out);
    CheckBytes("release all twice", out, {});
    CHECK(keys.KeyDown(SDL_SCANCODE_F11, false, out) == A::ToggleFullscreen);
  }
}

// ---- Clock ----

__extension__ typedef unsigned __int128 Wide;

void TestClock() {
  const auto exactNanos = [](Cycle c) {
    return static_cast<int64_t>((static_cast<Wide>(c) * 1'000'000'000u + kTimerHz - 1) / kTimerHz);
  };
  const Cycle cycles[] = {0, 1, kTickCycles, kTimerHz - 1, kTimerHz, TickStamp(728),
                          TickStamp(72'800'000), Cycle(1) << 50};
  for (Cycle c : cycles) {
    CHECK(CyclesToNanos(c) == exactNanos(c));
    // Back and forth: the cycle due at a cycle's own deadline is that cycle,
    // and a nanosecond before it the one before.
    CHECK(NanosToCycles(CyclesToNanos(c)) == c);
    if (c > 0) CHECK(NanosToCycles(CyclesToNanos(c) - 1) == c - 1);
  }
  CHECK(NanosToCycles(-5) == 0);
  CHECK(NanosToCycles(1'000'000'000) == kTimerHz);
  CHECK(CyclesToNanos(kTimerHz) == 1'000'000'000);

  VirtualClock clock;
  const WallTime t0 = SteadyClock::now();
  clock.Start(TickStamp(100), t0);
  CHECK(clock.Deadline(TickStamp(100)) == t0);
  CHECK(clock.CycleAt(t0) == TickStamp(100));
  CHECK(clock.Deadline(TickStamp(100) + kTimerHz) == t0 + std::chrono::seconds(1));
  clock.Delay(std::chrono::milliseconds(250));
  CHECK(clock.Deadline(TickStamp(100)) == t0 + std::chrono::milliseconds(250));
}

void TestLateness() {
  LatenessRecord r;
  CHECK(r.Quantile(0.5) == Nanos(0) && r.Rate() == 0.0);
  const WallTime t0 = SteadyClock::now();
  // 98 ticks 15 us late, one 2 ms late, one 300 ms late, over 99 periods of 1/72.8 s.
  for (int i = 0; i < 100; ++i) {
    const Nanos late = i == 50 ? Nanos(2'000'000) : i == 70 ? Nanos(300'000'000) : Nanos(15'000);
    r.Add(late, t0 + Nanos(CyclesToNanos(TickStamp(static_cast<uint64_t>(i)))));
  }
  r.Add(Nanos(-4), t0 + Nanos(CyclesToNanos(TickStamp(100))));  // early counts as on time
  CHECK(r.Count() == 101);
  CHECK(r.Quantile(0.5) == Nanos(20'000));  // to the 10 us step above
  CHECK(r.Quantile(0.99) == Nanos(2'010'000));
  CHECK(r.Quantile(1.0) == Nanos(300'000'000));
  CHECK(r.Worst() == Nanos(300'000'000));
  CHECK(std::abs(r.Rate() - 1193182.0 / 16390.0) < 0.01);
}

// ---- Picture ----

void TestLayout() {
  struct RectCase {
    Size out;
    bool square;
    Rect want;
  };
  const RectCase rects[] = {
      {{1280, 960}, false, {0, 0, 1280, 960}},
      {{1920, 1080}, false, {240, 0, 1440, 1080}},  // pillarbox
      {{1000, 1000}, false, {0, 125, 1000, 750}},   // letterbox
      {{1001, 600}, false, {100, 0, 800, 600}},
      {{1920, 1080}, true, {0, 240, 1920, 600}},    // 3 x 640 x 200
      {{1279, 1000}, true, {319, 400, 640, 200}},   // whole multiples only
      {{320, 480}, true, {0, 190, 320, 100}},       // smaller than one: fit the shape
      {{0, 0}, false, {0, 0, 0, 0}},
  };
  for (const RectCase& c : rects) {
    const Rect got = PictureRect(c.out, c.square);
    if (!(got == c.want)) {
      std::fprintf(stderr, "PictureRect(%dx%d%s) = %d,%d %dx%d\n", c.out.w, c.out.h, c.square ? " square" : "",
                   got.x, got.y, got.w, got.h);
      ++failures;
    }
  }
  CHECK((Prescale({0, 0, 1440, 1080}, {16384, 16384}) == Size{2, 5}));
  CHECK((Prescale({0, 0, 320, 240}, {16384, 16384}) == Size{1, 1}));
  CHECK((Prescale({0, 0, 5760, 4320}, {16384, 16384}) == Size{3, 8}));
  CHECK((Prescale({0, 0, 2880, 2160}, {2048, 1024}) == Size{3, 5}));

  struct SizeCase {
    Size desktop;
    int scale;
    bool square;
    Size want;
  };
  const SizeCase sizes[] = {
      {{1920, 1050}, 0, false, {960, 720}},
      {{2560, 1400}, 0, false, {1600, 1200}},
      {{1280, 1024}, 0, false, {960, 720}},
      {{800, 600}, 0, false, {640, 480}},
      {{640, 480}, 0, false, {576, 432}},  // a desktop too small for 640 x 480
      {{1920, 1050}, 0, true, {1600, 500}},
      {{1920, 1050}, 3, false, {1920, 1440}},  // asked for: given, whatever the desktop
      {{1920, 1050}, 2, true, {1280, 400}},
  };
  for (const SizeCase& c : sizes) {
    const Size got = DefaultWindowSize(c.desktop, c.scale, c.square);
    if (!(got == c.want)) {
      std::fprintf(stderr, "DefaultWindowSize(%dx%d, %d%s) = %dx%d\n", c.desktop.w, c.desktop.h, c.scale,
                   c.square ? " square" : "", got.w, got.h);
      ++failures;
    }
  }
}

void TestExpand() {
  Picture video{};
  video[0] = 0x80;                     // (0,0)
  video[0x2000] = 0x01;                // (7,1)
  video[0x2000 + 80 * 99 + 79] = 0x01;  // (639,199)
  video[80 + 1] = 0x40;                // (9,2)
  const Size pre{2, 3};
  const int pitch = 640 * pre.w + 6;  // rows wider than the picture keep their slack
  std::vector<uint32_t> px(static_cast<size_t>(pitch) * 200 * pre.h, 0x12345678);
  ExpandPicture(video, pre, LitColour(1), px.data(), pitch);
  int lit = 0;
  for (int y = 0; y < 200 * pre.h; ++y)
    for (int x = 0; x < 640 * pre.w; ++x) {
      const uint32_t p = px[static_cast<size_t>(y) * pitch + x];
      const int sx = x / pre.w, sy = y / pre.h;
      const bool want = (sx == 0 && sy == 0) || (sx == 7 && sy == 1) || (sx == 639 && sy == 199) ||
                        (sx == 9 && sy == 2);
      if (p != (want ? 0xFF33FF33u : kDark)) {
        if (failures < 20) std::fprintf(stderr, "expand: pixel (%d,%d) = %08X\n", x, y, p);
        ++failures;
      }
      lit += want;
    }
  CHECK(lit == 4 * pre.w * pre.h);
  CHECK(px[640 * pre.w] == 0x12345678);
  CHECK(LitColour(0) == 0xFFFFFFFF && LitColour(2) == 0xFFFFB000 && LitColour(9) == 0xFFFFFFFF);
}

// The scaler against linear filtering worked out in floating point, for
// enlargements, an exact size and a reduction; and a picture changed in a few
// rows redraws those rows alone, to the same pixels as drawing it afresh.
void TestScaler() {
  Picture video{};
  uint32_t seed = 12345;
  for (uint8_t& b : video) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  ShadeRamp identity{};
  for (int k = 0; k <= kFullShade; ++k) identity[static_cast<size_t>(k)] = static_cast<uint32_t>(k);
  auto lit = [&video](int x, int y) { return (video[VideoRowOffset(y) + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1; };
  // Where output pixel i of `out` samples `count` x `pre` texels: the two
  // texels and the second's share.
  auto sample = [](int i, int out, int count, int pre, int& t0, int& t1, double& f) {
    const double texels = static_cast<double>(count) * pre;
    const double u = std::clamp((i + 0.5) * texels / out - 0.5, 0.0, texels - 1);
    t0 = static_cast<int>(u);
    t1 = std::min(t0 + 1, static_cast<int>(texels) - 1);
    f = u - t0;
    t0 /= pre;
    t1 /= pre;
  };

  struct Case {
    Size rect, pre;
  };
  for (const Case& c : {Case{{1280, 960}, {2, 4}}, Case{{1440, 1080}, {2, 5}}, Case{{800, 600}, {1, 3}},
                        Case{{640, 200}, {1, 1}}, Case{{333, 250}, {1, 1}}}) {
    PictureScaler scaler;
    scaler.Configure(c.rect, c.pre, identity);
    std::vector<uint32_t> px(static_cast<size_t>(c.rect.w) * c.rect.h, 999);
    std::vector<RowSpan> spans;
    scaler.Draw(video, false, px.data(), c.rect.w, spans);
    CHECK(spans.size() == 1 && spans[0].first == 0 && spans[0].last == c.rect.h);
    int worst = 0;
    for (int j = 0; j < c.rect.h; ++j) {
      int r0, r1, c0, c1;
      double g, f;
      sample(j, c.rect.h, kPictureHeight, c.pre.h, r0, r1, g);
      for (int i = 0; i < c.rect.w; ++i) {
        sample(i, c.rect.w, kPictureWidth, c.pre.w, c0, c1, f);
        const double want = ((1 - g) * ((1 - f) * lit(c0, r0) + f * lit(c1, r0)) +
                             g * ((1 - f) * lit(c0, r1) + f * lit(c1, r1))) * kFullShade;
        worst = std::max(worst, std::abs(static_cast<int>(px[static_cast<size_t>(j) * c.rect.w + i]) -
                                         static_cast<int>(std::lround(want))));
      }
    }
    // Each of the two weights is taken to the nearest 256th: two steps at most.
    if (worst > 2) {
      std::fprintf(stderr, "scaler %dx%d: a pixel off by %d 256ths\n", c.rect.w, c.rect.h, worst);
      ++failures;
    }
  }

  const Size rect{1280, 960}, pre{2, 4};
  PictureScaler kept;
  kept.Configure(rect, pre, identity);
  std::vector<uint32_t> shown(static_cast<size_t>(rect.w) * rect.h);
  std::vector<RowSpan> spans;
  kept.Draw(video, false, shown.data(), rect.w, spans);
  kept.Draw(video, false, shown.data(), rect.w, spans);
  CHECK(spans.empty());
  Picture changed = video;
  changed[VideoRowOffset(57) + 3] ^= 0x10;
  changed[VideoRowOffset(199) + 79] ^= 0x01;
  kept.Draw(changed, false, shown.data(), rect.w, spans);
  PictureScaler fresh;
  fresh.Configure(rect, pre, identity);
  std::vector<uint32_t> want(shown.size());
  std::vector<RowSpan> all;
  fresh.Draw(changed, false, want.data(), rect.w, all);
  CHECK(shown == want);
  // Picture row 57 covers output rows 273.6 to 278.4, 199 the last 4.8.
  int redrawn = 0;
  for (const RowSpan& span : spans) {
    CHECK((span.first >= 272 && span.last <= 280) || (span.first >= 954 && span.last == 960));
    redrawn += span.last - span.first;
  }
  CHECK(redrawn >= 10 && redrawn <= 14);
  CHECK(ArgbShades(0xFFFFB000)[0] == kDark && ArgbShades(0xFFFFB000)[kFullShade] == 0xFFFFB000 &&
        ArgbShades(0xFFFFFFFF)[128] == 0xFF808080);
}

// ---- The host's clock and keys, without a window ----

struct Timer {
  WallTime start = SteadyClock::now();
  double Ms() const { return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count(); }
};

Cycle CyclesIn(std::chrono::milliseconds ms) { return NanosToCycles(Nanos(ms).count()); }

void TestPeekOrder() {
  LiveSettings settings;
  const Cycle a = CyclesIn(std::chrono::milliseconds(40));
  const Cycle b = CyclesIn(std::chrono::milliseconds(120));
  settings.script = {{a, 0x10}, {b, 0x90}};
  LiveHost host(settings, nullptr);
  const WallTime t0 = SteadyClock::now();
  CHECK(!host.PeekKey(0, 0));  // starts the clock: cycle 0 is now
  const Nanos startSpread = SteadyClock::now() - t0;
  // A live key that comes between the two scripted ones, at 80 ms.
  const uint8_t live[] = {0xE0, 0x48};
  host.PushKeyBytes(live, t0 + std::chrono::milliseconds(80));

  const Cycle limit = CyclesIn(std::chrono::milliseconds(200));
  const auto k1 = host.PeekKey(0, limit);
  CHECK(k1 && *k1 == (KeyEvent{a, 0x10}));
  host.PopKey();
  const auto k2 = host.PeekKey(a, limit);
  const Cycle at80 = CyclesIn(std::chrono::milliseconds(80));
  CHECK(k2 && k2->byte == 0xE0 && k2->stamp <= at80 && k2->stamp + NanosToCycles(startSpread.count()) + 1 >= at80);
  host.PopKey();
  const auto k3 = host.PeekKey(k2->stamp, limit);
  CHECK(k3 && k3->byte == 0x48 && k3->stamp == k2->stamp);  // a key's bytes share its stamp
  host.PopKey();
  const auto k4 = host.PeekKey(k3->stamp, limit);
  CHECK(k4 && *k4 == (KeyEvent{b, 0x90}));
  // Peeked, not taken: the same key again.
  const auto k4again = host.PeekKey(k3->stamp, limit);
  CHECK(k4again && *k4again == *k4);
  host.PopKey();

  // Nothing left: blocks to the limit's deadline, and no later than that.
  const auto none = host.PeekKey(b, limit);
  const double waited = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
  CHECK(!none);
  CHECK(waited >= 200.0 && waited < 215.0);

  // A live key from before `now` is stamped `now`; one after `limit`, `limit`.
  host.PushKeyBytes(std::span<const uint8_t>(live, 1), t0 + std::chrono::milliseconds(10));
  const auto early = host.PeekKey(limit, limit + 1000);
  CHECK(early && early->stamp == limit);
  host.PopKey();
  host.PushKeyBytes(std::span<const uint8_t>(live, 1), t0 + std::chrono::seconds(5));
  const auto late = host.PeekKey(limit, limit + 1000);
  CHECK(late && late->stamp == limit + 1000);
  host.PopKey();
}

void TestPeekWakes() {
  LiveHost host(LiveSettings{}, nullptr);
  CHECK(!host.PeekKey(0, 0));
  const Cycle far = CyclesIn(std::chrono::milliseconds(5000));
  {  // A key from the main thread ends the wait at once, stamped with its arrival.
    Timer t;
    std::thread main([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const uint8_t b[] = {0x3C};
      host.PushKeyBytes(b, SteadyClock::now());
    });
    const auto key = host.PeekKey(0, far);
    const double ms = t.Ms();
    main.join();
    CHECK(key && key->byte == 0x3C);
    CHECK(ms >= 49.0 && ms < 100.0);
    CHECK(key && key->stamp >= CyclesIn(std::chrono::milliseconds(49)) &&
          key->stamp <= CyclesIn(std::chrono::milliseconds(100)));
    host.PopKey();
  }
  {  // Closing the window ends the wait at once, and every later wait.
    Timer t;
    std::thread main([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      host.RequestQuit();
    });
    const auto key = host.PeekKey(CyclesIn(std::chrono::milliseconds(100)), far);
    main.join();
    CHECK(!key && host.QuitRequested());
    CHECK(t.Ms() < 100.0);
    host.WaitUntil(far * 4);
    CHECK(t.Ms() < 100.0);
  }
}

void TestWaitHoldsToWallClock() {
  // 73 ticks with uneven work between them still end one second (and 2.7 ms)
  // after the start: every deadline comes from the origin.
  LiveHost host(LiveSettings{}, nullptr);
  Timer t;
  host.WaitUntil(0);
  for (uint64_t tick = 1; tick <= 73; ++tick) {
    if (tick % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // late: catches up
    host.WaitUntil(TickStamp(tick));
    host.AfterTick(tick);
  }
  const double ms = t.Ms();
  const double want = 1000.0 * static_cast<double>(TickStamp(73)) / kTimerHz;
  CHECK(ms >= want && ms < want + 5.0);
  const LiveStats s = host.Stats();
  CHECK(s.ticks == 73);
  CHECK(s.lateWorstMs >= 5.0 && s.lateWorstMs < 25.0);  // the ticks after each sleep
  CHECK(s.lateMedianMs < 2.0);
  CHECK(s.resyncs == 0);

  // A stall past the limit: the clock moves on rather than rushing through the backlog.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  host.WaitUntil(TickStamp(74));
  Timer after;
  for (uint64_t tick = 75; tick <= 80; ++tick) host.WaitUntil(TickStamp(tick));
  CHECK(host.Stats().resyncs == 1);
  CHECK(after.Ms() > 75.0);  // six ticks at their own pace
  const std::string line = FormatLiveStats(host.Stats());
  CHECK(line.find("ticks 80 at ") == 0 && line.find(", resyncs 1") != std::string::npos);
}

void TestFrameExchange() {
  LiveHost host(LiveSettings{}, nullptr);
  Picture video{}, out{};
  Cycle at = 0;
  video[5] = 0xAA;
  host.AtSpendPoint(video, 100);
  CHECK(!host.TakeFrame(out, at));  // nobody asked
  host.RequestFrame();
  host.AtSpendPoint(video, 200);
  video[5] = 0x55;
  host.AtSpendPoint(video, 300);  // after the copy asked for: not taken
  CHECK(host.TakeFrame(out, at) && out[5] == 0xAA && at == 200);
  CHECK(!host.TakeFrame(out, at));
  host.VideoModeSet(6);  // a mode change asks for the cleared picture
  host.AtSpendPoint(video, 400);
  CHECK(host.TakeFrame(out, at) && out[5] == 0x55 && at == 400);
  // After a handler: not in a spend of a tick or less (its spend point is
  // near), nor after the keyboard handler, which draws nothing; after a
  // tick handler in a longer spend.
  host.RequestFrame();
  host.AfterHandler(video, 400 + kTickCycles);
  CHECK(!host.TakeFrame(out, at));
  const Cycle later = 400 + 2 * kTickCycles;
  host.PopKey();
  host.AfterHandler(video, later);
  CHECK(!host.TakeFrame(out, at));
  video[5] = 0x0F;
  host.AfterHandler(video, later);
  CHECK(host.TakeFrame(out, at) && out[5] == 0x0F && at == later);
}

int Unit() {
  TestKeyPlaces();
  TestKeySequences();
  TestClock();
  TestLateness();
  TestLayout();
  TestExpand();
  TestScaler();
  TestFrameExchange();
  TestPeekOrder();
  TestPeekWakes();
  TestWaitHoldsToWallClock();
  if (failures != 0) {
    std::fprintf(stderr, "%d failures\n", failures);
    return 1;
  }
  std::puts("unit: ok");
  return 0;
}

// ---- The window ----

// A picture whose every pixel is known: a left-half block on the top
// quarter, a hashed field below, and a one-pixel frame round the edge.
bool PatternPixel(int x, int y) {
  if (x == 0 || y == 0 || x == 639 || y == 199) return true;
  if (y < 50) return x < 320;
  if (y < 60) return false;
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (h & 1) != 0;
}

// With `inverted`, the lower half of the picture turned over: a change to
// some rows only, as most of a game's pictures are.
bool ShownPixel(int x, int y, bool inverted) { return PatternPixel(x, y) != (inverted && y >= 100); }

void DrawPattern(std::array<uint8_t, kVideoBytes>& video, bool inverted) {
  video.fill(0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (ShownPixel(x, y, inverted))
        video[VideoRowOffset(y) + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

struct FakeGame {
  Machine& machine;
  bool escape = false;
  bool inverted = false;
  bool dirty = true;
  static void OnKey(void* p) {
    auto* g = static_cast<FakeGame*>(p);
    const uint8_t b = g->machine.ReadScanByte();
    if (b == 0x01) g->escape = true;
    if (b == 0x39) {  // Space: the lower half turns over
      g->inverted = !g->inverted;
      g->dirty = true;
    }
  }
  static void OnTick(void*) {}
};

int Window(int argc, char** argv) {
  LiveSettings settings;
  const std::string record = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--square") settings.squareAspect = true;
    else if (a == "--fullscreen") settings.fullscreen = true;
    else if (a == "--no-laptop-keys") settings.laptopKeys = false;
    else if (a.rfind("--scale=", 0) == 0) settings.scale = std::atoi(a.c_str() + 8);
    else if (a.rfind("--palette=", 0) == 0) settings.palette = std::atoi(a.c_str() + 10);
    else {
      std::fprintf(stderr, "host_driver: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::string why;
  auto host = OpenLiveHost(settings, why);
  if (!host) {
    NoDisplayHost none;
    Machine machine(none, 0);
    if (!machine.ProbeVideoMemory()) machine.DosPrintString("no display");
    std::fprintf(stderr, "host_driver: %s\n", why.c_str());
    return 1;
  }
  std::vector<KeyEvent> delivered;
  const int status = RunLive(*host, [&](Host& h) {
    Machine machine(h, 0);
    machine.recordKeys = true;
    FakeGame game{machine};
    machine.SetKeyHandler(&FakeGame::OnKey, &game);
    machine.SetTickHandler(&FakeGame::OnTick, &game);
    machine.SetVideoMode(6);
    int result = 0;
    try {
      while (!game.escape) {
        if (game.dirty) {
          DrawPattern(machine.video, game.inverted);
          game.dirty = false;
        }
        machine.SpendToNextPass();
      }
    } catch (const ModeJump& jump) {
      result = jump.target == Entry::Shutdown ? 3 : 4;  // 3: the window was closed
    }
    delivered = machine.recorded;
    return result;
  });
  std::ofstream out(record);
  for (const KeyEvent& k : delivered) {
    char line[48];
    std::snprintf(line, sizeof line, "%llu %02X\n", static_cast<unsigned long long>(k.stamp), k.byte);
    out << line;
  }
  std::fprintf(stderr, "host_driver: %s\n", FormatLiveStats(host->Stats()).c_str());
  std::fprintf(stderr, "host_driver: fullscreen %d\n", host->window()->Fullscreen() ? 1 : 0);
  std::fprintf(stderr, "host_driver: own pixels %d\n", host->window()->DrawsOwnPixels() ? 1 : 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "unit") == 0) return Unit();
  if (argc >= 3 && std::strcmp(argv[1], "window") == 0) return Window(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "pattern") == 0) {
    // The test picture as a PBM (lit pixels white, bit 0), for comparing screenshots against.
    std::printf("P1\n640 200\n");
    const bool inverted = argc >= 3 && std::strcmp(argv[2], "inverted") == 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 640; ++x) std::putchar(ShownPixel(x, y, inverted) ? '0' : '1');
      std::putchar('\n');
    }
    return 0;
  }
  std::fprintf(stderr, "usage: host_driver unit | window RECORD [options] | pattern [inverted]\n");
  return 2;
}
