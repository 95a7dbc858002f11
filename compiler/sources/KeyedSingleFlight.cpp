#include "compiler/sources/KeyedSingleFlight.h"

namespace zolv::compiler {

FlightWaitGraph &FlightWaitGraph::instance() {
  static FlightWaitGraph graph;
  return graph;
}

bool FlightWaitGraph::beginWait(std::thread::id owner) {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  // Follow the chain of waits from the owner; reaching this thread closes a cycle.
  for (std::thread::id next = owner;;) {
    if (next == self) return false;
    const auto found = waitsFor_.find(next);
    if (found == waitsFor_.end()) break;
    next = found->second;
  }
  waitsFor_[self] = owner;
  return true;
}

std::size_t FlightWaitGraph::waitingThreads() {
  std::lock_guard lock(mutex_);
  return waitsFor_.size();
}

void FlightWaitGraph::endWait() {
  std::lock_guard lock(mutex_);
  waitsFor_.erase(std::this_thread::get_id());
}

} // namespace zolv::compiler
