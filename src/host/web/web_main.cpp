// The page's entry points: what the page's script (page/page.js) calls.
// The game runs inside zv_web_run, which sleeps (Asyncify) between ticks;
// every other entry point runs while it sleeps and returns at once.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/game_run.h"
#include "host/input_log.h"
#include "host/net/net_host.h"
#include "host/net/rollback.h"
#include "host/pad_map.h"
#include "host/picture.h"
#include "host/trace.h"
#include "host/web/key_codes.h"
#include "host/web/web_host.h"
#include "host/web/web_options.h"
#include "host/web/web_socket.h"
#include "program/key_bindings.h"
#include "program/program.h"
#include "state/timing.h"

namespace {

using namespace zv;
using namespace zv::web;

struct Page {
  WebOptions options;
  std::string error;
  std::unique_ptr<WebHost> host;
  // Online: the link to the host and the host of the merged stream, kept
  // with the run that was theirs until the next run.
  std::unique_ptr<net::Link> link;
  std::unique_ptr<net::NetHost> online;
  std::unique_ptr<GameRun> run;
  std::string trace;
  std::string record;
  // The canvas: its rectangle in the page's area, its texels per picture
  // pixel, and its pixels (RGBA bytes) as last drawn.
  Rect rect{};
  Size pre{1, 2};
  Picture drawn{};
  bool redraw = true;
  std::vector<uint32_t> pixels;
  std::vector<int16_t> audio;  // the speaker's next buffer
  struct Ship {
    uint16_t touch = 0;  // the touch controls held
    PadMap map;          // the controller flying it
    PadHeld held;        // what the controller holds
    PadHeld sent;        // what the game was last told
  };
  std::array<Ship, 2> pads{};
  std::array<char, 32> keyCode{};      // the code of the key being passed in
  bool hidden = false;                 // the page is hidden
  int palette = 0;                     // the lit pixels' colour (LitColour)
  bool stop = false;                   // the page asked the run to end
  KeyPlaces moved{};                   // the keys the settings move
  int audioRate = 0, audioFrames = 0;  // the speaker, once the page opened it
};

Page page;

// What the page says of the connection: its status line and title.
EM_JS(void, PageOnline, (const char* text), { zorvanekPage.online(UTF8ToString(text)); });

// Opened from a host: the link to it over the browser's WebSocket, back to
// the address the page came from, once the host has welcomed us. Null, with
// the message in page.error, when no game comes of it.
std::unique_ptr<net::Link> JoinHost(const std::string& hostName, int port) {
  const WebOptions& o = page.options;
  net::LinkOptions link;
  link.role = o.online == Online::Watch ? net::Role::Watcher : net::Role::EitherSide;
  link.address = hostName;
  link.port = static_cast<uint16_t>(port);
  link.bindings = KeyBindings;
  link.code = o.code;
  link.onNotice = [](const std::string& line) { PageOnline(line.c_str()); };
  PageOnline((std::string(o.online == Online::Watch ? "watching " : "joining ") + hostName).c_str());
  std::unique_ptr<net::Link> joined = net::Link::Start(link, OpenBrowserWebSocket(), page.error);
  if (!joined) return nullptr;
  while (!page.stop) {
    // Each step sleeps for what has not come, which hands the browser its turn.
    switch (joined->Handshake(50, page.error)) {
      case net::Link::Progress::Pending: break;
      case net::Link::Progress::Ready: return joined;
      case net::Link::Progress::Failed: return nullptr;
    }
  }
  page.error = "the page stopped joining";
  return nullptr;
}

// ExpandPicture writes 0xAARRGGBB words; the canvas reads bytes R, G, B, A,
// which is 0xAABBGGRR read as a little-endian word.
uint32_t CanvasColour(uint32_t argb) { return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16); }

// What holds a ship's controls: its half of a touch screen and the
// controller flying it. Each change goes to the game as key bytes.
void SendHeld(int player) {
  Page::Ship& ship = page.pads[static_cast<size_t>(player)];
  if (!page.host) return;
  PadHeld now = ship.held;
  now.bindings |= ship.touch;
  std::vector<uint8_t> bytes;
  PadKeyBytes(KeyBindings, player, ship.sent, now, false, bytes);
  ship.sent = now;
  page.host->PushKeyBytes(bytes);
}

}  // namespace

extern "C" {

// Reads the page's address (`query`, its search part). Gives "" or the
// message to show.
EMSCRIPTEN_KEEPALIVE const char* zv_web_configure(const char* query) {
  page.error.clear();
  ParseWebOptions(query, page.options, page.error);
  page.palette = page.options.palette.value_or(0);
  return page.error.c_str();
}

// The palette the address gives, -1 without one.
EMSCRIPTEN_KEEPALIVE int zv_web_address_palette() { return page.options.palette.value_or(-1); }

// Gives "" if `logText` is an input log (named `logName`), else the message.
EMSCRIPTEN_KEEPALIVE const char* zv_web_check_log(const char* logText, const char* logName) {
  page.error.clear();
  InputLog log;
  if (logText == nullptr)
    page.error = "no input log";
  else
    ParseInputLog(logText, logName, log, page.error);
  return page.error.c_str();
}

// The input log's address, "" without one.
EMSCRIPTEN_KEEPALIVE const char* zv_web_input() { return page.options.input.c_str(); }

// Runs the game until it ends (or zv_web_stop), with the input log's text
// (null without one) named `logName` in messages, and the page's local time
// (for the default time of day). Online (?join, ?watch), it first joins the
// host at `hostName`:`port`, the page's own, whose settings the game takes.
// Gives the program's exit status, or -1 with the message in
// zv_web_error(). The page may run it again once it returned.
EMSCRIPTEN_KEEPALIVE int zv_web_run(const char* logText, double secondsSinceMidnight, const char* logName,
                                    const char* hostName, int port) {
  const WebOptions& o = page.options;
  InputLog log;
  if (logText != nullptr && !ParseInputLog(logText, logName, log, page.error)) return -1;
  page.stop = false;
  page.run.reset();
  page.online.reset();
  page.link.reset();
  if (o.online != Online::None) {
    if (hostName == nullptr || *hostName == '\0' || port <= 0 || port > 65535) {
      page.error = "the page joins the host it came from, and this page came from none (open it at the host's address)";
      return -1;
    }
    page.link = JoinHost(hostName, port);
    if (!page.link) return -1;
  }
  net::Link* link = page.link.get();
  // Online, the game is the host's.
  const RunStart start =
      link ? RunStart{link->Game().timeOfDay, link->Game().passesPerTick}
           : ChooseStart(o.timeOfDay, o.passesPerTick, log, TimeOfDayAt(static_cast<uint64_t>(secondsSinceMidnight)));
  page.trace.clear();
  for (Page::Ship& ship : page.pads) ship.sent = {};
  page.host = std::make_unique<WebHost>(log.events, true, page.moved);
  page.host->SetHidden(page.hidden);
  if (page.audioRate > 0)
    page.host->OpenAudio(static_cast<uint32_t>(page.audioRate), static_cast<uint32_t>(page.audioFrames));
  // Online, the game's key bytes are the merged stream of both sides'.
  if (link) {
    net::NetHostOptions hostOptions;
    hostOptions.goOnAlone = true;
    hostOptions.digest = [](uint64_t tick) { return TraceDigest(page.run->game(), tick); };
    hostOptions.inAttract = [] { return page.run->game().tickMode == TickMode::Attract; };
    hostOptions.wallNow = [](Cycle& now) { return page.host->VirtualNow(now); };
    hostOptions.advanceClock = [](Cycle by) { page.host->AdvanceClock(by); };
    hostOptions.onCatchUp = [](bool catchingUp) { page.host->SetCatchingUp(catchingUp); };
    hostOptions.onStatus = [](const std::string& status) { PageOnline(status.c_str()); };
    page.online = std::make_unique<net::NetHost>(*page.host, *link, hostOptions);
  }
  GameRun::Layer layer;
  if (link && link->Game().role != net::Role::Watcher)
    layer = [link](Host& below) {
      return std::make_unique<net::Rollback>(below, link->Stream(), net::kDefaultRollbackTicks);
    };
  Host& host = page.online ? static_cast<Host&>(*page.online) : *page.host;
  page.run = std::make_unique<GameRun>(
      host, start,
      [](const Game& game, uint64_t tick) {
        if (page.options.trace) (page.trace += TraceLine(game, tick)) += '\n';
        if (page.stop || (page.options.ticks && tick >= *page.options.ticks)) throw ProgramEnd{0};
      },
      0, layer);
  page.run->machine().recordKeys = true;
  if (page.online) page.online->Attach(page.run->machine());
  auto* rollback = static_cast<net::Rollback*>(page.run->layer());
  if (rollback != nullptr) page.online->beforeLoss = [rollback] { rollback->RemoteGone(); };
  int status = page.run->Run();
  if (rollback != nullptr) rollback->Settle();
  if (link) {
    link->Close(net::Reason::Ended, link->Stream().LocalHorizon());
    if (page.online->Stopped()) {
      page.error = *page.online->Stopped();
      status = -1;
    }
    PageOnline(status < 0 ? page.error.c_str() : "the game ended; the host is no longer connected");
  }
  return status;
}

// Ends the run at its next tick.
EMSCRIPTEN_KEEPALIVE void zv_web_stop() { page.stop = true; }

// The lit pixels' colour from now on: 0 white, 1 green, 2 amber.
EMSCRIPTEN_KEEPALIVE void zv_web_palette(int palette) {
  if (palette < 0 || palette > 2) return;
  page.palette = palette;
  page.redraw = true;
}

// The lit pixels' colour, 0xRRGGBB.
EMSCRIPTEN_KEEPALIVE int zv_web_lit() { return static_cast<int>(LitColour(page.palette) & 0xFFFFFFu); }

// The keys the settings can move, by their names (null past the last).
EMSCRIPTEN_KEEPALIVE const char* zv_web_movable_key(int which) {
  return which >= 0 && static_cast<size_t>(which) < kMovableKeyNames.size()
             ? kMovableKeyNames[static_cast<size_t>(which)].data()
             : nullptr;
}

// Movable key `which` acts at the key whose KeyboardEvent.code is in
// zv_web_key_code() ("": its own place). Gives 0, or -1 for a code this
// program does not know (nothing moves).
EMSCRIPTEN_KEEPALIVE int zv_web_move_key(int which) {
  page.keyCode.back() = '\0';
  if (which < 0 || static_cast<size_t>(which) >= page.moved.size()) return -1;
  int place = 0;
  if (page.keyCode[0] != '\0') {
    place = PlaceOfCode(page.keyCode.data());
    if (place == place::UNKNOWN) return -1;
  }
  page.moved[static_cast<size_t>(which)] = place;
  if (page.host) page.host->MoveKeys(page.moved);
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* zv_web_error() { return page.error.c_str(); }

// Lays the picture out in an area of `w` x `h` device pixels, `cssW` x
// `cssH` of the page's own. The canvas is then zv_web_layout_value(0..5):
// x, y, w, h in the area, and its width and height in texels: the picture's
// pixels scaled by whole numbers, no more texels than the rectangle has the
// page's pixels, so that a dense screen (two or three device pixels to one)
// costs what a plain one does; the browser scales the rest.
EMSCRIPTEN_KEEPALIVE void zv_web_layout(int w, int h, int cssW, int cssH) {
  page.rect = PictureRect({w, h}, false);
  const Rect css = PictureRect({cssW, cssH}, false);
  const Size pre = Prescale(page.rect, {std::max(css.w, 1), std::max(css.h, 1)});
  if (pre == page.pre && !page.pixels.empty()) return;
  page.pre = pre;
  page.pixels.assign(static_cast<size_t>(kPictureWidth * pre.w) * kPictureHeight * pre.h, 0);
  page.redraw = true;
}

EMSCRIPTEN_KEEPALIVE int zv_web_layout_value(int which) {
  const int values[] = {
      page.rect.x, page.rect.y, page.rect.w, page.rect.h, kPictureWidth * page.pre.w, kPictureHeight * page.pre.h};
  return which >= 0 && which < 6 ? values[which] : 0;
}

// The canvas's pixels when the picture changed since the last call (or the
// layout did), otherwise null.
EMSCRIPTEN_KEEPALIVE const uint32_t* zv_web_frame() {
  if (!page.host || page.pixels.empty()) return nullptr;
  const bool changed = page.host->TakeChanged(page.drawn);
  if (!changed && !page.redraw) return nullptr;
  page.redraw = false;
  ExpandPicture(page.drawn, page.pre, CanvasColour(LitColour(page.palette)), page.pixels.data(),
                kPictureWidth * page.pre.w);
  return page.pixels.data();
}

// The game's display memory as last drawn, for the page's test hook.
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_web_video() { return page.drawn.data(); }

// Where the page writes a key's KeyboardEvent.code (ASCII, NUL-ended) before
// calling zv_web_key.
EMSCRIPTEN_KEEPALIVE char* zv_web_key_code() { return page.keyCode.data(); }

// A key by its KeyboardEvent.code (in zv_web_key_code()). Gives -1 for a key the game does not
// have (the browser keeps it), else 0, or 1 for full screen, 2 for a
// screenshot.
EMSCRIPTEN_KEEPALIVE int zv_web_key(int down, int repeat) {
  page.keyCode.back() = '\0';
  const int place = PlaceOfCode(page.keyCode.data());
  if (place == place::UNKNOWN || !page.host) return -1;
  if (!down) {
    page.host->KeyUp(place);
    return 0;
  }
  switch (page.host->KeyDown(place, repeat != 0)) {
    case KeyTranslator::HostAction::ToggleFullscreen: return 1;
    case KeyTranslator::HostAction::Screenshot: return 2;
    case KeyTranslator::HostAction::None: return 0;
  }
  return 0;
}

EMSCRIPTEN_KEEPALIVE void zv_web_blur() {
  if (page.host) page.host->ReleaseAllKeys();
}

// The page was hidden (1) or shown again (0).
EMSCRIPTEN_KEEPALIVE void zv_web_hidden(int hidden) {
  page.hidden = hidden != 0;
  if (page.host) page.host->SetHidden(page.hidden);
}

// The touch controls of ship `pad` (0 left, 1 right) hold `held`: bit i for
// the game's binding i (Binding).
EMSCRIPTEN_KEEPALIVE void zv_web_touch(int pad, int held) {
  if (pad < 0 || pad > 1) return;
  page.pads[static_cast<size_t>(pad)].touch = static_cast<uint16_t>(held & ((1 << kBindings) - 1));
  SendHeld(pad);
}

// The controller flying ship `pad` as the Gamepad API reads it (standard
// mapping): bit i of `buttons` for button i pressed, the two sticks' axes,
// the two triggers' values. Gives the function keys it holds (bit 0 F1,
// bit 1 F2), which the page presses with its own buttons'.
EMSCRIPTEN_KEEPALIVE int zv_web_controller(int pad, int buttons, double leftX, double leftY, double rightX,
                                           double rightY, double leftTrigger, double rightTrigger) {
  if (pad < 0 || pad > 1) return 0;
  PadState state;
  for (int i = 0; i < kPadButtons; ++i) state.buttons[static_cast<size_t>(i)] = ((buttons >> i) & 1) != 0;
  state.axes = {static_cast<float>(leftX),  static_cast<float>(leftY),       static_cast<float>(rightX),
                static_cast<float>(rightY), static_cast<float>(leftTrigger), static_cast<float>(rightTrigger)};
  Page::Ship& ship = page.pads[static_cast<size_t>(pad)];
  ship.held = ship.map.Read(state);
  SendHeld(pad);
  return ship.held.functions;
}

// The controller flying ship `pad` was unplugged: it lets go of everything.
EMSCRIPTEN_KEEPALIVE void zv_web_controller_gone(int pad) {
  if (pad < 0 || pad > 1) return;
  Page::Ship& ship = page.pads[static_cast<size_t>(pad)];
  ship.held = {};
  ship.map.Reset();
  SendHeld(pad);
}

// The speaker starts (the first key or click): samples at `rate`, asked
// for `frames` at a time. Gives the lead behind the game's clock in ms.
EMSCRIPTEN_KEEPALIVE double zv_web_audio_open(int rate, int frames) {
  if (!page.host || rate <= 0 || frames <= 0) return 0;
  page.host->OpenAudio(static_cast<uint32_t>(rate), static_cast<uint32_t>(frames));
  page.audioRate = rate;
  page.audioFrames = frames;
  page.audio.assign(static_cast<size_t>(frames), 0);
  return double(page.host->AudioLead()) * 1000.0 / kTimerHz;
}

// The next buffer of samples.
EMSCRIPTEN_KEEPALIVE const int16_t* zv_web_audio() {
  if (!page.host) return nullptr;
  page.host->RenderAudio(page.audio.data(), page.audio.size());
  return page.audio.data();
}

// The trace of every tick so far (with trace=1), and the key bytes so far
// as an input log, for the page's test hook.
EMSCRIPTEN_KEEPALIVE const char* zv_web_trace() { return page.trace.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* zv_web_record() {
  if (!page.run) return "";
  page.record = FormatInputLog(page.run->Recorded());
  return page.record.c_str();
}

// Figures for the benchmark: 0 ticks delivered, 1 tick rate, 2 3 4 the
// lateness median, 99 % and worst in ms, 5 resyncs, 6 speaker operations
// that came too late to sound at their time, 7 whether a match is on;
// online, 8 the waits for the other side, 9 the time they took in ms, 10
// the delay in ticks.
EMSCRIPTEN_KEEPALIVE double zv_web_stat(int which) {
  if (!page.host || !page.run) return 0;
  const WebHost& h = *page.host;
  auto ms = [](Nanos n) { return double(n.count()) / 1e6; };
  switch (which) {
    case 0: return double(page.run->machine().TicksDelivered());
    case 1: return h.lateness.Rate();
    case 2: return ms(h.lateness.Quantile(0.5));
    case 3: return ms(h.lateness.Quantile(0.99));
    case 4: return ms(h.lateness.Worst());
    case 5: return double(h.resyncs);
    case 6: return double(h.LateSpeakerEvents());
    case 7: return page.run->game().tickMode == TickMode::Match ? 1 : 0;
    case 8: return page.online ? double(page.online->Waits()) : 0;
    case 9: return page.online ? page.online->WaitedMs() : 0;
    case 10: return page.link ? double(page.link->Stream().Delay() / kTickCycles) : 0;
  }
  return 0;
}

}  // extern "C"
