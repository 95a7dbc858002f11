// The boundary of a collection native: no C++ exception crosses into
// generated code. An allocation the collector cannot satisfy, or a count no
// buffer could hold, becomes a pending OutOfMemoryError and the native's
// neutral result.
#pragma once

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

} // namespace zolv::runtime
