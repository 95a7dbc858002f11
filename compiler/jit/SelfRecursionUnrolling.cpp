#include "compiler/jit/SelfRecursionUnrolling.h"

#include <llvm/Analysis/InlineCost.h>
#include <llvm/IR/Attributes.h>
#include <llvm/IR/CFG.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/InstrTypes.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>
#include <llvm/Transforms/Utils/Cloning.h>
#include <llvm/Transforms/Utils/ValueMapper.h>

namespace zolv::compiler {

namespace self_recursion_unrolling_detail {

std::uint64_t instructionCount(const llvm::Function &function) {
  std::uint64_t count = 0;
  for (const llvm::BasicBlock &block : function) count += block.size();
  return count;
}

// A direct call of the function that the copy may replace: a plain call of
// the function's own type, neither musttail nor marked noinline.
bool isInlinableSelfCall(const llvm::CallBase &site, const llvm::Function &function) {
  const auto *call = llvm::dyn_cast<llvm::CallInst>(&site);
  return call != nullptr && call->getCalledFunction() == &function && !call->isMustTailCall() &&
         !call->isNoInline() && call->getFunctionType() == function.getFunctionType();
}

// The calls of the function to itself; empty when one of them cannot take
// the copy (an invoke, a call through another type) or when there are more
// than the limit.
std::vector<llvm::CallBase *> selfCalls(llvm::Function &function) {
  std::vector<llvm::CallBase *> calls;
  for (llvm::BasicBlock &block : function) {
    for (llvm::Instruction &instruction : block) {
      auto *site = llvm::dyn_cast<llvm::CallBase>(&instruction);
      if (site == nullptr || site->getCalledOperand()->stripPointerCasts() != &function) continue;
      if (!isInlinableSelfCall(*site, function)) return {};
      calls.push_back(site);
    }
  }
  if (calls.size() > selfRecursionUnrollCallLimit) return {};
  return calls;
}

bool isEligible(const llvm::Function &function) {
  if (function.isDeclaration() || function.isVarArg() || function.isInterposable() ||
      function.hasAvailableExternallyLinkage())
    return false;
  if (function.hasFnAttribute(llvm::Attribute::NoInline) || function.hasFnAttribute(llvm::Attribute::OptimizeNone))
    return false;
  return instructionCount(function) <= selfRecursionUnrollInstructionLimit;
}

// The runtime's answer to a stack test that found the machine stack below
// the thread's floor (the generated entry test of a function without a call
// frame that may recurse).
constexpr const char *stackQuestion = "Zolv_checkStack";

bool asksStack(const llvm::Instruction &instruction) {
  const auto *call = llvm::dyn_cast<llvm::CallInst>(&instruction);
  const llvm::Function *callee = call != nullptr ? call->getCalledFunction() : nullptr;
  return callee != nullptr && callee->getName() == stackQuestion;
}

// True when every self-call comes after a passed stack test of the
// function's own frame. The test, as generated: a block that compares the
// stack pointer with the floor and goes on to the body, or else to a block
// that asks the runtime and goes on to the body on its yes. The body, entered
// from those two blocks alone, must lie over the call.
bool everySelfCallAfterStackTest(llvm::Function &function, const std::vector<llvm::CallBase *> &calls) {
  std::vector<const llvm::BasicBlock *> bodies;
  for (llvm::BasicBlock &ask : function) {
    const auto *branch = llvm::dyn_cast<llvm::BranchInst>(ask.getTerminator());
    if (branch == nullptr || !branch->isConditional()) continue;
    const auto *question = llvm::dyn_cast<llvm::Instruction>(branch->getCondition());
    // The answer may come as a wider integer (the native Boolean's ABI) cut
    // to its low bit.
    while (question != nullptr && llvm::isa<llvm::TruncInst>(question)) {
      question = llvm::dyn_cast<llvm::Instruction>(question->getOperand(0));
    }
    if (question == nullptr || question->getParent() != &ask || !asksStack(*question)) continue;
    const llvm::BasicBlock *body = branch->getSuccessor(0);
    const llvm::BasicBlock *decider = ask.getSinglePredecessor();
    if (decider == nullptr || body == &ask) continue;
    const auto *comparison = llvm::dyn_cast<llvm::BranchInst>(decider->getTerminator());
    if (comparison == nullptr || !comparison->isConditional()) continue;
    const llvm::BasicBlock *first = comparison->getSuccessor(0);
    const llvm::BasicBlock *second = comparison->getSuccessor(1);
    if (!((first == body && second == &ask) || (first == &ask && second == body))) continue;
    bool enteredFromTestAlone = true;
    for (const llvm::BasicBlock *predecessor : llvm::predecessors(body)) {
      enteredFromTestAlone = enteredFromTestAlone && (predecessor == decider || predecessor == &ask);
    }
    if (enteredFromTestAlone) bodies.push_back(body);
  }
  if (bodies.empty()) return false;
  const llvm::DominatorTree dominators(function);
  for (const llvm::CallBase *call : calls) {
    bool tested = false;
    for (const llvm::BasicBlock *body : bodies) tested = tested || dominators.dominates(body, call->getParent());
    if (!tested) return false;
  }
  return true;
}

// The copy's stack tests pass: an inlined level runs in the frame of the
// function, whose own test passed before the self-call (the same stack
// pointer against the same floor, which a thread sets once).
void dropStackTests(llvm::Function &level) {
  for (llvm::BasicBlock &block : level) {
    for (llvm::Instruction &instruction : llvm::make_early_inc_range(block)) {
      if (!asksStack(instruction)) continue;
      instruction.replaceAllUsesWith(llvm::ConstantInt::get(instruction.getType(), 1));
      instruction.eraseFromParent();
    }
  }
}

// Inlines a copy of the function's body at its self-calls, then at the
// self-calls that copy brought, for up to the limit of levels while the
// function stays within its limit. The copy is made before any call is
// redirected, so its own self-calls name the function: the function calls
// itself from its innermost inlined level only. The copy (which calls the
// function, not itself) is asked whether the inliner could take it: no
// setjmp-like call, no block address taken.
bool unroll(llvm::Function &function, std::vector<llvm::CallBase *> calls) {
  const bool stackTested = everySelfCallAfterStackTest(function, calls);
  llvm::ValueToValueMapTy map;
  llvm::Function *level = llvm::CloneFunction(&function, map);
  level->setLinkage(llvm::GlobalValue::InternalLinkage);
  level->setComdat(nullptr);
  if (stackTested) dropStackTests(*level);
  const std::uint64_t levelSize = instructionCount(*level);
  bool inlined = false;
  if (llvm::isInlineViable(*level).isSuccess()) {
    for (unsigned depth = 0; depth < selfRecursionUnrollLevels && !calls.empty(); ++depth) {
      if (instructionCount(function) + calls.size() * levelSize > selfRecursionUnrolledInstructionLimit) break;
      std::vector<llvm::CallBase *> inner;
      for (llvm::CallBase *call : calls) {
        call->setCalledFunction(level);
        llvm::InlineFunctionInfo info;
        if (!llvm::InlineFunction(*call, info).isSuccess()) {
          call->setCalledFunction(&function);
          continue;
        }
        inlined = true;
        for (llvm::CallBase *site : info.InlinedCallSites) {
          if (isInlinableSelfCall(*site, function)) inner.push_back(site);
        }
      }
      calls = std::move(inner);
    }
  }
  level->eraseFromParent();
  return inlined;
}

} // namespace self_recursion_unrolling_detail

std::vector<llvm::Function *> unrollSelfRecursion(llvm::Module &module) {
  namespace detail = self_recursion_unrolling_detail;
  std::vector<std::pair<llvm::Function *, std::vector<llvm::CallBase *>>> candidates;
  for (llvm::Function &function : module) {
    if (!detail::isEligible(function)) continue;
    std::vector<llvm::CallBase *> calls = detail::selfCalls(function);
    if (!calls.empty()) candidates.emplace_back(&function, std::move(calls));
  }
  std::vector<llvm::Function *> unrolled;
  for (auto &[function, calls] : candidates) {
    if (detail::unroll(*function, std::move(calls))) unrolled.push_back(function);
  }
  return unrolled;
}

} // namespace zolv::compiler
