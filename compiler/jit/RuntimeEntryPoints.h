// The runtime functions that the pipeline calls itself, reached by the same
// names that generated code uses (the host runtime symbol table). Where this
// build lacks one of them, the call does what an idle runtime would: nothing
// is pending, no root scope is kept.
#pragma once

#include <string>

namespace zolv::compiler {

// Zolv_gcEnterJitRootScope: makes the scope current on this thread and
// returns the previous one.
void *enterJitRootScope(void *scope);
// Zolv_gcRestoreJitRootScope.
void restoreJitRootScope(void *previous);
// Zolv_gcUnregisterJitRootScope: drops every root slot registered under it.
void unregisterJitRootScope(void *scope);

// The calling thread's pending runtime error.
struct PendingRuntimeError {
  std::string typeName;   // "None" when nothing is pending
  std::string message;
  std::string stackTrace;
};
// Zolv_lastErrorTypeName, Zolv_lastErrorMessage, Zolv_lastErrorStackTrace,
// then Zolv_clearLastErrorState.
PendingRuntimeError takePendingRuntimeError();

// Keeps language threads from outliving a JIT: returns when every language
// thread of the process has finished (at once on a language thread). When an
// interrupt ends the program, threads that outlast a short grace are
// abandoned instead: userThreadsAbandoned then answers true.
void joinUserThreadsAtShutdown();
bool userThreadsAbandoned();
// Whether an interrupt of the program arrived for the calling thread and an
// error is pending there: one that came after the entry returned is the
// run's error too.
bool interruptPendingAfterRun();

} // namespace zolv::compiler
