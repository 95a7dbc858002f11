// The JIT session: one LLVM ORC LLJIT whose main library holds the host
// runtime symbols and searches the running process for every other name, and
// the active-JIT state that natives read while a unit runs. LLVM-free header.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace llvm::orc {
class LLJIT;
class JITDylib;
} // namespace llvm::orc

namespace zolv::compiler {

class Context;

// The session whose code runs right now and the library of the running unit;
// both null between runs. Written by ActiveJitScope on the running thread and
// by teardown, read by natives on any thread.
extern std::atomic<llvm::orc::LLJIT *> activeJitSession;
extern std::atomic<llvm::orc::JITDylib *> activeDylib;

// The library an eval snippet runs in, for the calling thread only (null: none):
// its own symbol lookups and nested snippets link against it, while every
// other thread keeps seeing the process-wide activeDylib.
llvm::orc::JITDylib *&threadActiveDylibOverride();
// The override of the calling thread, else the process-wide activeDylib.
llvm::orc::JITDylib *currentActiveDylib();

// Makes a library the calling thread's override for one scope and puts the
// previous one back on every exit.
class ThreadActiveDylibScope {
public:
  explicit ThreadActiveDylibScope(llvm::orc::JITDylib *dylib);
  ~ThreadActiveDylibScope();
  ThreadActiveDylibScope(const ThreadActiveDylibScope &) = delete;
  ThreadActiveDylibScope &operator=(const ThreadActiveDylibScope &) = delete;

private:
  llvm::orc::JITDylib *previous_;
};

// The calling thread's current Context (empty on a new thread): natives that
// compile or load classes while a program runs compile against it.
std::shared_ptr<Context> &currentThreadContext();

// First call in the process initialises LLVM's native target (target
// information, target, machine-code layer, assembly printer and parser) and
// registers the host symbols with the process; later calls return at once.
void initializeNativeTargetOnce();

// One JIT in which compiled units run (construction is createJitSession,
// destruction destroyJitSession).
class ScriptExecutionSession {
public:
  // Creates the LLJIT (default builder, TrapUnreachable on), defines the host
  // runtime symbols and adds the process-symbol generator. Throws
  // std::runtime_error "Failed to create LLVM JIT: ...", "Failed to register
  // Zolv host runtime symbols in LLVM JIT: ..." or "Failed to create symbol
  // generator: ...".
  ScriptExecutionSession();
  // Waits for the language threads, detaches the JIT from every process-wide
  // record (shutdownReplJit) and destroys it. Never throws.
  ~ScriptExecutionSession();
  ScriptExecutionSession(const ScriptExecutionSession &) = delete;
  ScriptExecutionSession &operator=(const ScriptExecutionSession &) = delete;

  llvm::orc::LLJIT &jit() const { return *jit_; }

  // A new library "script_unit_" + nextUnitIndex for one unit, linking to the
  // main library with all its symbols visible. Throws "Failed to create script
  // JITDylib: ...".
  llvm::orc::JITDylib &createUnitDylib();

  // Calls the unit's entry (int()) inside the session's collector root scope
  // with the session, the unit's library and the Context active; the previous
  // state is back when it returns or throws. Throws "Entry point not found: "
  // + name and "Invalid entry point address: " + name, after calling
  // onUnlinked (when given): the unit's code did not link.
  int callEntry(llvm::orc::JITDylib &unit, const std::string &entryName, std::shared_ptr<Context> context,
                const std::function<void()> &onUnlinked = {});

  // Runs a compiled unit on the calling thread: loads (compiling when
  // needed) the objects it depends on into the main library and runs their
  // registration functions, adds the unit's object to a unit library of its
  // own and calls its entry, which runs the unit's own registration. Returns
  // the entry's result; a non-zero one leaves the runtime error pending.
  // Throws "Failed to create script JITDylib: ...", "Failed to read object
  // file: " + path, "Failed to add object file: ...", the entry lookup
  // failures of callEntry, and what loading and registration throw.
  int run(const std::string &sourcePath, const std::string &objectPath, std::shared_ptr<Context> context);

  // Number of the next unit library "script_unit_" + N.
  std::uint64_t nextUnitIndex = 0;

private:
  std::unique_ptr<llvm::orc::LLJIT> jit_;
};

// Saves the active-JIT state and the thread's current Context, installs the
// given ones (an empty Context leaves the thread's as it is) and puts the
// saved ones back when it ends.
class ActiveJitScope {
public:
  ActiveJitScope(llvm::orc::LLJIT *session, llvm::orc::JITDylib *dylib, std::shared_ptr<Context> context);
  ~ActiveJitScope(); // restoreActiveJitScope
  ActiveJitScope(const ActiveJitScope &) = delete;
  ActiveJitScope &operator=(const ActiveJitScope &) = delete;

  // Puts the saved state back like the destructor but keeps the saved Context
  // reference until the scope ends.
  void restoreGlobals();

private:
  llvm::orc::LLJIT *previousSession_;
  llvm::orc::JITDylib *previousDylib_;
  std::shared_ptr<Context> previousContext_;
};

// The teardown of a JIT short of destroying it: waits for the language
// threads, clears the active-JIT state when it is this JIT, drops its
// collector root scope, removes its run-time additions and erases its
// loaded-object records. Null does nothing. Never throws.
void shutdownReplJit(llvm::orc::LLJIT *jit);

// The address of a symbol of the running program's JIT code, or null (no
// active session, empty name, unknown). Bound into every JIT by the host table.
extern "C" void *Zolv_lookupJitSymbol(const char *name);

// The interactive engine's own JIT: the host symbols for a non-null JIT.
void defineReplHostSymbols(llvm::orc::LLJIT *jit);

} // namespace zolv::compiler
