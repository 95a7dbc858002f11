// Native top-level windows on the X server and the events that reach them.
// Every call does nothing (or answers false, 0, an empty result) when the
// display is not open or the connection was lost.
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstdint>
#include <string>

namespace zolv::platform::display {

struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct NativeWindowRequest {
  std::string title;           // UTF-8
  std::int32_t x = 0;          // top-left corner of the content area on the screen
  std::int32_t y = 0;
  std::int32_t width = 800;    // the content area
  std::int32_t height = 600;
  std::int32_t minimumWidth = 240;
  std::int32_t minimumHeight = 160;
  bool decorated = true;       // false: the window manager draws no frame
  std::uint32_t background = 0xFFFFFF;  // 0x00RRGGBB
};

// Makes the window (not yet mapped): class "ZolvGuiWindow", the title as
// _NET_WM_NAME and WM_NAME, WM_DELETE_WINDOW, the minimum size and the
// position as WM_NORMAL_HINTS. 0 when it cannot be made.
NativeWindowId createNativeWindow(const NativeWindowRequest &request);
void destroyNativeWindow(NativeWindowId window);

void setWindowTitle(NativeWindowId window, const std::string &title);
// Position and size of the content area (the frame goes around it).
void moveResizeWindow(NativeWindowId window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
void moveWindow(NativeWindowId window, std::int32_t x, std::int32_t y);
void resizeWindow(NativeWindowId window, std::int32_t width, std::int32_t height);
// With decorations the window manager's frame, without (_MOTIF_WM_HINTS) none.
void setWindowDecorated(NativeWindowId window, bool decorated);
// The colour the server fills exposed parts with (0x00RRGGBB); clears the
// window to it.
void setWindowBackground(NativeWindowId window, std::uint32_t rgb);
void clearWindow(NativeWindowId window);
// _GTK_THEME_VARIANT "dark" or "light".
void setThemeVariant(NativeWindowId window, bool dark);

// Maps and raises the window and asks the window manager to activate it
// (_NET_ACTIVE_WINDOW); false when the window does not exist.
bool mapAndActivate(NativeWindowId window);
bool windowExists(NativeWindowId window);
void iconifyWindow(NativeWindowId window);
void setWindowMaximized(NativeWindowId window, bool maximized);
bool windowIsMaximized(NativeWindowId window);
void demandAttention(NativeWindowId window);
// Hands a move (direction 8) or a resize from an edge (0 top-left ... 7
// left, as _NET_WM_MOVERESIZE numbers them) to the window manager.
void beginMoveResize(NativeWindowId window, std::int32_t rootX, std::int32_t rootY, std::int32_t direction,
                     std::uint32_t button);

// The content area on the screen; false when the window is gone.
bool clientRectOnScreen(NativeWindowId window, ScreenRect &rect);
// The frame the window manager adds around the content (_NET_FRAME_EXTENTS);
// zero while it has said nothing.
void frameExtents(NativeWindowId window, std::int32_t &left, std::int32_t &right, std::int32_t &top,
                  std::int32_t &bottom);
// Where windows may go: _NET_WORKAREA, else the XRandR monitor under the
// pointer, else the screen; empty without a display.
ScreenRect workAreaAtPointer();
// The monitor that holds most of the window (the screen without XRandR).
ScreenRect monitorOfWindow(NativeWindowId window);

void flushDisplay();

enum class DisplayEventKind {
  NoEvent,
  Configured,      // width, height: the content size
  Destroyed,
  Exposed,         // x, y, width, height: the area; count: more to come
  CloseRequested,  // WM_DELETE_WINDOW
  StateChanged,    // maximized, minimized: the window manager changed the state
  ButtonPressed,   // x, y in the window, rootX, rootY, button, modifiers, time
  ButtonReleased,
  PointerMoved,
  KeyPressed,      // keycode, modifiers, keysym, keyText, typedText
  KeyReleased,     // keycode, modifiers, keysym, keyText
  PointerLeft,     // crossingMode: 0 the pointer left, 1 a grab began, 2 a grab ended
  FocusGained,
  FocusLost,
  OtherEvent,
};

struct DisplayEvent {
  DisplayEventKind kind = DisplayEventKind::NoEvent;
  NativeWindowId window = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t rootX = 0;
  std::int32_t rootY = 0;
  std::int32_t count = 0;
  std::uint32_t button = 0;
  std::uint32_t modifiers = 0;
  std::uint32_t keycode = 0;
  // Of key events: the key's unshifted keysym, its text under the modifiers
  // (empty for control characters) and, of a press, the text it typed.
  std::uint32_t keysym = 0;
  std::string keyText;
  std::string typedText;
  std::int32_t crossingMode = 0;
  std::uint64_t time = 0;
  bool maximized = false;
  bool minimized = false;
};

// The next event already read from the connection or waiting on it, without
// blocking; false when there is none (or the connection is lost).
bool nextDisplayEvent(DisplayEvent &event);

} // namespace zolv::platform::display
