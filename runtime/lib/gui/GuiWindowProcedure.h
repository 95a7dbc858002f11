// The one window procedure of every GUI window: the messages of a window's
// life (close, destroy), its size, the theme, and the custom frame's
// hit-testing and clicks. It runs on the thread of the window's loop.
#pragma once

#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiWindowState.h"

#include <cstdint>

namespace zolv::runtime::gui::windows {

// Window messages, numbered as the library's event tables number them.
namespace messages {
inline constexpr std::uint32_t Destroy = 0x0002;
inline constexpr std::uint32_t Size = 0x0005;
inline constexpr std::uint32_t Paint = 0x000F;
inline constexpr std::uint32_t Close = 0x0010;
inline constexpr std::uint32_t Quit = 0x0012;
inline constexpr std::uint32_t SettingChange = 0x001A;
inline constexpr std::uint32_t KeyDown = 0x0100;
inline constexpr std::uint32_t KeyUp = 0x0101;
inline constexpr std::uint32_t Char = 0x0102;
inline constexpr std::uint32_t Timer = 0x0113;
inline constexpr std::uint32_t MouseMove = 0x0200;
inline constexpr std::uint32_t LeftButtonDown = 0x0201;
inline constexpr std::uint32_t LeftButtonUp = 0x0202;
inline constexpr std::uint32_t LeftButtonDoubleClick = 0x0203;
inline constexpr std::uint32_t RightButtonDown = 0x0204;
inline constexpr std::uint32_t RightButtonUp = 0x0205;
inline constexpr std::uint32_t RightButtonDoubleClick = 0x0206;
inline constexpr std::uint32_t MiddleButtonDown = 0x0207;
inline constexpr std::uint32_t MiddleButtonUp = 0x0208;
inline constexpr std::uint32_t MiddleButtonDoubleClick = 0x0209;
inline constexpr std::uint32_t MouseWheel = 0x020A;
inline constexpr std::uint32_t MouseHorizontalWheel = 0x020E;
inline constexpr std::uint32_t CaptureChanged = 0x0215;
inline constexpr std::uint32_t MouseLeave = 0x02A3;
inline constexpr std::uint32_t SetFocus = 0x0007;
inline constexpr std::uint32_t KillFocus = 0x0008;
} // namespace messages

// wParam of a Size message: how the window changed.
inline constexpr std::uint64_t SizeRestored = 0;
inline constexpr std::uint64_t SizeMinimized = 1;
inline constexpr std::uint64_t SizeMaximized = 2;
// Only the content size changed (the window manager's state did not).
inline constexpr std::uint64_t SizeContentOnly = 0xFF;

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

// The language Window of a native window (its procedure's lookup), hidden
// from the collector.
void setWindowUserData(NativeWindowId native, void *window);
void clearWindowUserData(NativeWindowId native);
void *windowUserData(NativeWindowId native);

// Handles one message of a window; the window's record is looked up anew.
void windowProcedure(const GuiMessage &message);

// The size half of a Size message for a record: the content size (at least
// 240 by 160) and the maximised state; false when nothing changed.
bool applySizeMessage(void *window, GuiWindowState &state, std::uint64_t kind, std::int32_t width,
                      std::int32_t height);

} // namespace zolv::runtime::gui::windows
