// GUI timers: the language Timer objects that tick on the thread of a
// window's message loop, and the timers of the native windows (caret blink,
// resize repaint), in one process-wide list under one mutex. Due times are
// nanoseconds of the monotonic clock; ticks missed while the loop was busy
// are dropped, one tick standing for them.
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstdint>
#include <memory>

extern "C" {
void zolv_gui_windows_Timer__startNative(void *timer, std::int64_t intervalMilliseconds);
void zolv_gui_windows_Timer__stopNative(void *timer);
}

namespace zolv::runtime::gui::windows {

using platform::display::NativeWindowId;

// The window timers: each posts Timer messages with its id to its window.
inline constexpr std::uint32_t CaretTimerId = 0x5A43;
inline constexpr std::uint32_t ResizeTimerId = 0x5A52;
inline constexpr std::int32_t CaretTimerIntervalMs = 530;
inline constexpr std::int32_t ResizeTimerIntervalMs = 8;

struct GuiTimerState {
  GuiTimerState() = default;
  ~GuiTimerState();
  GuiTimerState(const GuiTimerState &) = delete;
  GuiTimerState &operator=(const GuiTimerState &) = delete;

  // The language Timer: a disappearing link, never a reference.
  void *timer = nullptr;
  bool timerLinkRegistered = false;
  std::uint64_t sequenceId = 0;
  std::int32_t intervalMs = 1000;
  std::int64_t nextDueNs = 0;
  std::uint64_t systemTimerId = 0;
};

// The due time after `nowNs` for a timer due at `nextDueNs`: the first
// multiple of the interval (at least 1 ms) after now; unchanged when it is
// not due yet.
std::int64_t advanceDueTime(std::int64_t nextDueNs, std::int32_t intervalMs, std::int64_t nowNs);
// Whole milliseconds from now until `dueNs`, rounded up: 0 when due, else at
// least 1.
std::int32_t millisecondsUntilDue(std::int64_t dueNs, std::int64_t nowNs);

// The clock the timers read (nanoseconds, monotonic); null restores the
// system's monotonic clock. For tests.
using MonotonicClock = std::int64_t (*)();
void setGuiTimerClock(MonotonicClock clock);
std::int64_t guiTimerNow();

// Calls "tick" on every due Timer (outside the lock) and posts the due
// window timers' messages; true when anything was due.
bool fireDueTimers();
// -1 without any running timer, 0 when one is due, else the milliseconds
// until the earliest, rounded up.
std::int32_t millisecondsUntilNextTimer();
// The same two over the window timers alone, for a modal loop in which the
// Timers do not tick: their due times stay where they are.
bool postDueWindowTimers();
std::int32_t millisecondsUntilNextWindowTimer();
// True when the id is that of a running Timer (whose tick is then given when
// it is due).
bool handleTimerMessage(std::uint64_t systemTimerId);
// The number of running Timers (for tests).
std::size_t runningTimerCount();

// Timers of a native window: every interval a Timer message with the id
// reaches the window. Starting a running one restarts it.
void startWindowTimer(NativeWindowId window, std::uint32_t id, std::int32_t intervalMs);
void killWindowTimer(NativeWindowId window, std::uint32_t id);
void killWindowTimers(NativeWindowId window);

} // namespace zolv::runtime::gui::windows
