/*
 * Turns key events into text, shows cursors over windows and finds the pointer. describeKeyEvent
 * first takes what the keysym and its modifiers give, then asks the window's input context for the
 * text typed, and falls back on the keysym when the context offers nothing better. Contexts and
 * cursors are made on first use and kept per window and per shape. inputMutex guards these caches,
 * and forgetWindowInput has to drop a window's entries before the window is destroyed.
 */
#include "platform/display/Input.h"

#include "compiler/base/Utf8.h"
#include "platform/display/DisplayX11.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zolv::platform::display {
namespace {

// Guards the input method, both maps and the cursor cache. contextFor and openInputMethod expect
// their caller to hold it.
std::mutex inputMutex;

// The input method of the connection: opened once; without one, typed text
// comes from the keysyms.
struct InputMethod {
  // `tried` tells an attempt that failed from one not yet made, since the method is null in both
  // cases.
  Display *display = nullptr;
  XIM method = nullptr;
  bool tried = false;
};
InputMethod inputMethod;
std::unordered_map<Window, XIC> &contexts() {
  // Allocated once and not deleted, so no destructor takes the map away while the process is
  // ending.
  static auto *map = new std::unordered_map<Window, XIC>();
  return *map;
}

struct WindowCursor {
  PointerCursor shape = PointerCursor::Arrow;
  // False until a cursor has been defined, so that a first request for Arrow is not mistaken for
  // the shape already shown.
  bool set = false;
};
std::unordered_map<Window, WindowCursor> &windowCursors() {
  static auto *map = new std::unordered_map<Window, WindowCursor>();
  return *map;
}
// One slot per PointerCursor value, indexed by the value itself, with 0 for a cursor not made yet.
// Another shape in the enum needs another slot here.
std::array<Cursor, 10> fontCursors{};
Display *fontCursorDisplay = nullptr;

XIM openInputMethod(Display *display) {
  if (inputMethod.tried && inputMethod.display == display) return inputMethod.method;
  // Marked as tried before the attempt, so a failure is not repeated on each new window.
  inputMethod = InputMethod{display, nullptr, true};
  // The locale's modifiers name the input method (XMODIFIERS); when that one
  // is not running, the built-in one composes nothing but turns keys into
  // UTF-8 text.
  if (x11().XSupportsLocale()) {
    (void)x11().XSetLocaleModifiers("");
    inputMethod.method = x11().XOpenIM(display, nullptr, nullptr, nullptr);
    if (inputMethod.method == nullptr) {
      (void)x11().XSetLocaleModifiers("@im=none");
      inputMethod.method = x11().XOpenIM(display, nullptr, nullptr, nullptr);
    }
  }
  return inputMethod.method;
}

XIC contextFor(Display *display, Window window) {
  auto found = contexts().find(window);
  if (found != contexts().end()) return found->second;
  XIC context = nullptr;
  if (XIM method = openInputMethod(display)) {
    // The style asks the input method for no drawing inside the window: the client shows neither a
    // composing text nor a status area.
    context = x11().XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                              XNFocusWindow, window, nullptr);
  }
  // A null context is stored as well. The window then types from keysyms without a new attempt at
  // every key.
  contexts()[window] = context;
  return context;
}

std::string keysymText(KeySym keysym) {
  std::string text;
  const std::uint32_t cp = keysymCodePoint(static_cast<std::uint32_t>(keysym));
  // A keysym of a surrogate or above U+10FFFF types nothing.
  if (cp != 0 && utf8::isScalarValue(cp)) utf8::appendUtf8(text, cp);
  return text;
}

unsigned fontShapeOf(PointerCursor shape) {
  switch (shape) {
  case PointerCursor::Hand: return XC_hand2;
  case PointerCursor::Text: return XC_xterm;
  case PointerCursor::Move: return XC_fleur;
  case PointerCursor::ResizeHorizontal: return XC_sb_h_double_arrow;
  case PointerCursor::ResizeVertical: return XC_sb_v_double_arrow;
  case PointerCursor::ResizeNorthWest: return XC_top_left_corner;
  case PointerCursor::ResizeNorthEast: return XC_top_right_corner;
  case PointerCursor::Crosshair: return XC_crosshair;
  case PointerCursor::NotAllowed: return XC_X_cursor;
  // Arrow, like any value outside the enum, takes the default pointer below.
  case PointerCursor::Arrow: break;
  }
  return XC_left_ptr;
}

} // namespace

std::uint32_t keysymCodePoint(std::uint32_t keysym) {
  // Keysyms of the printable Latin-1 characters equal their code points. The control range between
  // the two parts is left out.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  // Other characters carry their code point above an offset of 0x01000000: 0x010020AC gives
  // 0x20AC, the euro sign. Surrogates pass here and are dropped by keysymText.
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) return keysym - 0x01000000;
  switch (keysym) {
  case XK_BackSpace: return 0x08;
  case XK_Tab:
  case XK_ISO_Left_Tab: return 0x09;
  case XK_Return:
  case XK_KP_Enter: return 0x0D;
  case XK_Escape: return 0x1B;
  case XK_Delete: return 0x7F;
  case XK_KP_Space: return 0x20;
  case XK_KP_Multiply: return '*';
  case XK_KP_Add: return '+';
  case XK_KP_Subtract: return '-';
  case XK_KP_Decimal: return '.';
  case XK_KP_Divide: return '/';
  case XK_EuroSign: return 0x20AC;
  default: break;
  }
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return '0' + (keysym - XK_KP_0);
  return 0;
}

KeyEventText describeKeyEvent(XKeyEvent &event) {
  KeyEventText out;
  // Index 0 is the key without its modifiers: Shift+A gives the keysym of `a` here, while keyText
  // becomes `A`.
  out.keysym = static_cast<std::uint32_t>(x11().XLookupKeysym(&event, 0));
  // The key under its modifiers: a control character (Ctrl+A) gives no text.
  char buffer[32];
  KeySym shifted = NoSymbol;
  const int length = x11().XLookupString(&event, buffer, sizeof buffer, &shifted, nullptr);
  const auto first = length > 0 ? static_cast<unsigned char>(buffer[0]) : 0;
  if (length > 0 && (first < 0x20 || first == 0x7F)) {
    out.keyText.clear();
  } else {
    out.keyText = keysymText(shifted);
    // A keysym without a known code point may still have bytes. XLookupString gives Latin-1, so
    // each byte is one code point.
    if (out.keyText.empty() && length > 0) {
      for (int i = 0; i < length; ++i) utf8::appendUtf8(out.keyText, static_cast<unsigned char>(buffer[i]));
    }
  }
  // Only a press types text. Xutf8LookupString is not defined for key releases.
  if (event.type != KeyPress) return out;
  Display *display = x11Display();
  XIC context = nullptr;
  if (display != nullptr) {
    // Held for the cache lookup only. The text lookup below runs without the lock.
    std::lock_guard<std::mutex> lock(inputMutex);
    context = contextFor(display, event.window);
  }
  if (context != nullptr) {
    std::string typed(64, '\0');
    KeySym symbol = NoSymbol;
    Status status = 0;
    int n = x11().Xutf8LookupString(context, &event, typed.data(), static_cast<int>(typed.size()), &symbol, &status);
    // On overflow nothing has been delivered and n is the size needed, so the same event is asked
    // for again with enough room.
    if (status == XBufferOverflow) {
      typed.assign(static_cast<std::size_t>(n) + 1, '\0');
      n = x11().Xutf8LookupString(context, &event, typed.data(), static_cast<int>(typed.size()), &symbol, &status);
    }
    if ((status == XLookupChars || status == XLookupBoth) && n > 0) {
      typed.resize(static_cast<std::size_t>(n));
      out.typedText = typed;
      return out;
    }
    // Any status other than a lone keysym means that nothing was typed, for example while a
    // sequence is still being composed, so typedText stays empty.
    if (status != XLookupKeySym) return out;
  }
  // No input context, or it gave a keysym alone: the keysym's character, or
  // the control character of the key.
  if (length > 0 && (first < 0x20 || first == 0x7F)) {
    // Ctrl+A arrives here as the byte 0x01: keyText is empty while typedText holds that one
    // character.
    out.typedText.assign(1, static_cast<char>(first));
  } else {
    out.typedText = out.keyText;
  }
  return out;
}

void forgetWindowInput(Window window) {
  std::lock_guard<std::mutex> lock(inputMutex);
  auto found = contexts().find(window);
  if (found != contexts().end()) {
    if (found->second != nullptr) x11().XDestroyIC(found->second);
    contexts().erase(found);
  }
  // The server may give the same id to a later window, which must not inherit the record of a
  // cursor it does not show.
  windowCursors().erase(window);
}

void setWindowCursor(NativeWindowId window, PointerCursor shape) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return;
  std::lock_guard<std::mutex> lock(inputMutex);
  WindowCursor &current = windowCursors()[static_cast<Window>(window)];
  if (current.set && current.shape == shape) return;
  // Cursor ids belong to one connection, so those of an earlier one are forgotten and made anew
  // when needed.
  if (fontCursorDisplay != display) {
    fontCursors.fill(0);
    fontCursorDisplay = display;
  }
  Cursor &cursor = fontCursors[static_cast<std::size_t>(shape)];
  if (cursor == 0) cursor = x11().XCreateFontCursor(display, fontShapeOf(shape));
  x11().XDefineCursor(display, static_cast<Window>(window), cursor);
  current.shape = shape;
  current.set = true;
}

bool pointerInWindow(NativeWindowId window, std::int32_t &x, std::int32_t &y) {
  Display *display = x11Display();
  if (display == nullptr || window == 0) return false;
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int winX = 0;
  int winY = 0;
  unsigned mask = 0;
  // Asks the server and waits for the answer. On failure x and y keep the caller's values.
  if (!x11().XQueryPointer(display, static_cast<Window>(window), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
    return false;
  x = winX;
  y = winY;
  return true;
}

} // namespace zolv::platform::display
