// Text forms of collections: the text of one element inside any
// collection (formatCollectionElement, declared in LibraryServices.h), the
// list openings ("[", "s:[", "l:[", "ls:["), the text of an Array, and the
// per-thread guard that shows a collection containing itself as "[...]"
// (or its class's cycle text) at the inner occurrence.
//
// Elements are copied out under a synchronised collection's lock and
// rendered after it is released, so an element's toString may touch the
// collection, and two threads printing two synchronised collections that
// hold each other never wait on each other.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/lib/LibraryServices.h"

namespace zolv::runtime {

// Enters a collection into the calling thread's set of collections being
// rendered; `entered()` is false when it is already there (a cycle).
class RenderCycleGuard {
public:
  explicit RenderCycleGuard(const void *collection);
  ~RenderCycleGuard();
  RenderCycleGuard(const RenderCycleGuard &) = delete;
  RenderCycleGuard &operator=(const RenderCycleGuard &) = delete;
  bool entered() const { return entered_; }

private:
  std::uintptr_t collection_;
  bool entered_;
};

std::string listTextPrefix(const void *list, std::uint64_t count);
std::string formatArrayText(const void *array);

} // namespace zolv::runtime
