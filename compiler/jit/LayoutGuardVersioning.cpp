#include "compiler/jit/LayoutGuardVersioning.h"

#include <llvm/ADT/DenseMap.h>
#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/ADT/SmallVector.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/MDBuilder.h>
#include <llvm/IR/Module.h>
#include <llvm/Transforms/Utils/BasicBlockUtils.h>
#include <llvm/Transforms/Utils/Cloning.h>
#include <llvm/Transforms/Utils/SSAUpdater.h>
#include <llvm/Transforms/Utils/ValueMapper.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/jit/RegionCopy.h"

namespace zolv::compiler {

namespace {

// The comparison of an object's layout word with a constant: the word an
// invariant load, compared as it stands, shifted or masked.
bool isLayoutComparison(const llvm::Instruction &instruction) {
  const auto *compare = llvm::dyn_cast<llvm::ICmpInst>(&instruction);
  if (compare == nullptr || compare->getPredicate() != llvm::ICmpInst::ICMP_EQ ||
      !llvm::isa<llvm::ConstantInt>(compare->getOperand(1)))
    return false;
  const llvm::Value *word = compare->getOperand(0);
  if (const auto *shaped = llvm::dyn_cast<llvm::BinaryOperator>(word)) {
    if ((shaped->getOpcode() != llvm::Instruction::LShr && shaped->getOpcode() != llvm::Instruction::And) ||
        !llvm::isa<llvm::ConstantInt>(shaped->getOperand(1)))
      return false;
    word = shaped->getOperand(0);
  }
  const auto *load = llvm::dyn_cast<llvm::LoadInst>(word);
  return load != nullptr && load->getType()->isIntegerTy(64) && load->hasMetadata(llvm::LLVMContext::MD_invariant_load);
}

// The slots of the class whose layout word a layout comparison compares
// with (0: none known).
std::uint64_t slotsOfLayoutComparison(const llvm::ICmpInst &compare) {
  namespace field_layout = zolv::object_field_layout;
  const std::uint64_t constant = llvm::cast<llvm::ConstantInt>(compare.getOperand(1))->getZExtValue();
  const auto *shaped = llvm::dyn_cast<llvm::BinaryOperator>(compare.getOperand(0));
  if (shaped == nullptr) return 0;
  const std::uint64_t operand = llvm::cast<llvm::ConstantInt>(shaped->getOperand(1))->getZExtValue();
  std::uint64_t word = 0;
  if (shaped->getOpcode() == llvm::Instruction::LShr && operand == field_layout::kObjectLayoutWordShift)
    word = constant;
  else if (shaped->getOpcode() == llvm::Instruction::And &&
           operand == ~((std::uint64_t{1} << field_layout::kObjectLayoutWordShift) - 1))
    word = constant >> field_layout::kObjectLayoutWordShift;
  return field_layout::slotCountOfRegionBytes(word & 0xFFFF);
}

// A written-count test, as the field code emits it for a compound
// assignment: the object's count of first writes, read from the object
// when a layout comparison finds it of its static class's layout and from
// bytes no count has otherwise, compared with the class's count of slots.
// A slot is numbered once, at its first write, and the count never falls,
// so an object of N slots whose count is N keeps it: once the test is
// true, a later test of the same object, layout comparison and count is
// true too, whatever ran in between. What stands for the test: the
// comparison's value (or true, where a copy knows it true), the object and
// the count.
struct WrittenKey {
  const llvm::Value *layout = nullptr;
  const llvm::Value *object = nullptr;
  std::uint64_t slots = 0;
  bool operator==(const WrittenKey &) const = default;
};
std::optional<WrittenKey> writtenKeyOf(const llvm::Instruction &instruction) {
  namespace field_layout = zolv::object_field_layout;
  const auto *compare = llvm::dyn_cast<llvm::ICmpInst>(&instruction);
  if (compare == nullptr || compare->getPredicate() != llvm::ICmpInst::ICMP_EQ) return std::nullopt;
  const auto *slots = llvm::dyn_cast<llvm::ConstantInt>(compare->getOperand(1));
  const auto *load = llvm::dyn_cast<llvm::LoadInst>(compare->getOperand(0));
  if (slots == nullptr || load == nullptr || !load->isSimple() || !load->getType()->isIntegerTy(8)) return std::nullopt;
  const auto *address = llvm::dyn_cast<llvm::GEPOperator>(load->getPointerOperand());
  if (address == nullptr || !address->isInBounds() || address->getNumIndices() != 1 ||
      !address->getSourceElementType()->isIntegerTy(8))
    return std::nullopt;
  const auto *offset = llvm::dyn_cast<llvm::ConstantInt>(address->getOperand(1));
  if (offset == nullptr || offset->getZExtValue() != field_layout::kObjectFixedWritesOffset) return std::nullopt;
  const auto *base = llvm::dyn_cast<llvm::SelectInst>(address->getPointerOperand());
  if (base == nullptr) return std::nullopt;
  const auto *foreign = llvm::dyn_cast<llvm::GlobalVariable>(base->getFalseValue());
  if (foreign == nullptr || foreign->getName() != llvm::StringRef(foreignKindsName.data(), foreignKindsName.size()) || !foreign->isConstant()) return std::nullopt;
  return WrittenKey{base->getCondition(), base->getTrueValue(), slots->getZExtValue()};
}

// The branches and selects on the comparison: what the copy saves.
unsigned decisionsOn(const llvm::Instruction &compare) {
  unsigned count = 0;
  for (const llvm::User *user : compare.users()) {
    if (const auto *branch = llvm::dyn_cast<llvm::BranchInst>(user); branch != nullptr && branch->isConditional())
      ++count;
    else if (const auto *select = llvm::dyn_cast<llvm::SelectInst>(user);
             select != nullptr && select->getCondition() == &compare)
      ++count;
  }
  return count;
}

// What a block may not hold to be copied: a call that must not be
// duplicated or returns twice, an exception pad, a token.
bool copiable(const llvm::BasicBlock &block) {
  if (block.isEHPad() || block.hasAddressTaken()) return false;
  const llvm::Instruction *last = block.getTerminator();
  if (last == nullptr ||
      !(llvm::isa<llvm::BranchInst>(last) || llvm::isa<llvm::SwitchInst>(last) || llvm::isa<llvm::ReturnInst>(last) ||
        llvm::isa<llvm::UnreachableInst>(last)))
    return false;
  for (const llvm::Instruction &instruction : block) {
    if (instruction.getType()->isTokenTy()) return false;
    if (const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction)) {
      if (call->cannotDuplicate() || call->isConvergent() || call->hasFnAttr(llvm::Attribute::ReturnsTwice))
        return false;
      if (const llvm::Function *callee = call->getCalledFunction();
          callee != nullptr && callee->hasFnAttribute(llvm::Attribute::ReturnsTwice))
        return false;
    }
  }
  return true;
}

std::uint64_t instructionCount(const llvm::Function &function) {
  std::uint64_t count = 0;
  for (const llvm::BasicBlock &block : function) count += block.size();
  return count;
}

// The blocks reached from `start` before the end of the round of the loop
// that holds it (its header again, or a block outside it); empty outside
// loops, and when one of them cannot be copied, `stop` is among them or they
// are too many.
std::vector<llvm::BasicBlock *> regionFrom(llvm::BasicBlock *start, const llvm::BasicBlock *stop,
                                           const llvm::LoopInfo &loops) {
  // Code outside loops runs once: its copy would cost more than it saves.
  const llvm::Loop *loop = loops.getLoopFor(start);
  if (loop == nullptr) return {};
  std::vector<llvm::BasicBlock *> region{start};
  llvm::SmallPtrSet<llvm::BasicBlock *, 32> seen{start};
  std::uint64_t size = 0;
  for (std::size_t next = 0; next < region.size(); ++next) {
    llvm::BasicBlock *block = region[next];
    if (block == stop || !copiable(*block)) return {};
    size += block->size();
    if (size > layoutGuardRegionLimit) return {};
    for (llvm::BasicBlock *successor : llvm::successors(block)) {
      if (successor == loop->getHeader() || !loop->contains(successor)) continue;
      if (seen.insert(successor).second) region.push_back(successor);
    }
  }
  return region;
}

// Versions the code after `compare` (a layout comparison): the comparison's
// block is split after it and branches on it to a copy of the rest, where it
// is true, or to the rest as it was. Returns the copy's blocks, or nothing
// when the code cannot be copied; `region` takes the blocks copied.
std::vector<llvm::BasicBlock *> versionAfter(llvm::ICmpInst *compare, llvm::Function &function,
                                             std::vector<llvm::BasicBlock *> &region,
                                             llvm::SmallPtrSetImpl<const llvm::Instruction *> &writtenTests) {
  const std::optional<WrittenKey> written =
      writtenTests.contains(compare) ? writtenKeyOf(*compare) : std::optional<WrittenKey>{};
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  llvm::BasicBlock *head = compare->getParent();
  // The region is found before the split, from the block's own code: the
  // split's second half takes the block's place in the loop.
  llvm::BasicBlock *rest = llvm::SplitBlock(head, std::next(compare->getIterator()), &dominators, &loops);
  region = regionFrom(rest, head, loops);
  if (region.empty()) {
    // Nothing to copy: the split is merged back.
    llvm::MergeBlockIntoPredecessor(rest);
    return {};
  }
  llvm::SmallPtrSet<llvm::BasicBlock *, 32> inRegion(region.begin(), region.end());
  // A copy is entered only from the head and from copies.
  llvm::ValueToValueMapTy map;
  std::vector<llvm::BasicBlock *> copies = copyRegion(region, head, ".known", function, map);
  // The copies of written-count tests are such tests.
  for (llvm::BasicBlock *block : region)
    for (const llvm::Instruction &instruction : *block)
      if (writtenTests.contains(&instruction))
        writtenTests.insert(llvm::cast<llvm::Instruction>(map[&instruction]));
  llvm::SmallPtrSet<llvm::BasicBlock *, 32> inCopy(copies.begin(), copies.end());
  // The comparison is true throughout the copy.
  llvm::Constant *known = llvm::ConstantInt::getTrue(compare->getContext());
  compare->replaceUsesWithIf(known, [&](llvm::Use &use) {
    const auto *user = llvm::cast<llvm::Instruction>(use.getUser());
    return inCopy.contains(user->getParent());
  });
  // A written-count test: the copy's tests of the same object, layout
  // comparison and count are true too.
  if (written) {
    for (llvm::BasicBlock *copy : copies)
      for (llvm::Instruction &instruction : *copy)
        if (writtenTests.contains(&instruction) && writtenKeyOf(instruction) == written)
          instruction.replaceAllUsesWith(known);
  }
  // The head chooses the copy on the comparison.
  llvm::Instruction *split = head->getTerminator();
  llvm::BranchInst *choice = llvm::BranchInst::Create(copies.front(), rest, compare, split->getIterator());
  choice->setMetadata(llvm::LLVMContext::MD_prof, llvm::MDBuilder(function.getContext()).createBranchWeights(2000, 1));
  split->eraseFromParent();
  // A value the region defines and code past it uses comes from the region
  // or from the copy.
  for (std::size_t index = 0; index < region.size(); ++index) {
    for (llvm::Instruction &instruction : *region[index]) {
      llvm::SmallVector<llvm::Use *, 8> outside;
      for (llvm::Use &use : instruction.uses()) {
        const auto *user = llvm::cast<llvm::Instruction>(use.getUser());
        const llvm::BasicBlock *at = user->getParent();
        if (const auto *phi = llvm::dyn_cast<llvm::PHINode>(user)) at = phi->getIncomingBlock(use);
        if (!inRegion.contains(at) && !inCopy.contains(at)) outside.push_back(&use);
      }
      if (outside.empty()) continue;
      llvm::SSAUpdater update;
      update.Initialize(instruction.getType(), instruction.getName());
      update.AddAvailableValue(region[index], &instruction);
      update.AddAvailableValue(copies[index], llvm::cast<llvm::Instruction>(map[&instruction]));
      for (llvm::Use *use : outside) update.RewriteUse(*use);
    }
  }
  return copies;
}

// The written-count tests of the function whose layout comparison is one
// of a class of exactly as many slots as they compare the count with.
void findWrittenTests(llvm::Function &function, llvm::SmallPtrSetImpl<const llvm::Instruction *> &tests) {
  for (llvm::BasicBlock &block : function) {
    for (llvm::Instruction &instruction : block) {
      const std::optional<WrittenKey> key = writtenKeyOf(instruction);
      if (!key || key->slots == 0) continue;
      const auto *layout = llvm::dyn_cast<llvm::ICmpInst>(key->layout);
      if (layout != nullptr && isLayoutComparison(*layout) && slotsOfLayoutComparison(*layout) == key->slots)
        tests.insert(&instruction);
    }
  }
}

// The branches and selects on the written-count test and on the tests of
// the same object, layout comparison and count it dominates that every
// round through it makes: the fewest that any road from the test to a
// block where the round goes on to the next takes (a way out of the loop,
// an error's among them, is no such road). Two roads that part after one
// test and meet again before the next (jump threading gives each its own
// copy of the next test) each count their own copy. A test under a
// condition of the round counts nothing: an object with a slot left unset
// pays the copy's choice in every round.
unsigned writtenDecisionsFrom(const llvm::ICmpInst &test, llvm::Function &function,
                              const llvm::SmallPtrSetImpl<const llvm::Instruction *> &tests) {
  llvm::DominatorTree dominators(function);
  llvm::LoopInfo loops(dominators);
  const llvm::Loop *loop = loops.getLoopFor(test.getParent());
  const std::optional<WrittenKey> key = writtenKeyOf(test);
  if (loop == nullptr || !key) return 0;
  const llvm::BasicBlock *first = test.getParent();
  // The decisions each block of the round past the test makes.
  const auto decisionsIn = [&](const llvm::BasicBlock &block) {
    unsigned count = 0;
    for (const llvm::Instruction &instruction : block) {
      if (!tests.contains(&instruction) || writtenKeyOf(instruction) != key) continue;
      if (&instruction != &test && !dominators.dominates(&test, &instruction)) continue;
      // The branch takes the test in an or with the slot's kind test.
      count += decisionsOn(instruction);
      for (const llvm::User *user : instruction.users())
        if (const auto *either = llvm::dyn_cast<llvm::BinaryOperator>(user);
            either != nullptr && either->getOpcode() == llvm::Instruction::Or)
          count += decisionsOn(*either);
    }
    return count;
  };
  // The fewest decisions from each block to the round's end, each block
  // taken after the blocks it leads to; an edge back to a block still
  // waiting for them (an inner loop's) is left out, since a road round an
  // inner loop makes every test of the road that leaves it and more.
  constexpr unsigned none = ~0u;
  llvm::DenseMap<const llvm::BasicBlock *, unsigned> fewest;
  llvm::SmallVector<std::pair<const llvm::BasicBlock *, bool>, 32> walk{{first, false}};
  llvm::SmallPtrSet<const llvm::BasicBlock *, 32> open;
  const auto inRound = [&](const llvm::BasicBlock *block) {
    return block != loop->getHeader() && loop->contains(block) && dominators.dominates(first, block);
  };
  while (!walk.empty()) {
    auto [block, expanded] = walk.pop_back_val();
    if (!expanded) {
      if (fewest.count(block) != 0) continue;
      if (!open.insert(block).second) continue;
      walk.push_back({block, true});
      for (const llvm::BasicBlock *successor : llvm::successors(block))
        if (inRound(successor) && fewest.count(successor) == 0 && !open.contains(successor))
          walk.push_back({successor, false});
      continue;
    }
    open.erase(block);
    unsigned after = none;
    for (const llvm::BasicBlock *successor : llvm::successors(block)) {
      if (!loop->contains(successor)) continue;
      if (!inRound(successor)) {
        after = 0; // the round goes on to the next from here
        continue;
      }
      if (const auto found = fewest.find(successor); found != fewest.end()) after = std::min(after, found->second);
    }
    fewest[block] = after == none ? none : after + decisionsIn(*block);
  }
  const unsigned found = fewest.lookup(first);
  return found == none ? 0 : found;
}

} // namespace

bool versionLayoutGuards(llvm::Function &function) {
  if (function.isDeclaration() || function.hasOptNone()) return false;
  bool changed = false;
  // The comparisons already dealt with, and the blocks of the code kept as
  // it was (the road taken when a comparison fails): their comparisons are
  // left as they are.
  llvm::SmallPtrSet<llvm::Instruction *, 16> done;
  llvm::SmallPtrSet<llvm::BasicBlock *, 32> general;
  llvm::SmallPtrSet<const llvm::Instruction *, 32> writtenTests;
  llvm::SmallPtrSet<const llvm::Instruction *, 8> versionedTests;
  findWrittenTests(function, writtenTests);
  for (unsigned versions = 0; versions < layoutGuardVersionsPerFunction;) {
    if (instructionCount(function) > layoutGuardFunctionLimit) break;
    // The layout comparisons first, then the written-count tests, whose
    // copies are worth most where the layouts are known.
    llvm::ICmpInst *chosen = nullptr;
    for (int pass = 0; pass < 2 && chosen == nullptr; ++pass) {
      for (llvm::BasicBlock &block : function) {
        if (general.contains(&block)) continue;
        for (llvm::Instruction &instruction : block) {
          if (done.contains(&instruction)) continue;
          if (pass == 0 ? !isLayoutComparison(instruction) || decisionsOn(instruction) < 2
                        : !writtenTests.contains(&instruction) ||
                              writtenDecisionsFrom(llvm::cast<llvm::ICmpInst>(instruction), function, writtenTests) <
                                  layoutGuardWrittenTestsPerRound)
            continue;
          chosen = llvm::cast<llvm::ICmpInst>(&instruction);
          break;
        }
        if (chosen != nullptr) break;
      }
    }
    if (chosen == nullptr) break;
    done.insert(chosen);
    std::vector<llvm::BasicBlock *> region;
    if (versionAfter(chosen, function, region, writtenTests).empty()) continue;
    if (writtenTests.contains(chosen)) versionedTests.insert(chosen);
    ++versions;
    changed = true;
    // The code as it was is the road taken when the comparison fails.
    general.insert(region.begin(), region.end());
    // The comparisons the copy holds are its own, copied from ones of the
    // general road's: they may be versioned in turn.
  }
  // A written-count test no copy answers (and that chooses none) is false:
  // the slot's kind test alone decides there, as cheap as it was without
  // the count.
  llvm::Constant *unknown = llvm::ConstantInt::getFalse(function.getContext());
  for (llvm::BasicBlock &block : function) {
    for (llvm::Instruction &instruction : block) {
      if (!writtenTests.contains(&instruction) || versionedTests.contains(&instruction) || instruction.use_empty())
        continue;
      instruction.replaceAllUsesWith(unknown);
      changed = true;
    }
  }
  return changed;
}

std::vector<llvm::Function *> versionLayoutGuards(llvm::Module &module) {
  bool (*change)(llvm::Function &) = &versionLayoutGuards;
  return changedFunctions(module, change);
}

} // namespace zolv::compiler
