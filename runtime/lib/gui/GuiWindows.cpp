#include "runtime/lib/gui/GuiWindows.h"

#include "platform/display/DisplayConnection.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/gui/GuiFrame.h"
#include "runtime/lib/gui/GuiInput.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiPainting.h"
#include "runtime/lib/gui/GuiTimers.h"
#include "runtime/lib/gui/GuiWindowProcedure.h"
#include "runtime/lib/gui/text/TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

constexpr const char *createFailure = "Unable to create the native X11 window";
constexpr const char *connectionLost = "X11 display connection lost";

std::string titleOf(void *window) {
  const char *title = window == nullptr ? nullptr : static_cast<const char *>(Zolv_getField_ptr(window, "_title"));
  return title == nullptr ? std::string() : std::string(title);
}

void readContentSize(void *window, GuiWindowState &state) {
  if (window == nullptr) {
    state.clientWidth = 800;
    state.clientHeight = 600;
    return;
  }
  auto [w, h] = contentSizeFor(Zolv_getField_i64(window, "_width"), Zolv_getField_i64(window, "_height"));
  state.clientWidth = w;
  state.clientHeight = h;
}

void *newPrivateInt(std::int64_t value) {
  void *box = Zolv_allocObject("Int");
  Zolv_setField_i64(box, "_value", value);
  return box;
}

// A press of the same button within 500 ms and 4 px of the last one on the
// same window is a double click; the press after a double click is a single
// one again.
struct LastPress {
  NativeWindowId window = 0;
  std::uint32_t button = 0;
  std::uint64_t time = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
thread_local LastPress lastPress;

bool isDoubleClick(const display::DisplayEvent &event) {
  const bool twice = lastPress.window == event.window && lastPress.button == event.button &&
                     event.time >= lastPress.time && event.time - lastPress.time <= DoubleClickMilliseconds &&
                     std::abs(lastPress.x - event.x) <= DoubleClickDistance &&
                     std::abs(lastPress.y - event.y) <= DoubleClickDistance;
  if (twice) {
    lastPress = LastPress{};
  } else {
    lastPress = LastPress{event.window, event.button, event.time, event.x, event.y};
  }
  return twice;
}

// The code points of UTF-8 text; a byte that starts no well-formed sequence
// is U+FFFD.
std::vector<std::uint32_t> codePointsOf(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    std::uint32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool ok = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

GuiMessage messageOf(const display::DisplayEvent &event) {
  GuiMessage message;
  message.window = event.window;
  message.rootX = event.rootX;
  message.rootY = event.rootY;
  message.button = event.button;
  message.modifiers = event.modifiers;
  message.time = event.time;
  const auto point = [&event] {
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(event.y & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(event.x & 0xFFFF));
  };
  switch (event.kind) {
  case display::DisplayEventKind::Configured:
    message.message = messages::Size;
    message.wParam = SizeContentOnly;
    message.lParam = (static_cast<std::int64_t>(std::clamp(event.height, 0, 0xFFFF)) << 16) |
                     std::clamp(event.width, 0, 0xFFFF);
    break;
  case display::DisplayEventKind::StateChanged:
    message.message = messages::Size;
    message.wParam = event.minimized ? SizeMinimized : event.maximized ? SizeMaximized : SizeRestored;
    message.lParam = -1;
    break;
  case display::DisplayEventKind::Destroyed: message.message = messages::Destroy; break;
  case display::DisplayEventKind::Exposed: message.message = messages::Paint; break;
  case display::DisplayEventKind::CloseRequested: message.message = messages::Close; break;
  case display::DisplayEventKind::ButtonPressed:
  case display::DisplayEventKind::ButtonReleased: {
    const bool press = event.kind == display::DisplayEventKind::ButtonPressed;
    message.lParam = point();
    if (event.button >= 4 && event.button <= 7) {
      // The wheel: a notch is a press (its release says nothing); 4 and 5
      // turn it up and down, 6 and 7 left and right.
      if (!press) return GuiMessage{};
      const std::int32_t delta = event.button == 4 || event.button == 7 ? WheelDelta : -WheelDelta;
      message.message = event.button <= 5 ? messages::MouseWheel : messages::MouseHorizontalWheel;
      message.wParam = static_cast<std::uint64_t>(static_cast<std::uint16_t>(delta)) << 16;
      break;
    }
    if (event.button < 1 || event.button > 3) return GuiMessage{};
    const std::uint32_t down[] = {messages::LeftButtonDown, messages::MiddleButtonDown, messages::RightButtonDown};
    const std::uint32_t up[] = {messages::LeftButtonUp, messages::MiddleButtonUp, messages::RightButtonUp};
    const std::uint32_t twice[] = {messages::LeftButtonDoubleClick, messages::MiddleButtonDoubleClick,
                                   messages::RightButtonDoubleClick};
    const std::size_t index = event.button - 1;
    if (!press) {
      message.message = up[index];
      break;
    }
    message.message = isDoubleClick(event) ? twice[index] : down[index];
    break;
  }
  case display::DisplayEventKind::PointerMoved:
    message.message = messages::MouseMove;
    message.lParam = point();
    break;
  case display::DisplayEventKind::PointerLeft:
    // Leaving as a grab begins or ends is the loss of the capture.
    message.message = event.crossingMode == 0 ? messages::MouseLeave : messages::CaptureChanged;
    message.lParam = point();
    break;
  case display::DisplayEventKind::KeyPressed:
  case display::DisplayEventKind::KeyReleased:
    // A key the keyboard map no longer names (a mapping changed since) that
    // types nothing says nothing.
    if (event.keysym == 0 && event.typedText.empty()) return GuiMessage{};
    message.message = event.kind == display::DisplayEventKind::KeyPressed ? messages::KeyDown : messages::KeyUp;
    message.wParam = keyCodeOfKeysym(event.keysym);
    message.text = event.keyText;
    break;
  case display::DisplayEventKind::FocusGained: message.message = messages::SetFocus; break;
  case display::DisplayEventKind::FocusLost: message.message = messages::KillFocus; break;
  default: return GuiMessage{};
  }
  return message;
}

// The display broke: every window of this thread is gone for the program.
void onConnectionLost() {
  Zolv_raise(raised::Exception, connectionLost);
}

} // namespace

std::pair<std::int32_t, std::int32_t> contentSizeFor(std::int64_t width, std::int64_t height) {
  std::int64_t w = width < 1 ? 800 : width;
  std::int64_t h = height < 1 ? 600 : height;
  w = std::clamp<std::int64_t>(w, MinimumClientWidth, std::numeric_limits<std::int16_t>::max());
  h = std::clamp<std::int64_t>(h, MinimumClientHeight, std::numeric_limits<std::int16_t>::max());
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

std::pair<std::int32_t, std::int32_t> centeredPosition(const display::ScreenRect &area, std::int32_t width,
                                                       std::int32_t height) {
  display::ScreenRect work = area;
  const std::int32_t right = work.x + work.width;
  const std::int32_t bottom = work.y + work.height;
  const std::int32_t dx = (right - width - work.x) / 2;
  const std::int32_t dy = (bottom - height - work.y) / 2;
  return {dx > 0 ? work.x + dx : work.x, dy > 0 ? work.y + dy : work.y};
}

std::pair<std::int32_t, std::int32_t> zoomedContentSize(std::int32_t baseWidth, std::int32_t baseHeight,
                                                        double zoom, bool reset) {
  const double factor = reset || !(zoom > 0.0) ? 1.0 : zoom;
  const auto scaled = [factor](std::int32_t base, std::int32_t least) {
    const double value = std::round(static_cast<double>(base) * factor);
    std::int32_t result = 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        value <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
      result = static_cast<std::int32_t>(value);
    return std::max(result, least);
  };
  return {scaled(baseWidth, MinimumClientWidth), scaled(baseHeight, MinimumClientHeight)};
}

void rootWindow(GuiWindowState &state) {
  if (state.windowRooted || state.window == nullptr) return;
  state.windowRoot = state.window;
  Zolv_gcRegisterRootSlot(&state.windowRoot);
  state.windowRooted = true;
}

void unrootWindow(GuiWindowState &state) {
  if (!state.windowRooted) return;
  Zolv_gcUnregisterRootSlot(&state.windowRoot);
  state.windowRoot = nullptr;
  state.windowRooted = false;
}

void centerWindowOnMonitor(GuiWindowState &state) {
  display::ScreenRect area = display::workAreaAtPointer();
  if (area.width <= 0 || area.height <= 0) area = display::ScreenRect{0, 0, 0, 0};
  auto [x, y] = centeredPosition(area, state.clientWidth, state.clientHeight);
  state.x = x;
  state.y = y;
}

bool ensureNativeWindow(void *window, GuiWindowState &state) {
  std::string reason;
  if (!display::openDisplay(reason)) {
    Zolv_raise(raised::Exception, display::displayConnectionLost() ? connectionLost : createFailure);
    return false;
  }
  readContentSize(window, state);
  applyThemeColors(window, state);
  const std::int32_t mode = frameModeOf(window);
  if (state.hwnd != 0) {
    if (state.frameModeName != frameModeToName(mode)) applyFrameMode(window, state);
    applyWindowAttributes(window, state);
    display::setWindowTitle(state.hwnd, titleOf(window));
    display::moveResizeWindow(state.hwnd, state.x, state.y, state.clientWidth, state.clientHeight);
    requestFullRepaint(state);
    return true;
  }
  if (state.centerOnCreate || state.x < 0 || state.y < 0) centerWindowOnMonitor(state);
  display::NativeWindowRequest request;
  request.title = titleOf(window);
  request.x = state.x;
  request.y = state.y;
  request.width = state.clientWidth;
  request.height = state.clientHeight;
  request.minimumWidth = MinimumClientWidth;
  request.minimumHeight = MinimumClientHeight;
  request.decorated = isNativeFrame(mode);
  request.background = colorRefToRgb(state.backgroundColor);
  const NativeWindowId created = display::createNativeWindow(request);
  if (created == 0) {
    Zolv_raise(raised::Exception, display::displayConnectionLost() ? connectionLost : createFailure);
    return false;
  }
  state.hwnd = created;
  setWindowUserData(created, window);
  bindWindowToCurrentThread(created);
  rootWindow(state);
  state.frameModeName = frameModeToName(mode);
  applyWindowAttributes(window, state);
  startWindowTimer(created, CaretTimerId, CaretTimerIntervalMs);
  return true;
}

void pushBounds(void *window, GuiWindowState &state) {
  if (window == nullptr) return;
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
  readFrameMetrics(window, state);
  state.boundsDirty = false;
}

bool bringWindowToFront(NativeWindowId window) {
  if (window == 0) return false;
  if (display::mapAndActivate(window)) return true;
  display::demandAttention(window);
  return false;
}

bool pumpDisplayEvents() {
  display::DisplayEvent event;
  while (display::nextDisplayEvent(event)) {
    GuiMessage message = messageOf(event);
    if (message.message == 0) continue;
    if (message.message == messages::Paint && event.count > 0) continue;  // one for the last of a series
    auto queue = queueOfWindow(message.window);
    if (!queue) continue;
    queue->post(message);
    // A key going down then types its text, a character at a time (none
    // with Ctrl or Alt held: those keys are commands).
    if (message.message == messages::KeyDown && !event.typedText.empty()) {
      const InputModifiers held = modifiersOfState(event.modifiers);
      if (held.ctrl || held.alt) continue;
      for (std::uint32_t cp : codePointsOf(event.typedText)) {
        GuiMessage character = message;
        character.message = messages::Char;
        character.wParam = cp;
        character.text.clear();
        queue->post(character);
      }
    }
  }
  if (display::displayConnectionLost()) {
    onConnectionLost();
    return false;
  }
  return true;
}

namespace {

// Every window of every record that this thread's loop serves is gone with
// the connection.
void dropWindowsAfterConnectionLoss(GuiWindowState &state) {
  state.hwnd = 0;
  state.shown = false;
  if (state.window != nullptr) Zolv_setField_i1(state.window, "_isVisible", 0);
  unrootWindow(state);
}

void dispatch(const GuiMessage &message) {
  if (message.window == 0) {
    if (message.message == messages::Timer) (void)handleTimerMessage(message.wParam);
    return;
  }
  windowProcedure(message);
}

std::int64_t runMessageLoop(const std::shared_ptr<GuiWindowState> &state) {
  const std::shared_ptr<GuiMessageQueue> &queue = currentThreadQueue();
  LoopWaitRegistration waiting;
  while (state->shown && state->hwnd != 0) {
    (void)fireDueTimers();
    if (hasPendingError()) break;
    if (!state->shown || state->hwnd == 0) break;
    // Signals from here on wake the wait below; everything posted before is
    // in the queue already.
    queue->wake().drain();
    if (!pumpDisplayEvents()) {
      dropWindowsAfterConnectionLoss(*state);
      return 1;
    }
    GuiMessage message;
    if (queue->take(message)) {
      if (message.window == 0 && message.message == messages::Quit) break;
      dispatch(message);
      if (hasPendingError()) break;
      (void)fireDueTimers();
      if (hasPendingError()) break;
      continue;
    }
    display::flushDisplay();
    const std::int32_t timeout = millisecondsUntilNextTimer();
    (void)display::waitForDisplayOrWake(display::displayFileDescriptor(), queue->wake(), timeout);
  }
  return 0;
}

// What a disabled owner does not take: keys, the pointer and a close
// request.
bool isOwnerInput(std::uint32_t message) {
  switch (message) {
  case messages::KeyDown:
  case messages::KeyUp:
  case messages::Char:
  case messages::MouseMove:
  case messages::LeftButtonDown:
  case messages::LeftButtonUp:
  case messages::LeftButtonDoubleClick:
  case messages::RightButtonDown:
  case messages::RightButtonUp:
  case messages::RightButtonDoubleClick:
  case messages::MiddleButtonDown:
  case messages::MiddleButtonUp:
  case messages::MiddleButtonDoubleClick:
  case messages::MouseWheel:
  case messages::MouseHorizontalWheel:
  case messages::Close: return true;
  default: return false;
  }
}

// Without a wake event a wait only times out: it then polls the dialog's end.
constexpr std::int32_t modalPollMilliseconds = 50;

} // namespace

void serveWindowsWhileModal(NativeWindowId owner, const std::function<bool()> &finished) {
  const std::shared_ptr<GuiMessageQueue> &queue = currentThreadQueue();
  std::vector<GuiMessage> heldBack;
  for (;;) {
    // Signals from here on wake the wait below: the end of the dialog
    // signalled before is seen now.
    queue->wake().drain();
    if (finished()) break;
    (void)postDueWindowTimers();
    if (!pumpDisplayEvents()) break;
    GuiMessage message;
    if (queue->take(message)) {
      if (message.window == 0) {
        heldBack.push_back(std::move(message));
      } else if (!(message.window == owner && isOwnerInput(message.message))) {
        windowProcedure(message);
        if (hasPendingError()) break;
      }
      continue;
    }
    display::flushDisplay();
    std::int32_t timeout = millisecondsUntilNextWindowTimer();
    if (queue->wake().fileDescriptor() < 0 && (timeout < 0 || timeout > modalPollMilliseconds))
      timeout = modalPollMilliseconds;
    (void)display::waitForDisplayOrWake(display::displayFileDescriptor(), queue->wake(), timeout);
  }
  for (const GuiMessage &message : heldBack) queue->post(message);
  display::flushDisplay();
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

namespace {

std::shared_ptr<gw::GuiWindowState> showWindow(void *window) {
  Zolv_setField_i1(window, "_isVisible", 1);
  auto state = gw::findWindowState(window, true);
  if (!state) return nullptr;
  state->shown = true;
  if (gw::ensureNativeWindow(window, *state)) {
    (void)gw::bringWindowToFront(state->hwnd);
    zolv::platform::display::flushDisplay();
  } else {
    Zolv_setField_i1(window, "_isVisible", 0);
    state->shown = false;
  }
  return state;
}

} // namespace

extern "C" void zolv_gui_windows_Window_show(void *window) {
  if (window == nullptr) return;
  (void)showWindow(window);
}

extern "C" std::int64_t zolv_gui_windows_Window_run(void *window) {
  if (window == nullptr) return 0;
  (void)showWindow(window);
  auto state = gw::findWindowState(window, false);
  if (!state) return 0;
  if (state->hwnd == 0) return 1;
  const std::int64_t result = gw::runMessageLoop(state);
  if (zolv::runtime::hasPendingError() && state->hwnd != 0) {
    // An error raised by the window's code ends the loop: the window closes
    // (its closing code runs) and run gives the first error to the caller.
    char *type = nullptr;
    char *message = nullptr;
    char *trace = nullptr;
    void *object = nullptr;
    std::uint8_t captured = 0;
    Zolv_captureResourceCleanupError(&type, &message, &trace, &object, &captured, 0);
    zolv_gui_windows_Window_close(window);
    if (zolv::runtime::hasPendingError()) zolv::runtime::clearPendingError();
    Zolv_restoreLastErrorState(type, message, trace, object);
  }
  return result;
}

extern "C" void zolv_gui_windows_Window_close(void *window) {
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, false);
  if (!state || state->closed) return;
  state->closed = true;
  state->shown = false;
  Zolv_setField_i1(window, "_isVisible", 0);
  state->repaintMessagePosted = false;
  state->repaintAll = false;
  state->resizeTimerActive = false;
  state->pendingRepaintWidget = nullptr;
  if (state->hwnd != 0) {
    const gw::NativeWindowId native = state->hwnd;
    gw::killWindowTimers(native);
    gw::clearWindowUserData(native);
    gw::unbindWindow(native);
    gw::currentThreadQueue()->discardFor(native);
    zolv::platform::display::destroyNativeWindow(native);
    state->hwnd = 0;
  }
  gw::releaseBackBuffer(*state);
  gw::releaseWindowFonts(*state);
  (void)Zolv_invokeReflectedMethod(window, "emitClosed", nullptr);
  gw::unrootWindow(*state);
  gw::removeWindowState(window);
}

extern "C" void zolv_gui_windows_Window_centerIn(void *window) {
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, true);
  if (!state) return;
  auto [w, h] = gw::contentSizeFor(Zolv_getField_i64(window, "_width"), Zolv_getField_i64(window, "_height"));
  state->clientWidth = w;
  state->clientHeight = h;
  state->centerOnCreate = true;
  std::string reason;
  if (state->hwnd != 0 || zolv::platform::display::displayIsOpen()) gw::centerWindowOnMonitor(*state);
  if (state->hwnd != 0) zolv::platform::display::moveWindow(state->hwnd, state->x, state->y);
}

extern "C" void zolv_gui_windows_Window_repaint(void *window) {
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, false);
  if (state && state->hwnd != 0) gw::requestFullRepaint(*state);
}

extern "C" void zolv_gui_windows_Window_syncContentZoomSize(void *window, double zoom, bool reset) {
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, true);
  if (!state) return;
  namespace display = zolv::platform::display;
  if (state->hwnd != 0) {
    display::ScreenRect client;
    const bool haveClient = display::clientRectOnScreen(state->hwnd, client);
    const display::ScreenRect monitor = display::monitorOfWindow(state->hwnd);
    const bool coversMonitor = haveClient && monitor.width > 0 && client.x <= monitor.x && client.y <= monitor.y &&
                               client.x + client.width >= monitor.x + monitor.width &&
                               client.y + client.height >= monitor.y + monitor.height;
    if (display::windowIsMaximized(state->hwnd) || coversMonitor) {
      if (haveClient) {
        state->clientWidth = std::max(client.width, gw::MinimumClientWidth);
        state->clientHeight = std::max(client.height, gw::MinimumClientHeight);
      }
      state->boundsDirty = true;
      gw::requestFullRepaint(*state);
      return;
    }
  }
  if (!state->baseSizeCaptured) {
    std::int32_t w = state->clientWidth;
    std::int32_t h = state->clientHeight;
    if (w <= 0 || h <= 0) {
      auto size = gw::contentSizeFor(Zolv_getField_i64(window, "_width"), Zolv_getField_i64(window, "_height"));
      w = size.first;
      h = size.second;
    }
    state->baseClientWidth = std::max(w, gw::MinimumClientWidth);
    state->baseClientHeight = std::max(h, gw::MinimumClientHeight);
    state->baseSizeCaptured = true;
  }
  auto [w, h] = gw::zoomedContentSize(state->baseClientWidth, state->baseClientHeight, zoom, reset);
  state->boundsDirty = true;
  state->clientWidth = w;
  state->clientHeight = h;
  if (state->hwnd != 0) {
    // The content area keeps its corner; the frame goes around it.
    display::resizeWindow(state->hwnd, w, h);
    gw::requestFullRepaint(*state);
  } else {
    gw::pushBounds(window, *state);
  }
}
