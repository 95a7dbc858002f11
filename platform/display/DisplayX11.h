// For the display layer's own files only: the open Xlib connection and the
// Xlib functions. Nothing outside platform/display includes an X11 header.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
#include <X11/extensions/XShm.h>
#endif
#if defined(ZOLV_DISPLAY_HAVE_XRANDR)
#include <X11/extensions/Xrandr.h>
#endif

#include <cstdint>
#include <string>

namespace zolv::platform::display {

// Xlib and its extensions are loaded when the first connection is opened,
// not with the process: a program that opens no window maps none of their
// libraries, and a machine without them still runs every other program.
// Every call of this folder goes through this table (X11Functions.def).
// The MIT-SHM and XRandR entries are null when their library is missing.
struct X11Functions {
#define ZOLV_X11_FUNCTION(name) decltype(&::name) name = nullptr;
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
#define ZOLV_XEXT_FUNCTION(name) decltype(&::name) name = nullptr;
#endif
#if defined(ZOLV_DISPLAY_HAVE_XRANDR)
#define ZOLV_XRANDR_FUNCTION(name) decltype(&::name) name = nullptr;
#endif
#include "platform/display/X11Functions.def"
};

// Loads the libraries once (later calls give the first answer): false with
// the reason when libX11 or one of its functions is missing.
bool loadX11Functions(std::string &error);
// The loaded table: for code that runs on an open connection only.
const X11Functions &x11();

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
