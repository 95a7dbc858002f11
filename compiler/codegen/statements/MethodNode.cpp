/*
 * Builds the node and the scope Context that other code asks about a method. Construction declares
 * the parameters in that scope and stores the result type and the method's symbol there. The
 * setters then change the node's fields and the scope together, so writing returnType, parameters
 * or duplicateIndex directly leaves the Context with the old values. The node writes no IR of its
 * own.
 */
#include "compiler/codegen/statements/MethodNode.h"

#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"

namespace zolv::compiler {

namespace {

// "__zolv_method_" + owner class ("anonymous" without one) + "$" + name, both
// in identifier form.
std::string methodScopeSymbol(const std::string &name, const std::shared_ptr<Context> &enclosingContext) {
  std::string owner = enclosingContext ? enclosingContext->currentClassName() : std::string();
  if (owner.empty()) owner = "anonymous";
  std::string symbol = "__zolv_method_";
  appendSanitizedIdentifier(symbol, owner);
  symbol += '$';
  appendSanitizedIdentifier(symbol, name);
  return symbol;
}

} // namespace

MethodNode::MethodNode(std::string name, std::string returnType, std::vector<FunctionParam> parameters,
                       std::vector<std::string> modifiers, std::vector<std::shared_ptr<AnnotationNode>> annotations,
                       bool isConstructor, const std::shared_ptr<Context> &enclosingContext, TokenPtr token)
    // 1-2. The method's own scope under the class body's scope.
    : AbstractNode(std::move(name), std::make_shared<Context>(enclosingContext), std::move(token)),
      // Copies and flags.
      returnType(std::move(returnType)), parameters(std::move(parameters)), modifiers(std::move(modifiers)),
      annotations(std::move(annotations)), isConstructor(isConstructor),
      // The scope symbol.
      symbolName(methodScopeSymbol(text, enclosingContext)) {
  // Scope facts, in this order. The result type is the scope's member
  // text: return statements read it back.
  context->markFunctionScope();
  // Runs in the constructor body because it reads symbolName and duplicateIndex, which have to be
  // initialized first. The index is still 1 here, so the bare symbol is recorded.
  refreshContextFunctionName();
  // The this-> is needed: the constructor argument of the same name has been moved from and no
  // longer holds the list.
  for (const auto &parameter : this->parameters) {
    context->declareParameter(parameter.name, parameter.type);
    if (parameter.readonly) context->markReadonlyVariable(parameter.name);
  }
  context->setCurrentMemberName(this->returnType);
}

MethodNode::~MethodNode() = default;

std::shared_ptr<AbstractNode> MethodNode::foldConstants() { return foldChildStatements(*this); }

void MethodNode::generateILCode(std::ostream &) {}

void MethodNode::refreshContextFunctionName() {
  if (!context) return;
  // Index 1 keeps the bare symbol. With symbolName __zolv_method_A$f, index 2 records
  // __zolv_method_A$f__dup2.
  if (duplicateIndex <= 1) {
    context->setCurrentFunctionSymbol(symbolName);
    return;
  }
  context->setCurrentFunctionSymbol(symbolName + "__dup" + std::to_string(duplicateIndex));
}

void MethodNode::setDuplicateIndex(std::uint64_t index) {
  if (index == duplicateIndex) return;
  duplicateIndex = index;
  refreshContextFunctionName();
}

// Rewrites type and typeText together and retypes the variable the constructor declared, so node
// and scope keep agreeing.
void MethodNode::setParameterTypes(const std::vector<std::string> &types) {
  if (types.size() != parameters.size()) return;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    parameters[i].type = types[i];
    parameters[i].typeText = types[i];
    if (context) context->setVariableType(parameters[i].name, types[i]);
  }
}

void MethodNode::setReturnType(const std::string &type) {
  returnType = type;
  if (context) context->setCurrentMemberName(returnType);
}

} // namespace zolv::compiler
