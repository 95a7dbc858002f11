// Checks of expressions before code generation: declared values against
// their types, and the bindings of lambdas and comprehensions.
#include "compiler/semantic/checks/DeclarationChecks.h"

#include "compiler/codegen/declarations/DeclarationFacts.h"
#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/module/GlobalTyping.h"
#include "compiler/codegen/module/ReplGlobalLookups.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/TypeNameText.h"

#include <algorithm>
#include <string_view>

namespace zolv::compiler {

namespace expression_checks_detail {

// Callee text that marks a call node as a lambda; validateBindingShape reads the last child of
// such a call as the body and the ones before it as parameters.
constexpr std::string_view kLambdaMarker = "__zolv_lambda_expr__";

// Matches by prefix and suffix, so "__zolv_map_comprehension__" is accepted while the lambda
// marker fails on the suffix.
bool isComprehensionMarker(std::string_view text) {
  return text.size() > 7 && text.starts_with("__zolv_") && text.ends_with("_comprehension__");
}

// Gives the spelling for messages and falls back to the type as passed when the loader has no
// display name.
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
  // Compares the whole name, so a Bool nested inside a generic argument list is left as it is.
  if (type == "Bool") return "Boolean";
  if (type == "zolv.Bool") return "zolv.Boolean";
  return type;
}

std::string unquoted(std::string text) {
  // Removes one pair of matching quotes and leaves escapes alone. The size test keeps a lone quote
  // character intact, since its front and back are the same character.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

}  // namespace expression_checks_detail

// Checks a declared value against its type in stages: null, inference, list literals, then
// assignability. The label opens the type messages. The strict flag decides whether a value whose
// type cannot be determined is an error or is let through.
void SemanticParseTimeChecks::validateStaticIdentifiers(const std::string &label, const std::string &type,
                               const std::shared_ptr<ExpressionNode> &value, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token, bool strict) {
  using namespace expression_checks_detail;
  // What is checked, and where it is reported.
  if (!value || !context || type.empty()) return;
  const TokenPtr position = value->token ? value->token : token;
  const auto fail = [&](const std::string &message) {
    throw CompilerException(position, message, CompilerException::TypeErrorKind);
  };
  // The literal null.
  if (value->token && value->token->type == TokenTypes::KEYWORD && value->token->text == "null") {
    // Null is refused for primitive types and accepted for other types. It is settled before
    // inference, so the strict rules below never see it.
    if (classifyPrimitiveTypeName(type)) fail(label + " must be a " + displayedType(type, context, position) + " (not null)");
    return;
  }
  // The value's static type.
  const std::string inferred = inferExpressionType(value);
  // Void counts as having no type. In strict mode a bare identifier gets its own message, because
  // an undeclared name is the likelier thing to report than a missing static type.
  if (inferred.empty() || inferred == "Void") {
    if (!strict) return;
    const bool isIdentifier = dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr && value->token &&
                              value->token->type == TokenTypes::IDENTIFIER;
    if (isIdentifier) fail("Unknown identifier '" + value->token->text + "'");
    fail(label + " must be a statically typed expression");
  }
  // A list literal given to an array type becomes that array; its
  // elements are checked when it is made.
  if (isListLiteralForArrayType(value, type, context, position)) return;
  // Refined against the declared type; both made concrete.
  const std::string refined = inferExpressionTypeWithExpected(value, type, inferred);
  const std::string actual = refined.empty() ? inferred : refined;
  std::string expectedConcrete;
  std::string actualConcrete;
  // Making either type concrete can throw. A strict check passes that error on, while a lenient
  // one gives up without judging the value.
  try {
    expectedConcrete = withLongBooleanName(concreteTypeName(type, context, position));
    actualConcrete = withLongBooleanName(concreteTypeName(actual, context, position));
  } catch (const CompilerException &) {
    if (strict) throw;
    return;
  }
  // Assignable, or an integer literal within the declared integer type.
  if (context->isAssignable(expectedConcrete, actualConcrete)) return;
  // Lets a literal through when its own type is not assignable but its value fits the declared
  // integer type. This covers a single value node, not a larger expression that computes the same
  // number.
  if (isIntegerTypeName(type) && dynamic_cast<const ValueExpressionNode *>(value.get()) != nullptr &&
      integerLiteralFitsInType(value->token, type)) {
    return;
  }
  // The message uses the types before they were made concrete, so it stays close to what the
  // program wrote.
  fail(label + " must be a " + displayedType(type, context, position) + " (not a " +
       displayedType(actual, context, position) + ")");
}

// Has three outcomes: a new name is recorded and gives false, a known name gives true in a
// comprehension, and a known name throws in a lambda. An empty name gives false and is not
// recorded.
bool scopeRedefinitionCheck(std::vector<std::string> &boundNames, const std::shared_ptr<Context> &context,
                            bool inLambda, const TokenPtr &token, const std::string &name) {
  if (name.empty()) return false;
  const bool inList = std::find(boundNames.begin(), boundNames.end(), name) != boundNames.end();
  // Without a Context only the list of bound names is consulted.
  const bool inScope = context && (context->isDeclaredInThisScope(name) || context->isDeclaredInOuterBlock(name));
  if (inLambda && (inList || inScope)) {
    // Works on a copy because the text is replaced by the bare name for the error; changing the
    // original would alter a token that the tree still holds.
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

// Walks the tree with boundNames as a stack of the names bound by enclosing lambdas and
// comprehensions. Each binding node adds its names and removes them on leaving, so siblings do not
// see each other's names.
void SemanticParseTimeChecks::validateBindingShape(const std::shared_ptr<AbstractNode> &node, const std::shared_ptr<Context> &context,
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
  // The minimum child count protects the fixed indexes used below: a lambda needs its body, a map
  // comprehension has bindings at 1 and 2, and the other comprehensions have theirs at 1.
  const std::size_t required = isLambda ? 1 : (isMap ? 5 : 3);
  if (children.size() < required) {
    throw CompilerException(token, "Invalid binding expression shape", CompilerException::SyntaxErrorKind);
  }
  const std::size_t saved = boundNames.size();
  if (isLambda) {
    // Parameters are the children before the last one. Writing the test as i + 1 < size means a
    // lambda with a body alone runs the loop zero times.
    for (std::size_t i = 0; i + 1 < children.size(); ++i) {
      const TokenPtr &parameter = children[i]->token;
      // A parameter name may arrive as a quoted string, so the quotes are taken off before it is
      // compared with names in scope.
      const std::string name = unquoted(parameter ? parameter->text : children[i]->text);
      scopeRedefinitionCheck(boundNames, context, true, parameter, name);
    }
    validateBindingShape(children.back(), context, boundNames);
  } else {
    // Visited before the bindings are recorded, so a lambda in this child is checked against outer
    // names but not against those of this comprehension.
    validateBindingShape(children[0], context, boundNames);
    const std::size_t bindingCount = isMap ? 2 : 1;
    for (std::size_t b = 1; b <= bindingCount; ++b) {
      const TokenPtr &bindingToken = children[b]->token;
      auto *bindings = dynamic_cast<ComprehensionBindingToken *>(bindingToken.get());
      if (!isMap) {
        if (bindings == nullptr) continue;
        // Keeps the flags parallel to the bindings, one flag for each index. For two fresh
        // bindings both named x, the first gets false and records x, and the second then gets
        // true.
        bindings->bindsExistingVariable.resize(bindings->bindings.size(), false);
        for (std::size_t i = 0; i < bindings->bindings.size(); ++i) {
          const TokenPtr &binding = bindings->bindings[i];
          bindings->bindsExistingVariable[i] =
              binding && scopeRedefinitionCheck(boundNames, context, false, binding, binding->text);
        }
        continue;
      }
      // A map binding is a single name taken from the token itself. The check runs even when the
      // token cannot hold flags, because it also records the name for the children that follow.
      const bool existing = bindingToken && scopeRedefinitionCheck(boundNames, context, false, bindingToken,
                                                                   bindingToken->text);
      if (bindings != nullptr) {
        if (bindings->bindsExistingVariable.empty()) bindings->bindsExistingVariable.resize(1, false);
        bindings->bindsExistingVariable[0] = existing;
      }
    }
    // The remaining children are visited with the new names in place, so a lambda here may not
    // reuse one of them.
    for (std::size_t i = bindingCount + 1; i < children.size(); ++i) {
      validateBindingShape(children[i], context, boundNames);
    }
  }
  // Drops the names added by this node. Nested calls trim back to their own starting size, so the
  // list is never shorter than saved here.
  boundNames.resize(saved);
}

namespace dotted_reference_detail {

constexpr std::string_view kAutoTypedMarker = "### auto typed var ###";

// Checks names, calls and member accesses against the Context. An owner type that cannot be
// determined is carried as an empty string and ends the check quietly; an error is raised when a
// checkable owner lacks the member or method, or when a called type name is unknown.
class DottedReferenceCheck {
public:
  explicit DottedReferenceCheck(const std::shared_ptr<Context> &context) : context_(context) {}

  // Every node of the expression, operands before the node, so that the
  // innermost unknown name of a chain is the one reported; the insides of
  // lambdas and comprehensions are left out (their bound names shadow the
  // variables in scope).
  void walk(const std::shared_ptr<AbstractNode> &node) {
    if (!node) return;
    if (node->token && (node->token->text == expression_checks_detail::kLambdaMarker ||
                        expression_checks_detail::isComprehensionMarker(node->token->text))) {
      return;
    }
    for (const auto &child : node->children) walk(child);
    if (dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr) {
      checkDottedValue(node);
    } else if (dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr) {
      checkCall(node);
    } else if (dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr) {
      checkMemberAccess(node);
    }
  }

private:
  // The owner after the interactive resolution, or "" when the reference
  // cannot be checked (unknown owner, auto-typed, neither known nor loadable).
  std::string checkableOwner(const std::string &type, const TokenPtr &token) const {
    if (type.empty() || type == kAutoTypedMarker) return {};
    const std::string owner = resolveMemberOwnerType(type, context_, token);
    // Tested again because resolving an ordinary type may itself lead to the auto-typed marker.
    if (owner.empty() || owner == kAutoTypedMarker) return {};
    // Loaded first, so that a built-in class the program has not used yet
    // ("aaa".trim() as the first use of String) has its methods to check.
    if (ClassLoader::ensureClassLoaded(owner, context_, token) || context_->isKnownType(owner)) return owner;
    return {};
  }

  // Fields and properties come from the member tables; a method of the name
  // counts as a member too.
  bool hasMember(const std::string &type, const std::string &owner, const std::string &member) const {
    // The first lookup takes the type as given, the others the resolved owner, so a member
    // recorded under either name is found.
    return hasMemberFastForRepl(context_, type, member) || context_->hasField(owner, member) ||
           context_->hasMethod(owner, member) ||
           context_->hasGenericMethod(owner, member);
  }

  // Checks the segments [from, to) of a chain as members, starting from the
  // type; the type of the last one checked, or "" when the chain leaves what
  // can be checked.
  std::string checkMemberSegments(std::string type, const std::vector<std::string> &segments, std::size_t from,
                                  std::size_t to, const TokenPtr &token) const {
    // For a value a.b.c the range is 1 to 3: b is checked on the type of a, then c on the type of
    // b. For a call a.b.m() it is 1 to 2, which checks b and returns its type as the owner of m.
    // An empty range returns the type unchanged.
    for (std::size_t i = from; i < to; ++i) {
      const std::string owner = checkableOwner(type, token);
      if (owner.empty()) return {};
      if (!hasMember(type, owner, segments[i])) {
        throw CompilerException(token, "Unknown member " + shownTypeName(type) + "." + segments[i],
                                CompilerException::TypeErrorKind);
      }
      // The last segment of the whole chain is not looked up, as nothing follows that would need
      // its type.
      if (i + 1 < segments.size()) type = context_->findField(type, segments[i]).type;
    }
    return type;
  }

  // The type a plain name stands for: a variable's type, else the type it
  // names when that is known or loadable; "" otherwise.
  std::string typeOfLeadingName(const std::string &name, const TokenPtr &token, bool &isVariable) const {
    // A variable takes precedence over a type of the same name, and the flag tells checkCall which
    // of the two was found.
    isVariable = context_->isVariableDeclared(name);
    if (isVariable) return context_->variableType(name);
    return resolveLoadableTypeName(context_, token, name);
  }

  // A.b.c on a declared variable a.
  void checkDottedValue(const std::shared_ptr<AbstractNode> &node) const {
    const TokenPtr &token = node->token;
    if (!token || token->type != TokenTypes::IDENTIFIER || token->text.find('.') == std::string::npos) return;
    const std::vector<std::string> segments = splitQualifiedName(token->text);
    // A chain that does not start at a declared variable is left unchecked here.
    if (segments.size() < 2 || !context_->isVariableDeclared(segments[0])) return;
    checkMemberSegments(context_->variableType(segments[0]), segments, 1, segments.size(), token);
  }

  // Type(...) and a.b.method(...).
  void checkCall(const std::shared_ptr<AbstractNode> &node) const {
    const TokenPtr &token = node->token;
    if (!token || token->type != TokenTypes::IDENTIFIER) return;
    // Generic arguments go first, so that a dot inside them, as in Box<a.B>, does not make the
    // callee look qualified.
    const std::string callee = stripTrailingGenericArguments(token->text);
    if (callee.find('.') == std::string::npos) {
      // An undotted callee is reported when it looks like a type name and is neither a function
      // nor a known type; other plain callees pass.
      if (looksLikeTypeName(callee) && !context_->isFunction(callee) && !namesKnownTypeForRepl(context_, callee, token)) {
        throw CompilerException(token, "Unknown type " + callee, CompilerException::TypeErrorKind,
                                "ClassNotFoundException");
      }
      return;
    }
    const std::vector<std::string> segments = splitQualifiedName(callee);
    if (segments.size() < 2) return;
    bool firstIsVariable = false;
    std::string owner = typeOfLeadingName(segments[0], token, firstIsVariable);
    // Stops before the last segment, which is the method and is looked up by checkMethod instead
    // of as a field.
    owner = checkMemberSegments(owner, segments, 1, segments.size() - 1, token);
    const std::string &method = segments.back();
    const std::vector<std::string> typeArguments = trailingGenericArguments(token->text);
    // Trailing arguments belong to the method if it is generic, otherwise to the type in front.
    // For Box.of<String>() with a non-generic of, the owner becomes Box applied to String before
    // the lookup.
    if (!typeArguments.empty() && !firstIsVariable && !owner.empty() &&
        !context_->hasGenericMethod(checkableOwner(owner, token), method)) {
      owner = resolveTypeNameThroughClassLoader(owner, typeArguments, context_, token);
    }
    checkMethod(node, owner, method, firstIsVariable ? MethodKind::Instance : MethodKind::Static, token);
  }

  // Left.member and left.method(...).
  void checkMemberAccess(const std::shared_ptr<AbstractNode> &node) const {
    if (!node->token || node->token->text != "." || node->children.size() != 2) return;
    const auto &left = node->children[0];
    const auto &right = node->children[1];
    if (!left || !right || !right->token) return;
    const std::string owner = ownerOfLeftOperand(left);
    if (dynamic_cast<const CallableExpressionNode *>(right.get()) != nullptr) {
      std::string method = stripTrailingGenericArguments(right->token->text);
      // Keeps the part after the last dot, so "x.trim" gives "trim". The generic arguments are
      // already gone, so their dots cannot be mistaken for this one.
      if (const std::size_t dot = method.rfind('.'); dot != std::string::npos) method = method.substr(dot + 1);
      // The left operand may be a value or a type name, so the lookup is not limited to instance
      // or static methods.
      checkMethod(right, owner, method, MethodKind::Any, right->token);
      return;
    }
    if (dynamic_cast<const ValueExpressionNode *>(right.get()) == nullptr ||
        right->token->type != TokenTypes::IDENTIFIER) {
      return;
    }
    const std::string checked = checkableOwner(owner, right->token);
    if (!checked.empty() && !hasMember(owner, checked, right->token->text)) {
      throw CompilerException(right->token, "Unknown member " + shownTypeName(owner) + "." + right->token->text,
                              CompilerException::TypeErrorKind);
    }
  }

  std::string ownerOfLeftOperand(const std::shared_ptr<AbstractNode> &left) const {
    const TokenPtr &token = left->token;
    // A callable node that is not a call and has no children is still a bare name. Such names are
    // read as a variable or type; other operands get their inferred type.
    const bool plainName = token && token->type == TokenTypes::IDENTIFIER &&
                           token->text.find('.') == std::string::npos &&
                           (dynamic_cast<const ValueExpressionNode *>(left.get()) != nullptr ||
                            (dynamic_cast<const CallableExpressionNode *>(left.get()) != nullptr && !token->isCall &&
                             left->children.empty()));
    if (plainName) {
      bool isVariable = false;
      return typeOfLeadingName(token->text, token, isVariable);
    }
    const auto expression = std::dynamic_pointer_cast<ExpressionNode>(left);
    return expression ? inferExpressionType(expression) : std::string();
  }

  enum class MethodKind : std::uint8_t { Any, Instance, Static };

  // Succeeds if any lookup finds the method, trying the cheaper exits first, and throws at the
  // end. An owner that cannot be checked returns without an error.
  void checkMethod(const std::shared_ptr<AbstractNode> &call, const std::string &type, const std::string &method,
                   MethodKind kind, const TokenPtr &token) const {
    const std::string owner = checkableOwner(type, token);
    if (owner.empty() || method.empty()) return;
    StringList names;
    StringList types;
    // Builds names and types in step, so that index i in both describes the same argument.
    for (const auto &[name, value] : splitNamedCallArguments(call->children)) {
      names.push_back(name);
      types.push_back(callArgumentTypeName(value));
    }
    std::string declaringOwner;
    MethodOverload overload;
    auto resolves = [&](const std::string &candidate) {
      // A generic method is accepted by name alone, without comparing arguments. Other methods are
      // matched by argument types and, failing that, by an overload with default parameters.
      if (context_->hasGenericMethod(candidate, method)) return true;
      const bool byArguments =
          kind == MethodKind::Any
              ? context_->resolveMethodAnyKind(candidate, method, names, types, declaringOwner, overload)
              : context_->resolveMethodOfKind(candidate, method, names, types, kind == MethodKind::Static,
                                              declaringOwner, overload);
      return byArguments || context_->resolveMethodWithDefaults(candidate, method, declaringOwner, overload);
    };
    // Tries the type as given before the resolved owner, and skips the second attempt when the two
    // are equal.
    if (resolves(type) || (owner != type && resolves(owner))) return;
    // A nested class of a script file is recorded under the file's key
    // ("file$Outer.Node") where the program writes "Outer.Node".
    if (const std::string qualified = context_->qualifyTypeName(type);
        !qualified.empty() && qualified != type && qualified != owner && resolves(qualified))
      return;
    // A field or property called: the call lowering reads it and calls the
    // function value it holds, or reports the call.
    if (context_->hasField(owner, method)) return;
    throw CompilerException(token, "Unknown method " + shownTypeName(type) + "." + method, CompilerException::TypeErrorKind);
  }

  // Held by reference, so a check must not outlive the shared pointer it was built from;
  // validateDottedReference uses it as a temporary within one statement.
  const std::shared_ptr<Context> &context_;
};

}  // namespace dotted_reference_detail

void SemanticParseTimeChecks::validateDottedReference(const std::shared_ptr<ExpressionNode> &expression,
                             const std::shared_ptr<Context> &context) {
  if (!expression || !context) return;
  dotted_reference_detail::DottedReferenceCheck(context).walk(expression);
}

} // namespace zolv::compiler
