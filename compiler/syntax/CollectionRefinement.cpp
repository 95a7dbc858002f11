// Element-type refinement of lists declared from an empty list literal.
#include "compiler/syntax/CollectionRefinement.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

namespace {

constexpr std::array<std::string_view, 4> listLiteralBuilders = {
    "__zolv_list_literal__",
    "__zolv_sync_list_literal__",
    "__zolv_linked_list_literal__",
    "__zolv_sync_linked_list_literal__",
};

bool isCallOf(const std::shared_ptr<ExpressionNode> &node) {
  return dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr && node->token &&
         node->token->type == TokenTypes::IDENTIFIER;
}

// Object spelled simply, qualified, or as a symbol.
bool isObjectTypeName(std::string_view type) { return type == "Object" || type == "zolv.Object"; }

// The element type written in T, or known for a generated instance of it.
std::string currentElementType(const std::string &type) {
  // Between the first '<' and the first '>' after it.
  if (const std::size_t open = type.find('<'); open != std::string::npos) {
    const std::size_t close = type.find('>', open + 1);
    const std::string_view inner = std::string_view(type).substr(
        open + 1, close == std::string::npos ? std::string_view::npos : close - open - 1);
    if (std::string element(trimWhitespaceView(inner)); !element.empty()) return element;
  }
  // The arguments registered for a generated instance.
  std::vector<std::string> arguments;
  if (ClassLoader::genericInstanceArguments(type, arguments) && !arguments.empty() && !arguments.front().empty()) {
    return arguments.front();
  }
  // The argument spelled in an instance name ("__T_" + argument + "__" ...).
  const std::size_t marker = type.find("__T_");
  if (marker == std::string::npos) return {};
  const std::size_t start = marker + 4;
  const std::size_t end = type.find("__", start);
  std::string argument = type.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return argument == "zolv_Object" ? std::string("Object") : argument;
}

// No element type yet: none, or Object.
bool isOpenElementType(const std::string &element) {
  if (element.empty()) return true;
  std::string_view base = std::string_view(element).substr(0, element.find('<'));
  if (const std::size_t dot = base.find('.'); dot != std::string_view::npos) base.remove_prefix(dot + 1);
  return base == "Object";
}

} // namespace

bool isEmptyListLiteral(const std::shared_ptr<ExpressionNode> &expression) {
  if (!isCallOf(expression) || !expression->children.empty()) return false;
  for (std::string_view builder : listLiteralBuilders) {
    if (expression->token->text == builder) return true;
  }
  return false;
}

void refineEmptyListElementType(const std::shared_ptr<ExpressionNode> &expression,
                                const std::shared_ptr<Context> &context) {
  // Receiver.append(...) or receiver.add(...) on a plain name.
  if (!context || !isCallOf(expression)) return;
  const std::string &callee = expression->token->text;
  const std::size_t dot = callee.rfind('.');
  if (dot == std::string::npos || dot == 0) return;
  const std::string receiver = callee.substr(0, dot);
  const std::string_view method = std::string_view(callee).substr(dot + 1);
  if (receiver.find('.') != std::string::npos || (method != "append" && method != "add")) return;
  // One argument, not a comma list.
  if (expression->children.size() != 1) return;
  const auto argument = std::dynamic_pointer_cast<ExpressionNode>(expression->children.front());
  if (!argument || (dynamic_cast<const OperatorExpressionNode *>(argument.get()) != nullptr && argument->text == ",")) {
    return;
  }
  // A variable declared from an empty list literal.
  if (!context->isVariableDeclared(receiver) || !context->isEmptyListLiteralVariable(receiver)) return;
  // Of a list class.
  const std::string type = context->variableType(receiver);
  const std::string base(trimWhitespaceView(std::string_view(type).substr(0, type.find('<'))));
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(base);
  if (row == nullptr || row->kind != CollectionKind::List) return;
  // Whose element type is still open.
  if (!isOpenElementType(currentElementType(type))) return;
  // The argument's static type; a constructor call names its class.
  std::string argumentType = inferExpressionType(argument);
  if ((argumentType.empty() || isObjectTypeName(argumentType)) && isCallOf(argument) &&
      !argument->token->text.empty() && argument->token->text.front() >= 'A' && argument->token->text.front() <= 'Z') {
    argumentType = argument->token->text;
  }
  // The list class of that element type.
  if (argumentType.empty() || argumentType == "Void" || isObjectTypeName(argumentType)) return;
  context->setVariableType(receiver, std::string(row->qualifiedName) + "<" + argumentType + ">");
}

} // namespace zolv::compiler
