// A Painter's recorded drawing written to an image file: replayed over the
// window's background into an off-screen surface of the requested size,
// copied out fully opaque and written by the file name's extension.
#pragma once

#include <cstdint>

namespace zolv::runtime::gui::windows {

struct GuiWindowState;

// Replays and writes; raises IOException on failure (bad size, no surface,
// a path the writers refuse or cannot write).
void exportPainterImage(void *painter, GuiWindowState &state, const char *path, std::int32_t width,
                        std::int32_t height);

} // namespace zolv::runtime::gui::windows

extern "C" {
// Painter._exportImageNative(path, width, height): the window state is the
// one this thread's registry cache holds (the Window this thread used
// last), else a fresh one with a window's default theme; no window need
// exist or be shown.
void zolv_gui_windows_Painter__exportImageNative(void *painter, const char *path, std::int64_t width,
                                                 std::int64_t height);
}
