// The life of a native window beside its Window: the Window each native
// window serves (the window procedure's lookup), the Window rooted while its
// native window exists, the record's forgetting of a native window that is
// gone, and closing, which the close native and a close message share.
#pragma once

#include "runtime/lib/gui/GuiWindowState.h"

namespace zolv::runtime::gui::windows {

// The language Window of a native window, hidden from the collector: set
// when the native window is made, cleared when it is destroyed.
void setWindowUserData(NativeWindowId native, void *window);
void clearWindowUserData(NativeWindowId native);
void *windowUserData(NativeWindowId native);

// The Window stays rooted from the creation of its native window until
// close or its destruction.
void rootWindow(GuiWindowState &state);
void unrootWindow(GuiWindowState &state);

// The record's native window is gone (destroyed, or the display's
// connection broke): no window, not shown, the Window not visible nor
// rooted.
void forgetNativeWindow(GuiWindowState &state);

// Closes the window: its native window destroyed with its timers and
// waiting messages, the record's native resources released, "emitClosed"
// called and the record removed. Nothing for a window without a record or
// one closed already.
void closeWindow(void *window);

} // namespace zolv::runtime::gui::windows
