/*
 * Moves the body of each suitable 64-bit function into a private twin returning i32 and leaves a
 * wrapper that calls the twin and sign-extends the result. narrowSignExtendedReturns first
 * collects the functions that isEligible accepts, then runs narrow on each. Both steps rely on
 * narrowReturnValue: the check uses it to prove that every return has a 32-bit form, and the
 * rewrite asks it again for that form, so narrow must only be given functions that passed the
 * check.
 */
#include "compiler/jit/ReturnNarrowing.h"

#include <llvm/ADT/STLExtras.h>
#include <llvm/IR/Attributes.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>

#include <vector>

namespace zolv::compiler {

namespace return_narrowing_detail {

// The 32-bit value a return hands back sign-extended, or null when it is
// anything else. A constant counts when it fits 32 bits.
llvm::Value *narrowReturnValue(llvm::ReturnInst &ret, llvm::Type *narrowType) {
  llvm::Value *value = ret.getReturnValue();
  if (auto *extension = llvm::dyn_cast_or_null<llvm::SExtInst>(value)) {
    return extension->getSrcTy()->isIntegerTy(32) ? extension->getOperand(0) : nullptr;
  }
  if (auto *constant = llvm::dyn_cast_or_null<llvm::ConstantInt>(value)) {
    // 2147483647 and -1 fit and become i32 constants; 2147483648 does not, and the null answer
    // makes the whole function ineligible.
    if (!constant->getValue().isSignedIntN(32)) return nullptr;
    return llvm::ConstantInt::get(narrowType, constant->getSExtValue(), /*IsSigned=*/true);
  }
  return nullptr;
}

// One return without a 32-bit form rejects the function, since the twin has a single return type.
// At least one return must be a real sign extension: a function that returns only constants, or
// has no return at all, is left as it is.
bool isEligible(llvm::Function &function, llvm::Type *narrowType) {
  if (function.isDeclaration() || function.isVarArg() || function.isInterposable() ||
      function.hasAvailableExternallyLinkage() || !function.getReturnType()->isIntegerTy(64))
    return false;
  // narrow adds alwaysinline, which LLVM does not accept beside noinline; optnone in turn requires
  // noinline.
  if (function.hasFnAttribute(llvm::Attribute::NoInline) || function.hasFnAttribute(llvm::Attribute::OptimizeNone))
    return false;
  bool extended = false;
  for (llvm::BasicBlock &block : function) {
    auto *ret = llvm::dyn_cast_or_null<llvm::ReturnInst>(block.getTerminator());
    if (ret == nullptr) continue;
    if (narrowReturnValue(*ret, narrowType) == nullptr) return false;
    extended = extended || llvm::isa<llvm::SExtInst>(ret->getReturnValue());
  }
  return extended;
}

void narrow(llvm::Function &function, llvm::Type *narrowType) {
  llvm::LLVMContext &context = function.getContext();
  auto *twinType = llvm::FunctionType::get(narrowType, function.getFunctionType()->params(), false);
  llvm::Function *twin = llvm::Function::Create(twinType, llvm::GlobalValue::PrivateLinkage,
                                                function.getName() + ".narrow", function.getParent());
  // The twin keeps the function's and the parameters' attributes; the
  // return's belonged to the 64-bit value.
  const llvm::AttributeList attributes = function.getAttributes();
  std::vector<llvm::AttributeSet> parameters;
  for (unsigned index = 0; index < function.arg_size(); ++index) parameters.push_back(attributes.getParamAttrs(index));
  twin->setAttributes(llvm::AttributeList::get(context, attributes.getFnAttrs(), llvm::AttributeSet(), parameters));
  twin->setCallingConv(function.getCallingConv());
  // One of identical definitions keeps its twin in the same group.
  twin->setComdat(function.getComdat());
  // The body moves to the twin; its returns give the 32-bit values.
  twin->splice(twin->end(), &function);
  // The moved instructions still refer to the old function's arguments. Each is redirected to the
  // twin's argument at the same position, because IR may not use another function's arguments.
  for (auto [from, to] : llvm::zip(function.args(), twin->args())) {
    to.takeName(&from);
    from.replaceAllUsesWith(&to);
  }
  for (llvm::BasicBlock &block : *twin) {
    auto *ret = llvm::dyn_cast_or_null<llvm::ReturnInst>(block.getTerminator());
    if (ret == nullptr) continue;
    llvm::Value *value = narrowReturnValue(*ret, narrowType);
    llvm::Value *old = ret->getReturnValue();
    llvm::ReturnInst::Create(context, value, ret->getIterator());
    ret->eraseFromParent();
    // Two returns may share one extension: it survives the first rewrite because the other return
    // still uses it, and goes with the second. Any other user keeps it in place.
    if (auto *extension = llvm::dyn_cast<llvm::SExtInst>(old); extension != nullptr && extension->use_empty())
      extension->eraseFromParent();
  }
  // The function itself: the twin's value sign-extended.
  llvm::BasicBlock *entry = llvm::BasicBlock::Create(context, "entry", &function);
  llvm::IRBuilder<> builder(entry);
  std::vector<llvm::Value *> arguments;
  for (llvm::Argument &argument : function.args()) arguments.push_back(&argument);
  llvm::CallInst *call = builder.CreateCall(twin, arguments);
  // LLVM treats a call whose convention differs from the callee's as undefined behaviour.
  call->setCallingConv(twin->getCallingConv());
  builder.CreateRet(builder.CreateSExt(call, function.getReturnType()));
  function.addFnAttr(llvm::Attribute::AlwaysInline);
}

} // namespace return_narrowing_detail

unsigned narrowSignExtendedReturns(llvm::Module &module) {
  namespace detail = return_narrowing_detail;
  llvm::Type *narrowType = llvm::Type::getInt32Ty(module.getContext());
  // Collected before any rewriting, because narrow adds functions to the module that the loop
  // walks.
  std::vector<llvm::Function *> eligible;
  for (llvm::Function &function : module) {
    if (detail::isEligible(function, narrowType)) eligible.push_back(&function);
  }
  for (llvm::Function *function : eligible) detail::narrow(*function, narrowType);
  return static_cast<unsigned>(eligible.size());
}

} // namespace zolv::compiler
