#include "host/live/controller.h"

#include "machine/scancodes.h"

namespace zv::live {
namespace {

// A pad's actions are the game's key bindings, in the same order.
static_assert(kPadActions == std::tuple_size_v<PlayerKeys::value_type>);

constexpr int kNone = -1;

// What each button does, or kNone.
constexpr auto kButtonActions = [] {
  std::array<int, SDL_CONTROLLER_BUTTON_MAX> a{};
  a.fill(kNone);
  auto set = [&a](SDL_GameControllerButton b, PadAction action) { a[b] = static_cast<int>(action); };
  set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadAction::RotateCcw);
  set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadAction::RotateCw);
  set(SDL_CONTROLLER_BUTTON_DPAD_UP, PadAction::Impulse);
  set(SDL_CONTROLLER_BUTTON_A, PadAction::Impulse);
  set(SDL_CONTROLLER_BUTTON_X, PadAction::Phasers);
  set(SDL_CONTROLLER_BUTTON_B, PadAction::Photons);
  set(SDL_CONTROLLER_BUTTON_Y, PadAction::Cloak);
  set(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadAction::WeaponEnergy);
  set(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadAction::ShieldEnergy);
  return a;
}();

// What pushing each axis toward its minus and its plus end does.
struct AxisUse {
  int minus = kNone, plus = kNone;
  bool trigger = false;  // a trigger's travel is 0 to 32767
};
constexpr auto kAxisUses = [] {
  std::array<AxisUse, SDL_CONTROLLER_AXIS_MAX> a{};
  a[SDL_CONTROLLER_AXIS_LEFTX] = {static_cast<int>(PadAction::RotateCcw), static_cast<int>(PadAction::RotateCw)};
  a[SDL_CONTROLLER_AXIS_LEFTY] = {static_cast<int>(PadAction::Impulse), kNone};  // up is minus
  a[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = {kNone, static_cast<int>(PadAction::Hyperspace), true};
  a[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = {kNone, static_cast<int>(PadAction::Impulse), true};
  return a;
}();

}  // namespace

// ---- PadTranslator ----

void PadTranslator::Hold(PadAction action, int bit, bool on, std::vector<uint8_t>& out) {
  uint64_t& holders = holders_[static_cast<int>(action)];
  const uint64_t mask = uint64_t{1} << bit;
  const bool was = holders != 0;
  holders = on ? holders | mask : holders & ~mask;
  const bool is = holders != 0;
  if (was == is) return;
  const uint8_t make = PadActionKey(*keys_, player_, action);
  out.push_back(is ? make : static_cast<uint8_t>(make | scan::kBreak));
}

void PadTranslator::Button(SDL_GameControllerButton button, bool down, std::vector<uint8_t>& out) {
  if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return;
  const int action = kButtonActions[button];
  if (action != kNone) Hold(static_cast<PadAction>(action), button, down, out);
}

void PadTranslator::Axis(SDL_GameControllerAxis axis, int value, std::vector<uint8_t>& out) {
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
  const AxisUse& use = kAxisUses[axis];
  const int press = use.trigger ? kTriggerPress : kStickPress;
  const int release = use.trigger ? kTriggerRelease : kStickRelease;
  // Let go before pushing: a stick thrown from one side to the other in one
  // event never holds both.
  for (const bool letting : {true, false}) {
    for (int side = 0; side < 2; ++side) {
      const int action = side == 0 ? use.minus : use.plus;
      if (action == kNone) continue;
      const int travel = side == 0 ? -value : value;
      bool& pushed = pushed_[2 * axis + side];
      const bool now = pushed ? travel > release : travel >= press;
      if (now == pushed || now == letting) continue;
      pushed = now;
      Hold(static_cast<PadAction>(action), kAxisBits + 2 * axis + side, now, out);
    }
  }
}

void PadTranslator::ReleaseAll(std::vector<uint8_t>& out) {
  for (int a = 0; a < kPadActions; ++a) {
    if (holders_[a] == 0) continue;
    holders_[a] = 0;
    out.push_back(static_cast<uint8_t>(PadActionKey(*keys_, player_, static_cast<PadAction>(a)) | scan::kBreak));
  }
  pushed_.fill(false);
}

// ---- Controllers ----

Controllers::Controllers(const PlayerKeys& keys)
    : playerKeys_(keys), slots_{Slot{nullptr, -1, {keys, 0}}, Slot{nullptr, -1, {keys, 1}}} {
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Controllers::~Controllers() {
  for (Slot& s : slots_)
    if (s.pad != nullptr) SDL_GameControllerClose(s.pad);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

Controllers::Slot* Controllers::Find(SDL_JoystickID id) {
  for (Slot& s : slots_)
    if (s.pad != nullptr && s.id == id) return &s;
  return nullptr;
}

void Controllers::Attach(int deviceIndex, std::vector<std::string>& notes) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (id < 0 || Find(id) != nullptr) return;  // flying already
  for (int p = 0; p < 2; ++p) {
    Slot& s = slots_[p];
    if (s.pad != nullptr) continue;
    s.pad = SDL_GameControllerOpen(deviceIndex);
    if (s.pad == nullptr) return;
    s.id = id;
    s.keys = PadTranslator(playerKeys_, p);
    const char* name = SDL_GameControllerName(s.pad);
    notes.push_back(std::string("controller \"") + (name != nullptr ? name : "?") + "\": " +
                    (p == 0 ? "left" : "right") + " ship");
    return;
  }
  // Both ships are taken: the pad waits until one of the two goes.
}

void Controllers::Detach(SDL_JoystickID id, std::vector<uint8_t>& out, std::vector<std::string>& notes) {
  Slot* s = Find(id);
  if (s == nullptr) return;
  s->keys.ReleaseAll(out);
  const char* name = SDL_GameControllerName(s->pad);
  notes.push_back(std::string("controller \"") + (name != nullptr ? name : "?") + "\": gone");
  SDL_GameControllerClose(s->pad);
  s->pad = nullptr;
  s->id = -1;
  // A pad that was left waiting takes the free ship.
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) != id) Attach(i, notes);
}

bool Controllers::Handle(const SDL_Event& e, std::vector<uint8_t>& out, std::vector<std::string>& notes) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Attach(e.cdevice.which, notes);  // a device index
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      Detach(e.cdevice.which, out, notes);  // an instance id
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Slot* s = Find(e.cbutton.which))
        s->keys.Button(static_cast<SDL_GameControllerButton>(e.cbutton.button), e.cbutton.state == SDL_PRESSED, out);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Slot* s = Find(e.caxis.which)) s->keys.Axis(static_cast<SDL_GameControllerAxis>(e.caxis.axis), e.caxis.value, out);
      return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace zv::live
