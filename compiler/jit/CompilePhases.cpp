/*
 * Keeps one phase observer per thread and hands it the marks made on that thread; compilations on
 * other threads do not reach it.
 */
#include "compiler/jit/CompilePhases.h"

#include <utility>

namespace zolv::compiler {

namespace compile_phases_detail {

CompilePhaseObserver &threadCompilePhaseObserver() {
  thread_local CompilePhaseObserver observer;
  return observer;
}

} // namespace compile_phases_detail

CompilePhaseObserver setCompilePhaseObserver(CompilePhaseObserver observer) {
  // The returned observer lets a caller restore it afterwards.
  return std::exchange(compile_phases_detail::threadCompilePhaseObserver(), std::move(observer));
}

void endCompilePhase(const char *phase) {
  const CompilePhaseObserver &observer = compile_phases_detail::threadCompilePhaseObserver();
  if (observer) observer(phase);
}

} // namespace zolv::compiler
