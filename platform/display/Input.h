// Keyboard and pointer services of native windows beyond their events: the
// mouse cursor shown over a window and the pointer's place in it.
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstdint>

namespace zolv::platform::display {

// The shapes of the cursor font a window may show.
enum class PointerCursor : std::uint8_t {
  Arrow,            // left_ptr
  Hand,             // hand2
  Text,             // xterm
  Move,             // fleur
  ResizeHorizontal, // sb_h_double_arrow
  ResizeVertical,   // sb_v_double_arrow
  ResizeNorthWest,  // top_left_corner
  ResizeNorthEast,  // top_right_corner
  Crosshair,        // crosshair
  NotAllowed,       // X_cursor
};

// Shows the shape over the window (a shape's cursor is made once); nothing
// when the window already shows it.
void setWindowCursor(NativeWindowId window, PointerCursor shape);

// The pointer in the window's coordinates; false when it is on another
// screen or there is no display.
bool pointerInWindow(NativeWindowId window, std::int32_t &x, std::int32_t &y);

// The code point a keysym types; 0 when it types none.
std::uint32_t keysymCodePoint(std::uint32_t keysym);

} // namespace zolv::platform::display
