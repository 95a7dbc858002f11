/*
 * Clones all blocks first and rewires them afterwards: operands are remapped to the copies, the
 * copies' phis lose the edges that do not reach them, and phis outside the region gain an entry
 * for each edge from a copy. The map filled while cloning drives the first and the last step.
 */
#include "compiler/jit/RegionCopy.h"

#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/IR/CFG.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>
#include <llvm/Transforms/Utils/Cloning.h>

namespace zolv::compiler {

std::vector<llvm::BasicBlock *> copyRegion(const std::vector<llvm::BasicBlock *> &region,
                                           const llvm::BasicBlock *entry, const char *suffix,
                                           llvm::Function &function, llvm::ValueToValueMapTy &map) {
  std::vector<llvm::BasicBlock *> copies;
  copies.reserve(region.size());
  for (llvm::BasicBlock *block : region) {
    llvm::BasicBlock *copy = llvm::CloneBasicBlock(block, map, suffix, &function);
    // CloneBasicBlock maps the instructions but not the block itself; without this entry, copied
    // branches and phis would still name the original blocks.
    map[block] = copy;
    copies.push_back(copy);
  }
  llvm::remapInstructionsInBlocks(copies, map);
  llvm::SmallPtrSet<llvm::BasicBlock *, 32> inCopy(copies.begin(), copies.end());
  for (llvm::BasicBlock *copy : copies) {
    for (llvm::PHINode &phi : copy->phis()) {
      // Counting down keeps the indexes still to be visited valid when an entry is removed.
      for (unsigned index = phi.getNumIncomingValues(); index-- > 0;) {
        const llvm::BasicBlock *from = phi.getIncomingBlock(index);
        if (!inCopy.contains(from) && !(copy == copies.front() && from == entry))
          phi.removeIncomingValue(index, /*DeletePHIIfEmpty=*/false);
      }
    }
  }
  for (std::size_t index = 0; index < region.size(); ++index) {
    for (llvm::BasicBlock *successor : llvm::successors(copies[index])) {
      if (inCopy.contains(successor)) continue;
      for (llvm::PHINode &phi : successor->phis()) {
        llvm::Value *incoming = phi.getIncomingValueForBlock(region[index]);
        // A value defined outside the region has no entry in the map and reaches the phi
        // unchanged.
        if (auto found = map.find(incoming); found != map.end()) incoming = found->second;
        phi.addIncoming(incoming, copies[index]);
      }
    }
  }
  return copies;
}

std::vector<llvm::Function *> changedFunctions(llvm::Module &module, bool (*change)(llvm::Function &)) {
  std::vector<llvm::Function *> changed;
  for (llvm::Function &function : module)
    if (change(function)) changed.push_back(&function);
  return changed;
}

} // namespace zolv::compiler
