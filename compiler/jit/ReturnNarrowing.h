// Return narrowing: a function whose every return hands back a 32-bit value
// sign-extended to the 64-bit slot that Int results travel in gets a private
// twin (no symbol of its own) returning the 32-bit value itself. The
// function keeps its name and signature and becomes a call of the twin and
// one sign extension, inlined wherever it is called directly; a caller that
// narrows the result again then works on the 32-bit value, and the optimizer
// sees sums of recursive calls in the form it turns into loops.
#pragma once

namespace llvm {
class Module;
}

namespace zolv::compiler {

// Rewrites every eligible function of the module; returns how many. Leaves
// declarations, definitions another module may replace by different code
// (weak, linkonce; weak_odr ones are narrowed, their twin in their comdat),
// those available elsewhere, variadic functions and functions marked
// noinline or optnone alone.
unsigned narrowSignExtendedReturns(llvm::Module &module);

} // namespace zolv::compiler
