// The window messages of one thread: X events turned into messages and the
// messages posted from any thread (repaint requests) wait here for the loop
// of the thread that made the window.
#pragma once

#include "platform/display/DisplayTypes.h"
#include "platform/display/WakeEvent.h"
#include "runtime/lib/gui/GuiMessages.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace zolv::runtime::gui::windows {

class GuiMessageQueue {
public:
  // Appends the message and wakes the owning thread's wait.
  void post(const GuiMessage &message);
  // Takes the oldest message; false when there is none.
  bool take(GuiMessage &message);
  bool empty();
  // Drops every message for the window (it is gone).
  void discardFor(NativeWindowId window);
  // Takes every waiting message of that kind for the window, oldest first.
  std::vector<GuiMessage> takeAllOf(NativeWindowId window, GuiMessageKind kind);
  // Whether a message of a kind that passes the test waits for the window.
  bool holdsFor(NativeWindowId window, bool (*test)(GuiMessageKind));
  platform::display::WakeEvent &wake() { return wake_; }

private:
  std::mutex mutex_;
  std::deque<GuiMessage> messages_;
  platform::display::WakeEvent wake_;
};

// The calling thread's queue, made on first use.
const std::shared_ptr<GuiMessageQueue> &currentThreadQueue();

// The window's messages go to the calling thread's queue from now on.
void bindWindowToCurrentThread(NativeWindowId window);
void unbindWindow(NativeWindowId window);
// The queue of the thread that made the window; empty when it has none.
std::shared_ptr<GuiMessageQueue> queueOfWindow(NativeWindowId window);

// Wakes every thread that waits in a message loop (a timer started from
// another thread may be due before their wait ends).
void wakeWaitingLoops();
// The calling thread's loop waits on its queue's wake event from now on
// (until the guard ends).
class LoopWaitRegistration {
public:
  LoopWaitRegistration();
  ~LoopWaitRegistration();
  LoopWaitRegistration(const LoopWaitRegistration &) = delete;
  LoopWaitRegistration &operator=(const LoopWaitRegistration &) = delete;
};

// Posts to the queue of the thread of the message's window; false when the
// window has none.
bool postWindowMessage(const GuiMessage &message);

} // namespace zolv::runtime::gui::windows
