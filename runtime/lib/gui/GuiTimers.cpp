/*
 * Runs two kinds of timers on one clock: language Timers, whose "tick" method is called directly,
 * and window timers, which only post a message. Due entries are collected and given their next due
 * time under timersMutex; the ticks and posts happen after it is released, so a tick can start or
 * stop timers without deadlocking. The functions that compute a wait tell a message loop how long
 * it may sleep before it must fire timers again.
 */
#include "runtime/lib/gui/GuiTimers.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/gui/GuiMessageQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zolv::runtime::gui::windows {
namespace {

// One entry stands for one pair of window and id; startWindowTimer updates an existing entry
// instead of adding a second.
struct WindowTimer {
  NativeWindowId window = 0;
  std::uint32_t id = 0;
  std::int32_t intervalMs = 1;
  std::int64_t nextDueNs = 0;
};

std::mutex timersMutex;
// Guarded by timersMutex. It starts at 1 and wraps back to 1, so a started Timer never has id 0,
// the value of a state not yet started.
std::uint64_t sequenceCounter = 1;
std::atomic<MonotonicClock> clockOverride{nullptr};

// Keyed by the Timer's hidden pointer, so that the key does not count as a reference to it. The
// map is never freed, which keeps it usable while static objects are destroyed at exit.
std::unordered_map<std::uint64_t, std::shared_ptr<GuiTimerState>> &timers() {
  static auto *map = new std::unordered_map<std::uint64_t, std::shared_ptr<GuiTimerState>>();
  return *map;
}

std::vector<WindowTimer> &windowTimers() {
  static auto *list = new std::vector<WindowTimer>();
  return *list;
}

bool live(const std::shared_ptr<GuiTimerState> &state) { return state && state->timer != nullptr; }

constexpr std::int64_t nanosecondsPerMillisecond = 1'000'000;

// With the mutex held.
void sweepDeadTimers() {
  // The collector nulls a registered link once its Timer is gone, and that marks the entry as
  // dead.
  std::erase_if(timers(), [](const auto &entry) {
    return entry.second->timerLinkRegistered && entry.second->timer == nullptr;
  });
}

} // namespace

// Without this the collector would later write null into memory that has been freed. The link is
// the address of this very field, which is also why a state cannot be copied.
GuiTimerState::~GuiTimerState() {
  if (timerLinkRegistered) Zolv_gcUnregisterDisappearingLink(&timer);
}

// Keeps the timer's rhythm instead of counting from now: due at 10 ms with a 5 ms interval and now
// at 23 ms, two further ticks were missed and the next is due at 25 ms. At exactly the due time it
// moves on by one whole period.
std::int64_t advanceDueTime(std::int64_t nextDueNs, std::int32_t intervalMs, std::int64_t nowNs) {
  if (nextDueNs > nowNs) return nextDueNs;
  const std::int64_t period = static_cast<std::int64_t>(std::max(intervalMs, 1)) * nanosecondsPerMillisecond;
  const std::int64_t missed = (nowNs - nextDueNs) / period;
  return nextDueNs + (missed + 1) * period;
}

std::int32_t millisecondsUntilDue(std::int64_t dueNs, std::int64_t nowNs) {
  if (dueNs <= nowNs) return 0;
  // Rounded up, so 1.2 ms left gives 2: rounding down would wake the loop before the timer is due
  // and make it spin.
  const std::int64_t milliseconds = (dueNs - nowNs + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(milliseconds, 1, std::numeric_limits<std::int32_t>::max()));
}

void setGuiTimerClock(MonotonicClock clock) { clockOverride.store(clock); }

std::int64_t guiTimerNow() {
  if (MonotonicClock clock = clockOverride.load()) return clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool fireDueTimers() {
  std::vector<void *> due;
  std::vector<WindowTimer> dueWindows;
  {
    const std::int64_t now = guiTimerNow();
    std::lock_guard<std::mutex> lock(timersMutex);
    sweepDeadTimers();
    for (auto &[key, state] : timers()) {
      if (!live(state) || state->nextDueNs > now) continue;
      // Moved on before the tick runs, so a nested call made from within the tick does not find
      // the same due time again.
      state->nextDueNs = advanceDueTime(state->nextDueNs, state->intervalMs, now);
      due.push_back(state->timer);
    }
    for (WindowTimer &timer : windowTimers()) {
      if (timer.nextDueNs > now) continue;
      timer.nextDueNs = advanceDueTime(timer.nextDueNs, timer.intervalMs, now);
      dueWindows.push_back(timer);
    }
  }
  // The Timers stay reachable from this frame's vector only through the
  // collector's scan of the stack while each tick runs: keep them rooted.
  for (void *&timer : due) {
    if (timer == nullptr) continue;
    // The root is the address of the vector's element, so the vector must not grow or move until
    // its slots are unregistered.
    Zolv_gcRegisterRootSlot(&timer);
  }
  for (void *&timer : due) {
    if (timer == nullptr) continue;
    (void)Zolv_invokeReflectedMethod(timer, "tick", nullptr);
    Zolv_gcUnregisterRootSlot(&timer);
    timer = nullptr;
    // A pending error stops the remaining ticks of this round; their due times have already moved
    // on, so those ticks are lost. The loop below releases the roots still held, and window
    // messages are posted all the same.
    if (hasPendingError()) break;
  }
  for (void *&timer : due)
    if (timer != nullptr) Zolv_gcUnregisterRootSlot(&timer);
  for (const WindowTimer &timer : dueWindows)
    postWindowMessage(GuiMessage::make<GuiMessageKind::Timer>(timer.window, {timer.id}));
  return !due.empty() || !dueWindows.empty();
}

std::int32_t millisecondsUntilNextTimer() {
  const std::int64_t now = guiTimerNow();
  std::lock_guard<std::mutex> lock(timersMutex);
  sweepDeadTimers();
  bool any = false;
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
  for (const auto &[key, state] : timers()) {
    if (!live(state)) continue;
    any = true;
    earliest = std::min(earliest, state->nextDueNs);
  }
  for (const WindowTimer &timer : windowTimers()) {
    any = true;
    earliest = std::min(earliest, timer.nextDueNs);
  }
  return any ? millisecondsUntilDue(earliest, now) : -1;
}

bool postDueWindowTimers() {
  std::vector<WindowTimer> dueWindows;
  {
    const std::int64_t now = guiTimerNow();
    std::lock_guard<std::mutex> lock(timersMutex);
    for (WindowTimer &timer : windowTimers()) {
      if (timer.nextDueNs > now) continue;
      timer.nextDueNs = advanceDueTime(timer.nextDueNs, timer.intervalMs, now);
      dueWindows.push_back(timer);
    }
  }
  for (const WindowTimer &timer : dueWindows)
    postWindowMessage(GuiMessage::make<GuiMessageKind::Timer>(timer.window, {timer.id}));
  return !dueWindows.empty();
}

std::int32_t millisecondsUntilNextWindowTimer() {
  const std::int64_t now = guiTimerNow();
  std::lock_guard<std::mutex> lock(timersMutex);
  if (windowTimers().empty()) return -1;
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
  for (const WindowTimer &timer : windowTimers()) earliest = std::min(earliest, timer.nextDueNs);
  return millisecondsUntilDue(earliest, now);
}

bool handleTimerMessage(std::uint64_t systemTimerId) {
  void *tick = nullptr;
  {
    const std::int64_t now = guiTimerNow();
    std::lock_guard<std::mutex> lock(timersMutex);
    sweepDeadTimers();
    std::shared_ptr<GuiTimerState> found;
    for (const auto &[key, state] : timers())
      if (state->systemTimerId == systemTimerId) found = state;
    if (!found) return false;
    // A message can arrive after fireDueTimers has already given the tick. The id is then still
    // recognized and true is answered, but no second tick is given.
    if (live(found) && found->nextDueNs <= now) {
      found->nextDueNs = advanceDueTime(found->nextDueNs, found->intervalMs, now);
      tick = found->timer;
    }
  }
  if (tick != nullptr) {
    // The state holds only a disappearing link and the lock is released, so this slot must keep
    // the Timer alive during its tick.
    Zolv_gcRegisterRootSlot(&tick);
    (void)Zolv_invokeReflectedMethod(tick, "tick", nullptr);
    Zolv_gcUnregisterRootSlot(&tick);
  }
  return true;
}

std::size_t runningTimerCount() {
  std::lock_guard<std::mutex> lock(timersMutex);
  sweepDeadTimers();
  // Language Timers only; window timers are not counted.
  return timers().size();
}

void startWindowTimer(NativeWindowId window, std::uint32_t id, std::int32_t intervalMs) {
  if (window == 0) return;
  const std::int32_t interval = std::max(intervalMs, 1);
  const std::int64_t due = guiTimerNow() + interval * nanosecondsPerMillisecond;
  std::lock_guard<std::mutex> lock(timersMutex);
  for (WindowTimer &timer : windowTimers()) {
    if (timer.window == window && timer.id == id) {
      timer.intervalMs = interval;
      timer.nextDueNs = due;
      return;
    }
  }
  windowTimers().push_back(WindowTimer{window, id, interval, due});
}

// Removes the entry only: a Timer message already posted is not taken back, so handlers must
// expect a late one.
void killWindowTimer(NativeWindowId window, std::uint32_t id) {
  std::lock_guard<std::mutex> lock(timersMutex);
  std::erase_if(windowTimers(), [&](const WindowTimer &timer) { return timer.window == window && timer.id == id; });
}

void killWindowTimers(NativeWindowId window) {
  std::lock_guard<std::mutex> lock(timersMutex);
  std::erase_if(windowTimers(), [&](const WindowTimer &timer) { return timer.window == window; });
}

} // namespace zolv::runtime::gui::windows

namespace gw = zolv::runtime::gui::windows;

extern "C" void zolv_gui_windows_Timer__startNative(void *timer, std::int64_t intervalMilliseconds) {
  if (timer == nullptr) return;
  // Zero and negative intervals become 1 ms, and larger ones are capped at 2147483647 ms.
  const std::int32_t interval =
      intervalMilliseconds > 1 ? static_cast<std::int32_t>(std::min<std::int64_t>(intervalMilliseconds,
                                                                                   std::numeric_limits<std::int32_t>::max()))
                               : 1;
  const std::uint64_t key = Zolv_gcHidePointerAsKey(timer);
  const std::int64_t now = gw::guiTimerNow();
  std::lock_guard<std::mutex> lock(gw::timersMutex);
  gw::sweepDeadTimers();
  // Starting a running Timer replaces its state, so it gets a new id and waits a full interval
  // again.
  gw::timers().erase(key);
  auto state = std::make_shared<gw::GuiTimerState>();
  state->timer = timer;
  // The state lives on the heap behind a shared pointer, so the registered address stays the same
  // when the pointer is moved into the map.
  state->timerLinkRegistered = Zolv_gcRegisterDisappearingLink(&state->timer) != 0;
  state->sequenceId = gw::sequenceCounter;
  gw::sequenceCounter = gw::sequenceCounter == std::numeric_limits<std::uint64_t>::max() ? 1 : gw::sequenceCounter + 1;
  state->intervalMs = interval;
  state->nextDueNs = now + static_cast<std::int64_t>(interval) * gw::nanosecondsPerMillisecond;
  // The loop's poll wakes for the earliest due time; the id only names the
  // timer.
  state->systemTimerId = state->sequenceId;
  gw::timers()[key] = std::move(state);
  // A loop already waiting worked out its timeout without this timer and could otherwise sleep
  // past the first due time.
  gw::wakeWaitingLoops();
}

// Erasing the entry releases the state, whose destructor unregisters the link. Stopping a Timer
// that is not running does nothing.
extern "C" void zolv_gui_windows_Timer__stopNative(void *timer) {
  if (timer == nullptr) return;
  std::lock_guard<std::mutex> lock(gw::timersMutex);
  gw::timers().erase(Zolv_gcHidePointerAsKey(timer));
}
