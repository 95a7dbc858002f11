// The native bool ABI bridge: generated IR declares runtime functions with
// `zeroext i1` results and parameters; the runtime passes booleans as 32-bit
// integers. Before a module parsed from generated IR text is compiled, every
// such declaration is replaced by one with i32 in those positions, reached
// through an internal always-inline bridge that widens and narrows.
#pragma once

namespace llvm {
class Module;
}

namespace zolv::compiler {

// Rewrites the module in place; a module with nothing to bridge is unchanged.
void bridgeNativeBoolAbi(llvm::Module &module);

} // namespace zolv::compiler
