// The boundary of a collection native: no C++ exception crosses into
// generated code. An allocation the collector cannot satisfy, or a count no
// buffer could hold, becomes a pending OutOfMemoryError and the native's
// neutral result. The indexed natives share one bounds check.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "runtime/core/frames/PendingErrors.h"

namespace zolv::runtime {

template <class Result, class Body> Result guardNative(Result fallback, Body &&body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::length_error &) {
    raiseOutOfMemoryError();
  }
  return fallback;
}

template <class Body> void guardNativeVoid(Body &&body) {
  try {
    body();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::length_error &) {
    raiseOutOfMemoryError();
  }
}

// One wrap of a negative index, then 0 <= index < size; raises
// IndexException otherwise.
inline bool wrapNativeIndex(std::int64_t &index, std::uint64_t size) {
  const auto count = static_cast<std::int64_t>(size);
  if (index < 0) index += count;
  if (index < 0 || index >= count) {
    Zolv_raise("IndexException", "Index out of bounds");
    return false;
  }
  return true;
}

} // namespace zolv::runtime
