// ClassNode::generateILCode: the IR definitions of one class, member by
// member in source order. The driver decides which members get code and under
// which symbol and hands each piece to its emitter; fields produce no code of
// their own (their initialisers run in the constructors).
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/DynamicInvokeThunks.h"
#include "compiler/codegen/statements/MethodEmission.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/NativeMemberWrappers.h"
#include "compiler/codegen/statements/PropertyAccessors.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"

#include <unordered_set>

namespace zolv::compiler {

namespace classcodegen {

// Inherited members and constructors known before any member is emitted;
// a chain that loops back stops at the first name seen twice.
void loadSuperclassChain(const ClassNode &classNode) {
  if (classNode.parentName.empty() || !classNode.context) return;
  std::unordered_set<std::string> loaded;
  for (std::string name = classNode.parentName; !name.empty();
       name = classNode.context->superClassOf(name)) {
    if (!loaded.insert(name).second) break;
    ClassLoader::ensureClassLoaded(name, classNode.context, classNode.token);
  }
}

void emitProperty(std::ostream &out, const ClassNode &classNode, const std::shared_ptr<PropertyNode> &property,
                  bool isGenericTemplate, std::unordered_set<std::string> &emittedSymbols) {
  using namespace codegen_messages;
  // Entity relationships.
  const bool isEntity = isEntityRelationshipProperty(property);
  if (isEntity) {
    if (!property->isAutoImplemented)
      throw CompilerException(property->token, std::string(entityPropertyNotAuto), CompilerException::TypeErrorKind);
    for (std::string_view modifier : {"static", "readonly", "writeonly"})
      if (stringVectorContains(property->modifiers, modifier))
        throw CompilerException(property->token, std::string(entityPropertyNotInstance),
                                CompilerException::TypeErrorKind);
  }
  if (emitNativePropertyGetter(out, &classNode, property, emittedSymbols)) return;
  if (isGenericTemplate) return;
  // Plain auto-implemented properties need no accessors.
  if (property->isAutoImplemented && !stringVectorContains(property->modifiers, "signal") && !isEntity) return;
  // Getter pieces, then setter pieces.
  for (const bool isSetter : {false, true}) {
    if (isSetter ? !property->hasSetter : !property->hasGetter) continue;
    if (!emittedSymbols.insert(propertyAccessorSymbol(classNode.package, classNode.text, property->text, isSetter))
             .second)
      continue;
    emitPropertyAccessor(out, &classNode, property, isSetter);
    emitPropertyThunk(out, &classNode, property, isSetter);
  }
}

}  // namespace classcodegen

void ClassNode::generateILCode(std::ostream &out) {
  // What kind of class.
  // (A generic class nested in an instance of another is a template too: the
  // instance mark is looked for in its own name.)
  const bool isGenericTemplate =
      !genericParameters.empty() && text.find("__T_", text.rfind('.') + 1) == std::string::npos;
  const bool hasTestTimeout = hasTimeoutAnnotation(annotations, "TestClass") || hasTimedTestMethod(children);
  classcodegen::loadSuperclassChain(*this);
  std::unordered_set<std::string> emittedSymbols;
  // Members in source order.
  for (const auto &child : children) {
    if (auto property = std::dynamic_pointer_cast<PropertyNode>(child)) {
      classcodegen::emitProperty(out, *this, property, isGenericTemplate, emittedSymbols);
      continue;
    }
    auto method = std::dynamic_pointer_cast<MethodNode>(child);
    if (!method) continue;
    if (method->isGeneric && !method->isConstructor) continue;
    if (isGenericTemplate) continue;
    if (stringVectorContains(method->modifiers, "native") || stringVectorContains(method->modifiers, "abstract")) {
      if (!emitGenericInstanceNativeWrapper(out, this, method, emittedSymbols))
        emitNativeConstructorWrapper(out, this, method, emittedSymbols);
      continue;
    }
    emitMethodDefinition(out, *this, method, hasTestTimeout, emittedSymbols);
  }
}

} // namespace zolv::compiler
