// The window record registry: lookups with and without creation, the
// per-thread cache, the sweep of records whose Window was collected, a
// record closed on another thread, and the repaint requests merging into one
// message.
#include <gc.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/gui/GuiMessageQueue.h"
#include "runtime/lib/gui/GuiWindowLifetime.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime::gui::windows {
namespace {

void *newWindow() { return Zolv_allocObject("zolv.gui.windows.Window"); }

TEST(WindowState, LookupsWithAndWithoutCreation) {
  EXPECT_EQ(findWindowState(nullptr, false), nullptr);
  EXPECT_EQ(findWindowState(nullptr, true), nullptr);
  removeWindowState(nullptr);  // nothing to remove, no fault

  void *window = newWindow();
  EXPECT_EQ(findWindowState(window, false), nullptr);  // never shown
  auto first = findWindowState(window, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->window, window);
  EXPECT_TRUE(first->windowLinkRegistered);
  EXPECT_EQ(findWindowState(window, true), first);
  EXPECT_EQ(findWindowState(window, false), first);
  EXPECT_EQ(cachedWindowState(), first);

  // Initial values of a fresh record, also after a close and a new show.
  first->clientWidth = 321;
  first->shown = true;
  first->closed = true;
  removeWindowState(window);
  EXPECT_EQ(cachedWindowState(), nullptr);
  EXPECT_EQ(findWindowState(window, false), nullptr);
  auto second = findWindowState(window, true);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->clientWidth, 800);
  EXPECT_EQ(second->clientHeight, 600);
  EXPECT_EQ(second->x, -1);
  EXPECT_FALSE(second->shown);
  EXPECT_FALSE(second->closed);
  EXPECT_TRUE(second->boundsDirty);
  EXPECT_EQ(second->frameModeName, "NATIVE_FRAME");
  EXPECT_EQ(second->frameTitleHeight, 40);
  EXPECT_EQ(second->frameButtonWidth, 46);
  EXPECT_EQ(second->backgroundColor, 0xFAF7F5u);
  EXPECT_EQ(second->textColor, 0x37291Fu);
  removeWindowState(window);
}

TEST(WindowState, CollectedWindowsAreSweptByTheNextCreatingLookup) {
  void *window = newWindow();
  auto state = findWindowState(window, true);
  ASSERT_NE(state, nullptr);
  const std::size_t before = windowStateCount();
  // What the collector does to the link when the Window is collected.
  state->window = nullptr;
  EXPECT_EQ(cachedWindowState(), nullptr);
  EXPECT_EQ(windowStateCount(), before);  // a lookup without creation sweeps nothing
  // nor answers the dead record for an object at the collected one's address
  EXPECT_EQ(findWindowState(window, false), nullptr);
  EXPECT_EQ(windowStateCount(), before);
  void *other = newWindow();
  auto fresh = findWindowState(other, true);
  EXPECT_EQ(windowStateCount(), before);  // the dead one gone, the new one in
  removeWindowState(other);
  EXPECT_EQ(windowStateCount(), before - 1);
}

TEST(WindowState, ARecordClosedOnAnotherThreadLeavesThisThreadsCache) {
  void *window = newWindow();
  auto state = findWindowState(window, true);
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(cachedWindowState(), state);
  std::thread closer([window] {
    auto mine = findWindowState(window, false);
    ASSERT_NE(mine, nullptr);
    mine->closed = true;
    removeWindowState(window);
  });
  closer.join();
  // This thread's cache still holds the record, closed now: it must not be
  // answered for the window any more.
  EXPECT_EQ(findWindowState(window, false), nullptr);
  EXPECT_EQ(cachedWindowState(), nullptr);
  auto again = findWindowState(window, true);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, state);
  EXPECT_FALSE(again->closed);
  removeWindowState(window);
}

// A record for a Window that nothing else references once this returns.
[[gnu::noinline]] std::shared_ptr<GuiWindowState> recordOfAnOrphan(bool rooted) {
  auto state = findWindowState(Zolv_allocObject("zolv.gui.windows.Window"), true);
  if (rooted) rootWindow(*state);
  return state;
}

[[gnu::noinline]] void collectHard() {
  for (int i = 0; i < 4; ++i) GC_gcollect();
}

// The records are made, and their Windows looked at, on threads of their own,
// so that no thread the collector scans keeps the address of a Window. A root
// slot keeps the whole page it is on, so a loose record is made again until
// one lies off the page of the rooted record's slot.
TEST(WindowState, AWindowWithANativeWindowIsRootedUntilClosed) {
  const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  std::shared_ptr<GuiWindowState> rooted;
  std::vector<std::shared_ptr<GuiWindowState>> loose;
  testing::onThreadOfItsOwn([&] {
    rooted = recordOfAnOrphan(true);
    const std::uintptr_t slotPage = reinterpret_cast<std::uintptr_t>(&rooted->windowRoot) / pageSize;
    const auto onSlotPage = [&](const GuiWindowState &state) {
      const auto start = reinterpret_cast<std::uintptr_t>(&state);
      return start / pageSize <= slotPage && slotPage <= (start + sizeof state - 1) / pageSize;
    };
    do loose.push_back(recordOfAnOrphan(false));
    while (onSlotPage(*loose.back()));
  });
  const auto holdsWindow = [](const std::shared_ptr<GuiWindowState> &state) {
    return testing::onThreadOfItsOwn([&state] { return state->window != nullptr; });
  };
  collectHard();
  // Only the root keeps the first alive; the last loose one shows that the
  // collector did run.
  EXPECT_TRUE(holdsWindow(rooted));
  EXPECT_TRUE(rooted->windowRooted);
  EXPECT_FALSE(holdsWindow(loose.back()));
  unrootWindow(*rooted);
  EXPECT_FALSE(rooted->windowRooted);
  collectHard();
  EXPECT_FALSE(holdsWindow(rooted));
  unrootWindow(*rooted);  // a second time: nothing
  removeWindowState(rooted->window);
  for (const auto &state : loose) removeWindowState(state->window);
}

// Messages in this thread's queue for the window.
int queuedFor(NativeWindowId id) {
  int count = 0;
  GuiMessage message;
  while (currentThreadQueue()->take(message))
    if (message.window() == id && message.kind() == GuiMessageKind::Repaint) ++count;
  return count;
}

TEST(WindowState, RepaintRequestsMergeIntoOneMessage) {
  const NativeWindowId id = 0x7A0001;
  bindWindowToCurrentThread(id);
  void *a = Zolv_allocObject("zolv.gui.windows.Widget");
  void *b = Zolv_allocObject("zolv.gui.windows.Widget");
  struct Case {
    const char *name;
    int requests;  // 1: a, 2: a again, 3: b, 4: full
    int sequence[3];
    bool repaintAll;
    void *pending;
  };
  const Case cases[] = {
      {"one widget twice", 2, {1, 1}, false, a},
      {"two widgets", 2, {1, 3}, true, nullptr},
      {"full after a widget", 2, {1, 4}, true, nullptr},
      {"a widget after full", 2, {4, 1}, true, nullptr},
      {"three requests", 3, {1, 3, 1}, true, nullptr},
  };
  for (const Case &row : cases) {
    GuiWindowState state;
    state.hwnd = id;
    for (int i = 0; i < row.requests; ++i) {
      switch (row.sequence[i]) {
      case 1: requestWidgetRepaint(state, a); break;
      case 3: requestWidgetRepaint(state, b); break;
      default: requestFullRepaint(state); break;
      }
    }
    EXPECT_EQ(state.repaintAll, row.repaintAll) << row.name;
    EXPECT_EQ(state.pendingRepaintWidget, row.pending) << row.name;
    EXPECT_TRUE(state.repaintMessagePosted) << row.name;
    EXPECT_EQ(queuedFor(id), 1) << row.name;
  }
  // Without a native window the flags are set and nothing is posted.
  GuiWindowState hidden;
  requestWidgetRepaint(hidden, a);
  EXPECT_EQ(hidden.pendingRepaintWidget, a);
  EXPECT_FALSE(hidden.repaintMessagePosted);
  EXPECT_EQ(queuedFor(id), 0);
  // A null widget asks for nothing but still posts.
  GuiWindowState state;
  state.hwnd = id;
  requestWidgetRepaint(state, nullptr);
  EXPECT_FALSE(state.repaintAll);
  EXPECT_EQ(state.pendingRepaintWidget, nullptr);
  EXPECT_EQ(queuedFor(id), 1);
  unbindWindow(id);
}

} // namespace
} // namespace zolv::runtime::gui::windows
