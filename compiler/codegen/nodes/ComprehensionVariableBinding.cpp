// Comprehension loop variables, and the array and tuple type tests.
#include "compiler/codegen/nodes/ComprehensionVariableBinding.h"

#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ScopedVariableBinding.h"

#include <mutex>
#include <sstream>
#include <stdexcept>

namespace zolv::compiler {

namespace comprehension_binding_detail {

// Written once per installation, before comprehensions are generated; read
// under the same mutex.
std::mutex servicesMutex;
ComprehensionBindingServices installedServices;

ComprehensionBindingServices services() {
  std::lock_guard<std::mutex> lock(servicesMutex);
  if (!installedServices.bindingAt || !installedServices.checkExistingVariable || !installedServices.makeAssignment) {
    throw std::logic_error("internal error: the seam 'comprehension binding services' is used before anything installed it");
  }
  return installedServices;
}

} // namespace comprehension_binding_detail

namespace cbd = comprehension_binding_detail;

void installComprehensionBindingServices(const ComprehensionBindingServices &services) {
  std::lock_guard<std::mutex> lock(cbd::servicesMutex);
  cbd::installedServices = services;
}

ComprehensionVariableBinding::ComprehensionVariableBinding(const std::shared_ptr<Context> &context,
                                                           const TokenPtr &bindings, std::size_t index,
                                                           const std::string &elementType,
                                                           const std::string &elementIrType) {
  // The loop variable, and whether it writes an existing variable.
  const ComprehensionBindingServices typing = cbd::services();
  const TokenPtr token = typing.bindingAt(bindings, index);
  variableName = token ? token->text : std::string();
  const auto *many = dynamic_cast<const ComprehensionBindingToken *>(bindings.get());
  assignsExisting = many != nullptr && index < many->bindsExistingVariable.size() && many->bindsExistingVariable[index];
  // The slot, its storage type and its name.
  ILGenContext &generation = currentILGenContext();
  const std::string slot = generation.newTemporary();
  const std::string storage = primitiveStorageType(elementType, elementIrType);
  const std::string storageName = assignsExisting ? "$comprehension_" + slot.substr(1) : variableName;
  // An existing variable: checked, then assigned from the slot after each element.
  if (assignsExisting) {
    typing.checkExistingVariable(context, bindings, index, elementType);
    auto slotToken = std::make_shared<Token>(*token);
    slotToken->type = TokenTypes::IDENTIFIER;
    slotToken->text = storageName;
    assignment = typing.makeAssignment(variableName, context, token, makeValueNode(context, slotToken));
    generation.forgetKnownIntegerValue(variableName);
  }
  scope = std::make_unique<ScopedVariableBinding>(context, storageName, elementType);
  generation.emit(slot + " = alloca " + storage);
  generation.declareLocal(storageName, elementIrType, slot, storage, isUnsignedPrimitiveName(elementType));
  local = generation.lookupLocal(storageName);
}

ComprehensionVariableBinding::~ComprehensionVariableBinding() {
  local = LocalVariable{};
  variableName.clear();
  assignment.reset();
  scope.reset();
}

void storeBindingValue(ComprehensionVariableBinding &target, const ILValue &value) {
  currentILGenContext().emitLocalStore(target.local, value, false);
  if (target.assignment) {
    std::ostringstream ignored;
    target.assignment->generateILCode(ignored);
  }
}

bool isArrayCollectionType(const AbstractNode &node, const std::string &typeName) {
  return canonicalCollectionTypeName(node.context, node.token, typeName) == "zolv.collections.Array";
}

bool isTupleCollectionType(const AbstractNode &node, const std::string &typeName) {
  return canonicalCollectionTypeName(node.context, node.token, typeName) == "zolv.collections.Tuple";
}

} // namespace zolv::compiler
