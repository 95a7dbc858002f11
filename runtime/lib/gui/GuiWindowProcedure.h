// The one window procedure of every GUI window: the messages of a window's
// life (close, destroy), its size, the theme, and the custom frame's
// hit-testing and clicks. It runs on the thread of the window's loop.
#pragma once

#include "runtime/lib/gui/GuiMessages.h"
#include "runtime/lib/gui/GuiWindowState.h"

#include <cstdint>

namespace zolv::runtime::gui::windows {

// Hit-test codes of a point of the content area.
namespace hits {
inline constexpr std::int32_t Nowhere = 0;
inline constexpr std::int32_t Client = 1;
inline constexpr std::int32_t Caption = 2;
inline constexpr std::int32_t Left = 10;
inline constexpr std::int32_t Right = 11;
inline constexpr std::int32_t Top = 12;
inline constexpr std::int32_t TopLeft = 13;
inline constexpr std::int32_t TopRight = 14;
inline constexpr std::int32_t Bottom = 15;
inline constexpr std::int32_t BottomLeft = 16;
inline constexpr std::int32_t BottomRight = 17;
} // namespace hits

// 0 none, 1 minimise, 2 maximise or restore, 3 close.
using FrameButton = std::int32_t;

bool isCustomFrame(const GuiWindowState &state);
// The custom-frame button under client point (x, y) of a content area
// `width` wide.
FrameButton frameButtonAt(const GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t width);
// The resize zones at the content area's edges, then the custom title bar;
// Nowhere when the point is elsewhere.
std::int32_t hitTestFrame(const GuiWindowState &state, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);
// The window manager's direction of a move (8) or a resize from a zone.
std::int32_t moveResizeDirection(std::int32_t hit);

// Handles one message of a window; the window's record is looked up anew.
void windowProcedure(const GuiMessage &message);

} // namespace zolv::runtime::gui::windows
