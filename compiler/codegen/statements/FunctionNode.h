// FunctionNode: a free function definition (file level, nested in another
// function's body, or a generic function's specialised copy). Holds the
// function's own scope Context; text: the plain name; children: the body.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zolv::compiler {

class FunctionNode : public AbstractNode {
public:
  // Makes the function's scope under enclosingContext and declares the
  // parameters and the result type there.
  FunctionNode(std::string name, std::vector<FunctionParam> parameters, std::string returnType,
               const std::shared_ptr<Context> &enclosingContext, TokenPtr token);
  ~FunctionNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // foldChildStatements
  // The ordinary definition.
  void generateILCode(std::ostream &out) override;
  // The "weak_odr" definition of a generic specialisation.
  void generateWeakDefinition(std::ostream &out);
  // The whole IR definition: header, frame, parameters, body and exits.
  void emitDefinition(std::ostream &out, bool weak);

  // symbolName, with "__dup" + duplicateIndex from the second overload on.
  std::string contextFunctionName() const;
  void setDuplicateIndex(std::uint64_t index);
  // Ignored unless the list has one type per parameter (and is not empty).
  void setParameterTypes(const std::vector<std::string> &types);
  void setReturnType(const std::string &type);
  void setSymbolName(const std::string &symbol);

  std::vector<FunctionParam> parameters;
  std::string returnType;  // empty or "Void": no result
  bool isGeneric = false;
  std::vector<GenericTypeParam> genericParameters;
  std::uint64_t duplicateIndex = 1;
  std::string symbolName;
};

} // namespace zolv::compiler
