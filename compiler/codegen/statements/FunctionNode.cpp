#include "compiler/codegen/statements/FunctionNode.h"

#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"

namespace zolv::compiler {

namespace {

// The symbol of a function: its name at file level; nested in another
// function, "__zolv_local_" + outer symbol + "$" + name in identifier form.
std::string functionSymbolName(const std::string &name, const std::shared_ptr<Context> &enclosingContext) {
  const std::string outer = enclosingContext ? enclosingContext->currentFunctionSymbol() : std::string();
  if (outer.empty()) return name;
  std::string symbol = "__zolv_local_";
  appendSanitizedIdentifier(symbol, outer);
  symbol += '$';
  appendSanitizedIdentifier(symbol, name);
  return symbol;
}

// The result type a function scope records: "Void" for a function declared
// without one, so that the scope still counts as a function's and a nested
// function never reads its enclosing function's result type.
std::string declaredResultOf(const std::string &returnType) { return returnType.empty() ? "Void" : returnType; }

} // namespace

FunctionNode::FunctionNode(std::string name, std::vector<FunctionParam> parameters, std::string returnType,
                           const std::shared_ptr<Context> &enclosingContext, TokenPtr token)
    // 1-2. The function's own scope under the enclosing one.
    : AbstractNode(std::move(name), std::make_shared<Context>(enclosingContext), std::move(token)),
      // Parameters and result type.
      parameters(std::move(parameters)), returnType(std::move(returnType)),
      // The symbol.
      symbolName(functionSymbolName(text, enclosingContext)) {
  // Scope facts, in this order. The result type is the scope's member
  // text: return statements read it back.
  context->markFunctionScope();
  context->setCurrentFunctionSymbol(symbolName);
  for (const auto &parameter : this->parameters) {
    context->declareParameter(parameter.name, parameter.type);
    if (parameter.readonly) context->markReadonlyVariable(parameter.name);
  }
  context->setCurrentMemberName(declaredResultOf(this->returnType));
}

FunctionNode::~FunctionNode() = default;

std::shared_ptr<AbstractNode> FunctionNode::foldConstants() { return foldChildStatements(*this); }

void FunctionNode::generateILCode(std::ostream &out) { emitDefinition(out, false); }

void FunctionNode::generateWeakDefinition(std::ostream &out) { emitDefinition(out, true); }

std::string FunctionNode::contextFunctionName() const {
  if (duplicateIndex <= 1) return symbolName;
  return symbolName + "__dup" + std::to_string(duplicateIndex);
}

void FunctionNode::setDuplicateIndex(std::uint64_t index) {
  duplicateIndex = index;
  if (context) context->setCurrentFunctionSymbol(contextFunctionName());
}

void FunctionNode::setParameterTypes(const std::vector<std::string> &types) {
  if (types.empty() || types.size() != parameters.size()) return;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    parameters[i].type = types[i];
    parameters[i].typeText = types[i];
    if (context) context->setVariableType(parameters[i].name, types[i]);
  }
}

void FunctionNode::setReturnType(const std::string &type) {
  returnType = type;
  if (context) context->setCurrentMemberName(declaredResultOf(returnType));
}

void FunctionNode::setSymbolName(const std::string &symbol) {
  symbolName = symbol;
  if (context) context->setCurrentFunctionSymbol(contextFunctionName());
}

} // namespace zolv::compiler
