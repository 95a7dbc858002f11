// The frame of a native window (the window manager's, the library's own
// title bar, or none), its metrics and the content size inside it (the
// changes that Size messages bring, their report to the Window object), and
// the light or dark theme of a window.
#pragma once

#include "runtime/lib/gui/GuiMessages.h"
#include "runtime/lib/gui/GuiWindowState.h"

#include <cstdint>
#include <string>

extern "C" void zolv_gui_windows_Window_applyNativeFrame(void *window);

namespace zolv::runtime::gui::windows {

// The content area is never smaller.
inline constexpr std::int32_t MinimumClientWidth = 240;
inline constexpr std::int32_t MinimumClientHeight = 160;

// 0 the window manager's frame, 1 the library's own, 2 none.
std::int32_t frameModeFromValue(std::int64_t value);
const char *frameModeToName(std::int32_t mode);
inline bool isZolvFrame(std::int32_t mode) { return mode == 1; }
inline bool isNativeFrame(std::int32_t mode) { return mode == 0; }
bool pointInSize(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// The requested title-bar height and button width within their limits (24 to
// 160, 28 to 180); a request of 0 or less keeps `current`.
std::int32_t clampFrameTitleHeight(std::int64_t requested, std::int32_t current);
std::int32_t clampFrameButtonWidth(std::int64_t requested, std::int32_t current);

// The frame mode of the Window object (0 without one).
std::int32_t frameModeOf(void *window);
void readFrameMetrics(void *window, GuiWindowState &state);
// Reports the content size to the Window ("setBounds" with the reused list
// of four private Ints: 0, 0, width, height), then reads the frame metrics
// back; the bounds are clean afterwards.
void pushBounds(void *window, GuiWindowState &state);
// The size half of a Size message for a record: the content size (at least
// 240 by 160) and the maximised state; false when nothing changed.
bool applySizeMessage(void *window, GuiWindowState &state, SizeChange change, std::int32_t width,
                      std::int32_t height);
// Stores the hovered and pressed frame buttons (each limited to 0..3) in the
// record and the Window; false when nothing changed.
bool setFrameButtons(void *window, GuiWindowState &state, std::int64_t hovered, std::int64_t pressed);
// Rebuilds the native frame for the Window's mode; the content area keeps its
// place and size on the screen.
void applyFrameMode(void *window, GuiWindowState &state);

// The appearance asked for: "_appearanceMode" "dark" or "light" (blanks and
// case aside), else the system's setting.
bool isDarkAppearance(void *window);
// The system's setting: ZOLV_APPEARANCE "dark" or "light", else a GTK_THEME
// ending in ":dark", else light. `appearance` and `gtkTheme` are the two
// variables' values (null when unset).
bool systemPrefersDark(const char *appearance, const char *gtkTheme);
void applyThemeColors(void *window, GuiWindowState &state);
void applyWindowAttributes(void *window, GuiWindowState &state);

// 0x00BBGGRR as 0x00RRGGBB.
inline std::uint32_t colorRefToRgb(ColorRef color) {
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

std::string trimAsciiSpace(const std::string &text);
std::string &asciiLowerInPlace(std::string &text);

} // namespace zolv::runtime::gui::windows
