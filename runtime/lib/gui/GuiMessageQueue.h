// The window messages of one thread: X events turned into messages and the
// messages posted from any thread (repaint requests) wait here for the loop
// of the thread that made the window.
#pragma once

#include "platform/display/DisplayTypes.h"
#include "platform/display/WakeEvent.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {

using platform::display::NativeWindowId;

struct GuiMessage {
  NativeWindowId window = 0;
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  // Of pointer messages: the point on the screen, the button, the modifier
  // keys and the server's time in milliseconds.
  std::int32_t rootX = 0;
  std::int32_t rootY = 0;
  std::uint32_t button = 0;
  std::uint32_t modifiers = 0;
  std::uint64_t time = 0;
  // Of a key going down or up: the text the key gives under its modifiers.
  std::string text = std::string();
};

class GuiMessageQueue {
public:
  // Appends the message and wakes the owning thread's wait.
  void post(const GuiMessage &message);
  // Takes the oldest message; false when there is none.
  bool take(GuiMessage &message);
  bool empty();
  // Drops every message for the window (it is gone).
  void discardFor(NativeWindowId window);
  // Takes every waiting message of that number for the window, oldest
  // first.
  std::vector<GuiMessage> takeAllOf(NativeWindowId window, std::uint32_t message);
  // Whether a message numbered in [first, last] waits for the window.
  bool holdsFor(NativeWindowId window, std::uint32_t first, std::uint32_t last);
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

// Posts to the queue of the window's thread; false when the window has none.
bool postWindowMessage(NativeWindowId window, std::uint32_t message, std::uint64_t wParam = 0,
                       std::int64_t lParam = 0);

} // namespace zolv::runtime::gui::windows
