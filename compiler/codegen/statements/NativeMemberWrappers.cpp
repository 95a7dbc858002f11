/*
 * Writes small IR functions that hand their arguments unchanged to a runtime function and return
 * what it returns. The "__T_" marker in the class name decides which emitter applies: one takes
 * marked classes whose base has a built-in native, the other takes constructors of unmarked
 * classes. Both record symbols in the caller's emittedSymbols set, so one set has to be shared by
 * calls that write to the same module.
 */
#include "compiler/codegen/statements/NativeMemberWrappers.h"

#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/TypeNameGrammar.h"

#include <ostream>

namespace zolv::compiler {

namespace nativewrappers {

// "(i8* %__self" and ", type %slot" per parameter; out parameters travel as
// pointers to their storage.
std::string parameterText(const MethodNode &member) {
  // The closing parenthesis is left to the callers. One i64 parameter with slot name x gives "(i8*
  // %__self, i64 %x".
  std::string text = "(i8* %__self";
  for (const FunctionParam &parameter : member.parameters) {
    std::string type = irTypeOf(parameter.type);
    if (parameter.passingMode == FunctionParam::Out) type = primitiveStorageType(parameter.type, type) + "*";
    text += ", " + type + " %" + argumentSlotName(parameter);
  }
  return text;
}

bool isInstanceClassName(const std::string &name) {
  return name.size() >= 4 && name.find("__T_") != std::string::npos;
}

}  // namespace nativewrappers

bool emitGenericInstanceNativeWrapper(std::ostream &out, const ClassNode *classNode,
                                      const std::shared_ptr<MethodNode> &member,
                                      std::unordered_set<std::string> &emittedSymbols) {
  if (!classNode || !member || !nativewrappers::isInstanceClassName(classNode->text)) return false;
  // A static member has no receiver, while parameterText puts %__self first in its list, so such a
  // member is left to the caller.
  if (!member->isConstructor && stringVectorContains(member->modifiers, "static")) return false;
  // The runtime function of the base class's member.
  const std::string base = classNode->text.substr(0, classNode->text.find("__T_"));
  // The lookup uses the name before the marker, so Map__T_Int asks for Map. The parameter count
  // and the constructor flag are part of the key, and an empty answer means the member has no
  // native.
  const std::string native =
      findBuiltinNativeMethod(simpleTypeName(base), member->text, member->parameters.size(), member->isConstructor);
  if (native.empty()) return false;
  const std::string symbol =
      member->isConstructor
          ? constructorDefinitionSymbol(classNode->package, classNode->text, member->duplicateIndex)
          : methodDefinitionSymbol(classNode->package, classNode->text, member->text, member->duplicateIndex);
  // LLVM rejects a second definition of a symbol, so a repeat writes nothing but still reports the
  // member as handled.
  if (!emittedSymbols.insert(symbol).second) return true;
  const std::string resultType = member->isConstructor ? std::string("void") : irTypeOf(member->returnType);
  // One text serves both the define and the call, because "type %name" is valid in either place.
  // The two signatures therefore cannot drift apart.
  const std::string parameters = nativewrappers::parameterText(*member);
  out << "define " << resultType << " @" << symbol << parameters << ") nounwind {\n";
  out << "entry:\n";
  // LLVM does not let a void call have a result name, so the two cases need different text.
  if (resultType != "void") {
    out << "  %t0 = call " << resultType << " @" << native << parameters << ")\n";
    out << "    ret " << resultType << " %t0\n";
  } else {
    out << "    call void @" << native << parameters << ")\n";
    out << "    ret void\n";
  }
  out << "}\n\n";
  return true;
}

bool emitNativeConstructorWrapper(std::ostream &out, const ClassNode *classNode,
                                  const std::shared_ptr<MethodNode> &member,
                                  std::unordered_set<std::string> &emittedSymbols) {
  if (!classNode || !member || !member->isConstructor || nativewrappers::isInstanceClassName(classNode->text))
    return false;
  const std::string prefix = memberSymbolPrefix(classNode->package, classNode->text);
  const std::string symbol = constructorDefinitionSymbol(classNode->package, classNode->text, member->duplicateIndex);
  // The duplicate index goes into the target name as well as the wrapper's symbol, which keeps
  // overloaded constructors paired with their own runtime functions.
  const std::string target = prefix + classNode->text + "_ctor" + duplicateSuffix(member->duplicateIndex);
  if (emittedSymbols.insert(symbol).second) {
    const std::string parameters = nativewrappers::parameterText(*member);
    out << "define void @" << symbol << parameters << ") nounwind {\n";
    out << "entry:\n";
    out << "    call void @" << target << parameters << ")\n";
    out << "    ret void\n";
    out << "}\n\n";
  }
  return true;
}

} // namespace zolv::compiler
