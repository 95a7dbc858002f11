/*
 * Turns runs of registration calls into constant tables: the entry function checks the row layout,
 * then walks the blocks of each registration function in order. A call that qualifies yields a
 * constant row, and row and call wait together in a Batch until another instruction or the block's
 * end closes the run. Flushing puts the table's single call where the first call stood and erases
 * the originals. The layout check must come before the walk, which changes the module as it goes.
 */
#include "compiler/codegen/ir/ReflectionDescriptorBatching.h"

#include <llvm/ADT/SmallVector.h>
#include <llvm/Analysis/ConstantFolding.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>

#include <array>
#include <stdexcept>

namespace zolv::compiler {

namespace descriptorbatching {

constexpr unsigned kPointerFields = 7;
constexpr unsigned kFieldCount = 11;

// Where each row field comes from: a 1-based argument of the call, or 0 for
// the null pointer / zero.
struct DescriptorKind {
  llvm::StringRef function;
  unsigned argumentCount;
  std::array<unsigned, 10> sources;  // fields 0 to 9
};

// An entry's index is written into field 10 of its rows, so reordering the entries changes the
// emitted tables. In the constructor entry, fields 0, 3, 4 and 6 take arguments 1, 5, 6 and 7,
// fields 7 to 9 take arguments 2 to 4, and fields 1, 2 and 5 are null.
const std::array<DescriptorKind, 3> &descriptorKinds() {
  static const std::array<DescriptorKind, 3> kinds = {{
      {"Reflection_registerMethodDescriptor", 10, {1, 2, 3, 7, 8, 9, 10, 4, 5, 6}},
      {"Reflection_registerConstructorDescriptor", 7, {1, 0, 0, 5, 6, 0, 7, 2, 3, 4}},
      {"Reflection_registerPropertyDescriptor", 6, {1, 2, 3, 0, 5, 6, 0, 4, 0, 0}},
  }};
  return kinds;
}

struct Batch {
  llvm::SmallVector<llvm::Constant *, 16> rows;
  llvm::SmallVector<llvm::CallInst *, 16> calls;
};

class Batcher {
public:
  explicit Batcher(llvm::Module &module)
      : module_(module), context_(module.getContext()), pointerType_(llvm::PointerType::getUnqual(context_)),
        int32Type_(llvm::Type::getInt32Ty(context_)) {
    llvm::SmallVector<llvm::Type *, kFieldCount> fields(kPointerFields, pointerType_);
    fields.append(kFieldCount - kPointerFields, int32Type_);
    rowType_ = llvm::StructType::get(context_, fields, /*isPacked=*/false);
  }

  void checkLayout() const {
    const llvm::StructLayout *layout = module_.getDataLayout().getStructLayout(rowType_);
    // Seven 8-byte pointers end at 56, and three 4-byte integers then put field 10 at 68, for 72
    // bytes in all; 4-byte pointers would fail here.
    if (layout->getSizeInBytes() != 72 || layout->getElementOffset(7) != 56 || layout->getElementOffset(10) != 68)
      throw std::runtime_error("Reflection descriptor table layout mismatch");
  }

  void run() {
    for (llvm::Function &function : module_) {
      if (function.isDeclaration() || !function.getName().starts_with("__zolv_register_types_")) continue;
      for (llvm::BasicBlock &block : function) batchBlock(block);
    }
  }

private:
  void batchBlock(llvm::BasicBlock &block) {
    Batch batch;
    for (auto it = block.begin(); it != block.end();) {
      // Step past the instruction before handling it, because folding erases it; a flush erases
      // only calls already behind the iterator.
      llvm::Instruction &instruction = *it++;
      if (llvm::isa<llvm::GetElementPtrInst>(instruction) || llvm::isa<llvm::CastInst>(instruction)) {
        // Folding puts the constant into later calls that used the instruction, so rowOf can
        // accept their arguments, and the run continues. An address computation or cast that does
        // not fold ends the run.
        if (llvm::Constant *folded = llvm::ConstantFoldInstruction(&instruction, module_.getDataLayout())) {
          instruction.replaceAllUsesWith(folded);
          instruction.eraseFromParent();
          continue;
        }
        flush(batch);
        continue;
      }
      if (auto *call = llvm::dyn_cast<llvm::CallInst>(&instruction)) {
        if (const DescriptorKind *kind = descriptorKindOf(*call)) {
          if (llvm::Constant *row = rowOf(*call, *kind)) {
            batch.rows.push_back(row);
            batch.calls.push_back(call);
            continue;
          }
        }
      }
      flush(batch);
    }
    flush(batch);
  }

  const DescriptorKind *descriptorKindOf(const llvm::CallInst &call) const {
    const llvm::Function *callee = llvm::dyn_cast<llvm::Function>(call.getCalledOperand());
    // With opaque pointers a call may use a signature other than its callee's; such a call is left
    // alone.
    if (callee == nullptr || callee->getFunctionType() != call.getFunctionType()) return nullptr;
    for (const DescriptorKind &kind : descriptorKinds())
      if (callee->getName() == kind.function) return &kind;
    return nullptr;
  }

  // The row of a qualifying call, or null when the call cannot join a batch.
  llvm::Constant *rowOf(const llvm::CallInst &call, const DescriptorKind &kind) const {
    // The batch call returns nothing, so a call whose result is used must stay.
    if (call.arg_size() != kind.argumentCount || !call.use_empty() || call.hasOperandBundles() ||
        call.isTailCall() || call.isMustTailCall())
      return nullptr;
    std::array<llvm::Constant *, kFieldCount> fields{};
    for (unsigned field = 0; field < 10; ++field) {
      llvm::Type *type = field < kPointerFields ? static_cast<llvm::Type *>(pointerType_) : int32Type_;
      const unsigned source = kind.sources[field];
      if (source == 0) {
        fields[field] = llvm::Constant::getNullValue(type);
        continue;
      }
      auto *argument = llvm::dyn_cast<llvm::Constant>(call.getArgOperand(source - 1));
      if (argument == nullptr || argument->getType() != type) return nullptr;
      fields[field] = argument;
    }
    // The subtraction gives the entry's index (2 for properties), so kind must refer to an element
    // of descriptorKinds(), not to a copy.
    fields[10] = llvm::ConstantInt::get(int32Type_, static_cast<std::uint64_t>(&kind - descriptorKinds().data()));
    return llvm::ConstantStruct::get(rowType_, fields);
  }

  void flush(Batch &batch) {
    // A lone call stays as written; three calls give a three-row table and a count of 3.
    if (batch.calls.size() >= 2) {
      llvm::ArrayType *tableType = llvm::ArrayType::get(rowType_, batch.rows.size());
      auto *table = new llvm::GlobalVariable(module_, tableType, /*isConstant=*/true,
                                             llvm::GlobalValue::PrivateLinkage,
                                             llvm::ConstantArray::get(tableType, batch.rows),
                                             "__zolv_reflection_descriptors");
      table->setUnnamedAddr(llvm::GlobalValue::UnnamedAddr::Global);
      llvm::CallInst *first = batch.calls.front();
      llvm::IRBuilder<> builder(first);
      builder.SetCurrentDebugLocation(first->getDebugLoc());
      // This may add a declaration while run() iterates over the module's functions; that loop
      // skips it for having no body.
      llvm::FunctionCallee registerBatch = module_.getOrInsertFunction(
          "Reflection_registerDescriptorBatch",
          llvm::FunctionType::get(llvm::Type::getVoidTy(context_), {pointerType_, llvm::Type::getInt64Ty(context_)},
                                  false));
      llvm::CallInst *call = builder.CreateCall(registerBatch, {table, builder.getInt64(batch.rows.size())});
      call->addFnAttr(llvm::Attribute::NoUnwind);
      for (llvm::CallInst *replaced : batch.calls) replaced->eraseFromParent();
    }
    batch.rows.clear();
    batch.calls.clear();
  }

  llvm::Module &module_;
  // Declared before the types because members are initialised in declaration order and the type
  // initialisers read it.
  llvm::LLVMContext &context_;
  llvm::PointerType *pointerType_;
  llvm::IntegerType *int32Type_;
  llvm::StructType *rowType_ = nullptr;
};

}  // namespace descriptorbatching

void batchReflectionDescriptors(llvm::Module &module) {
  descriptorbatching::Batcher batcher(module);
  batcher.checkLayout();
  batcher.run();
}

}  // namespace zolv::compiler
