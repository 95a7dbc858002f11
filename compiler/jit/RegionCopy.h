// A copy of a region of a function's blocks, as the versioning passes make
// them (LayoutGuardVersioning.h, CallFreeLoopVersioning.h): each block of
// the region cloned, its copy's code naming the copies of the region's
// values, the first copy entered from one block outside and the other
// copies from copies alone.
#pragma once

#include <llvm/IR/ValueMap.h>
#include <llvm/Transforms/Utils/ValueMapper.h>

#include <vector>

namespace llvm {
class BasicBlock;
class Function;
class Module;
} // namespace llvm

namespace zolv::compiler {

// Copies `region` into `function` (the copies' names take `suffix`): `map`
// takes each block and value of the region to its copy. A copy's phis
// forget the blocks that do not enter it (the first copy is entered from
// `entry` and from copies, the others from copies), and a block outside
// the region that a copy goes to takes it as a predecessor with the
// copy's values. Returns the copies in the region's order; the branches
// into the region are the caller's to turn to them.
std::vector<llvm::BasicBlock *> copyRegion(const std::vector<llvm::BasicBlock *> &region,
                                           const llvm::BasicBlock *entry, const char *suffix,
                                           llvm::Function &function, llvm::ValueToValueMapTy &map);

// Runs `change` on every defined function of the module; returns those it
// changed.
std::vector<llvm::Function *> changedFunctions(llvm::Module &module, bool (*change)(llvm::Function &));

} // namespace zolv::compiler
