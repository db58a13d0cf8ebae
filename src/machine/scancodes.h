// Scan-code set 1 of the PC keyboard: a key's make code when it goes down,
// the make code plus 0x80 when it comes up; some keys send 0xE0 first.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zv::scan {

inline constexpr uint8_t kBreak = 0x80;     // added to a make code when the key comes up
inline constexpr uint8_t kExtended = 0xE0;  // prefix of the extended keys
inline constexpr uint8_t kPause = 0xE1;     // prefix of the Pause key

inline constexpr uint8_t Esc = 0x01;
inline constexpr uint8_t Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16, I = 0x17, O = 0x18,
                         P = 0x19;
inline constexpr uint8_t Enter = 0x1C, LCtrl = 0x1D;
inline constexpr uint8_t A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24, K = 0x25, L = 0x26;
inline constexpr uint8_t LShift = 0x2A;
inline constexpr uint8_t Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32;
inline constexpr uint8_t RShift = 0x36, LAlt = 0x38, Space = 0x39, CapsLock = 0x3A;
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41, F8 = 0x42,
                         F9 = 0x43, F10 = 0x44;
inline constexpr uint8_t NumLock = 0x45, ScrollLock = 0x46;
inline constexpr uint8_t KP7 = 0x47, KP8 = 0x48, KP9 = 0x49, KPMinus = 0x4A, KP4 = 0x4B, KP5 = 0x4C, KP6 = 0x4D,
                         KPPlus = 0x4E, KP1 = 0x4F, KP2 = 0x50, KP3 = 0x51, KP0 = 0x52, KPDot = 0x53;
inline constexpr uint8_t Del = 0x53;  // Delete shares its make code with the keypad's dot
inline constexpr uint8_t F11 = 0x57, F12 = 0x58;

// The make code of a key-cap name ("F2", "KP7", "LCTRL", "0x1E"), if known.
std::optional<uint8_t> MakeCodeByName(std::string_view name);
// The key-cap name of a make code (0x01 to 0x7F), or an empty view.
std::string_view NameOfMakeCode(uint8_t make);

}  // namespace zv::scan
