#include "compiler/semantic/generics/BodySubstitution.h"

#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/expressions/StringLiteralText.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/codegen/statements/SyntaxTreeParts.h"
#include "compiler/semantic/generics/TypeShapes.h"
#include "compiler/semantic/typing/ExpressionTyping.h"

#include <string_view>

namespace zolv::compiler {

namespace body_substitution_detail {

constexpr std::string_view typeExpressionMarker = "__zolv_typeexpr__";
constexpr std::string_view castMarker = "__zolv_cast__";

bool isIdentifierNode(const AbstractNode &node) { return node.token && node.token->type == TokenTypes::IDENTIFIER; }

// Replaces the token text (and the node text that mirrors it).
void replaceTokenText(AbstractNode &node, std::string text) {
  if (node.text == node.token->text) node.text = text;
  node.token->text = std::move(text);
}

// The text after the marker substituted; the marker kept.
void substituteAfterMarker(AbstractNode &node, std::string_view marker, const std::vector<std::string> &names,
                           const std::vector<std::string> &arguments) {
  const std::string rest = node.token->text.substr(marker.size());
  std::string substituted = substituteGenericParameters(rest, names, arguments);
  if (substituted != rest) replaceTokenText(node, std::string(marker) + substituted);
}

void substituteGenericHeadOf(AbstractNode &node, const std::vector<std::string> &names,
                             const std::vector<std::string> &arguments) {
  std::string substituted = substituteInGenericHead(node.token->text, names, arguments);
  if (substituted != node.token->text) replaceTokenText(node, std::move(substituted));
}

void substituteDeclaration(DeclarationNode &declaration, const std::vector<std::string> &names,
                           const std::vector<std::string> &arguments) {
  // The declared type.
  std::string declared = substituteTypeParametersAndArrays(declaration.declaredType, names, arguments);
  if (declared != declaration.declaredType) {
    declaration.declaredType = declared;
    if (declaration.context) declaration.context->setVariableType(declaration.text, declared);
  }
  // An auto-typed variable takes its initializer's type.
  if (declaration.declaredType != AutoTypedMarker) return;
  auto initializer = declaration.firstChildExpression();
  if (!initializer) return;
  const std::string inferred = inferExpressionType(initializer);
  if (inferred.empty() || inferred == AutoTypedMarker || inferred == "Void") return;
  declaration.declaredType = substituteGenericParameters(inferred, names, arguments);
  if (declaration.context) declaration.context->setVariableType(declaration.text, declaration.declaredType);
}

// The declared parameter and result types of a lambda.
void substituteLambdaSignature(LambdaExpressionToken &lambda, const std::vector<std::string> &names,
                               const std::vector<std::string> &arguments) {
  for (std::string &type : lambda.parameterTypes) type = substituteTypeParametersAndArrays(type, names, arguments);
  for (std::string &type : lambda.resolvedParameterTypes) {
    type = substituteTypeParametersAndArrays(type, names, arguments);
  }
  lambda.returnType = substituteTypeParametersAndArrays(lambda.returnType, names, arguments);
  lambda.resolvedReturnType = substituteTypeParametersAndArrays(lambda.resolvedReturnType, names, arguments);
}

void substituteLoopVariables(ForNode &loop, const std::vector<std::string> &names,
                             const std::vector<std::string> &arguments) {
  for (ForLoopVariable &variable : loop.loopVariables) {
    if (!variable.hasExplicitType) continue;
    std::string substituted = substituteTypeParametersAndArrays(variable.type, names, arguments);
    if (substituted == variable.type) continue;
    variable.type = std::move(substituted);
    if (loop.context) loop.context->setVariableType(variable.name, variable.type);
  }
}

bool isTypeBuiltinCall(const std::string &callee) {
  return callee == "type" || callee == "Application.type" || callee == "zolv.Application.type";
}

}  // namespace body_substitution_detail

void substituteTypeParametersInTree(const std::shared_ptr<AbstractNode> &node, const std::vector<std::string> &names,
                                    const std::vector<std::string> &typeArguments) {
  using namespace body_substitution_detail;
  if (!node) return;
  // A value whose identifier is a type expression or carries generic arguments.
  if (std::dynamic_pointer_cast<ValueExpressionNode>(node) && isIdentifierNode(*node)) {
    if (node->token->text.starts_with(typeExpressionMarker)) {
      substituteAfterMarker(*node, typeExpressionMarker, names, typeArguments);
    } else if (hasGenericArgumentList(node->token->text)) {
      substituteGenericHeadOf(*node, names, typeArguments);
    }
  }
  // A formatted string literal: its embedded expressions, parsed when it is
  // lowered, get the same substitution then.
  if (auto literal = std::dynamic_pointer_cast<ValueExpressionNode>(node);
      literal && isFormattedStringLiteralToken(literal->token)) {
    literal->embeddedExpressionRewrites.push_back(
        [names, typeArguments](const std::shared_ptr<AbstractNode> &expression) {
          substituteTypeParametersInTree(expression, names, typeArguments);
        });
  }
  // The scope's member name.
  if (node->context) {
    const std::string member = node->context->currentMemberName();
    const std::string substituted = substituteGenericParameters(member, names, typeArguments);
    if (!substituted.empty() && substituted != member) node->context->setCurrentMemberName(substituted);
  }
  // A declaration.
  if (auto declaration = std::dynamic_pointer_cast<DeclarationNode>(node)) {
    substituteDeclaration(*declaration, names, typeArguments);
  }
  // The type operand of "is" and "isnot".
  if (std::dynamic_pointer_cast<OperatorExpressionNode>(node) && node->token &&
      (node->token->text == "is" || node->token->text == "isnot") && node->children.size() == 2) {
    substituteTypeParameterIdentifiers(node->children[1], names, typeArguments);
  }
  // A lambda's signature.
  if (auto *lambda = dynamic_cast<LambdaExpressionToken *>(node->token.get());
      lambda != nullptr && std::dynamic_pointer_cast<CallableExpressionNode>(node)) {
    substituteLambdaSignature(*lambda, names, typeArguments);
  }
  // A call: casts, explicit generic calls, the arguments of type(...).
  if (std::dynamic_pointer_cast<CallableExpressionNode>(node) && isIdentifierNode(*node)) {
    if (node->token->text.starts_with(castMarker)) {
      substituteAfterMarker(*node, castMarker, names, typeArguments);
    } else {
      substituteGenericHeadOf(*node, names, typeArguments);
    }
    if (isTypeBuiltinCall(node->token->text)) {
      for (const auto &argument : node->children) substituteTypeParameterIdentifiers(argument, names, typeArguments);
    }
  }
  // The declared types of a for loop's variables.
  if (auto loop = std::dynamic_pointer_cast<ForNode>(node)) substituteLoopVariables(*loop, names, typeArguments);
  // Every part below: the children, an if's condition and else branch,
  // and the parts other statements keep outside their children.
  for (const auto &part : directSyntaxParts(*node)) substituteTypeParametersInTree(part, names, typeArguments);
}

std::vector<std::string> genericParameterNamesOf(const GenericMethodDeclaration &declaration) {
  std::vector<std::string> names;
  for (const GenericParameterEntry &entry : declaration.genericParameters) names.push_back(entry.name);
  return names;
}

std::vector<std::vector<TokenPtr>> substituteTypeParametersInDefaults(const std::vector<std::vector<TokenPtr>> &defaults,
                                                                     const std::vector<std::string> &names,
                                                                     const std::vector<std::string> &typeArguments) {
  std::vector<std::vector<TokenPtr>> result = defaults;
  if (names.empty() || typeArguments.empty()) return result;
  for (std::vector<TokenPtr> &tokens : result) {
    for (TokenPtr &token : tokens) {
      if (!token || token->type != TokenTypes::IDENTIFIER) continue;
      std::string substituted = substituteInGenericHead(token->text, names, typeArguments);
      if (substituted == token->text) continue;
      auto rewritten = std::make_shared<Token>(*token);
      rewritten->text = std::move(substituted);
      token = std::move(rewritten);
    }
  }
  return result;
}

void substituteTypeParametersInDefaults(std::vector<FunctionParam> &parameters, const std::vector<std::string> &names,
                                        const std::vector<std::string> &typeArguments) {
  std::vector<std::vector<TokenPtr>> defaults;
  for (const FunctionParam &parameter : parameters) defaults.push_back(parameter.defaultValueTokens);
  defaults = substituteTypeParametersInDefaults(defaults, names, typeArguments);
  for (std::size_t i = 0; i < parameters.size(); ++i) parameters[i].defaultValueTokens = std::move(defaults[i]);
}

void substituteTypeParameterIdentifiers(const std::shared_ptr<AbstractNode> &node,
                                        const std::vector<std::string> &names,
                                        const std::vector<std::string> &typeArguments) {
  using namespace body_substitution_detail;
  if (!node) return;
  if (std::dynamic_pointer_cast<ValueExpressionNode>(node) && isIdentifierNode(*node)) {
    std::string substituted = substituteGenericParameters(node->token->text, names, typeArguments);
    if (substituted != node->token->text) replaceTokenText(*node, std::move(substituted));
  }
  for (const auto &part : directSyntaxParts(*node)) substituteTypeParameterIdentifiers(part, names, typeArguments);
}

}  // namespace zolv::compiler
