// Checks of expressions before code generation: declared values against
// their types, and the bindings of lambdas and comprehensions.
#include "compiler/semantic/checks/DeclarationChecks.h"

#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/semantic/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/CompilerException.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>
#include <string_view>

namespace zolv::compiler {

namespace expression_checks_detail {

constexpr std::string_view kLambdaMarker = "__zolv_lambda_expr__";

bool isComprehensionMarker(std::string_view text) {
  return text.size() > 7 && text.starts_with("__zolv_") && text.ends_with("_comprehension__");
}

std::string displayedType(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  std::string shown = ClassLoader::displayTypeName(type, context, token);
  return shown.empty() ? type : shown;
}

// The concrete name of a type text; the text itself when instantiation gives none.
std::string concreteTypeName(const std::string &type, const std::shared_ptr<Context> &context, const TokenPtr &token) {
  std::string concrete = ClassLoader::instantiateTypeName(type, context, token);
  return concrete.empty() ? type : concrete;
}

// "Bool" is the short spelling of Boolean; the Context knows only the long one.
std::string withLongBooleanName(std::string type) {
  if (type == "Bool") return "Boolean";
  if (type == "zolv.Bool") return "zolv.Boolean";
  return type;
}

std::string unquoted(std::string text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

}  // namespace expression_checks_detail

void validateStaticIdentifiers(const std::string &label, const std::string &type,
                               const std::shared_ptr<ExpressionNode> &value, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token, bool strict) {
  using namespace expression_checks_detail;
  // 1. What is checked, and where it is reported.
  if (!value || !context || type.empty()) return;
  const TokenPtr position = value->token ? value->token : token;
  const auto fail = [&](const std::string &message) {
    throw CompilerException(position, message, CompilerException::TypeErrorKind);
  };
  // 2. The literal null.
  if (value->token && value->token->type == TokenTypes::KEYWORD && value->token->text == "null") {
    if (classifyPrimitiveTypeName(type)) fail(label + " must be a " + displayedType(type, context, position) + " (not null)");
    return;
  }
  // 3. The value's static type.
  const std::string inferred = inferExpressionType(value);
  if (inferred.empty() || inferred == "Void") {
    if (!strict) return;
    const bool isIdentifier = dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr && value->token &&
                              value->token->type == TokenTypes::IDENTIFIER;
    if (isIdentifier) fail("Unknown identifier '" + value->token->text + "'");
    fail(label + " must be a statically typed expression");
  }
  // 4. Refined against the declared type; both made concrete.
  const std::string refined = inferExpressionTypeWithExpected(value, type, inferred);
  const std::string actual = refined.empty() ? inferred : refined;
  std::string expectedConcrete;
  std::string actualConcrete;
  try {
    expectedConcrete = withLongBooleanName(concreteTypeName(type, context, position));
    actualConcrete = withLongBooleanName(concreteTypeName(actual, context, position));
  } catch (const CompilerException &) {
    if (strict) throw;
    return;
  }
  // 5. Assignable, or an integer literal within the declared integer type.
  if (context->isAssignable(expectedConcrete, actualConcrete)) return;
  if (isIntegerTypeName(type) && dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr &&
      integerLiteralFitsInType(value->token, type)) {
    return;
  }
  fail(label + " must be a " + displayedType(type, context, position) + " (not a " +
       displayedType(actual, context, position) + ")");
}

bool scopeRedefinitionCheck(std::vector<std::string> &boundNames, const std::shared_ptr<Context> &context,
                            bool inLambda, const TokenPtr &token, const std::string &name) {
  if (name.empty()) return false;
  const bool inList = std::find(boundNames.begin(), boundNames.end(), name) != boundNames.end();
  const bool inScope = context && (context->isDeclaredInThisScope(name) || context->isDeclaredInOuterBlock(name));
  if (inLambda && (inList || inScope)) {
    TokenPtr position = token ? std::make_shared<Token>(*token) : nullptr;
    if (position) position->text = name;
    throw CompilerException(position,
                            "Variable \"" + name + "\" is already declared in an enclosing scope and cannot be redefined.",
                            CompilerException::TypeErrorKind);
  }
  if (inList || inScope) return true;
  boundNames.push_back(name);
  return false;
}

void validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context,
                          std::vector<std::string> &boundNames) {
  using namespace expression_checks_detail;
  if (!node) return;
  const TokenPtr &token = node->token;
  const bool isCall = token && token->isCall && dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr;
  const bool isLambda = isCall && node->text == kLambdaMarker;
  const bool isComprehension = isCall && isComprehensionMarker(node->text);
  if (!isLambda && !isComprehension) {
    for (const auto &child : node->children) validateBindingShape(child, context, boundNames);
    return;
  }
  const auto &children = node->children;
  const bool isMap = isComprehension && node->text.find("map_comprehension__") != std::string::npos;
  const std::size_t required = isLambda ? 1 : (isMap ? 5 : 3);
  if (children.size() < required) {
    throw CompilerException(token, "Invalid binding expression shape", CompilerException::SyntaxErrorKind);
  }
  const std::size_t saved = boundNames.size();
  if (isLambda) {
    for (std::size_t i = 0; i + 1 < children.size(); ++i) {
      const TokenPtr &parameter = children[i]->token;
      const std::string name = unquoted(parameter ? parameter->text : children[i]->text);
      scopeRedefinitionCheck(boundNames, context, true, parameter, name);
    }
    validateBindingShape(children.back(), context, boundNames);
  } else {
    validateBindingShape(children[0], context, boundNames);
    const std::size_t bindingCount = isMap ? 2 : 1;
    for (std::size_t b = 1; b <= bindingCount; ++b) {
      const TokenPtr &bindingToken = children[b]->token;
      auto *bindings = dynamic_cast<ComprehensionBindingToken *>(bindingToken.get());
      if (!isMap) {
        if (bindings == nullptr) continue;
        bindings->bindsExistingVariable.resize(bindings->bindings.size(), false);
        for (std::size_t i = 0; i < bindings->bindings.size(); ++i) {
          const TokenPtr &binding = bindings->bindings[i];
          bindings->bindsExistingVariable[i] =
              binding && scopeRedefinitionCheck(boundNames, context, false, binding, binding->text);
        }
        continue;
      }
      const bool existing = bindingToken && scopeRedefinitionCheck(boundNames, context, false, bindingToken,
                                                                   bindingToken->text);
      if (bindings != nullptr) {
        if (bindings->bindsExistingVariable.empty()) bindings->bindsExistingVariable.resize(1, false);
        bindings->bindsExistingVariable[0] = existing;
      }
    }
    for (std::size_t i = bindingCount + 1; i < children.size(); ++i) {
      validateBindingShape(children[i], context, boundNames);
    }
  }
  boundNames.resize(saved);
}

// The member checks of dotted names come with member lowering; until then a
// global initialiser that names one is refused rather than left unchecked.
void validateDottedReference(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &) {
  throw CompilerException(expression ? expression->token : nullptr,
                          "Checks of dotted names are not available in this build",
                          CompilerException::GeneralErrorKind);
}

} // namespace zolv::compiler
