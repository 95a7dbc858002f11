// Phase marks of a compilation: the Compiler and the back end call
// endCompilePhase as each phase of a unit ends ("parse", "il-build",
// "il-prepare", "il-jit-deps", "build-capture-finish", "inject-artifact",
// "llvm-parse", "llvm-prepare", "llvm-optimize", "llvm-emit-object"; a large
// unit cut into its parts' texts "llvm-split-text" then "llvm-emit-object"), and
// the interactive engine as each phase of a chunk ends ("repl-parse",
// "repl-il-build", "repl-il-prepare", "repl-jit-deps", "repl-llvm-parse",
// "repl-load", "repl-jit-link", "repl-run").
// Nothing observes them unless a caller (a benchmark, a test) installs an
// observer for its thread; the marks then cost one thread-local read.
#pragma once

#include <functional>

namespace zolv::compiler {

using CompilePhaseObserver = std::function<void(const char *phase)>;

// Installs the calling thread's observer (an empty function removes it) and
// returns the previous one. Nested compilations on the thread report too.
CompilePhaseObserver setCompilePhaseObserver(CompilePhaseObserver observer);

void endCompilePhase(const char *phase);

} // namespace zolv::compiler
