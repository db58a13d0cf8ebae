/*
 * Assigns up to two SDL game controllers to the left and right ships and turns their events into
 * key bytes. Controllers::Handle routes each event by the pad's instance id to its slot, whose
 * PadTranslator records the control in state_ and has the pad map read the whole state again. The
 * bytes come from comparing the new set of held controls with the previous one. Attach fills the
 * first free slot, and Detach empties one and then offers it to a pad still waiting.
 */
#include "host/live/controller.h"

#include <algorithm>

namespace zv::live {
namespace {

// SDL's buttons and axes in the pad map's terms.
constexpr auto kButtons = [] {
  std::array<int, SDL_CONTROLLER_BUTTON_MAX> a{};
  // -1 marks SDL buttons the pad map has no name for; Button ignores them.
  a.fill(-1);
  auto set = [&a](SDL_GameControllerButton b, PadButton p) { a[b] = static_cast<int>(p); };
  set(SDL_CONTROLLER_BUTTON_A, PadButton::A);
  set(SDL_CONTROLLER_BUTTON_B, PadButton::B);
  set(SDL_CONTROLLER_BUTTON_X, PadButton::X);
  set(SDL_CONTROLLER_BUTTON_Y, PadButton::Y);
  set(SDL_CONTROLLER_BUTTON_BACK, PadButton::Back);
  set(SDL_CONTROLLER_BUTTON_GUIDE, PadButton::Guide);
  set(SDL_CONTROLLER_BUTTON_START, PadButton::Start);
  set(SDL_CONTROLLER_BUTTON_LEFTSTICK, PadButton::LeftStick);
  set(SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadButton::RightStick);
  set(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadButton::LeftShoulder);
  set(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadButton::RightShoulder);
  set(SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DpadUp);
  set(SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DpadDown);
  set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpadLeft);
  set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DpadRight);
  return a;
}();

constexpr auto kAxes = [] {
  std::array<PadAxis, SDL_CONTROLLER_AXIS_MAX> a{};
  a[SDL_CONTROLLER_AXIS_LEFTX] = PadAxis::LeftX;
  a[SDL_CONTROLLER_AXIS_LEFTY] = PadAxis::LeftY;
  a[SDL_CONTROLLER_AXIS_RIGHTX] = PadAxis::RightX;
  a[SDL_CONTROLLER_AXIS_RIGHTY] = PadAxis::RightY;
  a[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = PadAxis::LeftTrigger;
  a[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = PadAxis::RightTrigger;
  return a;
}();

}  // namespace

// ---- PadTranslator ----

void PadTranslator::Update(std::vector<uint8_t>& out) {
  const PadHeld now = map_.Read(state_);
  PadKeyBytes(*keys_, player_, held_, now, true, out);
  // Stored only after the comparison, as the starting point for the next one.
  held_ = now;
}

void PadTranslator::Button(SDL_GameControllerButton button, bool down, std::vector<uint8_t>& out) {
  // The range is tested first because the last test indexes kButtons.
  if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX || kButtons[button] < 0) return;
  state_.buttons[static_cast<size_t>(kButtons[button])] = down;
  Update(out);
}

void PadTranslator::Axis(SDL_GameControllerAxis axis, int value, std::vector<uint8_t>& out) {
  // Unlike kButtons, kAxes has an entry for each SDL axis, so the range is the only test needed.
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
  // SDL's axes run from -32768 to 32767 (a trigger from 0).
  state_.axes[static_cast<size_t>(kAxes[axis])] = std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
  Update(out);
}

void PadTranslator::ReleaseAll(std::vector<uint8_t>& out) {
  // Comparing with an empty set lets go of whatever was held.
  PadKeyBytes(*keys_, player_, held_, PadHeld{}, true, out);
  held_ = {};
  // Without this, the next Update would read the old buttons and sticks as still in use.
  state_ = {};
  map_.Reset();
}

// ---- Controllers ----

Controllers::Controllers(const BindingTable& keys)
    : playerKeys_(keys), slots_{Slot{nullptr, -1, {keys, 0}}, Slot{nullptr, -1, {keys, 1}}} {
  // Remembered so that the destructor quits the subsystem only if it was started here.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Controllers::~Controllers() {
  // Pads are closed while the subsystem is still running.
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
  // A pad can be offered more than once, by its added event and by the scan in Detach; it must not
  // take both ships.
  if (id < 0 || Find(id) != nullptr) return;  // flying already
  for (int p = 0; p < 2; ++p) {
    Slot& s = slots_[p];
    // The left ship is filled first, and a pad already flying keeps its ship.
    if (s.pad != nullptr) continue;
    s.pad = SDL_GameControllerOpen(deviceIndex);
    // The slot still has a null pad, so it stays free for a later try.
    if (s.pad == nullptr) return;
    s.id = id;
    // A fresh translator ties the slot to player p with nothing held over from an earlier pad.
    s.keys = PadTranslator(playerKeys_, p);
    const char* name = SDL_GameControllerName(s.pad);
    notes.push_back(std::string("controller \"") + (name != nullptr ? name : "?") +
                    "\": " + (p == 0 ? "left" : "right") + " ship");
    return;
  }
  // Both ships are taken: the pad waits until one of the two goes.
}

void Controllers::Detach(SDL_JoystickID id, std::vector<uint8_t>& out, std::vector<std::string>& notes) {
  Slot* s = Find(id);
  // A pad that was only waiting has no slot, so its going changes nothing.
  if (s == nullptr) return;
  // The game would otherwise believe the pad's keys still down, as no more events will come from
  // it.
  s->keys.ReleaseAll(out);
  const char* name = SDL_GameControllerName(s->pad);
  notes.push_back(std::string("controller \"") + (name != nullptr ? name : "?") + "\": gone");
  SDL_GameControllerClose(s->pad);
  // The slot must be free before the scan, since Attach looks for a null pad. With three pads
  // connected, unplugging the left one gives its ship to the third; the pad leaving is skipped in
  // case SDL still lists it.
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
      // Events of a waiting pad count as handled too, though they give no bytes.
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Slot* s = Find(e.caxis.which))
        s->keys.Axis(static_cast<SDL_GameControllerAxis>(e.caxis.axis), e.caxis.value, out);
      return true;
    case SDL_CONTROLLERDEVICEREMAPPED: return true;
    default: return false;
  }
}

}  // namespace zv::live
