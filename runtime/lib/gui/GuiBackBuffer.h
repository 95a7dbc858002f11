// The back buffer of a window: the pixels a paint renders into, kept at
// least the content size (it only grows), and their copy into the native
// window.
#pragma once

#include "runtime/lib/gui/GuiWindowState.h"

namespace zolv::runtime::gui::windows {

// The back buffer at least the content size (it only grows); false when no
// pixels could be had. Without a native window the pixels are ordinary
// memory.
bool ensureBackBuffer(GuiWindowState &state);
void releaseBackBuffer(GuiWindowState &state);
// Copies the last finished frame into the window; false when there is none.
bool presentBackBuffer(GuiWindowState &state);

} // namespace zolv::runtime::gui::windows
