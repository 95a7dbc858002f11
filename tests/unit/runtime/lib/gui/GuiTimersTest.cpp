// The timers' arithmetic on a clock of the test's own: missed ticks dropped,
// the wait until the next due time rounded up, intervals below 1 ms, a
// restart counting from now, and window timers beside the Timers.
#include <gtest/gtest.h>

#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/gui/GuiTimers.h"

namespace zolv::runtime::gui::windows {
namespace {

constexpr std::int64_t ms = 1'000'000;
std::int64_t fakeNow = 0;
std::int64_t fakeClock() { return fakeNow; }

struct FakeClock {
  FakeClock() { setGuiTimerClock(&fakeClock); }
  ~FakeClock() { setGuiTimerClock(nullptr); }
};

TEST(GuiTimers, DueTimeArithmetic) {
  // Busy for 350 ms with a 100 ms timer due at 1,000 ms: one tick, next due
  // at 1,400 ms.
  EXPECT_EQ(advanceDueTime(1000 * ms, 100, 1350 * ms), 1400 * ms);
  EXPECT_EQ(advanceDueTime(1000 * ms, 100, 1000 * ms), 1100 * ms);  // due exactly now
  EXPECT_EQ(advanceDueTime(1000 * ms, 100, 1099 * ms), 1100 * ms);
  EXPECT_EQ(advanceDueTime(1000 * ms, 100, 999 * ms), 1000 * ms);   // not due
  EXPECT_EQ(advanceDueTime(1000 * ms, 0, 1000 * ms + 1), 1001 * ms);  // 1 ms at least
  EXPECT_EQ(millisecondsUntilDue(1000 * ms + 1'200'000, 1000 * ms), 2);
  EXPECT_EQ(millisecondsUntilDue(1000 * ms + 300'000, 1000 * ms), 1);
  EXPECT_EQ(millisecondsUntilDue(1000 * ms + 1, 1000 * ms), 1);
  EXPECT_EQ(millisecondsUntilDue(1000 * ms, 1000 * ms), 0);
  EXPECT_EQ(millisecondsUntilDue(900 * ms, 1000 * ms), 0);
}

TEST(GuiTimers, WaitUntilTheNextTimer) {
  FakeClock clock;
  fakeNow = 5000 * ms;
  EXPECT_EQ(millisecondsUntilNextTimer(), -1);  // none
  void *slow = Zolv_allocObject("zolv.gui.windows.Timer");
  void *fast = Zolv_allocObject("zolv.gui.windows.Timer");
  zolv_gui_windows_Timer__startNative(slow, 100);
  EXPECT_EQ(runningTimerCount(), 1u);
  EXPECT_EQ(millisecondsUntilNextTimer(), 100);
  fakeNow += 98'800'000;  // 98.8 ms later: 1.2 ms to go
  EXPECT_EQ(millisecondsUntilNextTimer(), 2);
  fakeNow += 900'000;  // 0.3 ms to go
  EXPECT_EQ(millisecondsUntilNextTimer(), 1);
  // Intervals of 0 or below run every millisecond; the earliest timer counts.
  zolv_gui_windows_Timer__startNative(fast, -5);
  EXPECT_EQ(runningTimerCount(), 2u);
  EXPECT_EQ(millisecondsUntilNextTimer(), 1);
  zolv_gui_windows_Timer__stopNative(fast);
  zolv_gui_windows_Timer__stopNative(fast);  // stopping a stopped timer does nothing
  EXPECT_EQ(runningTimerCount(), 1u);
  // A restart counts from now with the new interval.
  zolv_gui_windows_Timer__startNative(slow, 250);
  EXPECT_EQ(runningTimerCount(), 1u);
  EXPECT_EQ(millisecondsUntilNextTimer(), 250);
  fakeNow += 300 * ms;
  EXPECT_EQ(millisecondsUntilNextTimer(), 0);  // due
  EXPECT_FALSE(handleTimerMessage(0xFFFFFFF0u));  // no such timer
  zolv_gui_windows_Timer__stopNative(slow);
  EXPECT_EQ(runningTimerCount(), 0u);
  EXPECT_EQ(millisecondsUntilNextTimer(), -1);
  zolv_gui_windows_Timer__startNative(nullptr, 10);  // nothing for a null timer
  EXPECT_EQ(runningTimerCount(), 0u);
}

TEST(GuiTimers, WindowTimersShareTheWait) {
  FakeClock clock;
  fakeNow = 10'000 * ms;
  startWindowTimer(0x7B0001, CaretTimerId, CaretTimerIntervalMs);
  EXPECT_EQ(millisecondsUntilNextTimer(), 530);
  startWindowTimer(0x7B0001, ResizeTimerId, ResizeTimerIntervalMs);
  EXPECT_EQ(millisecondsUntilNextTimer(), 8);
  killWindowTimer(0x7B0001, ResizeTimerId);
  EXPECT_EQ(millisecondsUntilNextTimer(), 530);
  fakeNow += 600 * ms;
  EXPECT_TRUE(fireDueTimers());  // posts to a window nobody owns: dropped
  EXPECT_EQ(millisecondsUntilNextTimer(), 460);  // next multiple: 1,060 ms after the start
  killWindowTimers(0x7B0001);
  EXPECT_EQ(millisecondsUntilNextTimer(), -1);
  EXPECT_FALSE(fireDueTimers());
}

} // namespace
} // namespace zolv::runtime::gui::windows
