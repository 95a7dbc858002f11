// The keys of X input as the window's messages carry them: the key codes
// of keysyms and the modifier keys of the X state bits.
#pragma once

#include "runtime/lib/gui/GuiMessages.h"

#include <cstdint>

namespace zolv::runtime::gui::windows {

// Key codes as the library's key events carry them.
namespace keys {
inline constexpr std::uint32_t Backspace = 0x08;
inline constexpr std::uint32_t Tab = 0x09;
inline constexpr std::uint32_t Enter = 0x0D;
inline constexpr std::uint32_t Shift = 0x10;
inline constexpr std::uint32_t Control = 0x11;
inline constexpr std::uint32_t Alt = 0x12;
inline constexpr std::uint32_t Escape = 0x1B;
inline constexpr std::uint32_t Space = 0x20;
inline constexpr std::uint32_t PageUp = 0x21;
inline constexpr std::uint32_t PageDown = 0x22;
inline constexpr std::uint32_t End = 0x23;
inline constexpr std::uint32_t Home = 0x24;
inline constexpr std::uint32_t Left = 0x25;
inline constexpr std::uint32_t Up = 0x26;
inline constexpr std::uint32_t Right = 0x27;
inline constexpr std::uint32_t Down = 0x28;
inline constexpr std::uint32_t Delete = 0x2E;
inline constexpr std::uint32_t F1 = 0x70;
} // namespace keys

// From the X state bits (Shift, Control, Mod1 for Alt).
InputModifiers modifiersOfState(std::uint32_t state);

// The key code of a key by its unshifted keysym: the named keys, digits,
// letters, F1..F24, the keypad and the punctuation keys get their fixed
// codes; every other key its keysym.
std::uint32_t keyCodeOfKeysym(std::uint32_t keysym);

} // namespace zolv::runtime::gui::windows
