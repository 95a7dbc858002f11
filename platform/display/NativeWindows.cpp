/*
 * Creates and steers top-level X11 windows and turns the X event queue into DisplayEvent values.
 * Most functions fetch the shared connection, do nothing without one, issue their requests and
 * flush them. Maximizing, activating and interactive moving are requests to the window manager,
 * sent as messages to the root window. Their effect shows only later, through the window's
 * properties and the events read by nextDisplayEvent. A window starts unmapped: createNativeWindow
 * sets its properties first, and mapAndActivate puts it on screen.
 */
#include "platform/display/NativeWindows.h"

#include "platform/display/DisplayX11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#if defined(ZOLV_DISPLAY_HAVE_XRANDR)
#include <X11/extensions/Xrandr.h>
#endif

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace zolv::platform::display {
namespace {

struct Atoms {
  Atom protocols, deleteWindow, netWmName, utf8String, motifHints, activeWindow, wmState, netWmState;
  Atom maximizedVert, maximizedHorz, hidden, demandsAttention, moveResize, workArea, frameExtents, themeVariant;
};

// Looks up the atoms in a single exchange with the server on first use and keeps them for later
// calls.
Atoms &atoms(Display *display) {
  static Atoms cached;
  static std::once_flag once;
  std::call_once(once, [display] {
    // The names and the field pointers below are matched by position, so an atom has to be added
    // at the same place in both lists.
    const char *names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_MOTIF_WM_HINTS",
                           "_NET_ACTIVE_WINDOW", "WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_DEMANDS_ATTENTION",
                           "_NET_WM_MOVERESIZE", "_NET_WORKAREA", "_NET_FRAME_EXTENTS", "_GTK_THEME_VARIANT"};
    Atom values[std::size(names)];
    // False lets the server create atoms that do not exist yet, so no entry comes back as None for
    // that reason.
    x11().XInternAtoms(display, const_cast<char **>(names), static_cast<int>(std::size(names)), False, values);
    Atom *fields[] = {&cached.protocols,     &cached.deleteWindow,  &cached.netWmName,    &cached.utf8String,
                      &cached.motifHints,    &cached.activeWindow,  &cached.wmState,      &cached.netWmState,
                      &cached.maximizedVert, &cached.maximizedHorz, &cached.hidden,       &cached.demandsAttention,
                      &cached.moveResize,    &cached.workArea,      &cached.frameExtents, &cached.themeVariant};
    for (std::size_t i = 0; i < std::size(names); ++i) *fields[i] = values[i];
  });
  return cached;
}

Window xid(NativeWindowId window) { return static_cast<Window>(window); }

// A TrueColor pixel of the default visual for 0x00RRGGBB.
unsigned long pixelOf(Display *display, std::uint32_t rgb) {
  Visual *visual = DefaultVisual(display, DefaultScreen(display));
  // Fits an 8-bit component into the bits of a colour mask. For the red mask 0xF800 the shift is
  // 11 and the width 5 bits, so 0xFF becomes 0xFF >> 3 = 31 and then 31 << 11 = 0xF800.
  auto place = [](unsigned long mask, std::uint32_t component) -> unsigned long {
    // An empty mask would keep the search for its lowest set bit from ending.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0) ++bits;
    // A channel wider than 8 bits is filled from the top: with 10 bits 0xFF becomes 0x3FC.
    unsigned long value = bits >= 8 ? component << (bits - 8) : component >> (8 - bits);
    return (value << shift) & mask;
  };
  // Other kinds of visual have no masks to place components by, so the value is passed on as it
  // is.
  if (visual == nullptr || visual->c_class != TrueColor) return rgb;
  return place(visual->red_mask, (rgb >> 16) & 0xFF) | place(visual->green_mask, (rgb >> 8) & 0xFF) |
         place(visual->blue_mask, rgb & 0xFF);
}

void setSizeHints(Display *display, Window window, const NativeWindowRequest &request) {
  // Xlib allocates the structure, so it may be null and has to be given back with XFree.
  XSizeHints *hints = x11().XAllocSizeHints();
  if (hints == nullptr) return;
  hints->flags = PMinSize | PPosition | PSize | PWinGravity;
  hints->min_width = request.minimumWidth;
  hints->min_height = request.minimumHeight;
  hints->x = request.x;
  hints->y = request.y;
  hints->width = request.width;
  hints->height = request.height;
  // The position given is that of the content area, whatever frame the
  // window manager puts around it.
  hints->win_gravity = StaticGravity;
  x11().XSetWMNormalHints(display, window, hints);
  x11().XFree(hints);
}

// Asks the window manager to change up to two state atoms at once, with 0 for an unused second
// one. The caller flushes.
void sendStateMessage(Display *display, Window window, long action, Atom first, Atom second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atoms(display).netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;  // 0 remove, 1 add, 2 toggle
  event.xclient.data.l[1] = static_cast<long>(first);
  event.xclient.data.l[2] = static_cast<long>(second);
  event.xclient.data.l[3] = 1;  // from an application
  // The root window with the substructure masks is where a window manager listens. The message
  // goes there although it names the window it is about.
  x11().XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
}

// The window's _NET_WM_STATE atoms.
void readWindowState(Display *display, Window window, bool &maximized, bool &minimized) {
  maximized = false;
  minimized = false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  const Atoms &a = atoms(display);
  // Reads at most 64 atoms and leaves the property in place. A window without the property gives
  // format 0, and both flags stay false.
  if (x11().XGetWindowProperty(display, window, a.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) != Success)
    return;
  if (data != nullptr && format == 32) {
    bool vertical = false;
    bool horizontal = false;
    // Xlib hands out 32-bit property items as C longs, which take 8 bytes each on a 64-bit system.
    // Reading them as 32-bit integers would split every item in two.
    const auto *values = reinterpret_cast<const unsigned long *>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (values[i] == a.maximizedVert) vertical = true;
      if (values[i] == a.maximizedHorz) horizontal = true;
      if (values[i] == a.hidden) minimized = true;
    }
    // A window stretched along one axis only does not count as maximized.
    maximized = vertical && horizontal;
  }
  if (data != nullptr) x11().XFree(data);
}

// Reads the first `wanted` numbers of a CARDINAL property. `out` is written only when all of them
// are there, so the caller's defaults survive a failure.
bool readCardinals(Display *display, Window window, Atom property, long *out, int wanted) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  if (x11().XGetWindowProperty(display, window, property, 0, wanted, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) != Success)
    return false;
  // A property of another type comes back with a count of 0 and is refused here, as is one that is
  // too short.
  bool ok = data != nullptr && format == 32 && count >= static_cast<unsigned long>(wanted);
  if (ok) {
    const auto *values = reinterpret_cast<const long *>(data);
    for (int i = 0; i < wanted; ++i) out[i] = values[i];
  }
  if (data != nullptr) x11().XFree(data);
  return ok;
}

} // namespace

NativeWindowId createNativeWindow(const NativeWindowRequest &request) {
  Display *display = x11Display();
  if (display == nullptr) return 0;
  int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixelOf(display, request.background);
  attributes.border_pixel = 0;
  // Keeps the old contents at the top left when the size changes. By default the server may throw
  // them away on each resize.
  attributes.bit_gravity = NorthWestGravity;
  // The server sends only the events chosen here. A new case in nextDisplayEvent may need its mask
  // added, though client messages arrive without one.
  attributes.event_mask = StructureNotifyMask | ExposureMask | PropertyChangeMask | FocusChangeMask | KeyPressMask |
                          KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask;
  // A width or height of 0 is an error in X, hence the minimum of 1.
  Window window = x11().XCreateWindow(
      display, RootWindow(display, screen), request.x, request.y, static_cast<unsigned>(std::max(1, request.width)),
      static_cast<unsigned>(std::max(1, request.height)), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask, &attributes);
  if (window == 0) return 0;
  const Atoms &a = atoms(display);
  XClassHint classHint{};
  classHint.res_name = const_cast<char *>("ZolvGuiWindow");
  classHint.res_class = const_cast<char *>("ZolvGuiWindow");
  x11().XSetClassHint(display, window, &classHint);
  // Announces that the window wants to be told when the user closes it. Without this a window
  // manager may cut the whole connection instead.
  Atom protocols[] = {a.deleteWindow};
  x11().XSetWMProtocols(display, window, protocols, 1);
  // The hints, the title and the decoration are set before the window is mapped, so the window
  // manager finds them when it first places the window.
  setSizeHints(display, window, request);
  setWindowTitle(window, request.title);
  if (!request.decorated) setWindowDecorated(window, false);
  x11().XFlush(display);
  return window;
}

void destroyNativeWindow(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  // Comes first because the input context is tied to the window and has to be released while the
  // window still exists.
  forgetWindowInput(xid(window));
  x11().XDestroyWindow(display, xid(window));
  x11().XFlush(display);
}

void setWindowTitle(NativeWindowId window, const std::string &title) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  const Atoms &a = atoms(display);
  const auto *bytes = reinterpret_cast<const unsigned char *>(title.data());
  // Format 8 counts single bytes, so the length is that of the UTF-8 text without a terminating
  // zero. An empty title is stored as an empty property.
  x11().XChangeProperty(display, xid(window), a.netWmName, a.utf8String, 8, PropModeReplace, bytes,
                        static_cast<int>(title.size()));
  // WM_NAME for window managers without _NET_WM_NAME, in the same bytes.
  x11().XChangeProperty(display, xid(window), XA_WM_NAME, a.utf8String, 8, PropModeReplace, bytes,
                        static_cast<int>(title.size()));
  x11().XFlush(display);
}

void moveResizeWindow(NativeWindowId window, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  // Negative or zero sizes are raised to 1 before the cast. As unsigned values, negative ones
  // would turn into enormous sizes.
  x11().XMoveResizeWindow(display, xid(window), x, y, static_cast<unsigned>(std::max(1, width)),
                          static_cast<unsigned>(std::max(1, height)));
  x11().XFlush(display);
}

void moveWindow(NativeWindowId window, std::int32_t x, std::int32_t y) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  x11().XMoveWindow(display, xid(window), x, y);
  x11().XFlush(display);
}

void resizeWindow(NativeWindowId window, std::int32_t width, std::int32_t height) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  x11().XResizeWindow(display, xid(window), static_cast<unsigned>(std::max(1, width)),
                      static_cast<unsigned>(std::max(1, height)));
  x11().XFlush(display);
}

void setWindowDecorated(NativeWindowId window, bool decorated) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  const Atoms &a = atoms(display);
  if (decorated) {
    // Without the hint the window manager goes back to its own choice of frame.
    x11().XDeleteProperty(display, xid(window), a.motifHints);
  } else {
    // flags: decorations given; functions 0 (all), decorations 0 (none).
    long hints[5] = {2, 0, 0, 0, 0};
    x11().XChangeProperty(display, xid(window), a.motifHints, a.motifHints, 32, PropModeReplace,
                          reinterpret_cast<unsigned char *>(hints), 5);
  }
  x11().XFlush(display);
}

void setWindowBackground(NativeWindowId window, std::uint32_t rgb) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  // A new background does not repaint what is already shown, so the window is cleared to make it
  // visible.
  x11().XSetWindowBackground(display, xid(window), pixelOf(display, rgb));
  x11().XClearWindow(display, xid(window));
  x11().XFlush(display);
}

void clearWindow(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  // Fills the window with its background. This raises no Expose event, so whoever draws the
  // contents has to repaint without being told.
  x11().XClearWindow(display, xid(window));
  x11().XFlush(display);
}

void setThemeVariant(NativeWindowId window, bool dark) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  const Atoms &a = atoms(display);
  const char *variant = dark ? "dark" : "light";
  x11().XChangeProperty(display, xid(window), a.themeVariant, a.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(variant), static_cast<int>(std::strlen(variant)));
  x11().XFlush(display);
}

bool windowExists(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return false;
  XWindowAttributes attributes;
  // Waits for the server's answer. Window ids prove nothing by themselves, since creation requests
  // are carried out after the id has been handed out.
  return x11().XGetWindowAttributes(display, xid(window), &attributes) != 0;
}

// Maps the window on top and asks for the focus. True means that the requests were sent, not that
// the window is already visible or active.
bool mapAndActivate(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0 || !windowExists(window)) return false;
  x11().XMapRaised(display, xid(window));
  // Being mapped and raised does not give a window the focus, which is for the window manager to
  // grant.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid(window);
  event.xclient.message_type = atoms(display).activeWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // from an application
  event.xclient.data.l[1] = CurrentTime;
  x11().XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
  x11().XFlush(display);
  return true;
}

void iconifyWindow(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  // Also a request to the window manager. The result is reported as a StateChanged event when the
  // window's state property changes.
  x11().XIconifyWindow(display, xid(window), DefaultScreen(display));
  x11().XFlush(display);
}

void setWindowMaximized(NativeWindowId window, bool maximized) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  const Atoms &a = atoms(display);
  // Both axes travel in one message, so the window changes once and not in two steps.
  sendStateMessage(display, xid(window), maximized ? 1 : 0, a.maximizedVert, a.maximizedHorz);
  x11().XFlush(display);
}

bool windowIsMaximized(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return false;
  bool maximized = false;
  bool minimized = false;
  // Reads the state at this moment. Right after setWindowMaximized it may still be the old one,
  // because the window manager has not acted yet.
  readWindowState(display, xid(window), maximized, minimized);
  return maximized;
}

void demandAttention(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  // The action 1 adds the state. Nothing here takes it away again.
  sendStateMessage(display, xid(window), 1, atoms(display).demandsAttention, 0);
  x11().XFlush(display);
}

void beginMoveResize(NativeWindowId window, std::int32_t rootX, std::int32_t rootY, std::int32_t direction,
                     std::uint32_t button) {
  // Hands a drag that has begun in the window over to the window manager. A pressed button gives
  // this client an automatic pointer grab, and the window manager cannot take the pointer while
  // that grab lasts.
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  // The window manager takes the pointer from here on.
  x11().XUngrabPointer(display, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid(window);
  event.xclient.message_type = atoms(display).moveResize;
  event.xclient.format = 32;
  // The pointer's place is given in root coordinates. The direction goes through unchanged, so it
  // has to be a value that _NET_WM_MOVERESIZE defines.
  event.xclient.data.l[0] = rootX;
  event.xclient.data.l[1] = rootY;
  event.xclient.data.l[2] = direction;
  event.xclient.data.l[3] = static_cast<long>(button);
  event.xclient.data.l[4] = 1;
  x11().XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
  x11().XFlush(display);
}

bool clientRectOnScreen(NativeWindowId window, ScreenRect &rect) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return false;
  XWindowAttributes attributes;
  if (x11().XGetWindowAttributes(display, xid(window), &attributes) == 0) return false;
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  // The attributes place the window relative to its parent, which is often the window manager's
  // frame. With a frame at (100, 100) and the contents at (4, 24) inside it, translating (0, 0) to
  // the root gives (104, 124).
  if (x11().XTranslateCoordinates(display, xid(window), attributes.root, 0, 0, &rootX, &rootY, &child) == 0)
    return false;
  // Written only after both queries have succeeded; on failure the caller's rectangle is
  // unchanged.
  rect = ScreenRect{rootX, rootY, attributes.width, attributes.height};
  return true;
}

void frameExtents(NativeWindowId window, std::int32_t &left, std::int32_t &right, std::int32_t &top,
                  std::int32_t &bottom) {
  // Cleared first, so the caller gets a frame of no thickness when there is no display, no window
  // or no such property.
  left = right = top = bottom = 0;
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  long values[4] = {0, 0, 0, 0};
  if (!readCardinals(display, xid(window), atoms(display).frameExtents, values, 4)) return;
  // The property lists left, right, top and bottom, in that order.
  left = static_cast<std::int32_t>(values[0]);
  right = static_cast<std::int32_t>(values[1]);
  top = static_cast<std::int32_t>(values[2]);
  bottom = static_cast<std::int32_t>(values[3]);
}

namespace {

ScreenRect screenRect(Display *display) {
  int screen = DefaultScreen(display);
  return ScreenRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

#if defined(ZOLV_DISPLAY_HAVE_XRANDR)
// The XRandR monitor holding the point, or the one with the most of the
// rectangle when `point` is false; empty without one.
ScreenRect monitorAt(Display *display, const ScreenRect &area, bool point) {
  // Without libXrandr the table has no monitors to offer.
  if (x11().XRRGetMonitors == nullptr) return ScreenRect{};
  int count = 0;
  // True asks for active monitors only. The list belongs to the caller and is freed below, after
  // the chosen rectangle has been copied.
  XRRMonitorInfo *monitors = x11().XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  ScreenRect best;
  // Below any real overlap, so a window that lies outside every monitor gets the first one and not
  // an empty rectangle.
  long bestOverlap = -1;
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    const XRRMonitorInfo &m = monitors[i];
    if (point) {
      // The right and bottom edges are excluded: with two monitors 1920 wide side by side, x =
      // 1920 belongs to the second alone.
      if (area.x >= m.x && area.x < m.x + m.width && area.y >= m.y && area.y < m.y + m.height) {
        best = ScreenRect{m.x, m.y, m.width, m.height};
        break;
      }
      continue;
    }
    long w = std::min(area.x + area.width, m.x + m.width) - std::max(area.x, m.x);
    long h = std::min(area.y + area.height, m.y + m.height) - std::max(area.y, m.y);
    // Two negative extents would multiply to a positive area, so both have to be positive. A
    // window spanning x 1800 to 2200 at height 300 covers 120 * 300 = 36000 on the left monitor
    // and 280 * 300 = 84000 on the right one, which wins.
    long overlap = w > 0 && h > 0 ? w * h : 0;
    // The strict comparison keeps the earlier monitor when two overlaps are equal.
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = ScreenRect{m.x, m.y, m.width, m.height};
    }
  }
  if (monitors != nullptr) x11().XRRFreeMonitors(monitors);
  return best;
}
#endif

} // namespace

// Takes the first usable answer of three: the window manager's work area, the monitor under the
// pointer, and the whole screen. The pointer is consulted only when the property gives no area
// with a positive size.
ScreenRect workAreaAtPointer() {
  Display *display = x11Display();
  if (display == nullptr) return ScreenRect{};
  long area[4] = {0, 0, 0, 0};
  if (readCardinals(display, DefaultRootWindow(display), atoms(display).workArea, area, 4) && area[2] > 0 &&
      area[3] > 0)
    return ScreenRect{static_cast<std::int32_t>(area[0]), static_cast<std::int32_t>(area[1]),
                      static_cast<std::int32_t>(area[2]), static_cast<std::int32_t>(area[3])};
#if defined(ZOLV_DISPLAY_HAVE_XRANDR)
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int winX = 0;
  int winY = 0;
  unsigned mask = 0;
  if (x11().XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
    // In point mode only the corner of the rectangle counts, so its size of 1 x 1 has no effect.
    ScreenRect monitor = monitorAt(display, ScreenRect{rootX, rootY, 1, 1}, true);
    if (monitor.width > 0 && monitor.height > 0) return monitor;
  }
#endif
  return screenRect(display);
}

// Gives the whole monitor, panels included, and falls back on the whole screen when the window's
// place cannot be found, as with a window of 0.
ScreenRect monitorOfWindow(NativeWindowId window) {
  Display *display = x11Display();
  if (display == nullptr) return ScreenRect{};
#if defined(ZOLV_DISPLAY_HAVE_XRANDR)
  ScreenRect client;
  if (clientRectOnScreen(window, client)) {
    ScreenRect monitor = monitorAt(display, client, false);
    if (monitor.width > 0 && monitor.height > 0) return monitor;
  }
#else
  (void)window;
#endif
  return screenRect(display);
}

void flushDisplay() {
  Display *display = x11Display();
  if (display != nullptr) x11().XFlush(display);
}

// Takes events off the queue until one is worth reporting. It does not wait: false means that
// nothing is pending now or that there is no display, so a caller empties the queue by calling
// until then.
bool nextDisplayEvent(DisplayEvent &out) {
  Display *display = x11Display();
  if (display == nullptr) return false;
  while (x11().XPending(display) > 0) {
    // Asked again in every round, so that no event is read once the connection is no longer
    // offered.
    if (x11Display() == nullptr) return false;
    XEvent event;
    x11().XNextEvent(display, &event);
    // Selection traffic is served first and does not reach the caller.
    if (handleSelectionEvent(display, event)) continue;
    // The input method may take key events (composing).
    if (x11().XFilterEvent(&event, None)) continue;
    // Cleared for each event, because the cases below fill only their own fields and the caller
    // may pass the same object again.
    out = DisplayEvent{};
    out.window = event.xany.window;
    const Atoms &a = atoms(display);
    switch (event.type) {
    case ConfigureNotify:
      out.kind = DisplayEventKind::Configured;
      out.window = event.xconfigure.window;
      // Only the new size is passed on. The position in this event may be relative to the window
      // manager's frame; clientRectOnScreen gives the place on screen.
      out.width = event.xconfigure.width;
      out.height = event.xconfigure.height;
      return true;
    case DestroyNotify:
      // Only the window's own destruction, not that of a child.
      if (event.xdestroywindow.window != event.xdestroywindow.event) continue;
      out.kind = DisplayEventKind::Destroyed;
      out.window = event.xdestroywindow.window;
      return true;
    case Expose:
      out.kind = DisplayEventKind::Exposed;
      out.x = event.xexpose.x;
      out.y = event.xexpose.y;
      out.width = event.xexpose.width;
      out.height = event.xexpose.height;
      // The number of Expose events still to follow for the same change. A caller may gather the
      // areas and paint once at 0.
      out.count = event.xexpose.count;
      return true;
    case ClientMessage:
      // Other client messages are skipped. The window is not closed here, so the receiver of
      // CloseRequested decides what happens to it.
      if (event.xclient.message_type == a.protocols && static_cast<Atom>(event.xclient.data.l[0]) == a.deleteWindow) {
        out.kind = DisplayEventKind::CloseRequested;
        return true;
      }
      continue;
    case PropertyNotify:
      // Titles and other properties raise this event too, and only the state property matters
      // here.
      if (event.xproperty.atom != a.netWmState) continue;
      out.kind = DisplayEventKind::StateChanged;
      // The event does not carry the new value, so the state is read from the server. Two quick
      // changes may therefore both report the later one.
      readWindowState(display, event.xproperty.window, out.maximized, out.minimized);
      return true;
    case ButtonPress:
    case ButtonRelease:
      out.kind = event.type == ButtonPress ? DisplayEventKind::ButtonPressed : DisplayEventKind::ButtonReleased;
      out.x = event.xbutton.x;
      out.y = event.xbutton.y;
      out.rootX = event.xbutton.x_root;
      out.rootY = event.xbutton.y_root;
      out.button = event.xbutton.button;
      // X gives the state just before the event: a press does not yet include its own button,
      // while a release still does.
      out.modifiers = event.xbutton.state;
      out.time = event.xbutton.time;
      return true;
    case MotionNotify:
      out.kind = DisplayEventKind::PointerMoved;
      out.x = event.xmotion.x;
      out.y = event.xmotion.y;
      out.rootX = event.xmotion.x_root;
      out.rootY = event.xmotion.y_root;
      out.modifiers = event.xmotion.state;
      out.time = event.xmotion.time;
      return true;
    case KeyPress:
    case KeyRelease:
      out.kind = event.type == KeyPress ? DisplayEventKind::KeyPressed : DisplayEventKind::KeyReleased;
      out.keycode = event.xkey.keycode;
      out.modifiers = event.xkey.state;
      out.time = event.xkey.time;
      {
        KeyEventText text = describeKeyEvent(event.xkey);
        // The base keysym and both texts come from one call, which also asks the input context, so
        // it is made once per event.
        out.keysym = text.keysym;
        out.keyText = std::move(text.keyText);
        out.typedText = std::move(text.typedText);
      }
      return true;
    case LeaveNotify:
      out.kind = DisplayEventKind::PointerLeft;
      out.x = event.xcrossing.x;
      out.y = event.xcrossing.y;
      // Tells a true leave (0) from one caused by a pointer grab starting (1) or ending (2), where
      // the pointer itself may not have moved.
      out.crossingMode = event.xcrossing.mode == NotifyGrab     ? 1
                         : event.xcrossing.mode == NotifyUngrab ? 2
                                                                : 0;
      out.modifiers = event.xcrossing.state;
      out.time = event.xcrossing.time;
      return true;
    case FocusIn:
    case FocusOut:
      // Passed on without the event's mode, so focus changes caused by a keyboard grab are
      // reported like any other.
      out.kind = event.type == FocusIn ? DisplayEventKind::FocusGained : DisplayEventKind::FocusLost;
      return true;
    // Kinds that the masks bring along but nobody here needs, such as map notifications, are
    // dropped and the loop goes on.
    default:
      continue;
    }
  }
  return false;
}

} // namespace zolv::platform::display
