// Painting a window: the Window object renders its widget tree into one
// reused Painter (the render painter), whose recorded commands are replayed
// into the window's back buffer, which is then copied into the window. A
// widget that alone asks for a repaint (a caret blink, a typed character)
// is repainted alone when it covers its rectangle opaquely. Repaint
// requests merge into one posted message, waiting input goes first while
// the last paint is fresh, and a resize is painted from a short timer.
#pragma once

#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>

extern "C" {
void zolv_gui_windows_Window_repaintWidget(void *window, void *widget);
}

namespace zolv::runtime::gui::windows {

// A repaint waits for pending input only this long after the last paint.
inline constexpr std::uint64_t InputPriorityWindowMs = 8;

// True only when input is pending, a paint already happened and fewer than
// 8 ms have passed since.
bool shouldDeferRepaint(bool inputPending, bool hasPainted, std::uint64_t elapsedMs);

// The area a widget's repaint copies: its rectangle grown by 3 px on every
// side, clipped to the content area.
gui::PixelRect partialRepaintArea(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                                  std::int32_t clientWidth, std::int32_t clientHeight);

// The window's render painter, reset for a paint of width x height (made
// with its default objects when missing).
void *prepareRenderPainter(void *window, std::int32_t width, std::int32_t height);
// The reused one-element argument list holding the painter.
void *renderArgumentsFor(GuiWindowState &state, void *painter);
// Lays the tree out at the content size when that changed, chooses the
// initial keyboard focus at the first render, and lets the window render
// into its render painter, which it answers (null for a null window).
// Touches no display: window capture renders through it too.
void *renderWidgetTree(void *window, GuiWindowState &state);
// The whole content into the Dc: the background, then the rendered tree.
void renderWindowInto(void *window, GuiWindowState &state, gui::Dc &dc);

// Renders the whole window into the back buffer and shows it.
void paintWindow(void *window, GuiWindowState &state);
// paintWindow when the window has a native window.
void paintNow(void *window, GuiWindowState &state);
// Repaints one widget into the back buffer and copies only its area; false
// when the whole window must be painted instead.
bool paintWidgetPartially(void *window, GuiWindowState &state, void *widget);

// The window procedure's paint rows: an exposure, the repaint message, the
// resize timer's tick, a changed size.
void handlePaintMessage(void *window, GuiWindowState &state);
void handleRepaintMessage(void *window, GuiWindowState &state);
void handleResizeTimer(void *window, GuiWindowState &state);
void startResizeTimer(GuiWindowState &state);

} // namespace zolv::runtime::gui::windows
