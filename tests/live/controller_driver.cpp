// A stand-in program for game controllers, built by controller.sh:
// `controller_driver unit` checks how a pad's sticks and buttons become key
// bytes; `controller_driver window` runs the window host with a stand-in
// game and, once the game has seen Space (the window has the focus), plugs
// SDL's virtual game controllers in and out and works their controls, then
// checks the key bytes the machine was given against what each step should
// give.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/live/controller.h"
#include "host/live/live_host.h"
#include "machine/machine.h"
#include "driver_checks.h"

namespace {

using namespace zv;
using namespace zv::live;
using namespace zv::driver;

// ---- The mapping ----

// A control moved on a pad: a button (down or up) or an axis (to a value).
struct Move {
  bool axis;
  int which;
  int value;
};
Move Btn(SDL_GameControllerButton b, bool down) { return {false, b, down ? 1 : 0}; }
Move Ax(SDL_GameControllerAxis a, int v) { return {true, a, v}; }

struct MapCase {
  const char* name;
  int player;
  std::vector<Move> moves;
  Bytes want;
};

constexpr auto kLX = SDL_CONTROLLER_AXIS_LEFTX, kLY = SDL_CONTROLLER_AXIS_LEFTY, kRX = SDL_CONTROLLER_AXIS_RIGHTX,
               kLT = SDL_CONTROLLER_AXIS_TRIGGERLEFT, kRT = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;

int Unit() {
  const MapCase cases[] = {
      // Every bound control once, for each player: the game's own keys.
      {"left buttons", 0,
       {Btn(SDL_CONTROLLER_BUTTON_X, true), Btn(SDL_CONTROLLER_BUTTON_X, false),
        Btn(SDL_CONTROLLER_BUTTON_B, true), Btn(SDL_CONTROLLER_BUTTON_B, false),
        Btn(SDL_CONTROLLER_BUTTON_Y, true), Btn(SDL_CONTROLLER_BUTTON_Y, false),
        Btn(SDL_CONTROLLER_BUTTON_A, true), Btn(SDL_CONTROLLER_BUTTON_A, false),
        Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false),
        Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false),
        Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),
        Btn(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false),
        Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, true), Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, false),
        Ax(kLT, 32767), Ax(kLT, 0), Ax(kRT, 32767), Ax(kRT, 0)},
       {0x10, 0x90, 0x12, 0x92, 0x11, 0x91, 0x1F, 0x9F, 0x2C, 0xAC, 0x2E, 0xAE, 0x1E, 0x9E, 0x20, 0xA0, 0x1F, 0x9F,
        0x2D, 0xAD, 0x1F, 0x9F}},
      {"right buttons", 1,
       {Btn(SDL_CONTROLLER_BUTTON_X, true), Btn(SDL_CONTROLLER_BUTTON_X, false),
        Btn(SDL_CONTROLLER_BUTTON_B, true), Btn(SDL_CONTROLLER_BUTTON_B, false),
        Btn(SDL_CONTROLLER_BUTTON_Y, true), Btn(SDL_CONTROLLER_BUTTON_Y, false),
        Btn(SDL_CONTROLLER_BUTTON_A, true), Btn(SDL_CONTROLLER_BUTTON_A, false),
        Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false),
        Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), Btn(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false),
        Ax(kLX, -32768), Ax(kLX, 32767), Ax(kLX, 0), Ax(kLY, -32768), Ax(kLY, 0), Ax(kLT, 32767), Ax(kLT, 0)},
       {0x47, 0xC7, 0x49, 0xC9, 0x48, 0xC8, 0x4C, 0xCC, 0x4F, 0xCF, 0x51, 0xD1, 0x4B, 0xCB, 0x4D, 0xCD, 0x4C, 0xCC,
        0x50, 0xD0}},
      // Unbound controls, the right stick and the stick pushed down give nothing.
      {"unbound", 0,
       {Btn(SDL_CONTROLLER_BUTTON_START, true), Btn(SDL_CONTROLLER_BUTTON_BACK, true), Btn(SDL_CONTROLLER_BUTTON_GUIDE, true),
        Btn(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true), Btn(SDL_CONTROLLER_BUTTON_LEFTSTICK, true), Ax(kRX, -32768),
        Ax(kLY, 32767), Btn(SDL_CONTROLLER_BUTTON_START, false)},
       {}},
      // A stick's dead zone, and its hysteresis on the way back.
      {"stick thresholds", 0,
       {Ax(kLX, -16383), Ax(kLX, -16384), Ax(kLX, -9831), Ax(kLX, -16384), Ax(kLX, -9830), Ax(kLX, -16383)},
       {0x1E, 0x9E}},
      {"drift at rest", 0, {Ax(kLX, 3000), Ax(kLX, -4000), Ax(kLY, 8000), Ax(kLY, -9000), Ax(kLX, 0), Ax(kLY, 0)}, {}},
      {"trigger thresholds", 0, {Ax(kRT, 13106), Ax(kRT, 13107), Ax(kRT, 6555), Ax(kRT, 6554), Ax(kRT, 6000)},
       {0x1F, 0x9F}},
      // Straight across in one event: the one side comes up as the other goes down.
      {"stick across", 0, {Ax(kLX, -32768), Ax(kLX, 32767), Ax(kLX, -32768)}, {0x1E, 0x9E, 0x20, 0xA0, 0x1E}},
      // Several controls on one action: a make for the first, a break after the last.
      {"shared action", 0,
       {Ax(kLY, -30000), Btn(SDL_CONTROLLER_BUTTON_A, true), Ax(kRT, 30000), Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, true),
        Ax(kLY, 0), Btn(SDL_CONTROLLER_BUTTON_A, false), Ax(kRT, 0), Btn(SDL_CONTROLLER_BUTTON_DPAD_UP, false)},
       {0x1F, 0x9F}},
      {"d-pad and stick turning", 0,
       {Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), Ax(kLX, -20000), Btn(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),
        Ax(kLX, 0)},
       {0x1E, 0x9E}},
      // Diagonals: turning and thrusting at once.
      {"diagonal", 1, {Ax(kLX, 23170), Ax(kLY, -23170), Ax(kLY, 0), Ax(kLX, 0)}, {0x4D, 0x4C, 0xCC, 0xCD}},
      // A release of something never pressed sends nothing.
      {"stray release", 0, {Btn(SDL_CONTROLLER_BUTTON_X, false), Ax(kLT, 0)}, {}},
  };
  for (const MapCase& c : cases) {
    PadTranslator pad(c.player);
    Bytes out;
    for (const Move& m : c.moves) {
      if (m.axis)
        pad.Axis(static_cast<SDL_GameControllerAxis>(m.which), m.value, out);
      else
        pad.Button(static_cast<SDL_GameControllerButton>(m.which), m.value != 0, out);
    }
    CheckBytes(c.name, out, c.want);
  }
  {  // Unplugged while holding: every held action comes up once, nothing else.
    PadTranslator pad(1);
    Bytes out;
    pad.Axis(kLX, 32767, out);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true, out);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true, out);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true, out);
    out.clear();
    pad.ReleaseAll(out);
    CheckBytes("release all", out, {0xCD, 0xCC, 0xC8});
    out.clear();
    pad.ReleaseAll(out);
    pad.Button(SDL_CONTROLLER_BUTTON_A, false, out);
    pad.Axis(kLX, 0, out);
    CheckBytes("after release all", out, {});
    pad.Axis(kLX, 32767, out);  // the stick is pushed again from the middle
    CheckBytes("pushed again", out, {0x4D});
  }
  if (failures != 0) return 1;
  std::puts("unit: ok");
  return 0;
}

// ---- Virtual pads in the window ----

// The stand-in game: records nothing itself (the machine records every byte)
// and tells the pad thread when Space has come.
struct StandIn {
  Machine& machine;
  std::atomic<bool>& started;
  static void OnKey(void* p) {
    auto* s = static_cast<StandIn*>(p);
    if (s->machine.ReadScanByte() == 0x39) s->started.store(true);
  }
  static void OnTick(void*) {}
};

class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
      std::fprintf(stderr, "cannot attach a virtual pad: %s\n", SDL_GetError());
      return;
    }
    joystick_ = SDL_JoystickOpen(index);
    id_ = SDL_JoystickInstanceID(joystick_);
  }
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  // A trigger's travel 0 to 32767 is the whole of the virtual axis.
  void Axis(SDL_GameControllerAxis a, int v) {
    const bool trigger = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(trigger ? std::max(-32768, 2 * v - 32767) : v));
  }
  void Unplug() {
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(i);
        return;
      }
  }
  bool ok() const { return joystick_ != nullptr; }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

// The bytes the machine has been given since the last call, after a pause
// long enough for them all to have come through.
class Delivered {
 public:
  explicit Delivered(std::vector<KeyEvent>& all, std::mutex& m) : all_(all), mutex_(m) {}
  Bytes Next() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::lock_guard lock(mutex_);
    Bytes out;
    for (; seen_ < all_.size(); ++seen_) out.push_back(all_[seen_].byte);
    return out;
  }

 private:
  std::vector<KeyEvent>& all_;
  std::mutex& mutex_;
  size_t seen_ = 0;
};

// Long enough for the host to look at the pads again: SDL reports a pad's
// state as it finds it, so a press and release between two looks are lost.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

void PadScript(Delivered& got) {
  got.Next();  // Space
  VirtualPad a;
  if (!a.ok()) {
    ++failures;
    return;
  }
  CheckBytes("plugging in", got.Next(), {});
  a.Button(SDL_CONTROLLER_BUTTON_X, true);
  Settle();
  a.Button(SDL_CONTROLLER_BUTTON_X, false);
  CheckBytes("first pad: X", got.Next(), {0x10, 0x90});
  a.Axis(kLX, -25000);
  CheckBytes("first pad: stick left", got.Next(), {0x1E});
  a.Axis(kLX, -12000);
  Settle();
  a.Axis(kLY, 4000);
  CheckBytes("first pad: stick within the hysteresis", got.Next(), {});
  a.Axis(kLX, -2000);
  CheckBytes("first pad: stick back", got.Next(), {0x9E});
  a.Axis(kRT, 32767);
  CheckBytes("first pad: right trigger", got.Next(), {0x1F});
  a.Button(SDL_CONTROLLER_BUTTON_A, true);
  Settle();
  a.Axis(kRT, 0);
  CheckBytes("first pad: A holds impulse", got.Next(), {});
  a.Button(SDL_CONTROLLER_BUTTON_A, false);
  CheckBytes("first pad: A up", got.Next(), {0x9F});

  VirtualPad b;
  CheckBytes("second pad plugged in", got.Next(), {});
  b.Button(SDL_CONTROLLER_BUTTON_B, true);
  CheckBytes("second pad: B", got.Next(), {0x49});
  b.Axis(kLX, 32767);
  Settle();
  b.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  CheckBytes("second pad: right and up", got.Next(), {0x4D, 0x4C});
  b.Unplug();  // holding all three
  CheckBytes("second pad unplugged", got.Next(), {0xCD, 0xC9, 0xCC});

  VirtualPad c;  // takes the right ship that b left
  CheckBytes("third pad plugged in", got.Next(), {});
  c.Button(SDL_CONTROLLER_BUTTON_Y, true);
  Settle();
  c.Button(SDL_CONTROLLER_BUTTON_Y, false);
  CheckBytes("third pad: Y", got.Next(), {0x48, 0xC8});
  VirtualPad d;  // both ships taken: waits
  CheckBytes("fourth pad plugged in", got.Next(), {});
  d.Button(SDL_CONTROLLER_BUTTON_X, true);
  Settle();
  d.Button(SDL_CONTROLLER_BUTTON_X, false);
  a.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  CheckBytes("fourth pad waits", got.Next(), {0x2C});
  a.Unplug();
  CheckBytes("first pad unplugged", got.Next(), {0xAC});
  d.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  Settle();
  d.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  CheckBytes("fourth pad flies the left ship", got.Next(), {0x2E, 0xAE});
  c.Unplug();
  d.Unplug();
  CheckBytes("all gone", got.Next(), {});
}

int Window() {
  std::string why;
  auto host = OpenLiveHost(LiveSettings{}, why);
  if (!host) {
    std::fprintf(stderr, "controller_driver: %s\n", why.c_str());
    return 1;
  }
  std::atomic<bool> started{false};
  std::mutex recordedMutex;
  std::vector<KeyEvent> recorded;  // a copy the pad thread can read
  Delivered delivered(recorded, recordedMutex);
  std::thread pads([&] {
    while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PadScript(delivered);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  RunLive(*host, [&](Host& h) {
    Machine machine(h, 0);
    machine.recordKeys = true;
    StandIn game{machine, started};
    machine.SetKeyHandler(&StandIn::OnKey, &game);
    machine.SetTickHandler(&StandIn::OnTick, &game);
    machine.SetVideoMode(6);
    size_t copied = 0;
    try {
      for (;;) {
        machine.SpendToNextPass();
        if (machine.recorded.size() != copied) {
          std::lock_guard lock(recordedMutex);
          recorded.assign(machine.recorded.begin(), machine.recorded.end());
          copied = recorded.size();
        }
      }
    } catch (const ModeJump&) {
    }
    return 0;
  });
  pads.join();
  if (failures != 0) {
    std::fprintf(stderr, "%d failures\n", failures);
    return 1;
  }
  std::puts("window: ok");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "unit") == 0) return Unit();
  if (argc >= 2 && std::strcmp(argv[1], "window") == 0) return Window();
  std::fprintf(stderr, "usage: controller_driver unit | window\n");
  return 2;
}
