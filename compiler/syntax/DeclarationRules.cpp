#include "compiler/syntax/DeclarationRules.h"

#include "compiler/codegen/ClassNode.h"
#include "compiler/codegen/FunctionNode.h"
#include "compiler/codegen/FunctionParam.h"
#include "compiler/codegen/MethodNode.h"
#include "compiler/codegen/ReturnNode.h"
#include "compiler/codegen/ValueExpressionNode.h"
#include "compiler/syntax/StatementSupport.h"

#include <algorithm>

namespace zolv::compiler {

namespace {

bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::string literalValueType(const AbstractNode &value) {
  const auto *literal = dynamic_cast<const ValueExpressionNode *>(&value);
  if (literal == nullptr || !literal->isLiteral || !literal->token) return "Object";
  const Token &token = *literal->token;
  switch (token.type) {
  case TokenTypes::INT_VALUE:
    return "Int";
  case TokenTypes::FLOAT_VALUE:
    return "Double";
  case TokenTypes::STRING:
    return "String";
  case TokenTypes::CHAR:
    return "Char";
  case TokenTypes::CODE_UNIT:
    return "CodeUnit";
  case TokenTypes::KEYWORD:
    return token.text == "true" || token.text == "false" ? "Boolean" : "Object";
  default:
    return "Object";
  }
}

namespace {

void collectReturnTypes(const AbstractNode &node, std::vector<std::string> &types) {
  for (const auto &child : node.children) {
    if (!child) continue;
    if (dynamic_cast<const FunctionNode *>(child.get()) || dynamic_cast<const MethodNode *>(child.get())) continue;
    if (dynamic_cast<const ReturnNode *>(child.get()) != nullptr) {
      types.push_back(child->children.empty() ? std::string("Void") : literalValueType(*child->children.front()));
      continue;
    }
    collectReturnTypes(*child, types);
  }
}

bool sameShape(const std::vector<FunctionParam> &a, const std::vector<FunctionParam> &b) {
  const ParameterProjection left = projectParameters(a);
  const ParameterProjection right = projectParameters(b);
  return left.types == right.types && left.positionalVariadicIndex == right.positionalVariadicIndex &&
         left.namedVariadicIndex == right.namedVariadicIndex;
}

} // namespace

bool hasModifier(const std::vector<std::string> &modifiers, std::string_view word) {
  return std::find(modifiers.begin(), modifiers.end(), word) != modifiers.end();
}

std::int32_t visibilityCode(const std::vector<std::string> &modifiers) {
  for (const std::string &word : modifiers) {
    if (word == "private") return VisibilityPrivate;
    if (word == "protected") return 2;
    if (word == "package") return 1;
    if (word == "public") return VisibilityPublic;
  }
  return VisibilityPublic;
}

bool mentionsGenericParameter(std::string_view typeText, const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    if (name.empty()) continue;
    for (std::size_t at = typeText.find(name); at != std::string_view::npos; at = typeText.find(name, at + 1)) {
      const bool startsWord = at == 0 || !isWordCharacter(typeText[at - 1]);
      const std::size_t end = at + name.size();
      const bool endsWord = end == typeText.size() || !isWordCharacter(typeText[end]);
      if (startsWord && endsWord) return true;
    }
  }
  return false;
}

ParameterProjection projectParameters(const std::vector<FunctionParam> &parameters) {
  ParameterProjection projection;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const FunctionParam &parameter = parameters[i];
    projection.names.push_back(parameter.name);
    projection.types.push_back(parameter.type);
    projection.defaults.push_back(parameter.defaultValueTokens);
    projection.notnull.push_back(parameter.notnull);
    projection.passingModes.push_back(static_cast<char>(parameter.passingMode));
    if (parameter.positionalVariadic && !projection.positionalVariadic) {
      projection.positionalVariadic = true;
      projection.positionalVariadicIndex = static_cast<std::int32_t>(i);
    }
    if (parameter.namedVariadic && !projection.namedVariadic) {
      projection.namedVariadic = true;
      projection.namedVariadicIndex = static_cast<std::int32_t>(i);
    }
  }
  return projection;
}

std::string classTypeNameWithParameters(const ClassNode &node) {
  if (node.genericParameters.empty()) return node.text;
  std::string text = node.text + "<";
  for (std::size_t i = 0; i < node.genericParameters.size(); ++i) {
    if (i != 0) text += ", ";
    text += node.genericParameters[i].name;
  }
  return text + ">";
}

bool hasDuplicateConstructor(const ClassNode &node, const std::vector<FunctionParam> &parameters) {
  return std::any_of(node.children.begin(), node.children.end(), [&](const auto &child) {
    const auto *method = dynamic_cast<const MethodNode *>(child.get());
    return method != nullptr && method->isConstructor && sameShape(method->parameters, parameters);
  });
}

bool hasDuplicateMethod(const ClassNode &node, const std::string &name, std::size_t genericCount,
                        const std::vector<FunctionParam> &parameters) {
  return std::any_of(node.children.begin(), node.children.end(), [&](const auto &child) {
    const auto *method = dynamic_cast<const MethodNode *>(child.get());
    return method != nullptr && !method->isConstructor && method->text == name &&
           method->genericParameters.size() == genericCount && sameShape(method->parameters, parameters);
  });
}

std::string inferFunctionReturnType(const AbstractNode &body) {
  std::vector<std::string> types;
  collectReturnTypes(body, types);
  if (types.empty()) return "Void";
  const bool allEqual = std::all_of(types.begin(), types.end(), [&](const auto &type) { return type == types.front(); });
  return allEqual ? types.front() : "Object";
}

} // namespace zolv::compiler
