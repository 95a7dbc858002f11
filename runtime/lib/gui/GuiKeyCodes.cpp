/*
 * Turns X keyboard input into the codes and flags that the window's messages carry. One function
 * reads the modifier bits of an X state word; the other maps a keysym in three stages: ranges by
 * arithmetic, single keys by a switch, and the rest by a fallback. Both depend only on their
 * argument and keep no state.
 */
#include "runtime/lib/gui/GuiKeyCodes.h"

namespace zolv::runtime::gui::windows {
namespace {

// X state bits.
constexpr std::uint32_t shiftMask = 1u << 0;
constexpr std::uint32_t controlMask = 1u << 2;
constexpr std::uint32_t altMask = 1u << 3;

} // namespace

InputModifiers modifiersOfState(std::uint32_t state) {
  // The braces fill alt, ctrl and shift in their declared order, so the order here matters. State
  // 5 (bits 0 and 2) gives ctrl and shift without alt.
  return InputModifiers{(state & altMask) != 0, (state & controlMask) != 0, (state & shiftMask) != 0};
}

std::uint32_t keyCodeOfKeysym(std::uint32_t keysym) {
  if (keysym >= '0' && keysym <= '9') return keysym;
  if (keysym >= 'A' && keysym <= 'Z') return keysym;
  // Both cases of a letter give the capital's code: 'a' 0x61 becomes 0x41. Left as it is, it would
  // equal the keypad's 1, also 0x61.
  if (keysym >= 'a' && keysym <= 'z') return keysym - 0x20;
  // 0xFFC2 lies 4 past the start, so F5 gives 0x74.
  if (keysym >= 0xFFBE && keysym <= 0xFFD5) return keys::F1 + (keysym - 0xFFBE);  // F1..F24
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return 0x60 + (keysym - 0xFFB0);       // the keypad's digits
  switch (keysym) {
  case 0xFF08: return keys::Backspace;
  case 0xFF09:
  case 0xFE20: return keys::Tab;  // Tab, ISO_Left_Tab (Shift+Tab)
  case 0xFF0D:
  case 0xFF8D: return keys::Enter;  // Return, KP_Enter
  case 0xFF1B: return keys::Escape;
  case ' ':
  case 0xFF80: return keys::Space;
  case 0xFF55:
  case 0xFF9A: return keys::PageUp;
  case 0xFF56:
  case 0xFF9B: return keys::PageDown;
  case 0xFF57:
  case 0xFF9C: return keys::End;
  case 0xFF50:
  case 0xFF95: return keys::Home;
  case 0xFF51:
  case 0xFF96: return keys::Left;
  case 0xFF52:
  case 0xFF97: return keys::Up;
  case 0xFF53:
  case 0xFF98: return keys::Right;
  case 0xFF54:
  case 0xFF99: return keys::Down;
  case 0xFFFF:
  case 0xFF9F: return keys::Delete;
  case 0xFF63:
  case 0xFF9E: return 0x2D;  // Insert
  case 0xFF9D: return 0x0C;  // the keypad's middle key
  case 0xFFE1:
  case 0xFFE2: return keys::Shift;
  case 0xFFE3:
  case 0xFFE4: return keys::Control;
  case 0xFFE7:
  case 0xFFE8:
  case 0xFFE9:
  case 0xFFEA: return keys::Alt;
  case 0xFF13: return 0x13;  // Pause
  case 0xFFE5: return 0x14;  // Caps_Lock
  case 0xFF61: return 0x2C;  // Print
  case 0xFFEB: return 0x5B;  // Super_L
  case 0xFFEC: return 0x5C;  // Super_R
  case 0xFF67: return 0x5D;  // Menu
  case 0xFFAA: return 0x6A;  // the keypad's operators
  case 0xFFAB: return 0x6B;
  case 0xFFAC: return 0x6C;
  case 0xFFAD: return 0x6D;
  case 0xFFAE: return 0x6E;
  case 0xFFAF: return 0x6F;
  case 0xFF7F: return 0x90;  // Num_Lock
  case 0xFF14: return 0x91;  // Scroll_Lock
  case ';': return 0xBA;
  case '=': return 0xBB;
  case ',': return 0xBC;
  case '-': return 0xBD;
  case '.': return 0xBE;
  case '/': return 0xBF;
  case '`': return 0xC0;
  case '[': return 0xDB;
  case '\\': return 0xDC;
  case ']': return 0xDD;
  case '\'': return 0xDE;
  case '<': return 0xE2;
  // Printable keysyms not listed above must not pass through unchanged: '#' is 0x23, the code of
  // End.
  default: break;
  }
  // Other punctuation that a layout puts on a key of its own.
  if (keysym > 0x20 && keysym < 0x7F) return 0xDF;
  return keysym;
}

} // namespace zolv::runtime::gui::windows
