/*
 * Carries window messages from any thread to the one whose loop handles them. A map from window to
 * queue, filled when a thread binds a window, tells a poster where to go; the queue stores the
 * message under its own mutex and signals its wake event. A separate list, with its own mutex,
 * holds the queues of threads now inside a loop, so they can be woken together.
 */
#include "runtime/lib/gui/GuiMessageQueue.h"

#include <unordered_map>
#include <vector>

namespace zolv::runtime::gui::windows {
namespace {

std::mutex ownersMutex;
// Callers hold ownersMutex while they use the map. It is never destroyed, so it stays usable while
// other statics are torn down at exit.
std::unordered_map<NativeWindowId, std::shared_ptr<GuiMessageQueue>> &owners() {
  static auto *map = new std::unordered_map<NativeWindowId, std::shared_ptr<GuiMessageQueue>>();
  return *map;
}

std::mutex waitingMutex;
// The entries are weak, so the list does not keep the queue of an ended thread alive.
std::vector<std::weak_ptr<GuiMessageQueue>> &waitingLoops() {
  static auto *list = new std::vector<std::weak_ptr<GuiMessageQueue>>();
  return *list;
}
thread_local int loopDepth = 0;

} // namespace

LoopWaitRegistration::LoopWaitRegistration() {
  // Nested loops of a thread register once: the inner guard finds a depth of 1 and leaves, and
  // only the outermost destructor removes the entry.
  if (loopDepth++ > 0) return;
  std::lock_guard<std::mutex> lock(waitingMutex);
  waitingLoops().push_back(currentThreadQueue());
}

LoopWaitRegistration::~LoopWaitRegistration() {
  if (--loopDepth > 0) return;
  const GuiMessageQueue *mine = currentThreadQueue().get();
  std::lock_guard<std::mutex> lock(waitingMutex);
  std::erase_if(waitingLoops(), [mine](const std::weak_ptr<GuiMessageQueue> &queue) {
    auto held = queue.lock();
    return !held || held.get() == mine;
  });
}

void wakeWaitingLoops() {
  std::lock_guard<std::mutex> lock(waitingMutex);
  for (const auto &queue : waitingLoops())
    if (auto held = queue.lock()) held->wake().signal();
}

void GuiMessageQueue::post(const GuiMessage &message) {
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasEmpty = messages_.empty();
    messages_.push_back(message);
  }
  // The loop drains the queue whole after each wake-up, so only the message
  // that found it empty needs to wake it.
  if (wasEmpty) wake_.signal();
}

std::vector<GuiMessage> GuiMessageQueue::takeAllOf(NativeWindowId window, GuiMessageKind kind) {
  std::vector<GuiMessage> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(messages_, [&](const GuiMessage &waiting) {
    if (waiting.window() != window || waiting.kind() != kind) return false;
    taken.push_back(waiting);
    return true;
  });
  return taken;
}

// The test runs with the mutex held, so it must not call back into this queue.
bool GuiMessageQueue::holdsFor(NativeWindowId window, bool (*test)(GuiMessageKind)) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const GuiMessage &waiting : messages_) {
    if (waiting.window() == window && test(waiting.kind())) return true;
  }
  return false;
}

bool GuiMessageQueue::take(GuiMessage &message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (messages_.empty()) return false;
  message = messages_.front();
  messages_.pop_front();
  return true;
}

bool GuiMessageQueue::empty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.empty();
}

void GuiMessageQueue::discardFor(NativeWindowId window) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(messages_, [window](const GuiMessage &message) { return message.window() == window; });
}

const std::shared_ptr<GuiMessageQueue> &currentThreadQueue() {
  thread_local std::shared_ptr<GuiMessageQueue> queue = std::make_shared<GuiMessageQueue>();
  return queue;
}

void bindWindowToCurrentThread(NativeWindowId window) {
  if (window == 0) return;
  std::lock_guard<std::mutex> lock(ownersMutex);
  // Binding again moves the window to this thread's queue; messages already waiting in the former
  // queue stay there.
  owners()[window] = currentThreadQueue();
}

void unbindWindow(NativeWindowId window) {
  std::lock_guard<std::mutex> lock(ownersMutex);
  owners().erase(window);
}

std::shared_ptr<GuiMessageQueue> queueOfWindow(NativeWindowId window) {
  std::lock_guard<std::mutex> lock(ownersMutex);
  auto found = owners().find(window);
  // The shared pointer keeps the queue alive after the lock is released, even if the window is
  // unbound meanwhile.
  return found == owners().end() ? nullptr : found->second;
}

bool postWindowMessage(const GuiMessage &message) {
  auto queue = queueOfWindow(message.window());
  if (!queue) return false;
  queue->post(message);
  return true;
}

} // namespace zolv::runtime::gui::windows
