// For the display layer's own files only: the open Xlib connection. Nothing
// outside platform/display includes an X11 header.
#pragma once

#include <X11/Xlib.h>

namespace zolv::platform::display {

// The open connection, or null when none is open or it was lost.
Display *x11Display();

// The clipboard's share of the event pump: answers requests for the text
// this process owns, continues its incremental transfers and notes the loss
// of the selection. True when the event was only selection traffic.
bool handleSelectionEvent(Display *display, XEvent &event);

} // namespace zolv::platform::display
