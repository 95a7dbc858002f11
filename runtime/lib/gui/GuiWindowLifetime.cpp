/*
 * Ties each native window to its Window object and undoes that tie when either goes away. The map
 * leads from the native id to the object, while a root slot in the record keeps the object alive.
 * forgetNativeWindow drops the native side but keeps the record; closeWindow ends both.
 */
#include "runtime/lib/gui/GuiWindowLifetime.h"

#include "platform/display/NativeWindows.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/gui/GuiBackBuffer.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiTimers.h"
#include "runtime/lib/gui/GuiFields.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace zolv::runtime::gui::windows {

namespace {

// Language Window objects by native window, for the procedure's lookup. The
// values are hidden from the collector (the record holds the Window); the
// mutex guards the map, which any thread may read under it.
std::mutex userDataMutex;
// Allocated once and not deleted, so it stays usable while static objects are destroyed at exit.
std::unordered_map<NativeWindowId, std::uint64_t> &userData() {
  static auto *map = new std::unordered_map<NativeWindowId, std::uint64_t>();
  return *map;
}

} // namespace

void setWindowUserData(NativeWindowId native, void *window) {
  std::lock_guard<std::mutex> lock(userDataMutex);
  userData()[native] = Zolv_gcHidePointerAsKey(window);
}

void clearWindowUserData(NativeWindowId native) {
  std::lock_guard<std::mutex> lock(userDataMutex);
  userData().erase(native);
}

void *windowUserData(NativeWindowId native) {
  std::lock_guard<std::mutex> lock(userDataMutex);
  auto found = userData().find(native);
  // The complement undoes the hiding done in setWindowUserData; the two must change together.
  return found == userData().end() ? nullptr : reinterpret_cast<void *>(~found->second);
}

void rootWindow(GuiWindowState &state) {
  if (state.windowRooted || state.window == nullptr) return;
  state.windowRoot = state.window;
  // The collector is given the slot's address, so the record must not move or be freed while
  // rooted.
  Zolv_gcRegisterRootSlot(&state.windowRoot);
  state.windowRooted = true;
}

void unrootWindow(GuiWindowState &state) {
  if (!state.windowRooted) return;
  Zolv_gcUnregisterRootSlot(&state.windowRoot);
  state.windowRoot = nullptr;
  state.windowRooted = false;
}

void forgetNativeWindow(GuiWindowState &state) {
  state.hwnd = 0;
  state.shown = false;
  if (state.window != nullptr) nf::writeBoolean<F::GuiIsVisible>(state.window, 0);
  unrootWindow(state);
}

void closeWindow(void *window) {
  if (window == nullptr) return;
  auto state = findWindowState(window, false);
  if (!state || state->closed) return;
  // Set before anything else, so a nested close, for example from an "emitClosed" handler, returns
  // at once.
  state->closed = true;
  state->shown = false;
  nf::writeBoolean<F::GuiIsVisible>(window, 0);
  state->repaintMessagePosted = false;
  state->repaintAll = false;
  state->resizeTimerActive = false;
  state->pendingRepaintWidget = nullptr;
  if (state->hwnd != 0) {
    const NativeWindowId native = state->hwnd;
    killWindowTimers(native);
    // Cleared before the destruction, so a lookup during it finds no Window.
    clearWindowUserData(native);
    unbindWindow(native);
    currentThreadQueue()->discardFor(native);
    platform::display::destroyNativeWindow(native);
    state->hwnd = 0;
  }
  releaseBackBuffer(*state);
  releaseWindowFonts(*state);
  (void)Zolv_invokeReflectedMethod(window, "emitClosed", nullptr);
  // Comes after "emitClosed", whose handlers may still need the Window, and before the removal of
  // the record, which contains the slot.
  unrootWindow(*state);
  removeWindowState(window);
}

} // namespace zolv::runtime::gui::windows
