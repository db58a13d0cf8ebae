// A stand-in program for game controllers, for controller.sh: runs the
// window host with a stand-in game and, once the game has seen Space (the
// window has the focus), plugs SDL's virtual game controllers in and out and
// works their controls, then checks the key bytes the machine was given
// against what each step should give.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/live/controller.h"
#include "host/live/live_host.h"
#include "host/live/live_run.h"
#include "machine/machine.h"
#include "program/key_bindings.h"

namespace {

using namespace zv;
using namespace zv::live;

using Bytes = std::vector<uint8_t>;

constexpr auto kLX = SDL_CONTROLLER_AXIS_LEFTX, kLY = SDL_CONTROLLER_AXIS_LEFTY, kRT = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;

int failures = 0;

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%s%02X", s.empty() ? "" : " ", x);
    s += buf;
  }
  return s;
}

void CheckBytes(const char* what, const Bytes& got, const Bytes& want) {
  if (got == want) return;
  std::fprintf(stderr, "%s: got [%s], want [%s]\n", what, Hex(got).c_str(), Hex(want).c_str());
  ++failures;
}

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
  LiveSettings settings;
  settings.playerKeys = KeyBindings;
  auto host = OpenLiveHost(settings, why);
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

int main() { return Window(); }
