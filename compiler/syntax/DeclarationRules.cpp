/*
 * Enforces the rules for declarations while a class body is being parsed, creates the storage of
 * properties and works out result types from values and bodies. The checks return quietly when a
 * rule holds and raise a syntax error at the given position when it does not, so the order of
 * tests inside a check decides which message appears. The lookups for duplicates walk the children
 * already added to the ClassNode, so they have to run before the new member is added or it would
 * match itself. For result types, inferReturnTypeFromBody lets collectReturnTypes gather one type
 * text per valued return, with tupleTypeText handling returned tuples, and then merges them into
 * one.
 */
#include "compiler/syntax/DeclarationRules.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/ParameterViews.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"

#include <algorithm>
#include <filesystem>

namespace zolv::compiler {

namespace {

// Signature comparison of a candidate member with a new one.
bool sameSignature(const std::vector<FunctionParam> &candidate, const std::vector<FunctionParam> &parameters,
                   bool hasPositionalVariadic, std::int32_t positionalVariadicIndex, bool hasNamedVariadic,
                   std::int32_t namedVariadicIndex) {
  // The candidate's types and variadic positions.
  if (candidate.size() != parameters.size()) return false;
  // Types are compared pairwise in order. Parameter names take no part, so f(Int a) and f(Int b)
  // have the same signature.
  for (std::size_t i = 0; i < candidate.size(); ++i) {
    if (candidate[i].type != parameters[i].type) return false;
  }
  // Variadic parameters at the same places.
  const std::int32_t positional = lastVariadicIndex(candidate);
  // A negative index means that the candidate has no such variadic parameter.
  const std::int32_t named = lastNamedVariadicIndex(candidate);
  // Presence has to agree first, and the positions are compared only when both sides have one. A
  // candidate with its variadic at 1 differs from a new member with it at 2; when the flag is
  // false the index passed in is ignored.
  if ((positional >= 0) != hasPositionalVariadic || (hasPositionalVariadic && positional != positionalVariadicIndex)) {
    return false;
  }
  return (named >= 0) == hasNamedVariadic && (!hasNamedVariadic || named == namedVariadicIndex);
}

// The first method child for which the test holds.
template <typename Test>
bool anyMethodChild(const std::shared_ptr<ClassNode> &classNode, Test test) {
  // Without a class there is nothing to clash with, so the signature lookups answer false.
  if (!classNode) return false;
  return std::any_of(classNode->children.begin(), classNode->children.end(), [&](const auto &child) {
    // Children that are not methods, such as fields and properties, fail the cast and never reach
    // the test.
    const auto *method = dynamic_cast<const MethodNode *>(child.get());
    return method != nullptr && test(*method);
  });
}

// A missing class counts as no interface, so the interface rules below do not fire for it.
bool isInterfaceClass(const std::shared_ptr<ClassNode> &classNode) { return classNode && classNode->isInterface; }

} // namespace

// ---- Modifiers and names ---------------------------------------------------------------------

bool hasModifier(const std::vector<std::string> &modifiers, std::string_view word) {
  // Compares whole words with exact case; the position and number of occurrences do not matter.
  return std::find(modifiers.begin(), modifiers.end(), word) != modifiers.end();
}

// The first visibility word in written order wins: {"static", "protected", "private"} gives 2 for
// "protected". An explicit "public" and a list without any of the three words both end at
// VisibilityPublic.
std::int32_t visibilityFromModifiers(const std::vector<std::string> &modifiers) {
  for (const std::string &word : modifiers) {
    if (word == "private") return VisibilityPrivate;
    if (word == "protected") return 2;
    if (word == "package") return 1;
  }
  return VisibilityPublic;
}

// Gives the type as seen from inside the class, with its own parameters as arguments: Pair with
// parameters K and V becomes "Pair<K, V>", a class without parameters just its name. A null class
// gives an empty text.
std::string classSelfTypeName(const std::shared_ptr<ClassNode> &classNode) {
  if (!classNode) return {};
  if (classNode->genericParameters.empty()) return classNode->text;
  std::string text = classNode->text + "<";
  for (std::size_t i = 0; i < classNode->genericParameters.size(); ++i) {
    if (i != 0) text += ", ";
    text += classNode->genericParameters[i].name;
  }
  return text + ">";
}

bool isStringTypeName(std::string_view typeText) { return typeText == "String" || typeText == "zolv.String"; }

// ---- Constructor names and signatures ----------------------------------------------------------

bool isConstructorName(const std::string &memberName, const std::string &className) {
  // The full class name is accepted as it stands, before any prefix is cut.
  if (memberName == className) return true;
  std::string_view simple = className;
  // The package part goes first and the enclosing classes after it: "app.Outer$Inner" becomes
  // "Outer$Inner" and then "Inner". For that class a member named "Inner" is a constructor, while
  // one named "Outer$Inner" is not.
  if (const std::size_t dot = simple.rfind('.'); dot != std::string_view::npos) simple.remove_prefix(dot + 1);
  if (const std::size_t dollar = simple.rfind('$'); dollar != std::string_view::npos) simple.remove_prefix(dollar + 1);
  return memberName == simple;
}

bool hasConstructorWithSignature(const std::shared_ptr<ClassNode> &classNode,
                                 const std::vector<FunctionParam> &parameters, bool hasPositionalVariadic,
                                 std::int32_t positionalVariadicIndex, bool hasNamedVariadic,
                                 std::int32_t namedVariadicIndex) {
  // Only constructors are compared, and by signature alone; their names are left out because
  // isConstructorName accepts more than one spelling.
  return anyMethodChild(classNode, [&](const MethodNode &method) {
    return method.isConstructor && sameSignature(method.parameters, parameters, hasPositionalVariadic,
                                                 positionalVariadicIndex, hasNamedVariadic, namedVariadicIndex);
  });
}

bool hasMethodWithSignature(const std::shared_ptr<ClassNode> &classNode, const std::string &name,
                            const std::vector<FunctionParam> &parameters, bool hasPositionalVariadic,
                            std::int32_t positionalVariadicIndex, bool hasNamedVariadic,
                            std::int32_t namedVariadicIndex, std::size_t genericParameterCount) {
  // The number of generic parameters is part of the identity, so f<T>(Int) and f(Int) can stand
  // side by side. Their names are not compared. Constructors are left to
  // hasConstructorWithSignature.
  return anyMethodChild(classNode, [&](const MethodNode &method) {
    return !method.isConstructor && method.text == name &&
           method.genericParameters.size() == genericParameterCount &&
           sameSignature(method.parameters, parameters, hasPositionalVariadic, positionalVariadicIndex,
                         hasNamedVariadic, namedVariadicIndex);
  });
}

void checkTopLevelClassFileName(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &position,
                                const std::vector<std::string> &modifiers, const std::string &keyword,
                                const std::string &typeName, const std::string &fileName) {
  // Only public types at the top of a file.
  if (!std::dynamic_pointer_cast<FileNode>(receiver) || !position || !hasModifier(modifiers, "public")) return;
  // The file.
  const std::string path = position->sourceName && !position->sourceName->empty() ? *position->sourceName : fileName;
  // With no file known there is no name to compare against, so the type is accepted.
  if (path.empty()) return;
  // Its stem; pseudo files are not checked.
  const std::string stem = std::filesystem::path(path).stem().string();
  // stem() drops the directories and the last extension only, so "src/Shape.part.x" is compared as
  // "Shape.part". A stem that starts with '<' does not stand for a real file name.
  if (stem.empty() || stem.front() == '<') return;
  // Generated sources are exempt.
  if (stem.find("__T_") != std::string::npos || stem.find("__GM_") != std::string::npos ||
      stem.starts_with("__zolv_")) {
    return;
  }
  // File names compare as written.
  if (stem == typeName) return;
  raiseSyntax(position, StatementMessages::topLevelPublicPrefix + keyword + " '" + typeName +
                            StatementMessages::mustBeNamedLikeFile + stem + "'");
}

// ---- Member rules of a class body ----------------------------------------------------------------

void checkDuplicateFieldOrProperty(const std::shared_ptr<ClassNode> &classNode, const std::string &name,
                                   const TokenPtr &position) {
  if (!classNode) return;
  // Fields and properties share one set of names, while a method may carry the same name as
  // either. Nodes added by declareBackingField count too: once a property size has its storage, a
  // field written as _size is a duplicate.
  for (const auto &child : classNode->children) {
    const bool member = dynamic_cast<const FieldNode *>(child.get()) != nullptr ||
                        dynamic_cast<const PropertyNode *>(child.get()) != nullptr;
    if (member && child->text == name) {
      raiseSyntax(position, StatementMessages::duplicateFieldPrefix + name + "'");
    }
  }
}

void checkFieldModifiers(const std::vector<std::string> &modifiers, const std::shared_ptr<ClassNode> &classNode,
                         const TokenPtr &position) {
  if (hasModifier(modifiers, "writeonly")) raiseSyntax(position, StatementMessages::writeonlyMember);
  // None of these words may stand on a field, whatever the class; the interface rule below is
  // reached only when all of them are absent.
  for (const char *word : {"abstract", "native", "override", "final"}) {
    if (hasModifier(modifiers, word)) raiseSyntax(position, StatementMessages::invalidFieldModifier);
  }
  // An interface has no instances of its own to hold state, so its fields need "static" or
  // "const"; either one is enough.
  if (isInterfaceClass(classNode) && !hasModifier(modifiers, "static") && !hasModifier(modifiers, "const")) {
    raiseSyntax(position, StatementMessages::interfaceInstanceField);
  }
}

// Concerns constants only and returns at once for other fields. "const" does not go together with
// "static", and a null initializer means that no value was given, which a constant cannot do
// without.
void checkClassConstant(const std::vector<std::string> &modifiers, const std::shared_ptr<ExpressionNode> &initializer,
                        const TokenPtr &position) {
  if (!hasModifier(modifiers, "const")) return;
  if (hasModifier(modifiers, "static")) raiseSyntax(position, StatementMessages::redundantStaticConstant);
  if (!initializer) raiseSyntax(position, StatementMessages::constantInitializerNeeded);
}

// These words are rejected whatever the class is and whether or not the callable is a constructor,
// so neither is passed in. checkMethodModifiers covers the rules that depend on them.
void checkCallableQualifiers(const std::vector<std::string> &modifiers, const TokenPtr &position) {
  if (hasModifier(modifiers, "const")) raiseSyntax(position, StatementMessages::constMethod);
  if (hasModifier(modifiers, "readonly")) raiseSyntax(position, StatementMessages::readonlyMethod);
  if (hasModifier(modifiers, "writeonly")) raiseSyntax(position, StatementMessages::writeonlyMember);
}

void checkMethodModifiers(const std::vector<std::string> &modifiers, const std::shared_ptr<ClassNode> &classNode,
                          bool isConstructor, const TokenPtr &position) {
  // Constructors have their own list and return before the rules for abstract methods, since
  // "abstract" is already rejected for them here.
  if (isConstructor) {
    if (isInterfaceClass(classNode)) raiseSyntax(position, StatementMessages::interfaceConstructor);
    for (const char *word : {"static", "override", "abstract", "final"}) {
      if (hasModifier(modifiers, word)) raiseSyntax(position, StatementMessages::invalidConstructorModifier);
    }
    return;
  }
  // The remaining rules concern what "abstract" cannot be combined with; a method without it
  // passes.
  if (!hasModifier(modifiers, "abstract")) return;
  if (hasModifier(modifiers, "private")) raiseSyntax(position, StatementMessages::abstractPrivate);
  if (hasModifier(modifiers, "static")) raiseSyntax(position, StatementMessages::abstractStatic);
  if (hasModifier(modifiers, "native")) raiseSyntax(position, StatementMessages::nativeAbstract);
}

void checkEmptyBody(const std::vector<std::string> &modifiers, const std::shared_ptr<ClassNode> &classNode,
                    const std::shared_ptr<AbstractNode> &body, bool isConstructor, const TokenPtr &position) {
  // Native and abstract callables and members of an interface may go without statements, so their
  // bodies are not looked at.
  if (hasModifier(modifiers, "native") || hasModifier(modifiers, "abstract") || isInterfaceClass(classNode)) return;
  // Only a body that is present and has no children is reported. A null body passes here.
  if (!body || !body->children.empty()) return;
  raiseSyntax(position, isConstructor ? StatementMessages::constructorBodyEmpty : StatementMessages::methodBodyEmpty);
}

// ---- Property storage ------------------------------------------------------------------------------

std::vector<std::string> backingFieldModifiers(const std::vector<std::string> &propertyModifiers) {
  // The storage is private whatever the visibility of the property, and only "static" is carried
  // over: {"public", "static"} gives {"private", "static"}, {"protected", "readonly"} gives
  // {"private"}.
  std::vector<std::string> modifiers{"private"};
  if (hasModifier(propertyModifiers, "static")) modifiers.emplace_back("static");
  return modifiers;
}

// Builds the node for a call of typeName without arguments, as if it had been written in the
// source. It takes the class's context, so names in it resolve there.
std::shared_ptr<CallableExpressionNode> makeConstructionCall(Tokenizer *tokenizer, const ClassNode &classNode,
                                                             const std::string &typeName, const TokenPtr &position,
                                                             const TokenPtr &memberToken) {
  const TokenPtr &at = position ? position : memberToken;
  TokenPtr call = makeToken(tokenizer, TokenTypes::IDENTIFIER, typeName, at ? at->column : 1, at ? at->line : 1);
  // The token is marked by hand as a call with no arguments, because no argument list is read for
  // it.
  call->isCall = true;
  call->argumentCount = 0;
  return std::make_shared<CallableExpressionNode>(classNode.context, std::move(call));
}

// Gives a property its storage, once in the Context for lookups and once as a FieldNode in the
// class. The property size of type Int is kept in a field _size of type Int. Call it once per
// property: registration is guarded against repeats, but the node is added on every call.
void declareBackingField(const std::shared_ptr<ClassNode> &classNode, const std::vector<std::string> &propertyModifiers,
                         const std::string &propertyName, const std::string &typeText,
                         const std::shared_ptr<ExpressionNode> &initializer, const TokenPtr &position) {
  if (!classNode) return;
  // The name.
  const std::string name = "_" + propertyName;
  const std::vector<std::string> modifiers = backingFieldModifiers(propertyModifiers);
  // Read from the derived modifiers, so the registered field and the node agree on being static.
  const bool isStatic = hasModifier(modifiers, "static");
  // Registered once per class and name.
  if (classNode->context && !classNode->context->hasField(classNode->text, name)) {
    classNode->context->declareField(classNode->text, name, typeText, isStatic, false, VisibilityPrivate, false);
  }
  // The node, in every case.
  classNode->addChild(std::make_shared<FieldNode>(name, typeText, modifiers,
                                                  std::vector<std::shared_ptr<AnnotationNode>>{}, initializer,
                                                  classNode->context, position));
}

// ---- Result types of bodies ------------------------------------------------------------------------

std::string literalValueType(const AbstractNode &value) {
  // Only a literal with a token has a type that can be read off directly; names, calls and
  // operators give "Object".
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
    // Of the keyword literals only the two truth values have a type of their own; others fall back
    // to "Object".
    return token.text == "true" || token.text == "false" ? "Boolean" : "Object";
  default:
    return "Object";
  }
}

// ---- Result types of bodies -----------------------------------------------------------------------

std::string inferReturnTypeFromBody(const std::shared_ptr<AbstractNode> &body) {
  // No body, or no valued return.
  if (!body) return "Void";
  std::vector<std::string> types;
  bool bareReturn = false;
  // Starts at the children rather than at body itself, so the stop at nested functions and methods
  // applies only to declarations inside the body.
  for (const auto &child : body->children) collectReturnTypes(child, types, bareReturn);
  // Bare returns add no type, so a body that has only those is "Void" as well.
  if (types.empty()) return "Void";
  // One type, else Object.
  std::string result = types.front();
  // Types are merged by their text, with no widening: Int and Int give "Int", while Int and Double
  // give "Object", as would "String" beside "zolv.String".
  for (std::size_t i = 1; i < types.size(); ++i) {
    if (types[i].empty() || types[i] == result) continue;
    if (!result.empty()) return "Object";
    result = types[i];
  }
  return result.empty() ? "Object" : result;
}

// Appends one entry per valued return in source order and keeps repeats. It clears neither types
// nor bareReturn, so results build up over several calls and the caller has to start with an empty
// list and false.
void collectReturnTypes(const std::shared_ptr<AbstractNode> &node, std::vector<std::string> &types, bool &bareReturn) {
  // Nested declarations keep their returns.
  if (!node) return;
  // A return inside a nested function or method ends that one, so its type must not affect the
  // enclosing body.
  if (dynamic_cast<const FunctionNode *>(node.get()) || dynamic_cast<const MethodNode *>(node.get())) return;
  // A return.
  if (dynamic_cast<const ReturnNode *>(node.get()) != nullptr) {
    if (node->children.empty()) {
      bareReturn = true;
      return;
    }
    const auto value = node->firstChildExpression();
    // The tuple test comes first: it gives an empty text for anything that is not a tuple, and
    // only then is the general inference asked. A type that stays unknown is recorded as "Object",
    // so the return still counts as having a value.
    std::string type = tupleTypeText(value);
    if (type.empty()) type = inferExpressionType(value);
    types.push_back(type.empty() ? std::string("Object") : type);
    return;
  }
  // An if: the then-branch, then the else branch; an elif chain is
  // followed link by link.
  if (dynamic_cast<const IfNode *>(node.get()) != nullptr) {
    std::shared_ptr<AbstractNode> link = node;
    // The else branch is held apart from the children, so it has to be followed explicitly. For
    // if, elif, else the loop visits two IfNodes and stops at the else block.
    while (const auto *branch = dynamic_cast<const IfNode *>(link.get())) {
      for (const auto &child : branch->children) collectReturnTypes(child, types, bareReturn);
      link = branch->elseBranch;
    }
    // What is left is the final else block, or null when the chain has none, which the call
    // ignores.
    collectReturnTypes(link, types, bareReturn);
    return;
  }
  // A try statement keeps its blocks in fields: the try block, the catch
  // blocks and the finally block all return from the body.
  if (const auto *guarded = dynamic_cast<const TryCatchNode *>(node.get())) {
    // Blocks that a statement does not have, such as a missing finally, may be null here, since
    // the call returns at once for null.
    collectReturnTypes(guarded->tryBlock, types, bareReturn);
    for (const CatchClause &clause : guarded->catches) collectReturnTypes(clause.block, types, bareReturn);
    collectReturnTypes(guarded->finallyBlock, types, bareReturn);
    return;
  }
  // Any other node: its children.
  for (const auto &child : node->children) collectReturnTypes(child, types, bareReturn);
}

// Appends the elements from left to right. A comma expression is a binary operator, so a, b, c
// arrives as one comma inside another; the recursion on both sides turns it into three elements
// whichever side is nested.
void flattenTupleElements(const std::shared_ptr<ExpressionNode> &expression,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements) {
  if (!expression) return;
  if (dynamic_cast<const OperatorExpressionNode *>(expression.get()) != nullptr && expression->token &&
      expression->token->text == "," && expression->children.size() == 2) {
    flattenTupleElements(std::dynamic_pointer_cast<ExpressionNode>(expression->children[0]), elements);
    flattenTupleElements(std::dynamic_pointer_cast<ExpressionNode>(expression->children[1]), elements);
    return;
  }
  if (dynamic_cast<const CallableExpressionNode *>(expression.get()) != nullptr && expression->token &&
      expression->token->text == "__zolv_tuple_literal__") {
    // The children of a tuple literal are taken as they are, without recursion, so a tuple literal
    // placed directly inside another stays a single element.
    for (const auto &child : expression->children) {
      if (auto element = std::dynamic_pointer_cast<ExpressionNode>(child)) elements.push_back(std::move(element));
    }
    return;
  }
  // Anything else is one element, also when it is an operator other than the comma.
  elements.push_back(expression);
}

// Returns an empty text for an expression that is not a tuple, which collectReturnTypes takes as
// the sign to infer the type in the general way. A tuple gets a non-empty text even if its
// elements are unknown.
std::string tupleTypeText(const std::shared_ptr<ExpressionNode> &expression) {
  // A comma expression or a tuple literal.
  if (!expression || !expression->token) return {};
  std::vector<std::shared_ptr<ExpressionNode>> elements;
  const std::string &text = expression->token->text;
  if (dynamic_cast<const OperatorExpressionNode *>(expression.get()) != nullptr && text == ",") {
    if (expression->children.size() == 2) flattenTupleElements(expression, elements);
  } else if (dynamic_cast<const CallableExpressionNode *>(expression.get()) != nullptr &&
             text == "__zolv_tuple_literal__") {
    flattenTupleElements(expression, elements);
  } else {
    return {};
  }
  // The element types.
  std::string type = "zolv.collections.Tuple<";
  // Elements of types Int and String give "zolv.collections.Tuple<Int, String>". An element
  // without a known type is written as "Object", so the number of type arguments matches the
  // number of elements.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::string element = inferExpressionType(elements[i]);
    type += (i ? ", " : "") + (element.empty() ? std::string("Object") : element);
  }
  return type + ">";
}

} // namespace zolv::compiler
