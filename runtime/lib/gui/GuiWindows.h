// Native windows of the language Window objects and their message loops:
// the natives show, run, close, centerIn, repaint and syncContentZoomSize,
// the creation and update of the X11 window, centring, run's loop and the
// loop of a modal dialog.
#pragma once

#include "platform/display/NativeWindows.h"
#include "runtime/lib/gui/GuiWindowState.h"

#include <cstdint>
#include <functional>
#include <utility>

extern "C" {
void zolv_gui_windows_Window_show(void *window);
std::int64_t zolv_gui_windows_Window_run(void *window);
void zolv_gui_windows_Window_close(void *window);
void zolv_gui_windows_Window_centerIn(void *window);
void zolv_gui_windows_Window_repaint(void *window);
void zolv_gui_windows_Window_syncContentZoomSize(void *window, double zoom, bool reset);
}

namespace zolv::runtime::gui::windows {

// The content size for the Window's "_width" and "_height": below 1 they
// are 800 and 600, then at least 240 by 160.
std::pair<std::int32_t, std::int32_t> contentSizeFor(std::int64_t width, std::int64_t height);
// The corner that centres a content area in the work area (its left or top
// when the content does not fit).
std::pair<std::int32_t, std::int32_t> centeredPosition(const platform::display::ScreenRect &area,
                                                       std::int32_t width, std::int32_t height);
// The content size of a base size at a zoom factor (1 for reset or a factor
// not above 0), rounded half away from zero, at least 240 by 160.
std::pair<std::int32_t, std::int32_t> zoomedContentSize(std::int32_t baseWidth, std::int32_t baseHeight,
                                                        double zoom, bool reset);

bool ensureNativeWindow(void *window, GuiWindowState &state);
void centerWindowOnMonitor(GuiWindowState &state);
bool bringWindowToFront(NativeWindowId window);

// The loop of a modal dialog on this thread, until `finished` answers true
// (it is asked after each wake-up of the thread's queue: whatever ends the
// dialog signals that wake event). The display's events and this thread's
// messages reach the window procedure as in run's loop, and the window
// timers post theirs, but the Timers do not tick, the input of `owner`
// (keys, the pointer, a close request) is dropped, and the messages of no
// window wait until the loop ends. It returns early, the error pending, when
// a handler raised or the connection broke.
void serveWindowsWhileModal(NativeWindowId owner, const std::function<bool()> &finished);

} // namespace zolv::runtime::gui::windows
