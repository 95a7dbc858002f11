// The pending-error model: no exception crosses the boundary between compiled
// code and the runtime. Each thread has one pending error; a native that fails
// records it and returns an ordinary value, and compiled code tests the
// thread's pending word after each call that can fail. The first error wins:
// while one is pending, setting another changes nothing.
//
// The record is thread-local. Its error object sits in a rooted cell (the
// collector does not scan thread-local storage); its texts are freed when the
// thread ends. The texts the read natives return stay valid until the record
// next changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/core/frames/RaisedErrors.h"

extern "C" {
void Zolv_raise(const char *typeName, const char *message);
// IndexException "Index out of bounds: index " + index + ", size " + size:
// the index as the program wrote it (a negative one before its wrap).
void Zolv_raiseIndexOutOfBounds(std::int64_t index, std::int64_t size);
void Zolv_raiseObject(void *errorObject);
std::int32_t Zolv_hasPendingError();
std::int32_t *Zolv_pendingErrorFlagAddress();
// The distance in bytes from a thread's thread pointer to its pending word:
// the same in every thread (the word lives in the static thread-local block),
// so compiled code finds the word as the thread pointer plus this, without a
// call. Set before main runs.
extern const std::int64_t Zolv_pendingWordOffset;
const char *Zolv_lastErrorTypeName();
const char *Zolv_lastErrorMessage();
const char *Zolv_lastErrorStackTrace();
void *Zolv_lastErrorObject();
void Zolv_clearLastErrorState();
void Zolv_restoreLastErrorState(const char *typeName, const char *message, const char *stackTrace, void *errorObject);
void Zolv_captureResourceCleanupError(char **typeOut, char **messageOut, char **traceOut, void **objectOut,
                                      std::uint8_t *captured, std::int32_t suppressed);
std::int32_t Zolv_errorTypeMatches(const char *thrownType, const char *expectedType);
void Zolv_pushExpectedErrorScope();
// installInterruptHandler for the start-up of a standalone executable.
void Zolv_installInterruptHandler();
void Zolv_popExpectedErrorScope();
}

namespace zolv::runtime {

namespace frames_detail {
struct CallFrame;
} // namespace frames_detail

namespace errors_detail {

inline constexpr std::uintptr_t stackFloorUnread = ~std::uintptr_t{0};

// The thread's pending word and, beside it, its stack floor: the lowest
// machine-stack address at which compiled code may still enter a function
// (below it the call is a stack overflow; CallFrames.cpp keeps it). Plain
// data, so compiled code and natives read both without a thread-local
// initialisation guard; the address is stable for the thread's life. The
// initial-exec model keeps the block in the static thread-local block, at
// one offset from the thread pointer in every thread
// (Zolv_pendingWordOffset).
// Compiled code reaches the floor at kStackFloorOffset bytes past the
// address Zolv_pendingErrorFlagAddress gives. The floor starts at the highest
// address: the thread's first check reads its stack's bounds.
// After them, the thread's call-frame stack (CallFrames.cpp), which compiled
// code pushes and pops with loads and stores at the offsets of
// compiler/base/CallFrameLayout.h: the number of open frames, the depth below
// which a push needs no runtime call (0 until the frames are allocated, then
// their capacity) and the frames themselves.
struct PendingWordBlock {
  std::int32_t word;
  std::uintptr_t stackFloor;
  std::int32_t callDepth;
  std::int32_t callLimit;
  frames_detail::CallFrame *callFrames;
};
extern thread_local constinit PendingWordBlock pendingBlock [[gnu::tls_model("initial-exec")]];

} // namespace errors_detail

inline constexpr std::int64_t kStackFloorOffset = 8;
static_assert(offsetof(errors_detail::PendingWordBlock, stackFloor) == kStackFloorOffset);

// Kinds of a pending error (the numbering of compiler exception kinds).
inline constexpr std::int32_t kSyntaxErrorKind = 0;
inline constexpr std::int32_t kTypeErrorKind = 1;
inline constexpr std::int32_t kOtherErrorKind = 2;

inline constexpr const char *kOutOfMemoryMessage = "Out of memory";
// The cancellation errors of test time-outs: no handler takes them, so a
// catch-all in a polled loop cannot swallow a cancellation.
inline constexpr std::string_view kTestTimeoutCancellationType = "__ZolvTestTimeoutCancellation";
inline constexpr std::string_view kTestClassTimeoutCancellationType = "__ZolvTestClassTimeoutCancellation";

// The error of an interrupt (SIGINT) of the running program: no handler
// takes it, not even one of Exception (a catch-all must not keep a program
// from stopping), so the finally blocks run on the way out; uncaught, the
// process ends with kInterruptedExitStatus.
inline constexpr std::string_view kInterruptedErrorType = "InterruptedError";
inline constexpr std::string_view kInterruptedMessage = "Interrupted";
inline constexpr int kInterruptedExitStatus = 130;
// Makes the calling thread (the one running the program's main code) the one
// that the first SIGINT interrupts: its next pending-error test finds the
// interrupt, raised as the pending error once no other is pending. A second
// SIGINT ends the process at once.
void installInterruptHandler();

void setPendingError(std::string_view typeName, std::string_view message, void *errorObject);
void setPendingRuntimeError(std::int32_t kind, std::string_view message);
void clearPendingError();
bool hasPendingError();
// The pending error's trace, or empty when none is pending.
std::string pendingStackTrace();
// Replaces the pending error's trace (assertions).
void replacePendingStackTrace(std::string trace);
std::int32_t expectedErrorScopeDepth();

// A pending OutOfMemoryError: what a native leaves when an allocation of
// native memory fails (std::bad_alloc never crosses a native).
void raiseOutOfMemoryError();

// Makes the exception being handled the pending error: a failed allocation
// the OutOfMemoryError, any other its text as an "Exception" (unless an
// error is pending already).
inline void raiseForNativeException() {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    if (!hasPendingError()) Zolv_raise(raised::Exception, error.what());
  }
}

// Runs the body of a native; after an exception (made the pending error)
// the native answers `failed`, or a value-initialised result.
template <typename Body, typename Result = decltype(std::declval<Body &>()())>
Result runGuardedNative(Body body, std::type_identity_t<Result> failed) {
  try {
    return body();
  } catch (const std::exception &) {
    raiseForNativeException();
  }
  return failed;
}

template <typename Body, typename Result = decltype(std::declval<Body &>()())> Result runGuardedNative(Body body) {
  try {
    return body();
  } catch (const std::exception &) {
    raiseForNativeException();
  }
  if constexpr (!std::is_void_v<Result>) return Result();
}

// Type-name matching of handlers and instance tests.
std::string errorTypeSimpleName(std::string_view typeName);
bool runtimeTypeNamesMatch(std::string_view a, std::string_view b);
// The class a nested class's name puts it in ("Left" of "app$Left.Tag" or
// "pkg.Left.Tag"); empty for a name qualified by a package only or not at all.
std::string_view nestedOuterClassName(std::string_view name);
// Both names say which class nests them, and the two classes differ.
bool nestedInOtherClasses(std::string_view a, std::string_view b);
bool runtimeTypeRefsMatch(std::string_view a, std::string_view b);
struct RuntimeTypeRecord;
bool typeRecordHasName(const RuntimeTypeRecord &record, std::string_view expectedCanonical,
                       std::string_view expectedSimple);

} // namespace zolv::runtime
