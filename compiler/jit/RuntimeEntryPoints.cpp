/*
 * Calls runtime functions through addresses found by name in the host symbol table, with a
 * fallback for each one that has no native binding. The accessors made by ZOLV_RUNTIME_ENTRY look
 * up their name on first use and keep the answer; the public functions fetch the pointer from them
 * and test it before calling. The thread and interrupt functions at the end skip the table and
 * call the runtime and platform directly.
 */
#include "compiler/jit/RuntimeEntryPoints.h"

#include "compiler/jit/symbols/HostSymbolTable.h"
#include "platform/Interrupts.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/threads/LanguageThreads.h"

namespace zolv::compiler {
namespace runtime_entry_points_detail {

// The bound function of a name, or null while its native is a stub.
template <typename Function> Function builtNative(const char *name) {
  // The first entry with the name decides, even when it is not native. The cast checks nothing, so
  // the function type given must match the native's real signature.
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) {
    if (std::string_view(entry.name) != name) continue;
    if (entry.binding != HostSymbolBinding::native) return nullptr;
    return reinterpret_cast<Function>(entry.address);
  }
  return nullptr;
}

// The function-local static is initialised once, also when several threads arrive together. A null
// answer is kept as well, so a binding that changed after the first call would not be noticed.
#define ZOLV_RUNTIME_ENTRY(Variable, Type, Name)                                                                     \
  Type Variable() {                                                                                                  \
    static const Type function = builtNative<Type>(Name);                                                            \
    return function;                                                                                                 \
  }

using ScopeFunction = void *(*)(void *);
using ScopeAction = void (*)(void *);
using TextQuery = const char *(*)();
using Action = void (*)();

ZOLV_RUNTIME_ENTRY(enterScopeNative, ScopeFunction, "Zolv_gcEnterJitRootScope")
ZOLV_RUNTIME_ENTRY(restoreScopeNative, ScopeAction, "Zolv_gcRestoreJitRootScope")
ZOLV_RUNTIME_ENTRY(unregisterScopeNative, ScopeAction, "Zolv_gcUnregisterJitRootScope")
ZOLV_RUNTIME_ENTRY(errorTypeNative, TextQuery, "Zolv_lastErrorTypeName")
ZOLV_RUNTIME_ENTRY(errorMessageNative, TextQuery, "Zolv_lastErrorMessage")
ZOLV_RUNTIME_ENTRY(errorTraceNative, TextQuery, "Zolv_lastErrorStackTrace")
ZOLV_RUNTIME_ENTRY(clearErrorNative, Action, "Zolv_clearLastErrorState")
#undef ZOLV_RUNTIME_ENTRY

std::string textOf(TextQuery query) {
  // Both a missing native and a null text give an empty string. The text is copied, so the result
  // does not depend on the runtime's buffer.
  if (query == nullptr) return {};
  const char *text = query();
  return text == nullptr ? std::string() : std::string(text);
}

} // namespace runtime_entry_points_detail

void *enterJitRootScope(void *scope) {
  const auto native = runtime_entry_points_detail::enterScopeNative();
  return native ? native(scope) : nullptr;
}

void restoreJitRootScope(void *previous) {
  if (const auto native = runtime_entry_points_detail::restoreScopeNative()) native(previous);
}

void unregisterJitRootScope(void *scope) {
  if (const auto native = runtime_entry_points_detail::unregisterScopeNative()) native(scope);
}

// The three texts are copied out before the state is cleared; clearing first would lose the error.
PendingRuntimeError takePendingRuntimeError() {
  PendingRuntimeError error;
  error.typeName = runtime_entry_points_detail::textOf(runtime_entry_points_detail::errorTypeNative());
  // A missing native means "None", while a native that returns null leaves the name empty, which
  // makeScriptFailureException turns into "Exception".
  if (runtime_entry_points_detail::errorTypeNative() == nullptr) error.typeName = "None";
  error.message = runtime_entry_points_detail::textOf(runtime_entry_points_detail::errorMessageNative());
  error.stackTrace = runtime_entry_points_detail::textOf(runtime_entry_points_detail::errorTraceNative());
  if (const auto clear = runtime_entry_points_detail::clearErrorNative()) clear();
  return error;
}

void joinUserThreadsAtShutdown() { runtime::joinUserThreadsAtShutdown(); }

bool userThreadsAbandoned() { return runtime::userThreadsAbandoned(); }

// An interrupt alone is not enough: with no error pending on this thread the answer is false.
bool interruptPendingAfterRun() { return platform::interruptArrivedHere() && runtime::hasPendingError(); }

} // namespace zolv::compiler
