// Window.capture: the window's widget tree rendered off-screen at its
// client size (a window never shown: its "_width" and "_height", 800 by
// 600 when not positive, at least 240 by 160) and written as a 32-bit BMP
// file. No display call is made, so a window that was never shown
// captures without a display. Only ".bmp" paths are written.
#pragma once

namespace zolv::runtime::gui::windows {

struct GuiWindowState;

// Renders and writes the capture, raising on failure; the capture size
// stays in the state's client size.
void captureWindowToBmp(void *window, GuiWindowState &state, const char *path);

} // namespace zolv::runtime::gui::windows

extern "C" void zolv_gui_windows_Window_capture(void *window, const char *path);
