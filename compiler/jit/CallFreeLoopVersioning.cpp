#include "compiler/jit/CallFreeLoopVersioning.h"

#include <llvm/ADT/DenseMap.h>
#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/ADT/SmallVector.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/Analysis/ValueTracking.h>
#include <llvm/IR/CFG.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/MDBuilder.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Metadata.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/ValueHandle.h>
#include <llvm/Transforms/Utils/Local.h>
#include <llvm/Transforms/Utils/SSAUpdater.h>
#include <llvm/Transforms/Utils/ValueMapper.h>

#include <memory>
#include <optional>
#include <vector>

#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/jit/RegionCopy.h"

namespace zolv::compiler {

namespace {

// Whether the instruction may write memory other than by a store: a call of
// a native (or of anything) that may write, an atomic update, a fence.
bool writesBeyondStores(const llvm::Instruction &instruction) {
  if (llvm::isa<llvm::StoreInst>(instruction)) return false;
  return instruction.mayWriteToMemory();
}

// A block the copy may hold: it writes memory by stores alone and holds
// nothing that must not be duplicated.
bool callFree(const llvm::BasicBlock &block) {
  if (block.isEHPad() || block.hasAddressTaken()) return false;
  const llvm::Instruction *last = block.getTerminator();
  if (last == nullptr || !(llvm::isa<llvm::BranchInst>(last) || llvm::isa<llvm::SwitchInst>(last))) return false;
  for (const llvm::Instruction &instruction : block) {
    if (instruction.getType()->isTokenTy() || writesBeyondStores(instruction)) return false;
    if (const auto *call = llvm::dyn_cast<llvm::CallBase>(&instruction);
        call != nullptr && (call->cannotDuplicate() || call->isConvergent()))
      return false;
  }
  return true;
}

// Whether the load or store carries the list word mark (AccessTags.h).
bool markedListWord(const llvm::Instruction &instruction) {
  return instruction.getMetadata(llvm::StringRef(kListWordMarkKind.data(), kListWordMarkKind.size())) != nullptr;
}

// Whether the access carries one of the generated code's alias tags, none
// of which a list's word is accessed with.
bool taggedApartFromListWords(const llvm::Instruction &instruction) {
  const llvm::MDNode *tag = instruction.getMetadata(llvm::LLVMContext::MD_tbaa);
  if (tag == nullptr || tag->getNumOperands() < 1) return false;
  const auto *base = llvm::dyn_cast<llvm::MDNode>(tag->getOperand(0));
  if (base == nullptr || base->getNumOperands() < 2) return false;
  const auto *root = llvm::dyn_cast<llvm::MDNode>(base->getOperand(1));
  if (root == nullptr || root->getNumOperands() < 1) return false;
  const auto *name = llvm::dyn_cast<llvm::MDString>(root->getOperand(0));
  return name != nullptr && name->getString() == llvm::StringRef(kAccessTagRoot.data(), kAccessTagRoot.size());
}

// A load of a list's word.
bool readsListWord(const llvm::Instruction &instruction) {
  return llvm::isa<llvm::LoadInst>(instruction) && markedListWord(instruction);
}

// A load of a list's word from an address the loop does not change: what
// the copy lets the tests before the loop read once.
bool readsListWordOnce(const llvm::Instruction &instruction, const llvm::Loop &loop) {
  return readsListWord(instruction) &&
         loop.isLoopInvariant(llvm::cast<llvm::LoadInst>(instruction).getPointerOperand());
}

// Whether the blocks write none of a list's words: their stores carry one
// of the alias tags and no list word mark, or write the function's own
// stack.
bool writesNoListWord(const std::vector<llvm::BasicBlock *> &blocks) {
  for (const llvm::BasicBlock *block : blocks) {
    for (const llvm::Instruction &instruction : *block) {
      const auto *store = llvm::dyn_cast<llvm::StoreInst>(&instruction);
      if (store == nullptr) continue;
      if (llvm::isa<llvm::AllocaInst>(llvm::getUnderlyingObject(store->getPointerOperand()))) continue;
      if (markedListWord(instruction) || !taggedApartFromListWords(instruction)) return false;
    }
  }
  return true;
}

// The blocks of the loop its rounds reach from the header through call-free
// blocks alone, header first; empty when the header calls, when no round
// comes back to the header that way, when every block of the loop is among
// them (nothing then stops LLVM's own passes), when none reads a list's
// word once, when one may write a list's word, or when they are too many.
std::vector<llvm::BasicBlock *> callFreeRound(const llvm::Loop &loop, std::uint64_t room,
                                             const llvm::SmallPtrSetImpl<llvm::BasicBlock *> &keptOut) {
  llvm::BasicBlock *header = loop.getHeader();
  if (!callFree(*header)) return {};
  std::vector<llvm::BasicBlock *> region{header};
  llvm::SmallPtrSet<llvm::BasicBlock *, 32> seen{header};
  std::uint64_t size = 0;
  bool comesRound = false;
  bool readsList = false;
  for (std::size_t next = 0; next < region.size(); ++next) {
    llvm::BasicBlock *block = region[next];
    size += block->size();
    if (size > callFreeLoopRegionLimit || size > room) return {};
    for (const llvm::Instruction &instruction : *block) readsList = readsList || readsListWordOnce(instruction, loop);
    for (llvm::BasicBlock *successor : llvm::successors(block)) {
      if (successor == header) comesRound = true;
      if (!loop.contains(successor) || !callFree(*successor) || keptOut.contains(successor)) continue;
      if (seen.insert(successor).second) region.push_back(successor);
    }
  }
  if (!comesRound || !readsList || region.size() == loop.getNumBlocks() || !writesNoListWord(region)) return {};
  return region;
}

namespace field_layout = zolv::object_field_layout;

// The object whose word at `offset` the pointer addresses
// (`getelementptr inbounds i8, object, offset`), or null.
llvm::Value *objectAddressed(llvm::Value *pointer, std::uint64_t offset) {
  auto *address = llvm::dyn_cast<llvm::GEPOperator>(pointer);
  if (address == nullptr || !address->isInBounds() || address->getNumIndices() != 1 ||
      !address->getSourceElementType()->isIntegerTy(8))
    return nullptr;
  const auto *at = llvm::dyn_cast<llvm::ConstantInt>(address->getOperand(1));
  if (at == nullptr || at->getZExtValue() != offset) return nullptr;
  return address->getPointerOperand();
}

// A test of an object's own words that a round of the copy makes: its
// layout word compared with a class's (`slots` 0, `layoutSlots` the count
// of slots that layout has), or its count of slots written compared with
// `slots`. `computed` is what the test computes in the copy, operands
// first.
struct ObjectWordTest {
  llvm::Value *object = nullptr;
  std::uint64_t slots = 0;
  std::uint64_t layoutSlots = 0;
  std::uint64_t word = 0; // the layout word compared with, or the count
  llvm::SmallVector<llvm::Instruction *, 4> computed;
};

// The code generator's layout comparison, `icmp eq (and (load i64 (object +
// 8), !invariant.load), the mask of the layout word's low bytes), WORD)`,
// or its test of the count of slots written, `icmp eq (load i8 (object +
// 31)), N`; what of it lies in the copy is taken.
std::optional<ObjectWordTest> objectWordTestOf(llvm::Value *condition,
                                               const llvm::SmallPtrSet<const llvm::BasicBlock *, 32> &inCopy) {
  auto *compare = llvm::dyn_cast<llvm::ICmpInst>(condition);
  if (compare == nullptr || compare->getPredicate() != llvm::ICmpInst::ICMP_EQ) return std::nullopt;
  const auto *against = llvm::dyn_cast<llvm::ConstantInt>(compare->getOperand(1));
  if (against == nullptr) return std::nullopt;
  ObjectWordTest test;
  test.word = against->getZExtValue();
  const auto take = [&](llvm::Value *value) {
    auto *instruction = llvm::dyn_cast<llvm::Instruction>(value);
    if (instruction != nullptr && inCopy.contains(instruction->getParent())) test.computed.push_back(instruction);
  };
  llvm::Value *operand = compare->getOperand(0);
  auto *masked = llvm::dyn_cast<llvm::BinaryOperator>(operand);
  if (masked != nullptr && masked->getOpcode() == llvm::Instruction::And) {
    const auto *mask = llvm::dyn_cast<llvm::ConstantInt>(masked->getOperand(1));
    auto *load = llvm::dyn_cast<llvm::LoadInst>(masked->getOperand(0));
    constexpr std::uint64_t lowBytes = (std::uint64_t{1} << field_layout::kObjectLayoutWordShift) - 1;
    if (mask == nullptr || mask->getZExtValue() != ~lowBytes || load == nullptr || !load->isSimple() ||
        !load->getType()->isIntegerTy(64) || load->getMetadata(llvm::LLVMContext::MD_invariant_load) == nullptr)
      return std::nullopt;
    test.object = objectAddressed(load->getPointerOperand(), field_layout::kObjectLayoutWordOffset);
    const std::uint64_t regionBytes = (against->getZExtValue() >> field_layout::kObjectLayoutWordShift) & 0xFFFF;
    test.layoutSlots = field_layout::slotCountOfRegionBytes(regionBytes);
    if (test.object == nullptr || test.layoutSlots == 0) return std::nullopt;
    take(load->getPointerOperand());
    take(load);
    take(masked);
  } else {
    auto *load = llvm::dyn_cast<llvm::LoadInst>(operand);
    if (load == nullptr || !load->isSimple() || !load->getType()->isIntegerTy(8)) return std::nullopt;
    test.object = objectAddressed(load->getPointerOperand(), field_layout::kObjectFixedWritesOffset);
    test.slots = against->getZExtValue();
    if (test.object == nullptr || test.slots == 0) return std::nullopt;
    take(load->getPointerOperand());
    take(load);
  }
  take(compare);
  return test;
}

// Whether the condition, staying at `stays`, says the value is no null.
bool saysNotNull(const llvm::Value *condition, bool stays, const llvm::Value *value) {
  const auto *compare = llvm::dyn_cast<llvm::ICmpInst>(condition);
  if (compare == nullptr || compare->getOperand(0) != value || !llvm::isa<llvm::ConstantPointerNull>(compare->getOperand(1)))
    return false;
  return compare->getPredicate() == (stays ? llvm::ICmpInst::ICMP_NE : llvm::ICmpInst::ICMP_EQ);
}

// An instruction a test before the loop may compute again: no effect, no
// trap, a value of its operands alone (a load of a list's word being that:
// the copy writes none).
bool recomputable(const llvm::Instruction &instruction) {
  if (const auto *load = llvm::dyn_cast<llvm::LoadInst>(&instruction))
    return load->isSimple() && readsListWord(instruction);
  if (const auto *binary = llvm::dyn_cast<llvm::BinaryOperator>(&instruction))
    return !binary->isIntDivRem();
  return llvm::isa<llvm::ICmpInst>(instruction) || llvm::isa<llvm::CastInst>(instruction) ||
         llvm::isa<llvm::GetElementPtrInst>(instruction) || llvm::isa<llvm::SelectInst>(instruction);
}

// The tests the copy leaves by that have the same outcome in every round
// are made once, before the copy is entered: those of the blocks every
// round of the copy starts with (up to the first block that does more than
// compute and test, or whose test varies; a test that is an `and` of a
// varying part and one that does not vary has the latter taken out), and
// every test anywhere in the copy of values defined before the loop. The
// tests run in their order in a round, each on failure entering the loop
// as it was, which runs its round from the start (the tests change
// nothing); in the copy each is then known to pass, and the list words the
// first blocks load are those the tests loaded.
//
// Returns the conditions of the copy's object word tests left, which go
// once nothing else uses them (the blocks the tests no longer lead to
// gone).
llvm::SmallVector<llvm::WeakTrackingVH, 8>
hoistInvariantTests(const std::vector<llvm::BasicBlock *> &copies, llvm::BasicBlock *preheader,
                         llvm::BasicBlock *header,
                         const std::vector<std::pair<llvm::PHINode *, llvm::Value *>> &entering) {
  llvm::SmallPtrSet<const llvm::BasicBlock *, 32> inCopy(copies.begin(), copies.end());
  // The values of the first blocks the tests compute: each instruction of
  // the copy to its computation before the loop.
  llvm::ValueToValueMapTy before;
  llvm::SmallPtrSet<const llvm::Instruction *, 32> varying;
  const auto invariant = [&](const llvm::Value *value) {
    const auto *instruction = llvm::dyn_cast<llvm::Instruction>(value);
    if (instruction == nullptr) return true;
    if (before.count(instruction) != 0) return true;
    return !inCopy.contains(instruction->getParent()) && !varying.contains(instruction);
  };
  struct Test {
    llvm::BranchInst *branch;
    llvm::Value *condition; // the copy's
    bool stays;             // the outcome that stays in the copy
    llvm::Use *part;        // the operand of an `and` taken out, or null
    // The copy's instructions the test computes again before the loop
    // (an object word test's), operands first; empty for the others.
    llvm::SmallVector<llvm::Instruction *, 4> computes{};
  };
  std::vector<Test> tests;
  const auto leaving = [&](llvm::BranchInst *branch) -> int {
    if (branch == nullptr || !branch->isConditional()) return -1;
    const bool first = inCopy.contains(branch->getSuccessor(0));
    const bool second = inCopy.contains(branch->getSuccessor(1));
    if (first == second) return -1;
    return first ? 1 : 0; // the outcome that stays
  };
  // The first blocks.
  // Each computation with the number of tests before it.
  struct Computation {
    llvm::Instruction *original;
    llvm::Instruction *again;
    std::size_t after;
  };
  std::vector<Computation> computed;
  for (llvm::BasicBlock *block = copies.front(); block != nullptr;) {
    bool plain = true;
    for (llvm::Instruction &instruction : *block) {
      if (instruction.isTerminator()) break;
      if (llvm::isa<llvm::PHINode>(instruction) || !recomputable(instruction) ||
          !llvm::all_of(instruction.operands(), invariant)) {
        varying.insert(&instruction);
        plain = plain && !instruction.mayHaveSideEffects() && !instruction.mayReadFromMemory();
        if (!plain) break;
        continue;
      }
      llvm::Instruction *again = instruction.clone();
      before[&instruction] = again;
      computed.push_back({&instruction, again, tests.size()});
    }
    if (!plain) break;
    auto *branch = llvm::dyn_cast<llvm::BranchInst>(block->getTerminator());
    if (branch != nullptr && !branch->isConditional()) {
      block = branch->getSuccessor(0)->getSinglePredecessor() == block && inCopy.contains(branch->getSuccessor(0))
                  ? branch->getSuccessor(0)
                  : nullptr;
      continue;
    }
    const int stays = leaving(branch);
    if (stays < 0) break;
    llvm::Value *condition = branch->getCondition();
    llvm::BasicBlock *next = branch->getSuccessor(stays == 1 ? 0 : 1);
    if (invariant(condition)) {
      tests.push_back({branch, condition, stays == 1, nullptr});
      block = next->getSinglePredecessor() == block ? next : nullptr;
      continue;
    }
    // An `and` left when false: its part that does not vary.
    auto *both = llvm::dyn_cast<llvm::BinaryOperator>(condition);
    if (stays == 1 && both != nullptr && both->getOpcode() == llvm::Instruction::And) {
      for (llvm::Use &operand : both->operands())
        if (invariant(operand.get())) {
          tests.push_back({branch, operand.get(), true, &operand});
          break;
        }
    }
    break;
  }
  // Elsewhere in the copy (an inner loop's tests before its own copy, in
  // the copy of a loop around it), what computes a value the first blocks
  // compute again: a load of a list's word from the address a first block
  // loads that word from, and an address, comparison or operation of such
  // values and of values defined before the loop. Each is the value the
  // first blocks compute: the copy writes no list word and calls no
  // writer, and it is entered only past the loads made before it, so the
  // word read is the word those loads read.
  llvm::DenseMap<llvm::Instruction *, llvm::Instruction *> same; // the copy's instruction to the first blocks'
  const auto firstBlocksValue = [&](llvm::Value *value) -> llvm::Value * {
    auto *instruction = llvm::dyn_cast<llvm::Instruction>(value);
    if (instruction == nullptr) return value;
    if (auto found = same.find(instruction); found != same.end()) return found->second;
    return value;
  };
  for (bool grew = !computed.empty(); grew;) {
    grew = false;
    for (llvm::BasicBlock *copy : copies) {
      for (llvm::Instruction &instruction : *copy) {
        if (before.count(&instruction) != 0 || same.count(&instruction) != 0 || !recomputable(instruction)) continue;
        for (const Computation &computation : computed) {
          llvm::Instruction *first = computation.original;
          if (!first->isSameOperationAs(&instruction)) continue;
          bool equal = true;
          for (unsigned index = 0; equal && index < first->getNumOperands(); ++index)
            equal = firstBlocksValue(instruction.getOperand(index)) == first->getOperand(index);
          if (!equal) continue;
          same[&instruction] = first;
          grew = true;
          break;
        }
      }
    }
  }
  // Elsewhere in the copy, the tests of values defined before the loop or
  // computed by the first blocks; one the tests above already make, with
  // the same outcome staying in the copy, is known to pass.
  std::vector<std::pair<llvm::BranchInst *, bool>> alsoKnown;
  for (llvm::BasicBlock *copy : copies) {
    auto *branch = llvm::dyn_cast<llvm::BranchInst>(copy->getTerminator());
    const int stays = leaving(branch);
    if (stays < 0 || llvm::any_of(tests, [&](const Test &test) { return test.branch == branch; })) continue;
    llvm::Value *condition = firstBlocksValue(branch->getCondition());
    const auto madeAbove = [&](bool outcome) {
      return llvm::any_of(tests, [&](const Test &test) { return test.condition == condition && test.stays == outcome; });
    };
    if (madeAbove(stays == 1)) {
      alsoKnown.emplace_back(branch, stays == 1);
      continue;
    }
    // A test above with the other outcome staying: this branch leaves the
    // copy in every round, and a test of it before the copy would never
    // let the copy be entered.
    if (madeAbove(stays != 1)) continue;
    const auto *instruction = llvm::dyn_cast<llvm::Instruction>(condition);
    if (instruction == nullptr || (inCopy.contains(instruction->getParent()) && before.count(instruction) == 0))
      continue;
    tests.push_back({branch, condition, stays == 1, nullptr});
  }
  const auto decided = [&](const llvm::BranchInst *branch) {
    return llvm::any_of(tests, [&](const Test &test) { return test.branch == branch; }) ||
           llvm::any_of(alsoKnown, [&](const auto &known) { return known.first == branch; });
  };
  // Anywhere in the copy, the tests of the words of an object defined
  // before the loop that a test above says is no null, where the test
  // passing stays in the copy: the object's layout comparison, then its
  // count of slots written where its layout is tested too and the count
  // is that layout's count of slots. Each has the same outcome in every
  // round of the copy, whatever the copy or anything else writes:
  // - the layout word, below its low bytes, is the object's from its
  //   allocation on (the code generator loads it as invariant); and the
  //   load before the loop is as safe as the round's: an object that is no
  //   null is a record of which the round reads that word after no other
  //   test.
  // - the count of slots written only grows (a first write numbers its
  //   slot with the count plus one, ObjectFields.cpp's numberFirstWrite
  //   and the code generator's inline first write, and nothing writes it
  //   lower) and never passes the count of slots of the object's layout;
  //   an object of that layout with every slot written keeps it. Its load
  //   comes after the layout test, so the object's record is known.
  // The same test met again (the same object and word) is known to pass
  // without a second test.
  {
    const std::size_t givenTests = tests.size();
    struct Tested {
      llvm::Value *object;
      std::uint64_t word;  // the layout word or the count compared with
      std::uint64_t slots; // the count of slots the layout has, or the count
      bool operator==(const Tested &) const = default;
    };
    std::vector<Tested> layoutsTested;
    std::vector<Tested> countsTested;
    // An object whose layout word the copy compares with more than one
    // class's has none of them tested before it (each would leave the
    // copy to objects of the others).
    std::vector<std::pair<llvm::Value *, std::uint64_t>> layoutWords;
    for (llvm::BasicBlock *copy : copies)
      if (auto *branch = llvm::dyn_cast<llvm::BranchInst>(copy->getTerminator());
          branch != nullptr && branch->isConditional())
        if (std::optional<ObjectWordTest> word = objectWordTestOf(branch->getCondition(), inCopy);
            word && word->slots == 0 && !llvm::is_contained(layoutWords, std::pair{word->object, word->word}))
          layoutWords.emplace_back(word->object, word->word);
    const auto comparedOnce = [&](const llvm::Value *object) {
      return llvm::count_if(layoutWords, [&](const auto &known) { return known.first == object; }) == 1;
    };
    for (const bool counts : {false, true}) {
      for (llvm::BasicBlock *copy : copies) {
        auto *branch = llvm::dyn_cast<llvm::BranchInst>(copy->getTerminator());
        if (branch == nullptr || !branch->isConditional() || !inCopy.contains(branch->getSuccessor(0)) ||
            decided(branch))
          continue;
        std::optional<ObjectWordTest> word = objectWordTestOf(branch->getCondition(), inCopy);
        if (!word || (word->slots != 0) != counts) continue;
        if (const auto *defined = llvm::dyn_cast<llvm::Instruction>(word->object);
            defined != nullptr && inCopy.contains(defined->getParent()))
          continue;
        const bool notNull = llvm::any_of(llvm::ArrayRef(tests).take_front(givenTests), [&](const Test &test) {
          return test.part == nullptr && saysNotNull(test.condition, test.stays, word->object);
        });
        if (!notNull || (!counts && !comparedOnce(word->object))) continue;
        auto &tested = counts ? countsTested : layoutsTested;
        const Tested key{word->object, word->word, counts ? word->slots : word->layoutSlots};
        if (llvm::is_contained(tested, key)) {
          alsoKnown.emplace_back(branch, true);
          continue;
        }
        if (counts && llvm::none_of(layoutsTested, [&](const Tested &layout) {
              return layout.object == key.object && layout.slots == key.slots;
            }))
          continue;
        tested.push_back(key);
        tests.push_back({branch, branch->getCondition(), true, nullptr, word->computed});
      }
    }
  }
  if (tests.empty()) return {};
  // The tests, each on failure entering the loop as it was, each after the
  // computations before it in a round (a word of a list storage is read
  // once the tests found the storage).
  llvm::BasicBlock *at = preheader;
  llvm::Function &function = *preheader->getParent();
  std::size_t nextComputation = 0;
  const auto computeUpTo = [&](std::size_t count) {
    for (; nextComputation < computed.size() && computed[nextComputation].after <= count; ++nextComputation) {
      const Computation &computation = computed[nextComputation];
      llvm::RemapInstruction(computation.again, before, llvm::RF_IgnoreMissingLocals | llvm::RF_NoModuleLevelChanges);
      computation.again->insertBefore(at->getTerminator()->getIterator());
      computation.again->setName(computation.original->getName() + ".once");
    }
  };
  for (std::size_t index = 0; index < tests.size(); ++index) {
    const Test &test = tests[index];
    computeUpTo(index);
    llvm::Value *condition = test.condition;
    if (auto found = before.find(condition); found != before.end()) condition = found->second;
    if (!test.computes.empty()) {
      llvm::ValueToValueMapTy again;
      for (llvm::Instruction *instruction : test.computes) {
        llvm::Instruction *copy = instruction->clone();
        llvm::RemapInstruction(copy, again, llvm::RF_IgnoreMissingLocals | llvm::RF_NoModuleLevelChanges);
        copy->insertBefore(at->getTerminator()->getIterator());
        copy->setName(instruction->getName() + ".once");
        again[instruction] = copy;
      }
      condition = again[test.condition];
    }
    llvm::BasicBlock *next = llvm::BasicBlock::Create(function.getContext(), "tested", &function, copies.front());
    llvm::Instruction *last = at->getTerminator();
    llvm::BranchInst *choice = test.stays ? llvm::BranchInst::Create(next, header, condition, last->getIterator())
                                          : llvm::BranchInst::Create(header, next, condition, last->getIterator());
    choice->setMetadata(llvm::LLVMContext::MD_prof,
                        llvm::MDBuilder(function.getContext()).createBranchWeights(2000, 1));
    if (!test.stays) choice->swapProfMetadata();
    last->removeFromParent();
    last->insertInto(next, next->end());
    for (const auto &[phi, value] : entering) phi->addIncoming(value, at);
    at = next;
  }
  computeUpTo(tests.size());
  for (llvm::PHINode &phi : copies.front()->phis()) phi.replaceIncomingBlockWith(preheader, at);
  // In the copy each test passes, and the first blocks' values are those
  // computed before it.
  llvm::LLVMContext &context = function.getContext();
  llvm::SmallVector<llvm::WeakTrackingVH, 8> unused;
  for (const Test &test : tests) {
    llvm::Constant *outcome = test.stays ? llvm::ConstantInt::getTrue(context) : llvm::ConstantInt::getFalse(context);
    if (test.part != nullptr) {
      // The `and` is its other part (left as `and i1 true, X`, the
      // instruction selector keeps the constant in a register and tests
      // it in every round).
      auto *both = llvm::cast<llvm::Instruction>(test.part->getUser());
      test.part->set(outcome);
      both->replaceAllUsesWith(both->getOperand(test.part->getOperandNo() == 0 ? 1 : 0));
      unused.emplace_back(both);
    } else {
      if (!test.computes.empty()) unused.emplace_back(test.branch->getCondition());
      test.branch->setCondition(outcome);
    }
  }
  for (const auto &[branch, stays] : alsoKnown) {
    unused.emplace_back(branch->getCondition());
    branch->setCondition(stays ? llvm::ConstantInt::getTrue(context) : llvm::ConstantInt::getFalse(context));
  }
  for (const auto &[instruction, first] : same) {
    llvm::Value *again = before[first];
    instruction->replaceAllUsesWith(again);
    unused.emplace_back(instruction);
  }
  for (const Computation &computation : computed) {
    computation.original->replaceAllUsesWith(computation.again);
    computation.original->eraseFromParent();
  }
  // The copy's branches on them fold, and the blocks no test now leads to
  // go.
  for (llvm::BasicBlock *copy : copies) llvm::ConstantFoldTerminator(copy, /*DeleteDeadConditions=*/true);
  return unused;
}

// Copies `region` (callFreeRound's) of the loop with preheader `preheader`:
// the preheader enters the copy, the copy's rounds come back to its own
// header, and an edge of the copy to a block outside the region goes to
// that block as it is.
void versionRound(const std::vector<llvm::BasicBlock *> &region, llvm::BasicBlock *preheader,
                  llvm::Function &function) {
  llvm::BasicBlock *header = region.front();
  // The copy of the header is entered from the preheader too.
  llvm::ValueToValueMapTy map;
  const std::vector<llvm::BasicBlock *> copies = copyRegion(region, preheader, ".callfree", function, map);
  llvm::SmallPtrSet<llvm::BasicBlock *, 32> inCopy(copies.begin(), copies.end());
  // The preheader and the rounds of the loop as it was go to the tests made
  // before the copy (hoistInvariantTests), which choose the copy or the
  // loop as it was: a round that took a road that calls goes on in the loop
  // as it was, and the next round is tested again, after what the call may
  // have changed. The header's phis move to the tests' first block, whose
  // phis the header and the copy of the header then take.
  llvm::BasicBlock *tests =
      llvm::BasicBlock::Create(function.getContext(), "round_tests", &function, copies.front());
  std::vector<std::pair<llvm::PHINode *, llvm::Value *>> entering;
  auto copied = copies.front()->phis().begin();
  for (llvm::PHINode &phi : header->phis()) {
    llvm::PHINode *joined = llvm::PHINode::Create(phi.getType(), phi.getNumIncomingValues(), phi.getName() + ".round");
    joined->insertInto(tests, tests->end());
    for (unsigned index = 0; index < phi.getNumIncomingValues(); ++index)
      joined->addIncoming(phi.getIncomingValue(index), phi.getIncomingBlock(index));
    for (unsigned index = phi.getNumIncomingValues(); index-- > 0;)
      phi.removeIncomingValue(index, /*DeletePHIIfEmpty=*/false);
    llvm::PHINode &copy = *copied++;
    copy.setIncomingValueForBlock(preheader, joined);
    copy.replaceIncomingBlockWith(preheader, tests);
    entering.emplace_back(&phi, joined);
  }
  llvm::BranchInst::Create(copies.front(), tests);
  const std::vector<llvm::BasicBlock *> entries(llvm::pred_begin(header), llvm::pred_end(header));
  for (llvm::BasicBlock *entry : entries)
    if (entry != tests) entry->getTerminator()->replaceSuccessorWith(header, tests);
  // A value of the region used anywhere but in its own block or in the copy
  // (a block of the loop as it was may now be reached from the copy, and
  // code past the loop from both) comes from the region or from the copy,
  // whichever last defined it. The region's instructions are taken before
  // the joins add phis to its blocks.
  std::vector<std::pair<llvm::Instruction *, std::size_t>> defined;
  for (std::size_t index = 0; index < region.size(); ++index)
    for (llvm::Instruction &instruction : *region[index])
      if (!instruction.getType()->isVoidTy()) defined.emplace_back(&instruction, index);
  // Each instruction to its place in `defined`, and the join made for it.
  llvm::DenseMap<const llvm::Value *, std::size_t> placeOf;
  for (std::size_t place = 0; place < defined.size(); ++place) placeOf[defined[place].first] = place;
  std::vector<std::unique_ptr<llvm::SSAUpdater>> joins(defined.size());
  const auto joinOf = [&](std::size_t place) -> llvm::SSAUpdater & {
    if (!joins[place]) {
      llvm::Instruction *instruction = defined[place].first;
      const std::size_t index = defined[place].second;
      joins[place] = std::make_unique<llvm::SSAUpdater>();
      joins[place]->Initialize(instruction->getType(), instruction->getName());
      joins[place]->AddAvailableValue(region[index], instruction);
      joins[place]->AddAvailableValue(copies[index], llvm::cast<llvm::Instruction>(map[instruction]));
    }
    return *joins[place];
  };
  for (std::size_t place = 0; place < defined.size(); ++place) {
    llvm::Instruction &instruction = *defined[place].first;
    const std::size_t index = defined[place].second;
    llvm::SmallVector<llvm::Use *, 8> elsewhere;
    for (llvm::Use &use : instruction.uses()) {
      const auto *user = llvm::cast<llvm::Instruction>(use.getUser());
      if (inCopy.contains(user->getParent())) continue;
      if (!llvm::isa<llvm::PHINode>(user) && user->getParent() == region[index]) continue;
      elsewhere.push_back(&use);
    }
    if (elsewhere.empty()) continue;
    // The address of a word of a value the region defines is computed
    // again where it is used, from the join of that value: a join of the
    // addresses would hold each of them (in a register or on the stack)
    // through the loop, where an address computed at its use folds into
    // the access.
    auto *address = llvm::dyn_cast<llvm::GetElementPtrInst>(&instruction);
    const auto base = address == nullptr ? placeOf.end() : placeOf.find(address->getPointerOperand());
    const auto inBaseBlock = [&](const llvm::Use *use) {
      const llvm::BasicBlock *block = llvm::cast<llvm::Instruction>(use->getUser())->getParent();
      if (const auto *phi = llvm::dyn_cast<llvm::PHINode>(use->getUser())) block = phi->getIncomingBlock(*use);
      return block == region[defined[base->second].second];
    };
    if (address != nullptr && address->hasAllConstantIndices() && base != placeOf.end() &&
        llvm::none_of(elsewhere, inBaseBlock)) {
      llvm::SSAUpdater &joined = joinOf(base->second);
      for (llvm::Use *use : elsewhere) {
        auto *user = llvm::cast<llvm::Instruction>(use->getUser());
        llvm::Instruction *before = user;
        llvm::Value *pointer = nullptr;
        if (auto *phi = llvm::dyn_cast<llvm::PHINode>(user)) {
          llvm::BasicBlock *from = phi->getIncomingBlock(*use);
          before = from->getTerminator();
          pointer = joined.GetValueAtEndOfBlock(from);
        } else {
          pointer = joined.GetValueInMiddleOfBlock(user->getParent());
        }
        llvm::Instruction *again = address->clone();
        again->setOperand(0, pointer);
        again->setName(address->getName());
        again->insertBefore(before->getIterator());
        use->set(again);
      }
      continue;
    }
    llvm::SSAUpdater &update = joinOf(place);
    for (llvm::Use *use : elsewhere) update.RewriteUse(*use);
  }
  llvm::SmallVector<llvm::WeakTrackingVH, 8> unused = hoistInvariantTests(copies, tests, header, entering);
  // Without a test the loop as it was is entered from the copy's ways out
  // alone, and its header from nothing.
  llvm::removeUnreachableBlocks(function);
  llvm::RecursivelyDeleteTriviallyDeadInstructionsPermissive(unused);
}

} // namespace

bool versionCallFreeLoops(llvm::Function &function) {
  if (function.isDeclaration() || function.hasOptNone()) return false;
  // The inner loops' headers, found before any copy is made: each loop is
  // found again by its header, in the function as the copies before it
  // left it.
  std::vector<llvm::BasicBlock *> headers;
  {
    llvm::DominatorTree dominators(function);
    llvm::LoopInfo loops(dominators);
    for (const llvm::Loop *loop : loops.getLoopsInPreorder())
      if (loop->isInnermost()) headers.push_back(loop->getHeader());
  }
  // The blocks of each inner loop copied, as it was (the copy leaves to
  // them), and the headers of the loops around those loops.
  std::vector<llvm::WeakVH> asTheyWere;
  std::vector<llvm::WeakVH> outerHeaders;
  const auto version = [&](llvm::BasicBlock *header, bool innermost) {
    const std::uint64_t size = function.getInstructionCount();
    if (size >= callFreeLoopFunctionLimit) return false;
    llvm::DominatorTree dominators(function);
    llvm::LoopInfo loops(dominators);
    const llvm::Loop *loop = loops.getLoopFor(header);
    if (loop == nullptr || loop->getHeader() != header || loop->isInnermost() != innermost) return false;
    llvm::BasicBlock *preheader = loop->getLoopPreheader();
    if (preheader == nullptr) return false;
    llvm::SmallPtrSet<llvm::BasicBlock *, 32> keptOut;
    for (const llvm::WeakVH &block : asTheyWere)
      if (block != nullptr) keptOut.insert(llvm::cast<llvm::BasicBlock>(block));
    const std::vector<llvm::BasicBlock *> region = callFreeRound(*loop, callFreeLoopFunctionLimit - size, keptOut);
    if (region.empty()) return false;
    if (innermost) {
      for (llvm::BasicBlock *block : loop->blocks()) asTheyWere.emplace_back(block);
      if (const llvm::Loop *around = loop->getParentLoop();
          around != nullptr && llvm::none_of(outerHeaders, [&](const llvm::WeakVH &known) {
            return known == around->getHeader();
          }))
        outerHeaders.emplace_back(around->getHeader());
    }
    versionRound(region, preheader, function);
    return true;
  };
  bool changed = false;
  for (llvm::BasicBlock *header : headers) changed = version(header, true) || changed;
  // Then the loop around each loop copied, whose copy holds that copy and
  // not the loop as it was: the tests the inner copy is entered by that
  // the outer loop's first blocks make too are then made once, before the
  // outer loop, not at each entry of the inner one.
  for (const llvm::WeakVH &header : outerHeaders)
    if (header != nullptr) changed = version(llvm::cast<llvm::BasicBlock>(header), false) || changed;
  return changed;
}

std::vector<llvm::Function *> versionCallFreeLoops(llvm::Module &module) {
  bool (*change)(llvm::Function &) = &versionCallFreeLoops;
  return changedFunctions(module, change);
}

} // namespace zolv::compiler
