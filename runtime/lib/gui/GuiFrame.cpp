/*
 * Keeps a window's record, its Window object and the native window in step over frame, content
 * size and theme. Size messages change the record and mark its bounds dirty; pushBounds later
 * reports that size through "setBounds" and reads the frame metrics back. A change of frame mode
 * goes through zolv_gui_windows_Window_applyNativeFrame, which resets the frame buttons, rebuilds
 * the frame around the same content area and then applies colours. Values that live in both the
 * record and the Window are written to both together, so neither side has to ask the other.
 */
#include "runtime/lib/gui/GuiFrame.h"

#include "platform/display/NativeWindows.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

// A fresh box for each call: pushBounds later overwrites the value in place, which would change a
// number elsewhere if the Int were shared.
void *newPrivateInt(std::int64_t value) {
  void *box = Zolv_allocObject("Int");
  Zolv_setField_i64(box, "_value", value);
  return box;
}

} // namespace

// Values other than 1 and 2 count as 0, so an unknown number in the Window's field gives the
// window manager's frame.
std::int32_t frameModeFromValue(std::int64_t value) { return value == 1 ? 1 : value == 2 ? 2 : 0; }

const char *frameModeToName(std::int32_t mode) {
  return mode == 1 ? "ZOLV_FRAME" : mode == 2 ? "NO_FRAME" : "NATIVE_FRAME";
}

// The right and bottom edges are outside: with a width of 100, x = 99 is in and x = 100 is not. An
// empty or negative size holds no point.
bool pointInSize(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && x >= 0 && x < width && y >= 0 && y < height;
}

// The limit is applied in 64 bits before the cast, so a huge request ends at 160 instead of
// wrapping to some other height.
std::int32_t clampFrameTitleHeight(std::int64_t requested, std::int32_t current) {
  return requested > 0 ? static_cast<std::int32_t>(std::clamp<std::int64_t>(requested, 24, 160)) : current;
}

std::int32_t clampFrameButtonWidth(std::int64_t requested, std::int32_t current) {
  return requested > 0 ? static_cast<std::int32_t>(std::clamp<std::int64_t>(requested, 28, 180)) : current;
}

std::int32_t frameModeOf(void *window) {
  return window == nullptr ? 0 : frameModeFromValue(nf::readInt<F::GuiFrameModeValue>(window));
}

void readFrameMetrics(void *window, GuiWindowState &state) {
  if (window == nullptr) return;
  state.frameTitleHeight = clampFrameTitleHeight(nf::readInt<F::GuiZolvFrameTitleHeightValue>(window),
                                                 state.frameTitleHeight);
  state.frameButtonWidth = clampFrameButtonWidth(nf::readInt<F::GuiZolvFrameButtonWidthValue>(window),
                                                 state.frameButtonWidth);
}

void pushBounds(void *window, GuiWindowState &state) {
  if (window == nullptr) return;
  // The list and its four Ints are built on the first report and then only refilled, so later size
  // changes allocate nothing here. Anyone who keeps an Int from the list sees it change with the
  // next report.
  if (state.boundsArguments != nullptr) {
    Zolv_setField_i64(state.boundsX, "_value", 0);
    Zolv_setField_i64(state.boundsY, "_value", 0);
    Zolv_setField_i64(state.boundsWidth, "_value", state.clientWidth);
    Zolv_setField_i64(state.boundsHeight, "_value", state.clientHeight);
  } else {
    state.boundsX = newPrivateInt(0);
    state.boundsY = newPrivateInt(0);
    state.boundsWidth = newPrivateInt(state.clientWidth);
    state.boundsHeight = newPrivateInt(state.clientHeight);
    void *list = zolv_collections_ArrayList_literal0();
    zolv_collections_ArrayList_add(list, state.boundsX);
    zolv_collections_ArrayList_add(list, state.boundsY);
    zolv_collections_ArrayList_add(list, state.boundsWidth);
    zolv_collections_ArrayList_add(list, state.boundsHeight);
    state.boundsArguments = list;
  }
  (void)Zolv_invokeReflectedMethod(window, "setBounds", state.boundsArguments);
  // Read after the call, so metrics that "setBounds" changes are picked up at once.
  readFrameMetrics(window, state);
  state.boundsDirty = false;
}

// The result speaks for the size alone: a maximise with width -1 updates the flag in the record
// and the Window and still answers false. A true answer means the bounds are dirty and pushBounds
// is due.
bool applySizeMessage(void *window, GuiWindowState &state, SizeChange change, std::int32_t width,
                      std::int32_t height) {
  if (change == SizeChange::Minimized) return false;
  if (change == SizeChange::Maximized && window != nullptr && !state.maximized) {
    state.maximized = true;
    nf::writeBoolean<F::GuiZolvFrameMaximized>(window, 1);
  } else if (change == SizeChange::Restored && window != nullptr && state.maximized) {
    state.maximized = false;
    nf::writeBoolean<F::GuiZolvFrameMaximized>(window, 0);
  }
  if (width < 0 || height < 0) return false;  // the state alone changed
  const std::int32_t w = std::max(width, MinimumClientWidth);
  const std::int32_t h = std::max(height, MinimumClientHeight);
  // The comparison uses the limited size: shrinking from 240 by 160 to 100 by 50 is no change.
  // Bounds that are still dirty let an equal size through, since the Window has not been told of
  // it yet.
  if (w == state.clientWidth && h == state.clientHeight && !state.boundsDirty) return false;
  state.clientWidth = w;
  state.clientHeight = h;
  state.boundsDirty = true;
  state.repaintAll = true;
  return true;
}

bool setFrameButtons(void *window, GuiWindowState &state, std::int64_t hovered, std::int64_t pressed) {
  if (window == nullptr) return false;
  const auto h = static_cast<std::int32_t>(std::clamp<std::int64_t>(hovered, 0, 3));
  const auto p = static_cast<std::int32_t>(std::clamp<std::int64_t>(pressed, 0, 3));
  // Compared after limiting, so a request of 7 while button 3 is stored writes nothing and asks
  // for no repaint.
  if (h == state.hoveredFrameButton && p == state.pressedFrameButton) return false;
  state.hoveredFrameButton = h;
  state.pressedFrameButton = p;
  nf::writeInt<F::GuiZolvFrameHoveredButton>(window, h);
  nf::writeInt<F::GuiZolvFramePressedButton>(window, p);
  return true;
}

void applyFrameMode(void *window, GuiWindowState &state) {
  if (state.hwnd == 0) return;
  const std::int32_t mode = frameModeOf(window);
  display::ScreenRect client;
  // The rectangle is taken before the decoration changes, because it is the place the content is
  // moved back to afterwards. Without it nothing is changed.
  if (!display::clientRectOnScreen(state.hwnd, client)) return;
  const std::int32_t w = std::max(client.width, MinimumClientWidth);
  const std::int32_t h = std::max(client.height, MinimumClientHeight);
  display::setWindowDecorated(state.hwnd, isNativeFrame(mode));
  // The window's position is that of its content area (static gravity), so
  // the content stays where it is whatever frame is put around it.
  display::moveResizeWindow(state.hwnd, client.x, client.y, w, h);
  state.x = client.x;
  state.y = client.y;
  state.clientWidth = w;
  state.clientHeight = h;
  // The Window learns the size at the next pushBounds, even if the numbers are the same as before.
  state.boundsDirty = true;
  state.frameModeName = frameModeToName(mode);
  requestFullRepaint(state);
}

std::string trimAsciiSpace(const std::string &text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string &asciiLowerInPlace(std::string &text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool systemPrefersDark(const char *appearance, const char *gtkTheme) {
  if (appearance != nullptr) {
    std::string mode = trimAsciiSpace(appearance);
    asciiLowerInPlace(mode);
    if (mode == "dark") return true;
    if (mode == "light") return false;
  }
  if (gtkTheme != nullptr) {
    std::string theme = trimAsciiSpace(gtkTheme);
    asciiLowerInPlace(theme);
    // "Adwaita:Dark" matches after lowering. The length test comes first because a shorter text
    // would make the subtraction wrap around and compare would throw.
    return theme.size() >= 5 && theme.compare(theme.size() - 5, 5, ":dark") == 0;
  }
  return false;
}

bool isDarkAppearance(void *window) {
  const char *field = window == nullptr ? nullptr : static_cast<const char *>(nf::readTextPointer<F::GuiAppearanceMode>(window));
  std::string mode = trimAsciiSpace(field == nullptr ? std::string() : std::string(field));
  asciiLowerInPlace(mode);
  if (mode == "dark") return true;
  if (mode == "light") return false;
  return systemPrefersDark(std::getenv("ZOLV_APPEARANCE"), std::getenv("GTK_THEME"));
}

void applyThemeColors(void *window, GuiWindowState &state) {
  if (isDarkAppearance(window)) {
    // Colours are stored as 0x00BBGGRR: the text colour 0xEEE4DC is red DC, green E4, blue EE,
    // which colorRefToRgb turns into 0xDCE4EE.
    state.backgroundColor = 0x242424;
    state.surfaceColor = 0x383634;
    state.textColor = 0xEEE4DC;
    state.borderColor = 0x5E5B56;
  } else {
    state.backgroundColor = 0xEBEBEB;
    state.surfaceColor = 0xFAF9F9;
    state.textColor = 0x1A1A1A;
    state.borderColor = 0xA29D97;
  }
}

void applyWindowAttributes(void *window, GuiWindowState &state) {
  if (state.hwnd == 0) return;
  // The colours come first, since the window background below is taken from the record.
  applyThemeColors(window, state);
  display::setThemeVariant(state.hwnd, isDarkAppearance(window));
  // Until a frame is painted the server shows the window's background.
  display::setWindowBackground(state.hwnd, colorRefToRgb(state.backgroundColor));
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

extern "C" void zolv_gui_windows_Window_applyNativeFrame(void *window) {
  auto state = gw::findWindowState(window, false);
  if (!state) return;
  gw::readFrameMetrics(window, *state);
  // Hover and press belong to the frame being replaced; they are cleared in the record and the
  // Window before applyFrameMode asks for the repaint.
  if (state->hoveredFrameButton != 0 || state->pressedFrameButton != 0) {
    state->hoveredFrameButton = 0;
    state->pressedFrameButton = 0;
    gw::nf::writeInt<gw::F::GuiZolvFrameHoveredButton>(window, 0);
    gw::nf::writeInt<gw::F::GuiZolvFramePressedButton>(window, 0);
  }
  // The maximised flag is kept only under the library's own frame; the other modes start from
  // false.
  if (!gw::isZolvFrame(gw::frameModeOf(window)) && state->maximized) {
    state->maximized = false;
    gw::nf::writeBoolean<gw::F::GuiZolvFrameMaximized>(window, 0);
  }
  gw::applyFrameMode(window, *state);
  gw::applyWindowAttributes(window, *state);
}
