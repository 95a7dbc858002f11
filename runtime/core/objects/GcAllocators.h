// Standard-container allocators over the collected heap.
//
// CollectedAllocator: scanned, collectable blocks for containers that live
// inside collected records (storages, field maps); what they drop is left to
// the collector. RootedAllocator: scanned blocks that are never collected and
// are freed explicitly, for containers on the ordinary heap or in
// thread-local state that hold runtime values (the collector scans neither).
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "runtime/core/objects/GcFront.h"

namespace zolv::runtime {

template <class T> struct CollectedAllocator {
  using value_type = T;
  CollectedAllocator() = default;
  template <class U> CollectedAllocator(const CollectedAllocator<U> &) {}
  T *allocate(std::size_t n) {
    void *block = Zolv_gcAlloc(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T *>(block);
  }
  void deallocate(T *, std::size_t) {}
  template <class U> bool operator==(const CollectedAllocator<U> &) const { return true; }
};

template <class T> struct RootedAllocator {
  using value_type = T;
  RootedAllocator() = default;
  template <class U> RootedAllocator(const RootedAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(gcAllocRooted(n * sizeof(T))); }
  void deallocate(T *block, std::size_t) { gcFreeRooted(block); }
  template <class U> bool operator==(const RootedAllocator<U> &) const { return true; }
};

// A text inside a collected record: its bytes, when they do not fit in the
// text itself, live in a collected block that goes with the record, so the
// record needs no finaliser to free them.
using CollectedText = std::basic_string<char, std::char_traits<char>, CollectedAllocator<char>>;

// Runtime values held by native code for the length of one operation.
using RootedValueVector = std::vector<void *, RootedAllocator<void *>>;
// Runtime values in a collected vector (snapshots handed between natives).
using CollectedValueVector = std::vector<void *, CollectedAllocator<void *>>;

} // namespace zolv::runtime
