/*
 * Keeps the process-wide table from Window objects to their records, with a one-entry cache per
 * thread in front of it, and turns repaint requests into flags plus one posted message. The table
 * does not keep a Window alive: its keys are hidden and each record holds a disappearing link, so
 * lookups must expect records whose Window is gone. A record registers its widget pointers as
 * collector roots when made and withdraws them when destroyed.
 */
#include "runtime/lib/gui/GuiWindowState.h"

#include "platform/display/Fonts.h"
#include "platform/display/WindowSurfaces.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/gui/GuiMessageQueue.h"

#include <cstddef>
#include <mutex>

namespace zolv::runtime::gui::windows {
namespace {

// Guards the map only, not the fields of the records handed out.
std::mutex registryMutex;

// Never deleted, so no record is destroyed by static destruction at process exit.
std::unordered_map<std::uint64_t, std::shared_ptr<GuiWindowState>> &registry() {
  static auto *map = new std::unordered_map<std::uint64_t, std::shared_ptr<GuiWindowState>>();
  return *map;
}

// Holds a strong reference: a record erased from the map lives on until this thread caches another
// or ends.
struct ThreadCache {
  std::uint64_t key = 0;
  std::shared_ptr<GuiWindowState> state;
};
thread_local ThreadCache threadCache;

constexpr std::size_t firstRootBytes = sizeof(void *);

// Depends on the order of the fields in GuiWindowState. With eight-byte pointers the two ends are
// 80 bytes apart, and the last pointer makes it 88. A widget pointer declared outside this span
// would not be seen by the collector.
void *secondRootStart(GuiWindowState &state) { return &state.hoveredWidget; }
std::size_t secondRootBytes(GuiWindowState &state) {
  return static_cast<std::size_t>(reinterpret_cast<char *>(&state.renderArgumentsPainter) -
                                  reinterpret_cast<char *>(&state.hoveredWidget)) +
         sizeof(void *);
}

} // namespace

GuiWindowState::GuiWindowState() {
  Zolv_gcRegisterRootRange(&pendingRepaintWidget, firstRootBytes);
  Zolv_gcRegisterRootRange(secondRootStart(*this), secondRootBytes(*this));
}

GuiWindowState::~GuiWindowState() {
  releaseWindowFonts(*this);
  // The Dc lets go of its surface before the native surface is destroyed.
  if (backBufferDc) backBufferDc->selectSurface(nullptr);
  if (backBufferSurface != nullptr) platform::display::destroyNativeSurface(backBufferSurface);
  // Must name the same addresses and sizes as the constructor.
  Zolv_gcUnregisterRootRange(&pendingRepaintWidget, firstRootBytes);
  Zolv_gcUnregisterRootRange(secondRootStart(*this), secondRootBytes(*this));
  if (windowRooted) Zolv_gcUnregisterRootSlot(&windowRoot);
  // A link left registered would have the collector write null into freed memory.
  if (windowLinkRegistered) Zolv_gcUnregisterDisappearingLink(&window);
}

std::shared_ptr<GuiWindowState> findWindowState(void *window, bool create) {
  if (window == nullptr) return nullptr;
  std::uint64_t key = Zolv_gcHidePointerAsKey(window);
  // A record that close removed on another thread stays in this thread's
  // cache: it is not the window's record any more.
  if (threadCache.key == key && threadCache.state && threadCache.state->window != nullptr &&
      !threadCache.state->closed)
    return threadCache.state;
  std::lock_guard<std::mutex> lock(registryMutex);
  auto &map = registry();
  if (create) {
    // Dead records must go before the insertion below: emplace does not replace an entry, and a
    // new Window may have the address, and so the key, of a collected one.
    std::erase_if(map, [](const auto &entry) {
      return entry.second->windowLinkRegistered && entry.second->window == nullptr;
    });
  }
  auto found = map.find(key);
  // A record whose Window was collected belongs to no object made since at
  // the same address: it is answered for none (a creating lookup sweeps it).
  const bool collected =
      found != map.end() && found->second->windowLinkRegistered && found->second->window == nullptr;
  if (found != map.end() && !collected) {
    threadCache.key = key;
    threadCache.state = found->second;
    return found->second;
  }
  if (!create) return nullptr;
  auto state = std::make_shared<GuiWindowState>();
  state->window = window;
  // If the link cannot be registered, the flag stays false and the record is never taken for
  // collected.
  state->windowLinkRegistered = Zolv_gcRegisterDisappearingLink(&state->window) != 0;
  map.emplace(key, state);
  threadCache.key = key;
  threadCache.state = state;
  return state;
}

// Clears the cache of the calling thread only; other threads notice through the closed flag.
void removeWindowState(void *window) {
  if (window == nullptr) return;
  std::uint64_t key = Zolv_gcHidePointerAsKey(window);
  std::lock_guard<std::mutex> lock(registryMutex);
  registry().erase(key);
  if (threadCache.key == key) {
    threadCache.key = 0;
    threadCache.state.reset();
  }
}

std::shared_ptr<GuiWindowState> cachedWindowState() {
  if (threadCache.state && threadCache.state->window != nullptr && !threadCache.state->closed)
    return threadCache.state;
  return nullptr;
}

std::size_t windowStateCount() {
  std::lock_guard<std::mutex> lock(registryMutex);
  return registry().size();
}

// Leaves the cache empty and the default font null, so the destructor's later call does not
// destroy the same fonts twice.
void releaseWindowFonts(GuiWindowState &state) {
  for (auto &[spec, font] : state.fontCache) platform::display::destroyFont(font);
  state.fontCache.clear();
  platform::display::destroyFont(state.defaultFont);
  state.defaultFont = nullptr;
  state.textMetricsCache.clear();
}

void postRepaintMessage(GuiWindowState &state) {
  if (state.hwnd == 0 || state.repaintMessagePosted) return;
  // A failed post leaves the flag false, so the next request tries again.
  state.repaintMessagePosted = postWindowMessage(GuiMessage::make<GuiMessageKind::Repaint>(state.hwnd));
}

void requestFullRepaint(GuiWindowState &state) {
  state.repaintAll = true;
  // A whole repaint covers the pending widget, so the pointer is dropped and no longer keeps it
  // alive.
  state.pendingRepaintWidget = nullptr;
  postRepaintMessage(state);
}

// One widget can wait for a partial repaint. Asking for A twice keeps it partial; A and then B
// turns it into a whole one. A null widget changes no flag but still posts the message.
void requestWidgetRepaint(GuiWindowState &state, void *widget) {
  if (widget != nullptr && !state.repaintAll) {
    if (state.pendingRepaintWidget == nullptr) {
      state.pendingRepaintWidget = widget;
    } else if (state.pendingRepaintWidget != widget) {
      state.pendingRepaintWidget = nullptr;
      state.repaintAll = true;
    }
  }
  postRepaintMessage(state);
}

} // namespace zolv::runtime::gui::windows
