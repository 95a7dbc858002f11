// For the display layer's own files only: the open Xlib connection. Nothing
// outside platform/display includes an X11 header.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace zolv::platform::display {

// The open connection, or null when none is open or it was lost.
Display *x11Display();

// The clipboard's share of the event pump: answers requests for the text
// this process owns, continues its incremental transfers and notes the loss
// of the selection. True when the event was only selection traffic.
bool handleSelectionEvent(Display *display, XEvent &event);

// What a key event says (Input.cpp): the key's unshifted keysym; the text
// the key gives under the event's modifiers (empty for a control character
// or a key that types nothing); for a press, the text typed through the
// window's input context.
struct KeyEventText {
  std::uint32_t keysym = 0;
  std::string keyText;
  std::string typedText;
};
KeyEventText describeKeyEvent(XKeyEvent &event);
// Drops the window's input context and cursor (it is being destroyed).
void forgetWindowInput(Window window);

} // namespace zolv::platform::display
