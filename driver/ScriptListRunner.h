// The run-list runner: every script of a list compiled and run in this
// process, one after the other, in a JIT session shared while the compiler
// ABI stamp stays as it was. A failing script never stops the list. On the
// console each script gets a "Running" line, a failure its error block and a
// "FAILED" line, the list a summary; with a test report open the runner
// prints nothing and each script's output goes into the report.
#pragma once

#include "compiler/jit/CompilerCacheAbi.h"

#include <string>
#include <vector>

namespace zolv {

// What the runner asks of the compile pipeline, the JIT and the runtime.
class ScriptListBackend {
public:
  virtual ~ScriptListBackend();
  virtual compiler::CompilerAbiStampState readAbiStamp() = 0;
  // The compiler's, the class loader's and generic specialisation's caches,
  // emptied after the ABI stamp changed.
  virtual void invalidateCaches() = 0;
  // Appends a new JIT session; the scripts run in the last one.
  virtual void createSession() = 0;
  // Destroys every session in the order they were made. Never throws.
  virtual void destroySessions() = 0;
  // The runtime settings for one script, with no application arguments.
  virtual void initializeRuntime(int argc, char **argv, const std::string &scriptPath) = 0;
  // Compiles the script (or takes its cached object) without running it,
  // then runs it in the last session; the entry's result. Throws what
  // compiling and loading throw; a non-zero result leaves its error pending.
  virtual int compileAndRun(const std::string &scriptPath, bool rebuild) = 0;
  // Throws the CompilerException made of the pending runtime error, with
  // "Script execution failed" when it has no message.
  [[noreturn]] virtual void throwScriptFailure() = 0;
  virtual void clearPendingError() = 0;
};

// Runs the list; 0 when no script failed, 1 otherwise. Throws std::runtime_error
// "Unable to write incremental structured test report" when the report cannot
// be written after a script.
int runScriptList(const std::vector<std::string> &paths, bool rebuild, int argc, char **argv,
                  ScriptListBackend &backend);

} // namespace zolv
