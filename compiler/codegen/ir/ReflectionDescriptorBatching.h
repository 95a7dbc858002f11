// Reflection descriptor batching: an LLVM module pass over the unit's type
// registration functions ("__zolv_register_types_..."), run after the
// optimisation pipeline. Each run of two or more descriptor registration
// calls with constant arguments in one basic block becomes a constant table
// of 72-byte rows and one call of Reflection_registerDescriptorBatch.
//
// The only file of compiler/codegen that includes LLVM headers; it is built
// into its own library (zolv_codegen_reflection_batching).
#pragma once

namespace llvm {
class Module;
}

namespace zolv::compiler {

// Rewrites the module in place. Throws std::runtime_error "Reflection
// descriptor table layout mismatch" when the module's data layout does not
// give the row its 72-byte layout; the module is then unchanged.
void batchReflectionDescriptors(llvm::Module &module);

}  // namespace zolv::compiler
