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

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
void Zolv_raise(const char *typeName, const char *message);
void Zolv_raiseObject(void *errorObject);
std::int32_t Zolv_hasPendingError();
std::int32_t *Zolv_pendingErrorFlagAddress();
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
void Zolv_popExpectedErrorScope();
}

namespace zolv::runtime {

// Kinds of a pending error (the numbering of compiler exception kinds).
inline constexpr std::int32_t kSyntaxErrorKind = 0;
inline constexpr std::int32_t kTypeErrorKind = 1;
inline constexpr std::int32_t kOtherErrorKind = 2;

inline constexpr const char *kOutOfMemoryMessage = "Out of memory";
// The cancellation errors of test time-outs: no handler takes them, so a
// catch-all in a polled loop cannot swallow a cancellation.
inline constexpr std::string_view kTestTimeoutCancellationType = "__ZolvTestTimeoutCancellation";
inline constexpr std::string_view kTestClassTimeoutCancellationType = "__ZolvTestClassTimeoutCancellation";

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

// Type-name matching of handlers and instance tests.
std::string builtinExceptionParent(std::string_view simpleTypeName);
std::string errorTypeSimpleName(std::string_view typeName);
bool runtimeTypeNamesMatch(std::string_view a, std::string_view b);
bool runtimeTypeRefsMatch(std::string_view a, std::string_view b);
struct RuntimeTypeRecord;
bool typeRecordHasName(const RuntimeTypeRecord &record, std::string_view expectedCanonical,
                       std::string_view expectedSimple);

} // namespace zolv::runtime
