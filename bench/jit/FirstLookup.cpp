// One process from start to the first lookup of a host symbol in a fresh
// JIT session (what a warm run pays before loading its object); timed from
// outside, with hyperfine.
#include "compiler/jit/JitSession.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>

int main() {
  zolv::compiler::initializeNativeTargetOnce();
  zolv::compiler::ScriptExecutionSession session;
  auto address = session.jit().lookup("Zolv_traceTest");
  if (!address) {
    llvm::consumeError(address.takeError());
    return 1;
  }
  return 0;
}
