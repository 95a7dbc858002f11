/*
 * Works in two passes over a module: the first collects the declarations with a zeroext i1 result
 * or parameter, the second rewrites them one at a time. The passes are separate because each
 * rewrite adds two functions to the module and erases one, which must not happen while the
 * function list is being walked. A rewrite builds the 32-bit declaration under a temporary name,
 * puts the bridge in front of it, redirects the uses and then hands over the old name.
 */
#include "compiler/jit/NativeBoolBridge.h"

#include <llvm/ADT/BitVector.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Module.h>

#include <vector>

namespace zolv::compiler {
namespace native_bool_bridge_detail {

// One declaration to rewrite. The function pointer is good only until that entry's own rewrite,
// which erases the function.
struct BridgeWork {
  llvm::Function *function;
  bool bridgeResult;
  llvm::BitVector bridgedParameters;
};

bool isZeroExtendedBool(llvm::Type *type, const llvm::AttributeSet &attributes) {
  return type->isIntegerTy(1) && attributes.hasAttribute(llvm::Attribute::ZExt);
}

void bridgeNativeBoolFunction(llvm::Module &module, const BridgeWork &work) {
  llvm::Function *declaration = work.function;
  llvm::FunctionType *type = declaration->getFunctionType();
  llvm::LLVMContext &context = module.getContext();
  llvm::Type *int32 = llvm::Type::getInt32Ty(context);
  const std::string name = declaration->getName().str();

  // The 32-bit type.
  std::vector<llvm::Type *> parameters;
  // For example, zeroext i1 (ptr, zeroext i1) becomes i32 (ptr, i32); an i1 without zeroext keeps
  // its type.
  for (unsigned i = 0; i < type->getNumParams(); ++i) {
    parameters.push_back(work.bridgedParameters.test(i) ? int32 : type->getParamType(i));
  }
  llvm::Type *result = work.bridgeResult ? int32 : type->getReturnType();
  llvm::FunctionType *wideType = llvm::FunctionType::get(result, parameters, type->isVarArg());

  // The 32-bit declaration, with the declaration's properties less zeroext
  // on the widened positions.
  llvm::Function *wide =
      llvm::Function::Create(wideType, declaration->getLinkage(), name + ".zolv.native.i32", module);
  wide->setCallingConv(declaration->getCallingConv());
  wide->setVisibility(declaration->getVisibility());
  wide->setDLLStorageClass(declaration->getDLLStorageClass());
  wide->setDSOLocal(declaration->isDSOLocal());
  wide->setUnnamedAddr(declaration->getUnnamedAddr());
  wide->setAttributes(declaration->getAttributes());
  // The whole attribute list was copied just above, so the removal has to follow it; done earlier,
  // the copy would bring zeroext back.
  if (work.bridgeResult) wide->removeRetAttr(llvm::Attribute::ZExt);
  for (unsigned i = 0; i < type->getNumParams(); ++i) {
    if (work.bridgedParameters.test(i)) wide->removeParamAttr(i, llvm::Attribute::ZExt);
  }

  // The bridge, with the declaration's own type.
  llvm::Function *bridge =
      llvm::Function::Create(type, llvm::GlobalValue::InternalLinkage, name + ".zolv.bool.bridge", module);
  // Existing call sites are redirected here unchanged, so the bridge must keep the convention they
  // already use.
  bridge->setCallingConv(declaration->getCallingConv());
  bridge->addFnAttr(llvm::Attribute::AlwaysInline);
  llvm::IRBuilder<> builder(llvm::BasicBlock::Create(context, "entry", bridge));

  // 4, 5. Widen the bridged arguments and call the 32-bit declaration.
  std::vector<llvm::Value *> arguments;
  for (unsigned i = 0; i < type->getNumParams(); ++i) {
    llvm::Value *argument = bridge->getArg(i);
    arguments.push_back(work.bridgedParameters.test(i) ? builder.CreateZExt(argument, int32, "native.bool.arg")
                                                       : argument);
  }
  llvm::CallInst *call = builder.CreateCall(wide, arguments);
  // The builder does not take the convention from the callee, and in LLVM a call whose convention
  // differs from its callee's is undefined behaviour.
  call->setCallingConv(declaration->getCallingConv());

  // Narrow the result.
  if (work.bridgeResult) {
    // Truncation keeps only the lowest bit: 1 gives true and 0 gives false, so the native has to
    // return one of these two.
    builder.CreateRet(builder.CreateTrunc(call, llvm::Type::getInt1Ty(context), "native.bool.result"));
  } else if (type->getReturnType()->isVoidTy()) {
    builder.CreateRetVoid();
  } else {
    builder.CreateRet(call);
  }

  // The module's code reaches the native only through the bridge.
  declaration->replaceAllUsesWith(bridge);
  declaration->eraseFromParent();
  // Only now is the name free. Set before the erase, it would collide and LLVM would add a suffix,
  // leaving a symbol the runtime does not define.
  wide->setName(name);
}

} // namespace native_bool_bridge_detail

void bridgeNativeBoolAbi(llvm::Module &module) {
  std::vector<native_bool_bridge_detail::BridgeWork> work;
  for (llvm::Function &function : module) {
    // Functions with a body keep their i1 types.
    if (!function.isDeclaration()) continue;
    const llvm::AttributeList attributes = function.getAttributes();
    const bool bridgeResult =
        native_bool_bridge_detail::isZeroExtendedBool(function.getReturnType(), attributes.getRetAttrs());
    llvm::BitVector parameters(function.arg_size());
    for (unsigned i = 0; i < function.arg_size(); ++i) {
      if (native_bool_bridge_detail::isZeroExtendedBool(function.getArg(i)->getType(), attributes.getParamAttrs(i))) {
        parameters.set(i);
      }
    }
    if (bridgeResult || parameters.any()) work.push_back({&function, bridgeResult, std::move(parameters)});
  }
  for (const auto &entry : work) native_bool_bridge_detail::bridgeNativeBoolFunction(module, entry);
}

} // namespace zolv::compiler
