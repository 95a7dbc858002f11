// MethodNode: a method or constructor of a class, interface, enum or
// annotation body. Holds the method's own scope Context; text: the method
// name; children: the body. Writes no IR where it stands: the class code
// generator emits methods itself.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;

class MethodNode : public AbstractNode {
public:
  // Makes the method's scope under enclosingContext (the class body's scope)
  // and declares the parameters and the result type there.
  MethodNode(std::string name, std::string returnType, std::vector<FunctionParam> parameters,
             std::vector<std::string> modifiers, std::vector<std::shared_ptr<AnnotationNode>> annotations,
             bool isConstructor, const std::shared_ptr<Context> &enclosingContext, TokenPtr token);
  ~MethodNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // folds the body; null
  void generateILCode(std::ostream &out) override;         // writes nothing

  // Records the scope symbol (symbolName, "__dup" + index from 2 on) in the
  // method's Context.
  void refreshContextFunctionName();
  void setDuplicateIndex(std::uint64_t index);
  // Ignored unless the list has one type per parameter.
  void setParameterTypes(const std::vector<std::string> &types);
  void setReturnType(const std::string &type);

  std::string returnType;  // empty or "Void": no result
  std::vector<FunctionParam> parameters;
  std::vector<std::string> modifiers;
  std::vector<std::shared_ptr<AnnotationNode>> annotations;
  bool isConstructor = false;
  bool isGeneric = false;
  std::uint64_t duplicateIndex = 1;
  std::vector<GenericTypeParam> genericParameters;
  std::string symbolName;  // "__zolv_method_" + owner + "$" + name
};

} // namespace zolv::compiler
