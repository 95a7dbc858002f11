// The dispatch of expression typing by node class, the typing of literal and
// name values, and the operations the typing rules share.
#include "compiler/semantic/typing/TypingDispatch.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/IdentifierTyping.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/sources/ClassLoader.h"
#include "query/QueryExpressionNode.h"

namespace zolv::compiler {

// Goes from the type of "this" to its instance, then to the superclass of that instance, which is
// instantiated in turn. An empty result means there is no "this", no type for it or no superclass.
// The context must not be null; inferExpressionTypeImpl has checked it before this is reached
// through a value node.
std::string superExpressionType(const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (!context->isVariableDeclared("this")) return {};
  std::string self = context->variableType("this");
  if (self.empty()) return {};
  self = ClassLoader::instantiateTypeName(self, context, token);
  const std::string superclass = context->superClassOf(self);
  if (superclass.empty()) return {};
  return ClassLoader::instantiateTypeName(superclass, context, token);
}

namespace dispatch_detail {

// Both the node class and the token kind must match: a literal is a value node too, but cannot be
// part of a name. A null node gives false.
bool isIdentifierValue(const std::shared_ptr<AbstractNode> &node) {
  return node && dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr && node->token &&
         node->token->type == TokenTypes::IDENTIFIER;
}

// The value rules: literals by their token kind, then super and names.
std::string valueExpressionType(const std::shared_ptr<ExpressionNode> &node) {
  const TokenPtr &token = node->token;
  if (!token) return {};
  const std::shared_ptr<Context> &context = node->context;
  // Most literal kinds are settled by the token alone. A keyword other than true, false and null
  // leaves the switch and reaches the tests below it.
  switch (token->type) {
    case TokenTypes::INT_VALUE: return checkedIntLiteralType(token);
    case TokenTypes::FLOAT_VALUE: return floatLiteralType(token->text);
    case TokenTypes::STRING: return "String";
    case TokenTypes::REGEX: return regexLiteralType(context, token);
    case TokenTypes::CHAR: return "Char";
    case TokenTypes::CODE_UNIT: return "CodeUnit";
    case TokenTypes::KEYWORD:
      if (token->text == "true" || token->text == "false") return "Boolean";
      // null has no type of its own; the empty text stands for "no type known" throughout this
      // dispatch.
      if (token->text == "null") return {};
      break;
    default: break;
  }
  // Tested by text, whatever the token kind, and ahead of the identifier rule, so that super is
  // not looked up as a variable name.
  if (token->text == "super") return superExpressionType(context, token);
  if (token->type == TokenTypes::IDENTIFIER) return identifierExpressionType(context, token, token->text);
  return {};
}

}  // namespace dispatch_detail

// The first matching node class decides, and an empty text means the type is not known. Queries
// and single-evaluation nodes come before the context check because their answer does not use the
// node's own context.
std::string inferExpressionTypeImpl(const std::shared_ptr<ExpressionNode> &node) {
  // No node.
  if (!node) return {};
  // A query: its result element type.
  if (const auto *query = dynamic_cast<const zql::QueryExpressionNode *>(node.get())) {
    // A projection type "Int" gives "zolv.data.Query<Int>". Without a projection type the whole
    // query stays untyped, rather than getting a name with an empty argument.
    return query->projectionType.empty() ? std::string() : "zolv.data.Query<" + query->projectionType + ">";
  }
  // A single-evaluation node has its operand's type.
  if (const auto *single = dynamic_cast<const SingleEvaluationExpressionNode *>(node.get())) {
    return inferExpressionType(single->operand);
  }
  // Nothing can be named without a Context.
  if (!node->context) return {};
  // Literals and names.
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr) {
    return dispatch_detail::valueExpressionType(node);
  }
  // Calls: parser markers and built-in names first, then calls by name.
  if (auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node)) {
    if (!call->token) return {};
    std::string type;
    // A true return settles the call even if the type is empty; the lookup by callee name runs
    // only after false.
    if (callMarkerExpressionType(call, type)) return type;
    return calleeNameExpressionType(call);
  }
  // Member access and method calls; every other operator.
  if (auto operatorNode = std::dynamic_pointer_cast<OperatorExpressionNode>(node)) {
    // A "." node with another number of children is left to the general operator rules.
    if (operatorNode->text == "." && operatorNode->children.size() == 2) {
      return memberOrMethodExpressionType(operatorNode);
    }
    return operatorExpressionType(operatorNode);
  }
  // The common type of a conditional's two values.
  if (dynamic_cast<const ConditionalExpressionNode *>(node.get()) != nullptr) {
    if (node->children.size() != 3) return {};
    // Children 0 and 2 supply the type; child 1 is not looked at. A child that is not an
    // ExpressionNode is passed on as null by the cast.
    return commonOperandType(node->context, std::dynamic_pointer_cast<ExpressionNode>(node->children[0]),
                             std::dynamic_pointer_cast<ExpressionNode>(node->children[2]));
  }
  // Any other node.
  return {};
}

// ---- Shared operations ------------------------------------------------------------

bool isLoadableOrKnownType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  if (!context || type.empty()) return false;
  // Asking may load the class. The second test accepts names the Context knows although no class
  // could be loaded for them.
  return ClassLoader::ensureClassLoaded(type, context, token) || context->isKnownType(type);
}

bool isTupleTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  // The comparison uses the resolved full name, so a class named Tuple in another package does not
  // count.
  return ClassLoader::resolveTypeName(type, context, token) == "zolv.collections.Tuple";
}

bool isAssignableIfKnown(const std::shared_ptr<Context> &context, const std::string &target,
                         const std::string &source) {
  // False also covers "not known": an empty type on either side gives no answer about
  // compatibility, so callers cannot read false as proof of a mismatch.
  if (!context || target.empty() || source.empty()) return false;
  return context->isAssignable(target, source);
}

std::string instantiateIfGeneric(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &type) {
  // Text without "<" is returned without asking the loader, even if it names a generic class. For
  // the rest the loader's answer is passed on as it is, empty included, unlike in
  // instantiatedOrSelf.
  if (type.find('<') == std::string::npos) return type;
  return ClassLoader::instantiateTypeName(type, context, token);
}

bool isArrayListTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  const std::string resolved = ClassLoader::resolveTypeName(type, context, token);
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(resolved);
  // A table row with a representation has the last word, also when it says no. Otherwise the last
  // name segment decides, so an unlisted "app.ArrayList" is accepted through "ArrayList".
  if (row != nullptr && !row->representation.empty()) return row->representation == "ArrayList";
  const std::size_t dot = resolved.rfind('.');
  return (dot == std::string::npos ? resolved : resolved.substr(dot + 1)) == "ArrayList";
}

bool isArrayListSyncTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                             const std::string &type) {
  const std::string resolved = ClassLoader::resolveTypeName(type, context, token);
  if (resolved == "zolv.collections.ArrayListSync") return true;
  const std::size_t dot = resolved.rfind('.');
  const std::string_view simple =
      dot == std::string::npos ? std::string_view(resolved) : std::string_view(resolved).substr(dot + 1);
  // Outside the full name tested above, a generated instance is required, with the prefix of 17
  // characters. "zolv.collections.ArrayListSync__T_Int" passes; "app.ArrayListSync" does not,
  // although isArrayListTypeName would accept a plain ArrayList from any package not covered by
  // its table. The view points into resolved, which lives until the return.
  return simple.size() > 16 && simple.starts_with("ArrayListSync__T_");
}

bool genericArgumentsOf(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type,
                        std::vector<std::string> &arguments) {
  // A list that already has entries is kept and the type is not examined, so pass an empty one to
  // get the arguments of this type.
  if (!arguments.empty()) return true;
  std::vector<std::string> found;
  // The loader's record of the instance is tried first, then the generic signature. The list is
  // cleared in between and after a failure, so that entries left by an unsuccessful call are not
  // taken for arguments.
  if (!ClassLoader::genericInstanceArguments(type, found) || found.empty()) {
    found.clear();
    std::vector<std::string> parameters;
    if (!genericSignatureIfGeneric(type, context, token, parameters, found)) found.clear();
  }
  arguments = std::move(found);
  return !arguments.empty();
}

// Walks both sides, so a.b.c gives "a.b.c" whether it is grouped as (a.b).c or as a.(b.c). The
// name is written only on success; on false the caller's text is unchanged.
bool dottedNameOfExpression(const std::shared_ptr<AbstractNode> &node, std::string &name) {
  if (dispatch_detail::isIdentifierValue(node)) {
    name = node->token->text;
    return true;
  }
  if (!node || dynamic_cast<const OperatorExpressionNode *>(node.get()) == nullptr || node->text != "." ||
      node->children.size() != 2) {
    return false;
  }
  std::string left;
  std::string right;
  if (!dottedNameOfExpression(node->children[0], left) || !dottedNameOfExpression(node->children[1], right)) {
    return false;
  }
  name = left + "." + right;
  return true;
}

bool qualifiedNameOfExpression(const std::shared_ptr<AbstractNode> &node, std::string &name) {
  if (dispatch_detail::isIdentifierValue(node)) {
    name = node->token->text;
    return true;
  }
  // Stricter than dottedNameOfExpression: the right side must be a single identifier. (a.b).c is
  // accepted, a.(b.c) is refused.
  if (!node || dynamic_cast<const OperatorExpressionNode *>(node.get()) == nullptr || node->text != "." ||
      node->children.size() != 2 || !dispatch_detail::isIdentifierValue(node->children[1])) {
    return false;
  }
  std::string left;
  if (!qualifiedNameOfExpression(node->children[0], left)) return false;
  name = left + "." + node->children[1]->token->text;
  return true;
}

bool startsWithLowercaseOrUnderscore(std::string_view text) {
  // A registered name stem + "$" + name (a file-private type, written so only
  // by generated sources such as a generic instance's body) is a type or a
  // value by its own name, not by the file key in front of it.
  if (const std::size_t dollar = text.rfind('$'); dollar != std::string_view::npos && dollar + 1 < text.size()) {
    // For "key$Item" the test sees "Item" and gives false; for "Key$item" it gives true. A "$" at
    // the very end has no name after it, so such a text is tested from its first character.
    text.remove_prefix(dollar + 1);
  }
  return !text.empty() && (text.front() == '_' || (text.front() >= 'a' && text.front() <= 'z'));
}

std::string unquoteStringLiteral(const std::string &text) {
  // The length test keeps a lone quote character from counting as both ends. The quotes must be of
  // the same kind, and escapes inside the text are left as written.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::shared_ptr<ExpressionNode> unwrapNamedArgument(const std::shared_ptr<ExpressionNode> &node) {
  if (!node || dynamic_cast<const OperatorExpressionNode *>(node.get()) == nullptr || node->children.size() != 2 ||
      (node->text != ":" && node->text != "=")) {
    return node;
  }
  // The left side is tried first as the label: with names on both sides, "x: y" gives y. If just
  // the right side is a name, the left child is the value. The result is null when the chosen
  // child is not an ExpressionNode.
  if (dispatch_detail::isIdentifierValue(node->children[0])) {
    return std::dynamic_pointer_cast<ExpressionNode>(node->children[1]);
  }
  if (dispatch_detail::isIdentifierValue(node->children[1])) {
    return std::dynamic_pointer_cast<ExpressionNode>(node->children[0]);
  }
  // Neither side is a plain name, so there is no label to remove and the whole operator node
  // remains the argument.
  return node;
}

}  // namespace zolv::compiler
