/*
 * Shows, runs, centres and zooms language Windows through the extern "C" entry points, and holds
 * the message loops that serve them. Showing marks the record as shown, then creates the native
 * window or brings an existing one up to date. Running shows the Window first and then loops: due
 * timers, display events, one queued message, and a wait only when the queue is empty. Errors stay
 * pending while a loop unwinds, and the run entry point closes the window before handing the error
 * on. A modal dialog uses a second loop that keeps windows alive but drops its owner's input.
 */
#include "runtime/lib/gui/GuiWindows.h"

#include "platform/display/DisplayConnection.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiEventPump.h"
#include "runtime/lib/gui/GuiFrame.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiTimers.h"
#include "runtime/lib/gui/GuiWindowLifetime.h"
#include "runtime/lib/gui/GuiWindowProcedure.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {

namespace display = platform::display;

namespace {

constexpr const char *createFailure = "Unable to create the native X11 window";

// Replaces the record's size with the one in the Window's fields; ensureNativeWindow does this on
// each show.
void readContentSize(void *window, GuiWindowState &state) {
  if (window == nullptr) {
    state.clientWidth = 800;
    state.clientHeight = 600;
    return;
  }
  auto [w, h] = contentSizeFor(nf::readInt<F::GuiWidth>(window), nf::readInt<F::GuiHeight>(window));
  state.clientWidth = w;
  state.clientHeight = h;
}

} // namespace

// The default is chosen before the clamp, so a width of 0 or -5 becomes 800 and not the minimum,
// while 40000 becomes 32767. The result fits 32 bits, so the casts lose nothing.
std::pair<std::int32_t, std::int32_t> contentSizeFor(std::int64_t width, std::int64_t height) {
  std::int64_t w = width < 1 ? 800 : width;
  std::int64_t h = height < 1 ? 600 : height;
  w = std::clamp<std::int64_t>(w, MinimumClientWidth, std::numeric_limits<std::int16_t>::max());
  h = std::clamp<std::int64_t>(h, MinimumClientHeight, std::numeric_limits<std::int16_t>::max());
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

// In an area of 1920 by 1080 at (0, 0), a window of 800 by 600 lands at (560, 240). When the
// window is larger than the area the offset is negative and the area's own corner is used, which
// keeps the top left visible.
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
  // Written as a negated comparison so that a NaN zoom also counts as 1.0, along with zero and
  // negative ones.
  const double factor = reset || !(zoom > 0.0) ? 1.0 : zoom;
  const auto scaled = [factor](std::int32_t base, std::int32_t least) {
    // A base of 800 at zoom 1.25 gives 1000. The range is checked before the cast because
    // converting a double that does not fit is undefined; such a value leaves 0, which is then
    // raised to the minimum.
    const double value = std::round(static_cast<double>(base) * factor);
    std::int32_t result = 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
        value <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
      result = static_cast<std::int32_t>(value);
    return std::max(result, least);
  };
  return {scaled(baseWidth, MinimumClientWidth), scaled(baseHeight, MinimumClientHeight)};
}

void centerWindowOnMonitor(GuiWindowState &state) {
  display::ScreenRect area = display::workAreaAtPointer();
  // An unusable area becomes an empty one at the origin, which places the window at (0, 0).
  if (area.width <= 0 || area.height <= 0) area = display::ScreenRect{0, 0, 0, 0};
  auto [x, y] = centeredPosition(area, state.clientWidth, state.clientHeight);
  state.x = x;
  state.y = y;
}

// Returns false with an error raised when the display cannot be opened or the window cannot be
// created; the record's hwnd is then still 0.
bool ensureNativeWindow(void *window, GuiWindowState &state) {
  std::string reason;
  if (!display::openDisplay(reason)) {
    Zolv_raise(raised::Exception, display::displayConnectionLost() ? DisplayConnectionLostMessage : createFailure);
    return false;
  }
  readContentSize(window, state);
  applyThemeColors(window, state);
  const std::int32_t mode = frameModeOf(window);
  // A window that already exists is updated in place: it keeps its native id, timers and root.
  if (state.hwnd != 0) {
    if (state.frameModeName != frameModeToName(mode)) applyFrameMode(window, state);
    applyWindowAttributes(window, state);
    display::setWindowTitle(state.hwnd, nf::readText<F::GuiTitle>(window));
    display::moveResizeWindow(state.hwnd, state.x, state.y, state.clientWidth, state.clientHeight);
    requestFullRepaint(state);
    return true;
  }
  // A position of -1 means none was chosen, so the window is centred even if centring was not
  // asked for.
  if (state.centerOnCreate || state.x < 0 || state.y < 0) centerWindowOnMonitor(state);
  display::NativeWindowRequest request;
  request.title = nf::readText<F::GuiTitle>(window);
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
    Zolv_raise(raised::Exception, display::displayConnectionLost() ? DisplayConnectionLostMessage : createFailure);
    return false;
  }
  // The record and the native id must point at each other before messages are served:
  // windowProcedure finds the Window through the user data and ignores a record whose hwnd
  // differs.
  state.hwnd = created;
  setWindowUserData(created, window);
  bindWindowToCurrentThread(created);
  // From here on the Window cannot be collected, even if the program drops its last reference.
  rootWindow(state);
  state.frameModeName = frameModeToName(mode);
  applyWindowAttributes(window, state);
  // Runs as long as the native window does; the Destroy message stops it with the window's other
  // timers.
  startWindowTimer(created, CaretTimerId, CaretTimerIntervalMs);
  return true;
}

// False means the window was not activated; if there is a window, it asks for the user's attention
// instead.
bool bringWindowToFront(NativeWindowId window) {
  if (window == 0) return false;
  if (display::mapAndActivate(window)) return true;
  display::demandAttention(window);
  return false;
}

namespace {

// A message without a window is either a timer or dropped here; the loop has already taken out
// Quit.
void dispatch(const GuiMessage &message) {
  if (message.window() == 0) {
    if (message.kind() == GuiMessageKind::Timer) (void)handleTimerMessage(message.payload<TimerPayload>().wParam);
    return;
  }
  windowProcedure(message);
}

// Returns 1 when the display connection is lost and 0 for the other endings. A pending error ends
// the loop but stays pending for the caller. The shared pointer keeps the record readable in the
// loop condition after a handler has closed the window.
std::int64_t runMessageLoop(const std::shared_ptr<GuiWindowState> &state) {
  const std::shared_ptr<GuiMessageQueue> &queue = currentThreadQueue();
  LoopWaitRegistration waiting;
  while (state->shown && state->hwnd != 0) {
    (void)fireDueTimers();
    if (hasPendingError()) break;
    // A timer's code may have closed the window, so both conditions are tested again before
    // waiting.
    if (!state->shown || state->hwnd == 0) break;
    // Signals from here on wake the wait below; everything posted before is
    // in the queue already.
    queue->wake().drain();
    if (!pumpDisplayEvents()) {
      // The window of the record this loop serves is gone with the
      // connection.
      forgetNativeWindow(*state);
      return 1;
    }
    GuiMessage message;
    if (queue->take(message)) {
      if (message.window() == 0 && message.kind() == GuiMessageKind::Quit) break;
      dispatch(message);
      if (hasPendingError()) break;
      (void)fireDueTimers();
      if (hasPendingError()) break;
      // Starts over after each message, so the wait below is reached only with an empty queue, and
      // timers get their turn between messages.
      continue;
    }
    // Requests still buffered must reach the display before the thread sleeps, or the screen would
    // lag until the next event.
    display::flushDisplay();
    const std::int32_t timeout = millisecondsUntilNextTimer();
    (void)display::waitForDisplayOrWake(display::displayFileDescriptor(), queue->wake(), timeout);
  }
  return 0;
}

// What a disabled owner does not take: keys, the pointer and a close
// request.
bool isOwnerInput(GuiMessageKind kind) {
  return isKeyInput(kind) || isPointerInput(kind) || kind == GuiMessageKind::Close;
}

// Without a wake event a wait only times out: it then polls the dialog's end.
constexpr std::int32_t modalPollMilliseconds = 50;

} // namespace

// Serves this thread's windows until finished() is true, the connection is lost or a handler
// leaves an error pending. The owner still gets its paint, size and timer messages; its input is
// taken from the queue and dropped, so it does not arrive after the dialog ends.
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
      if (message.window() == 0) {
        // Messages without a window, such as Quit, belong to the outer loop. Posting them back at
        // once would make take return them again and again, so they wait until this loop ends.
        heldBack.push_back(std::move(message));
      } else if (!(message.window() == owner && isOwnerInput(message.kind()))) {
        windowProcedure(message);
        if (hasPendingError()) break;
      }
      continue;
    }
    display::flushDisplay();
    std::int32_t timeout = millisecondsUntilNextWindowTimer();
    // Without a file descriptor to wake it, the wait is cut to 50 ms: a timeout of -1 or 200
    // becomes 50, while 20 stays 20.
    if (queue->wake().fileDescriptor() < 0 && (timeout < 0 || timeout > modalPollMilliseconds))
      timeout = modalPollMilliseconds;
    (void)display::waitForDisplayOrWake(display::displayFileDescriptor(), queue->wake(), timeout);
  }
  // Put back in the order they came, behind whatever is still queued.
  for (const GuiMessage &message : heldBack) queue->post(message);
  display::flushDisplay();
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

namespace {

// The visible field and the shown flag are set before the native window is made, and both are
// taken back if that fails. The record is returned either way, so callers must look at hwnd to see
// whether it worked.
std::shared_ptr<gw::GuiWindowState> showWindow(void *window) {
  gw::nf::writeBoolean<gw::F::GuiIsVisible>(window, 1);
  auto state = gw::findWindowState(window, true);
  if (!state) return nullptr;
  state->shown = true;
  if (gw::ensureNativeWindow(window, *state)) {
    (void)gw::bringWindowToFront(state->hwnd);
    zolv::platform::display::flushDisplay();
  } else {
    gw::nf::writeBoolean<gw::F::GuiIsVisible>(window, 0);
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
  // Showing failed and its error is pending; 1 tells the caller that no loop ran.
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
    // The error is set aside first so that the window's closing code does not run with it still
    // pending.
    Zolv_captureResourceCleanupError(&type, &message, &trace, &object, &captured, 0);
    gw::closeWindow(window);
    // An error raised while closing is dropped, as it would hide the one that ended the loop.
    if (zolv::runtime::hasPendingError()) zolv::runtime::clearPendingError();
    Zolv_restoreLastErrorState(type, message, trace, object);
  }
  return result;
}

extern "C" void zolv_gui_windows_Window_close(void *window) { gw::closeWindow(window); }

// Also works before the first show: the record is created here and remembers the wish in
// centerOnCreate.
extern "C" void zolv_gui_windows_Window_centerIn(void *window) {
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, true);
  if (!state) return;
  auto [w, h] = gw::contentSizeFor(gw::nf::readInt<gw::F::GuiWidth>(window), gw::nf::readInt<gw::F::GuiHeight>(window));
  state->clientWidth = w;
  state->clientHeight = h;
  state->centerOnCreate = true;
  std::string reason;
  // Does not open a display just to centre. Without one, the position is worked out when the
  // native window is created.
  if (state->hwnd != 0 || zolv::platform::display::displayIsOpen()) gw::centerWindowOnMonitor(*state);
  if (state->hwnd != 0) zolv::platform::display::moveWindow(state->hwnd, state->x, state->y);
}

extern "C" void zolv_gui_windows_Window_repaint(void *window) {
  if (window == nullptr) return;
  auto state = gw::findWindowState(window, false);
  // Without a native window there is nothing to redraw, so the request is dropped and no record is
  // made for it.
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
    // True when the content area reaches all four sides of the monitor, which also catches a
    // window that fills the screen without being maximised.
    const bool coversMonitor = haveClient && monitor.width > 0 && client.x <= monitor.x && client.y <= monitor.y &&
                               client.x + client.width >= monitor.x + monitor.width &&
                               client.y + client.height >= monitor.y + monitor.height;
    // Such a window keeps its size whatever the zoom: the record takes the real size, and only the
    // bounds and the picture are renewed.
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
  // The base is captured once, so zooms do not multiply: from 800, a zoom of 1.5 gives 1200 and a
  // later 2.0 gives 1600, not 2400.
  if (!state->baseSizeCaptured) {
    std::int32_t w = state->clientWidth;
    std::int32_t h = state->clientHeight;
    if (w <= 0 || h <= 0) {
      auto size = gw::contentSizeFor(gw::nf::readInt<gw::F::GuiWidth>(window), gw::nf::readInt<gw::F::GuiHeight>(window));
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
    // No repaint can be posted without a native window, so the new bounds are pushed at once.
    gw::pushBounds(window, *state);
  }
}
