// The event pump: the X events waiting on the display's connection read and
// turned into window messages, each posted to the queue of the thread that
// owns its window. Every loop that serves windows (run's, a modal dialog's,
// the deferred repaint folding waiting sizes) pumps through here.
#pragma once

#include "runtime/lib/gui/GuiMessages.h"

#include <cstdint>

namespace zolv::platform::display {
struct DisplayEvent;
}

namespace zolv::runtime::gui::windows {

// One notch of the mouse wheel.
inline constexpr std::int32_t WheelDelta = 120;
// Two presses of a button this close in time and place are a double click.
inline constexpr std::uint64_t DoubleClickMilliseconds = 500;
inline constexpr std::int32_t DoubleClickDistance = 4;

// The error raised when the display's connection broke.
inline constexpr const char *DisplayConnectionLostMessage = "X11 display connection lost";

// The message an X event stands for: kind None for an event that says
// nothing to a window (a wheel's release, a key no keyboard map names). A
// button press within 500 ms and 4 px of the last press of that button on
// the same window is a double click; the press after it is a single one
// again.
GuiMessage messageOfDisplayEvent(const platform::display::DisplayEvent &event);

// Reads every waiting X event and hands each to the queue of the thread
// that owns its window; a key going down also posts the characters it types
// (none with Ctrl or Alt held). Raises "X11 display connection lost" once
// the connection broke (false then).
bool pumpDisplayEvents();

} // namespace zolv::runtime::gui::windows
