// For the display layer's own files only: the open Xlib connection. Nothing
// outside platform/display includes an X11 header.
#pragma once

#include <X11/Xlib.h>

namespace zolv::platform::display {

// The open connection, or null when none is open or it was lost.
Display *x11Display();

} // namespace zolv::platform::display
