/*
 * Turns a pad's buttons and axes into a set of held controls, then the difference between two such
 * sets into key bytes. Read walks the two tables below and ORs together what each pressed button
 * and pushed axis side holds. Only the axes need memory, kept in pushed_ from one call to the
 * next, so each pad needs a PadMap of its own. The caller keeps the previous PadHeld and passes it
 * to PadKeyBytes as `was`.
 */
#include "host/pad_map.h"

#include <iterator>

namespace zv {
namespace {

constexpr uint16_t Bit(Binding b) { return static_cast<uint16_t>(1u << static_cast<int>(b)); }

// What each button holds.
struct ButtonUse {
  PadButton button;
  uint16_t bindings;
  uint8_t functions;
};
constexpr ButtonUse kButtonUses[] = {
    {PadButton::DpadLeft, Bit(Binding::RotateCcw), 0},
    {PadButton::DpadRight, Bit(Binding::RotateCw), 0},
    {PadButton::DpadUp, Bit(Binding::Impulse), 0},
    {PadButton::A, Bit(Binding::Impulse), 0},
    {PadButton::X, Bit(Binding::Phasers), 0},
    {PadButton::B, Bit(Binding::Photons), 0},
    {PadButton::Y, Bit(Binding::Cloak), 0},
    {PadButton::LeftShoulder, Bit(Binding::WeaponEnergy), 0},
    {PadButton::RightShoulder, Bit(Binding::ShieldEnergy), 0},
    {PadButton::Back, 0, 1},
    {PadButton::Start, 0, 2},
};

// What pushing an axis toward one of its ends holds.
struct AxisUse {
  PadAxis axis;
  bool minus;  // toward -1
  const PadLimits* limits;
  uint16_t bindings;
};
constexpr AxisUse kAxisUses[] = {
    {PadAxis::LeftX, true, &kStickLimits, Bit(Binding::RotateCcw)},
    {PadAxis::LeftX, false, &kStickLimits, Bit(Binding::RotateCw)},
    {PadAxis::LeftY, true, &kStickLimits, Bit(Binding::Impulse)},
    {PadAxis::LeftTrigger, false, &kTriggerLimits, Bit(Binding::Hyperspace)},
    {PadAxis::RightTrigger, false, &kTriggerLimits, Bit(Binding::Impulse)},
};

}  // namespace

// Row i of kAxisUses keeps its state in pushed_[i], so a row added without raising kAxisSides
// would index past that array.
static_assert(std::size(kAxisUses) == PadMap::kAxisSides);

PadHeld PadMap::Read(const PadState& state) {
  PadHeld held;
  for (const ButtonUse& use : kButtonUses) {
    if (!state.buttons[static_cast<size_t>(use.button)]) continue;
    held.bindings |= use.bindings;
    held.functions |= use.functions;
  }
  for (size_t i = 0; i < std::size(kAxisUses); ++i) {
    const AxisUse& use = kAxisUses[i];
    const float value = state.axes[static_cast<size_t>(use.axis)];
    const float travel = use.minus ? -value : value;  // NaN pushes nothing
    bool& pushed = pushed_[i];
    // The limit depends on the last state, so a value near the edge does not chatter: a stick
    // going 0.45, 0.5, 0.4, 0.3 reads up, down, down, up.
    pushed = pushed ? travel > use.limits->release : travel >= use.limits->press;
    if (pushed) held.bindings |= use.bindings;
  }
  return held;
}

void PadKeyBytes(const BindingTable& keys, int player, PadHeld was, PadHeld now, bool functionKeys,
                 std::vector<uint8_t>& out) {
  const auto& mine = keys[player == 0 ? 0 : 1];
  for (const bool down : {false, true}) {
    for (int i = 0; i < kBindings; ++i) {
      const bool a = (was.bindings >> i) & 1, b = (now.bindings >> i) & 1;
      // A bit that differs and now equals `down` changed in this pass's direction. A control held
      // in both sets sends nothing, so no key repeats come from here.
      if (a != b && b == down) out.push_back(static_cast<uint8_t>(down ? mine[i] : mine[i] | scan::kBreak));
    }
    if (!functionKeys) continue;
    for (size_t i = 0; i < kPadFunctionKeys.size(); ++i) {
      const bool a = (was.functions >> i) & 1, b = (now.functions >> i) & 1;
      const uint8_t make = kPadFunctionKeys[i];
      if (a != b && b == down) out.push_back(static_cast<uint8_t>(down ? make : make | scan::kBreak));
    }
  }
}

}  // namespace zv
