// One loop variable of a comprehension while the comprehension is generated:
// its storage slot in the function, the Context binding that gives it the
// element type, and, for a loop variable that writes an existing variable,
// the assignment that copies each element into that variable. Also the two
// type tests of operator lowering for arrays and tuples.
#pragma once

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ScopedVariableBinding;

// What a comprehension loop variable needs of the stages above this folder:
// expression typing's reading and checking of the bindings, and the
// assignment node of declaration lowering. Expression typing installs them
// as it is loaded (semantic/typing/CollectionLiteralTyping.cpp); a binding
// made before that is an internal error naming the seam.
struct ComprehensionBindingServices {
  // The index-th binding token, or the token itself for a single binding.
  TokenPtr (*bindingAt)(const TokenPtr &bindings, std::size_t index) = nullptr;
  // Refuses an existing variable that is read-only or that the element type
  // cannot be assigned to, at its binding token.
  void (*checkExistingVariable)(const std::shared_ptr<Context> &context, const TokenPtr &bindings, std::size_t index,
                                const std::string &elementType) = nullptr;
  // The statement target = value.
  std::shared_ptr<AbstractNode> (*makeAssignment)(const std::string &target, const std::shared_ptr<Context> &context,
                                                  const TokenPtr &token,
                                                  std::shared_ptr<AbstractNode> value) = nullptr;
};
void installComprehensionBindingServices(const ComprehensionBindingServices &services);

struct ComprehensionVariableBinding {
  // Writes "<slot> = alloca <storage>" and declares the local through the
  // thread's current ILGenContext. An existing variable that is read-only or
  // of another type is refused (at the binding token) before anything is
  // written.
  ComprehensionVariableBinding(const std::shared_ptr<Context> &context, const TokenPtr &bindings, std::size_t index,
                               const std::string &elementType, const std::string &elementIrType);
  ComprehensionVariableBinding(const ComprehensionVariableBinding &) = delete;
  ComprehensionVariableBinding &operator=(const ComprehensionVariableBinding &) = delete;
  // Ends the Context binding last.
  ~ComprehensionVariableBinding();

  std::unique_ptr<ScopedVariableBinding> scope;
  std::shared_ptr<AbstractNode> assignment;  // an AssignmentNode: existing variable = slot; null otherwise
  std::string variableName;
  bool assignsExisting = false;
  LocalVariable local;
};

// One destructured value into its loop variable: the slot's store (narrowed
// to its storage type), then the copy into the existing variable the
// binding writes, when it writes one.
void storeBindingValue(ComprehensionVariableBinding &target, const ILValue &value);

// The record for loop variable `index`, with a 64-bit or a 32-bit index.
template <class Index>
std::unique_ptr<ComprehensionVariableBinding> makeComprehensionVariableBinding(const std::shared_ptr<Context> &context,
                                                                               const TokenPtr &bindings, Index index,
                                                                               const std::string &elementType,
                                                                               const std::string &elementIrType) {
  return std::make_unique<ComprehensionVariableBinding>(context, bindings, static_cast<std::size_t>(index), elementType,
                                                        elementIrType);
}

// The canonical collection class of the type (canonicalCollectionTypeName,
// in the operator node's Context) is exactly zolv.collections.Array,
// respectively zolv.collections.Tuple.
bool isArrayCollectionType(const AbstractNode &node, const std::string &typeName);
bool isTupleCollectionType(const AbstractNode &node, const std::string &typeName);

} // namespace zolv::compiler
