#include "compiler/semantic/typing/OperatorTyping.h"

#include "compiler/base/CompilerException.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/calls/GenericSpecializationSeam.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/GenericParameterMentions.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/semantic/typing/CollectionLiteralTyping.h"
#include "compiler/semantic/typing/CommonSupertypes.h"
#include "compiler/semantic/typing/ContextualTyping.h"
#include "compiler/semantic/typing/ExpressionTyping.h"
#include "compiler/semantic/typing/GenericMethodCallTyping.h"
#include "compiler/semantic/typing/IdentifierTyping.h"
#include "compiler/semantic/typing/LambdaTyping.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/semantic/typing/TypingDispatch.h"
#include "compiler/semantic/typing/TypingMessages.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <initializer_list>

namespace zolv::compiler {

namespace operator_detail {

bool isOneOf(const std::string &text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

bool isArithmeticOperator(const std::string &op) { return isOneOf(op, {"+", "-", "*", "/", "//", "%", "**", "@"}); }
bool isBitwiseOperator(const std::string &op) { return isOneOf(op, {"&", "|", "^", "<<", ">>"}); }
bool isShiftOperator(const std::string &op) { return op == "<<" || op == ">>"; }

std::shared_ptr<ExpressionNode> operandAt(const AbstractNode &node, std::size_t index) {
  return index < node.children.size() ? std::dynamic_pointer_cast<ExpressionNode>(node.children[index]) : nullptr;
}

std::string typeOfOperand(const AbstractNode &node, std::size_t index) { return inferExpressionType(operandAt(node, index)); }

// The structural collection tests of index typing.
struct CollectionShapes {
  const std::shared_ptr<Context> &context;

  bool isMap(const std::string &resolvedBase, const std::string &type) const {
    return builtinCollectionClassKind(resolvedBase) == CollectionKind::Map ||
           context->isAssignable("zolv.collections.Map<Object, Object>", type);
  }
  bool isList(const std::string &resolvedBase, const std::string &type) const {
    return builtinCollectionClassKind(resolvedBase) == CollectionKind::List ||
           context->isAssignable("zolv.collections.IList<Object>", type) ||
           context->isAssignable("zolv.collections.List<Object>", type);
  }
  bool isArray(const std::string &resolvedBase) const {
    return builtinCollectionClassKind(resolvedBase) == CollectionKind::Array;
  }
};

std::string argumentOrObject(const std::vector<std::string> &arguments, std::size_t index) {
  return index < arguments.size() && !arguments[index].empty() ? arguments[index] : "Object";
}

// The arguments of a type: from its text, else registered, else its signature.
std::vector<std::string> typeArgumentsOf(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                         const std::string &type) {
  std::string base;
  std::vector<std::string> arguments;
  splitBaseAndGenericArguments(type, base, arguments);
  genericArgumentsOf(context, token, type, arguments);
  return arguments;
}

// The index is one of the application's text collections: properties,
// environmentVariables or arguments, bare or on Application.
bool isApplicationTextCollection(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &indexed) {
  std::string name;
  if (!dottedNameOfExpression(indexed, name)) return false;
  if (name == "environmentVariables" || name == "properties" || name == "arguments") {
    return !context->isVariableDeclared(name);
  }
  return name == "Application.properties" || name == "Application.environmentVariables" ||
         name == "Application.arguments";
}

std::string operatorOwnerAttempt(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &owner, const std::string &typeText, const std::string &methodName,
                                 const std::vector<std::string> &firstArguments,
                                 const std::vector<std::string> &secondArguments) {
  if (owner.empty() || isBuiltinTypeName(owner)) return {};
  ClassLoader::ensureClassLoaded(typeText, context, token);
  if (owner != typeText) ClassLoader::ensureClassLoaded(owner, context, token);
  std::string declaringOwner;
  MethodOverload overload;
  if (context->resolveMethodPositional(owner, methodName, firstArguments, declaringOwner, overload) ||
      context->resolveMethodPositional(owner, methodName, secondArguments, declaringOwner, overload)) {
    return memberTypeInReceiver(typeText, context, token, overload.returnType);
  }
  return {};
}

// The instance operator method of an operand's class that the lowering
// calls with the other operand checked when it runs: that operand is of a
// wider type (Object, an interface, a superclass) than the class the
// method takes, or is the receiver of a method found through the right
// operand's class.
std::string widerOperandAttempt(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &owner, const std::string &typeText, const std::string &methodName,
                                const std::string &receiver, const std::string &argument) {
  if (owner.empty() || isBuiltinTypeName(owner) || receiver.empty() || argument.empty()) return {};
  std::string declaringOwner;
  MethodOverload overload;
  if (!context->resolveMethodWithDefaults(owner, methodName, declaringOwner, overload)) return {};
  if (overload.isStatic || overload.parameterTypes.size() != 1) return {};
  const std::string &parameter = overload.parameterTypes.front();
  const bool receiverFits = receiver == typeText || context->isAssignable(receiver, owner);
  const bool argumentFits =
      context->isAssignable(parameter, argument) || context->isAssignable(argument, parameter);
  if (!receiverFits || !argumentFits) return {};
  return memberTypeInReceiver(typeText, context, token, overload.returnType);
}

// Index typing with one index.
std::string singleIndexType(const std::shared_ptr<OperatorExpressionNode> &node, const std::string &indexedType,
                            const std::string &indexType) {
  const std::shared_ptr<Context> &context = node->context;
  const TokenPtr &token = node->token;
  const std::shared_ptr<ExpressionNode> indexed = operandAt(*node, 0);
  const std::shared_ptr<ExpressionNode> index = operandAt(*node, 1);
  // An array type text.
  if (indexedType.size() > 2 && indexedType.ends_with("[]")) {
    if (!isIntegralTypeName(indexType)) return {};
    const std::string element = indexedType.substr(0, indexedType.size() - 2);
    const std::string instance = ClassLoader::instantiateTypeName(element, context, token);
    return instance.empty() ? element : instance;
  }
  // A type name indexed: an array type of that class.
  std::string name;
  if (dottedNameOfExpression(indexed, name)) {
    const std::string type = resolveTypeReference(context, token, name);
    if (!type.empty()) {
      if (!isIntegralTypeName(indexType)) return {};
      const std::string instance = ClassLoader::instantiateTypeName(type + "[]", context, token);
      return instance.empty() ? type + "[]" : instance;
    }
  }
  if (context) {
    // The application's text collections.
    if (isApplicationTextCollection(context, indexed)) return "String";
    // A string key of a variable with recorded member facts.
    if (indexed && dynamic_cast<const ValueExpressionNode *>(indexed.get()) != nullptr && indexed->token &&
        indexed->token->type == TokenTypes::IDENTIFIER && index &&
        dynamic_cast<const ValueExpressionNode *>(index.get()) != nullptr && index->token &&
        index->token->type == TokenTypes::STRING) {
      std::string fact;
      if (context->variableMemberFact(indexed->token->text, unquoteStringLiteral(index->token->text), fact) &&
          !fact.empty()) {
        return fact;
      }
    }
  }
  // Nothing else without the indexed type.
  if (indexedType.empty()) return {};
  // A tuple: the argument at a literal index.
  if (isTupleTypeName(context, token, indexedType)) {
    const std::vector<std::string> arguments = typeArgumentsOf(context, token, indexedType);
    if (arguments.empty()) return "Object";
    if (arguments.size() == 1) return arguments.front();
    const bool allEqual = std::all_of(arguments.begin(), arguments.end(),
                                      [&](const std::string &argument) { return argument == arguments.front(); });
    if (allEqual && !arguments.front().empty()) return arguments.front();
    if (index && dynamic_cast<const ValueExpressionNode *>(index.get()) != nullptr && index->token &&
        index->token->type == TokenTypes::INT_VALUE) {
      const std::int64_t position = integerLiteralValue(*index);
      if (position >= 0 && static_cast<std::uint64_t>(position) < arguments.size()) return arguments[position];
    }
    return "Object";
  }
  if (!context) return {};
  const CollectionShapes shapes{context};
  std::string memberOwner;
  std::string receiver;  // the owner as the value is typed: its arguments bind the class's parameters
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(indexedType, base, arguments)) {
    // A type written with its arguments.
    genericArgumentsOf(context, token, indexedType, arguments);
    const std::string resolvedBase = ClassLoader::resolveTypeName(base, context, token);
    if (shapes.isMap(resolvedBase, indexedType)) return argumentOrObject(arguments, arguments.size() >= 2 ? 1 : 2);
    if (shapes.isArray(resolvedBase)) return argumentOrObject(arguments, 0);
    if (shapes.isList(resolvedBase, indexedType)) return argumentOrObject(arguments, 0);
    memberOwner = resolvedBase;
    receiver = indexedType;
  } else {
    // A type without arguments, by its canonical class.
    const std::string canonical = canonicalTypeName(indexedType, context, token);
    arguments.clear();
    if (!genericArgumentsOf(context, token, indexedType, arguments)) genericArgumentsOf(context, token, canonical, arguments);
    const std::string resolvedBase = ClassLoader::resolveTypeName(canonical, context, token);
    if (shapes.isMap(resolvedBase, indexedType) || shapes.isMap(resolvedBase, canonical)) {
      return argumentOrObject(arguments, arguments.size() >= 2 ? 1 : 2);
    }
    if (shapes.isArray(resolvedBase)) return argumentOrObject(arguments, 0);
    if (shapes.isList(resolvedBase, indexedType) || shapes.isList(resolvedBase, canonical)) {
      if (!arguments.empty() && !arguments.front().empty()) return arguments.front();
      std::string declared = indexOperatorResultType(context, canonical, token, indexType);
      return declared.empty() ? "Object" : declared;
    }
    memberOwner = canonical;
    receiver = canonical;
  }
  // The class's own "operator[]", else a String's characters. The owner
  // of a type written with its arguments is the generic class itself, whose
  // declared result may be one of its parameters: the receiver's arguments
  // stand for them.
  if (isLoadableOrKnownType(context, token, memberOwner) && context->hasMethod(memberOwner, "operator[]")) {
    return memberTypeInReceiver(receiver, context, token,
                                context->nearestMethodOverload(memberOwner, "operator[]").returnType);
  }
  return memberOwner == "String" ? "Char" : std::string();
}

// Index typing with two or more indices (a multi-index or slice).
std::string multiIndexType(const std::shared_ptr<OperatorExpressionNode> &node) {
  const std::shared_ptr<Context> &context = node->context;
  const TokenPtr &token = node->token;
  const std::string indexedType = typeOfOperand(*node, 0);
  if (!context || indexedType.empty()) return {};
  std::vector<std::string> indexTypes;
  for (std::size_t i = 1; i < node->children.size(); ++i) {
    indexTypes.push_back(callArgumentTypeName(operandAt(*node, i)));
  }
  if (indexTypes.size() == 2 && ClassLoader::resolveTypeName(indexedType, context, token) == "zolv.math.NDArray") {
    const std::vector<std::string> arguments = typeArgumentsOf(context, token, indexedType);
    if (!arguments.empty() && !arguments.front().empty()) return arguments.front();
  }
  const std::string canonical = canonicalTypeName(indexedType, context, token);
  std::string owner;
  MethodOverload overload;
  if (isLoadableOrKnownType(context, token, canonical) &&
      context->resolveMethodPositional(canonical, "operator[]", indexTypes, owner, overload)) {
    return memberTypeInReceiver(canonical, context, token, overload.returnType);
  }
  // A map reads m[a, b] (and m[(a, b)]) with the one tuple key (a, b).
  if (builtinCollectionClassKind(ClassLoader::resolveTypeName(indexedType, context, token)) == CollectionKind::Map) {
    std::string tuple = "zolv.collections.Tuple<";
    for (std::size_t i = 0; i < indexTypes.size(); ++i) tuple += (i == 0 ? "" : ", ") + indexTypes[i];
    const std::vector<std::string> key{tuple + ">"};
    if (isLoadableOrKnownType(context, token, canonical) &&
        context->resolveMethodPositional(canonical, "operator[]", key, owner, overload)) {
      return memberTypeInReceiver(canonical, context, token, overload.returnType);
    }
  }
  return {};
}

// "+" of two lists without an operator method: a list of the common element.
std::string listConcatenationType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &left, const std::string &right) {
  std::string leftBase;
  std::vector<std::string> leftArguments;
  std::string rightBase;
  std::vector<std::string> rightArguments;
  const bool leftSplit = splitBaseAndGenericArguments(left, leftBase, leftArguments) && !leftArguments.empty();
  const bool rightSplit = splitBaseAndGenericArguments(right, rightBase, rightArguments) && !rightArguments.empty();
  std::string element =
      leftSplit && rightSplit && leftArguments.front() == rightArguments.front() ? leftArguments.front() : "Object";
  // Lists of two classes hold their nearest common supertype.
  if (leftSplit && rightSplit)
    refineObjectElementType(element, {leftArguments.front(), rightArguments.front()}, context, token);
  return (isArrayListSyncTypeName(context, token, left) ? "zolv.collections.ArrayListSync<"
                                                        : "zolv.collections.ArrayList<") +
         element + ">";
}

}  // namespace operator_detail

std::string operatorMethodResultType(const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<OperatorExpressionNode> &node,
                                     const std::string &methodName, const std::string &leftType,
                                     const std::string &rightType) {
  const TokenPtr token = node ? node->token : nullptr;
  const std::string left = instantiateIfGeneric(context, token, leftType);
  const std::string right = instantiateIfGeneric(context, token, rightType);
  const std::vector<std::string> both = {leftType, rightType};
  std::string result =
      operator_detail::operatorOwnerAttempt(context, token, left, left, methodName, both, {rightType});
  if (result.empty()) {
    result = operator_detail::operatorOwnerAttempt(context, token, canonicalTypeName(left, context, token), left,
                                                   methodName, both, {rightType});
  }
  if (result.empty()) {
    result = operator_detail::operatorOwnerAttempt(context, token, right, right, methodName, both, {leftType});
  }
  if (result.empty()) {
    result = operator_detail::operatorOwnerAttempt(context, token, canonicalTypeName(right, context, token), right,
                                                   methodName, both, {leftType});
  }
  if (result.empty()) {
    result = operator_detail::widerOperandAttempt(context, token, canonicalTypeName(left, context, token), left,
                                                  methodName, leftType, rightType);
  }
  if (result.empty()) {
    result = operator_detail::widerOperandAttempt(context, token, canonicalTypeName(right, context, token), right,
                                                  methodName, leftType, rightType);
  }
  return result;
}

std::string indexOperatorResultType(const std::shared_ptr<Context> &context, const std::string &indexedType,
                                    const TokenPtr &token, const std::string &indexType) {
  if (!context || indexedType.empty() || !isLoadableOrKnownType(context, token, indexedType)) return {};
  std::string owner;
  MethodOverload overload;
  if (!indexType.empty() &&
      context->resolveMethodPositional(indexedType, "operator[]", {indexType}, owner, overload)) {
    return memberTypeInReceiver(indexedType, context, token, overload.returnType);
  }
  if (context->hasMethod(indexedType, "operator[]")) {
    return memberTypeInReceiver(indexedType, context, token,
                                context->nearestMethodOverload(indexedType, "operator[]").returnType);
  }
  return {};
}

namespace operator_detail {

// A binary operator's result once both operand types are known: a class's
// operator method, bindings, lists concatenated and repeated, arithmetic
// and bitwise operators; empty when an operand's type is unknown.
std::string typedOperandsResultType(const std::shared_ptr<OperatorExpressionNode> &node, const std::string &left,
                                    const std::string &right) {
  const std::string &op = node->text;
  const std::shared_ptr<Context> &context = node->context;
  const TokenPtr &token = node->token;
  if (left.empty() || right.empty()) return {};
  // A class's operator method.
  if (context && (isArithmeticOperator(op) || isBitwiseOperator(op))) {
    std::string declared = operatorMethodResultType(context, node, "operator" + op, left, right);
    if (!declared.empty()) return declared;
  }
  // Bindings.
  if (op == "::") return "zolv.binding.BindingRef";
  // Lists concatenated and repeated.
  if (op == "+" && isArrayListTypeName(context, token, left) && isArrayListTypeName(context, token, right)) {
    return listConcatenationType(context, token, left, right);
  }
  if (op == "*" && isArrayListTypeName(context, token, left) && isNumericType(right)) return left;
  if (op == "*" && isArrayListTypeName(context, token, right) && isNumericType(left)) return right;
  // Arithmetic.
  if (isArithmeticOperator(op)) {
    // Booleans compute as the numbers 1 and 0: their sum, difference,
    // product and the rest are Ints ("/" a Double), as the lowering makes them.
    if (plainTypeName(left) == "Boolean" && plainTypeName(right) == "Boolean") return op == "/" ? "Double" : "Int";
    if (left == right && !isNumericType(left)) return left;
    std::string complex = complexResultType(left, right);
    if (!complex.empty()) return complex;
    if (isNumericType(left) && isNumericType(right)) {
      if (op == "/" && isIntegralType(left) && isIntegralType(right)) return "Double";
      return numericPromotion(left, right);
    }
    return {};
  }
  // Bitwise operators.
  if (isBitwiseOperator(op)) {
    if (!isIntegralType(left) || !isIntegralType(right)) return {};
    return integralBinaryResultType(left, right, isShiftOperator(op));
  }
  return {};
}

}  // namespace operator_detail

std::string operatorExpressionType(const std::shared_ptr<OperatorExpressionNode> &node) {
  const std::string &op = node->text;
  const std::size_t operandCount = node->children.size();
  // No operands; increment and decrement keep their operand's type.
  if (operandCount == 0) return {};
  if (op == "++" || op == "--") return operator_detail::typeOfOperand(*node, 0);
  // Unary operators.
  if (operandCount == 1) {
    if (op == "not") return "Boolean";
    if (op == "+" || op == "u+") return unaryNumericResultType(operator_detail::typeOfOperand(*node, 0), false);
    if (op == "-" || op == "u-") return unaryNumericResultType(operator_detail::typeOfOperand(*node, 0), true);
    if (op == "u~") return bitwiseNotResultType(operator_detail::typeOfOperand(*node, 0));
  }
  // Indexing.
  if (op == "[]" && operandCount >= 3) return operator_detail::multiIndexType(node);
  if (operandCount != 2) return {};
  const std::string left = operator_detail::typeOfOperand(*node, 0);
  const std::string right = operator_detail::typeOfOperand(*node, 1);
  if (op == "[]") return operator_detail::singleIndexType(node, left, right);
  // The tuple operator.
  if (op == ",") {
    std::string tuple = tupleLiteralType(node);
    return tuple.empty() ? "zolv.collections.Tuple<" + (right.empty() ? std::string("Object") : right) + ">" : tuple;
  }
  // Text concatenation and repetition; type tests. An element's ++ or --
  // keeps a character a character.
  const std::string plainLeft = plainTypeName(left);
  const std::string plainRight = plainTypeName(right);
  if (node->stepsElement && (plainLeft == "Char" || plainLeft == "CodeUnit")) return left;
  if (op == "+" && (plainLeft == "String" || plainRight == "String" || plainLeft == "CodeUnit" ||
                    plainRight == "CodeUnit" || plainLeft == "Char" || plainRight == "Char")) {
    return "String";
  }
  if (op == "*" && plainLeft == "String") return "String";
  if (op == "is" || op == "isnot") return "Boolean";
  // Comparisons and logic are Boolean whatever their operands are, the
  // null literal and operands of unknown type included (so asked before
  // step 12): their operator methods must return Boolean, and their
  // lowering gives one.
  if (operator_detail::isOneOf(op, {"==", "!=", "=~", "in", "notin", "<", "<=", ">", ">=", "and", "or"})) {
    return "Boolean";
  }
  return operator_detail::typedOperandsResultType(node, left, right);
}

std::string commonOperandType(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &first,
                              const std::shared_ptr<ExpressionNode> &second) {
  // Both values and their types.
  if (!first || !second) return {};
  const bool firstNull = isNullLiteral(first);
  const bool secondNull = isNullLiteral(second);
  // Two nulls.
  if (firstNull && secondNull) return "Object";
  // One null: the other type when it can hold null.
  if (firstNull || secondNull) {
    const std::string other = inferExpressionType(firstNull ? second : first);
    if (other.empty() || plainTypeName(other) == "Void") return {};
    return isValueTypeName(other) ? "Object" : other;
  }
  // Two values.
  const std::string a = inferExpressionType(first);
  const std::string b = inferExpressionType(second);
  if (a.empty() || b.empty()) return {};
  if (a == b) return a;
  if (isNumericType(a) && isNumericType(b)) return numericPromotion(a, b);
  if (context && context->isAssignable(a, b)) return a;
  if (context && context->isAssignable(b, a)) return b;
  // Two classes: the nearest supertype they share, when they have one.
  return nearestCommonSupertype(context, first->token, {a, b});
}

namespace operator_detail {

// Whether the type has the field or property, its class loaded first; a
// String by its qualified class as well.
bool hasLoadedMember(const std::shared_ptr<Context> &context, const TokenPtr &token, std::string &type,
                     const std::string &member) {
  if (context->hasField(type, member)) return true;
  std::vector<std::string> candidates{type};
  if (plainTypeName(type) == "String") candidates.push_back("zolv.String");
  for (const std::string &candidate : candidates) {
    try {
      (void)ClassLoader::ensureClassLoaded(candidate, context, token);
    } catch (const CompilerException &) {
      continue;
    }
    if (context->hasField(candidate, member)) {
      type = candidate;
      return true;
    }
  }
  return false;
}

std::string memberChainType(const std::shared_ptr<Context> &context, const TokenPtr &token, std::string type,
                            const std::string &chain) {
  if (!context || type.empty()) return {};
  std::size_t start = chain.find('.');
  while (start != std::string::npos) {
    const std::size_t end = chain.find('.', start + 1);
    const std::string member = chain.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (member.empty() || !hasLoadedMember(context, token, type, member)) return {};
    type = context->findField(type, member).type;
    if (type.empty()) return {};
    start = end;
  }
  return type;
}

// The result type of a call "p.m(args)" or "p.a.m(args)" on a lambda parameter
// p of known type; "" when the method is not found or its result names a
// generic parameter (left to the call's own typing).
std::string methodResultType(const std::string &owner, const std::string &method, const ExpressionNode &call,
                             const std::map<std::string, std::string> &parameterTypes, bool isStatic = false);

std::string parameterMethodCallType(const ExpressionNode &call,
                                    const std::map<std::string, std::string> &parameterTypes) {
  const std::string &callee = call.token->text;
  const std::size_t dot = callee.rfind('.');
  const std::shared_ptr<Context> &context = call.context;
  if (dot == std::string::npos || !context) return {};
  const auto parameter = parameterTypes.find(callee.substr(0, callee.find('.')));
  if (parameter == parameterTypes.end() || parameter->second.empty()) return {};
  const std::string owner = memberChainType(context, call.token, parameter->second, callee.substr(0, dot));
  if (owner.empty()) return {};
  return methodResultType(owner, callee.substr(dot + 1), call, parameterTypes);
}

// The type of a variable of the enclosing code that a lambda body names:
// its declared type, else its initialiser's; "" when the context declares
// no such variable.
std::string capturedVariableType(const std::shared_ptr<Context> &context, const std::string &name) {
  if (!context || !context->isVariableDeclared(name)) return {};
  std::string type = context->variableType(name);
  if (type.empty() || type == AutoTypedMarker) type = context->variableInitializerType(name);
  return type == AutoTypedMarker ? std::string() : type;
}

// Whether the node or anything below it names a parameter of the table.
bool readsParameter(const std::shared_ptr<AbstractNode> &node,
                    const std::map<std::string, std::string> &parameterTypes) {
  if (!node) return false;
  if (node->token && node->token->type == TokenTypes::IDENTIFIER &&
      parameterTypes.count(node->token->text.substr(0, node->token->text.find('.'))) != 0) {
    return true;
  }
  return std::any_of(node->children.begin(), node->children.end(),
                     [&](const std::shared_ptr<AbstractNode> &child) { return readsParameter(child, parameterTypes); });
}

// The result type of a call "v.m(args)" or "v.a.m(args)" on a variable v of
// the enclosing code, or "C.m(args)" of a static method that the class C
// overloads, whose arguments read a parameter ([p][0]): found with the
// arguments typed as the body's operands are, which the call's own typing
// does not see; "" when it is not found there.
std::string capturedMethodCallType(const ExpressionNode &call,
                                   const std::map<std::string, std::string> &parameterTypes) {
  const std::string &callee = call.token->text;
  const std::size_t dot = callee.rfind('.');
  if (dot == std::string::npos || !call.context) return {};
  const std::string head = callee.substr(0, callee.find('.'));
  if (parameterTypes.count(head) != 0) return {};
  if (std::none_of(call.children.begin(), call.children.end(), [&](const std::shared_ptr<AbstractNode> &child) {
        return readsParameter(child, parameterTypes);
      })) {
    return {};
  }
  const std::string receiver = callee.substr(0, dot);
  const std::string method = callee.substr(dot + 1);
  const std::string owner =
      memberChainType(call.context, call.token, capturedVariableType(call.context, head), receiver);
  if (!owner.empty()) return methodResultType(owner, method, call, parameterTypes);
  if (!call.context->isVariableDeclared(head) && call.context->isKnownType(receiver) &&
      call.context->methodOverloads(receiver, method).size() > 1) {
    return methodResultType(receiver, method, call, parameterTypes, true);
  }
  return {};
}

// The result type of a call by a bare name whose arguments read a parameter
// (top(s) of a String s): a method of the enclosing class, which hides a
// function of the name, else a function of the program, in the overload
// that the arguments, typed as the body's operands are, choose; "" when
// none is chosen or its result names a generic parameter.
std::string bareCallType(const ExpressionNode &call, const std::map<std::string, std::string> &parameterTypes) {
  const std::string &callee = call.token->text;
  const std::shared_ptr<Context> &context = call.context;
  if (!context || callee.find('.') != std::string::npos || parameterTypes.count(callee) != 0 ||
      context->isVariableDeclared(callee)) {
    return {};
  }
  if (std::none_of(call.children.begin(), call.children.end(), [&](const std::shared_ptr<AbstractNode> &child) {
        return readsParameter(child, parameterTypes);
      })) {
    return {};
  }
  if (const std::string owner = context->currentClassName(); !owner.empty() && context->hasMethod(owner, callee)) {
    std::string result = methodResultType(owner, callee, call, parameterTypes);
    return result.empty() ? methodResultType(owner, callee, call, parameterTypes, true) : result;
  }
  if (!context->isFunction(callee)) return {};
  StringList names;
  StringList types;
  for (const CallArgument &argument : normalizeNamedArguments(call.children)) {
    if (!argument.value) return {};
    std::string type = lambdaBodyExpressionTypeImpl(argument.value, parameterTypes);
    if (type.empty()) return {};
    names.push_back(argument.name);
    types.push_back(std::move(type));
  }
  FunctionOverload overload;
  if (!context->resolveFunction(callee, names, types, overload) || overload.returnType.empty() ||
      mentionsGenericParameter(overload.returnType, context)) {
    return {};
  }
  return overload.returnType;
}

// The result of the method of the owner type that a call in a lambda body
// names, with its arguments typed as the body's operands are.
std::string methodResultType(const std::string &owner, const std::string &method, const ExpressionNode &call,
                             const std::map<std::string, std::string> &parameterTypes, bool isStatic) {
  const std::shared_ptr<Context> &context = call.context;
  if (!context || owner.empty() || method.empty() || method.find('.') != std::string::npos) return {};
  StringList names;
  StringList types;
  for (const CallArgument &argument : normalizeNamedArguments(call.children)) {
    if (!argument.name.empty() || !argument.value) return {};
    std::string type = lambdaBodyExpressionTypeImpl(argument.value, parameterTypes);
    if (type.empty()) return {};
    names.push_back("");
    types.push_back(std::move(type));
  }
  try {
    ClassLoader::ensureClassLoaded(owner, context, call.token);
  } catch (const CompilerException &) {
    return {};
  }
  std::string declaring;
  MethodOverload overload;
  std::string instance;
  if (owner.find('<') != std::string::npos) {
    try {
      instance = ClassLoader::instantiateTypeName(owner, context, call.token);
    } catch (const CompilerException &) {
    }
  }
  if (!context->resolveMethodOfKind(owner, method, names, types, isStatic, declaring, overload) &&
      !context->resolveMethodOfKind("zolv." + owner, method, names, types, isStatic, declaring, overload) &&
      (instance.empty() || !context->resolveMethodOfKind(instance, method, names, types, isStatic, declaring, overload))) {
    // A generic method (v.same(p) of same<T>(x as T) as T): its result with
    // the type parameters the arguments bind.
    if (!context->hasGenericMethod(owner, method)) return {};
    const std::string result = genericMethodCallResultType(context, owner, method, isStatic, {}, names, types);
    return mentionsGenericParameter(result, context) ? std::string() : result;
  }
  if (overload.returnType.empty()) return {};
  if (!mentionsGenericParameter(overload.returnType, context)) return overload.returnType;
  // A generic class's method ([p].sortNew() is an ArrayList<Int>): its
  // parameters replaced by the owner's arguments.
  std::vector<std::string> arguments;
  std::string base;
  splitBaseAndGenericArguments(owner, base, arguments);
  const StringList *parameters = context->genericParametersOfClass(declaring.empty() ? base : declaring);
  if (parameters == nullptr) parameters = context->genericParametersOfClass(ClassLoader::resolveTypeName(base, context, call.token));
  if (parameters == nullptr || arguments.empty() || parameters->size() != arguments.size()) return {};
  const std::string result = substituteGenericParameters(overload.returnType, *parameters, arguments);
  return mentionsGenericParameter(result, context) ? std::string() : result;
}

// A lambda written in a lambda's body whose parameters all have types: its
// function type, its body typed with its own parameters and the enclosing
// lambdas' ones (which no scope declares). With a parameter of no type it
// is an Object, as the value it makes is tested.
std::string nestedLambdaType(const ExpressionNode &lambda, const std::map<std::string, std::string> &parameterTypes) {
  const auto *signature = dynamic_cast<const LambdaExpressionToken *>(lambda.token.get());
  const std::shared_ptr<Context> &context = lambda.context;
  if (signature == nullptr || !context || lambda.children.empty()) return "Object";
  std::map<std::string, std::string> table = parameterTypes;
  FunctionTypeParts parts;
  bool allTyped = true;
  for (std::size_t i = 0; i + 1 < lambda.children.size(); ++i) {
    const auto &entry = lambda.children[i];
    if (!entry || !entry->token) return "Object";
    std::string name = entry->token->text;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    const std::string declared = i < signature->parameterTypes.size()
                                     ? checkedDeclaredType(context, lambda.token, signature->parameterTypes[i])
                                     : std::string();
    if (declared.empty()) allTyped = false;
    table[name] = declared;
    parts.parameterTypes.push_back(declared);
  }
  std::string result = checkedDeclaredType(context, lambda.token, signature->returnType);
  if (result.empty()) {
    result = lambdaBodyExpressionTypeImpl(std::dynamic_pointer_cast<ExpressionNode>(lambda.children.back()), table);
  }
  if (result.empty() || result == AutoTypedMarker) result = "Object";
  if (!allTyped) return "Object";
  parts.returnType = result;
  return formatFunctionType(parts);
}

// The result type of Math.min, Math.max or Math.gcd of two arguments typed
// as the lambda body's operands are: the overload for Int, Long or Double
// that their types choose (gcd has no Double one); "" for any other call.
std::string mathPairOverloadType(const ExpressionNode &call,
                                 const std::map<std::string, std::string> &parameterTypes) {
  if (!call.token || call.children.size() != 2) return {};
  std::string_view name = call.token->text;
  if (name.starts_with("zolv.math.Math.")) name.remove_prefix(15);
  else if (name.starts_with("Math.")) name.remove_prefix(5);
  else return {};
  if (name != "min" && name != "max" && name != "gcd") return {};
  bool anyLong = false;
  bool anyDouble = false;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string type = plainTypeName(lambdaBodyExpressionTypeImpl(operandAt(call, i), parameterTypes));
    if (type == "Long") anyLong = true;
    else if (type == "Double") anyDouble = true;
    else if (type != "Int") return {};
  }
  if (anyDouble) return name == "gcd" ? std::string() : "Double";
  return anyLong ? "Long" : "Int";
}

} // namespace operator_detail

std::string lambdaBodyExpressionTypeImpl(const std::shared_ptr<ExpressionNode> &body,
                                     const std::map<std::string, std::string> &parameterTypes) {
  // No body.
  if (!body) return {};
  const TokenPtr &token = body->token;
  // Literals and names.
  if (dynamic_cast<const ValueExpressionNode *>(body.get()) != nullptr) {
    if (!token) return {};
    switch (token->type) {
      case TokenTypes::KEYWORD:
        if (token->text == "true" || token->text == "false") return "Boolean";
        return token->text == "null" ? "Object" : "";
      case TokenTypes::INT_VALUE: return intLiteralType(token->text);
      case TokenTypes::FLOAT_VALUE: return floatLiteralType(token->text);
      case TokenTypes::CHAR: return "Char";
      case TokenTypes::CODE_UNIT: return "CodeUnit";
      case TokenTypes::STRING: return "String";
      case TokenTypes::IDENTIFIER: {
        const auto parameter = parameterTypes.find(token->text.substr(0, token->text.find('.')));
        if (parameter == parameterTypes.end()) return inferExpressionType(body);
        if (token->text.find('.') == std::string::npos) return parameter->second.empty() ? "Int" : parameter->second;
        // A member chain of a parameter has the type of its last member, as
        // the declared fields say; unknown when a step is not a known field
        // (never the parameter's own type).
        return operator_detail::memberChainType(body->context, token, parameter->second, token->text);
      }
      default: return {};
    }
  }
  // Calls: nested lambdas and square roots.
  if (dynamic_cast<const CallableExpressionNode *>(body.get()) != nullptr) {
    if (!token) return {};
    const std::string &callee = token->text;
    if (callee == "__zolv_lambda_expr__") return operator_detail::nestedLambdaType(*body, parameterTypes);
    if ((callee == "Math.sqrt" || callee == "zolv.math.Math.sqrt" || (callee.size() >= 5 && callee.ends_with(".sqrt"))) &&
        body->children.size() == 1) {
      return "Double";
    }
    // A slice of a text or list typed in the body (s[1:] of a String
    // parameter) has that type; Math.abs of a number typed in the body has
    // the number's type.
    if (callee == "__zolv_slice_expr__" && !body->children.empty()) {
      const std::string target =
          lambdaBodyExpressionTypeImpl(operator_detail::operandAt(*body, 0), parameterTypes);
      std::vector<std::string> arguments;
      std::string base;
      splitBaseAndGenericArguments(target, base, arguments);
      // (a generic instance's name, as a method's result gives it, too)
      if (arguments.empty() && ClassLoader::genericInstanceArguments(target, arguments)) base = target;
      if (plainTypeName(target) == "String") return "String";
      if (arguments.size() == 1 && body->context &&
          ClassLoader::resolveTypeName(base, body->context, token) == "zolv.collections.ArrayList") {
        return target;
      }
    }
    if ((callee == "Math.abs" || callee == "zolv.math.Math.abs") && body->children.size() == 1) {
      const std::string argument =
          lambdaBodyExpressionTypeImpl(operator_detail::operandAt(*body, 0), parameterTypes);
      if (isNumericType(argument)) return argument;
    }
    // The sum of a numeric collection typed in the body (sum(v) of a list
    // parameter) has its element type, as outside a lambda; the call's own
    // typing, blind to the parameters, would take the general Long overload.
    if ((callee == "sum" || callee == "Application.sum" || callee == "zolv.Application.sum") &&
        body->children.size() == 1 && body->context) {
      const std::string argument =
          lambdaBodyExpressionTypeImpl(operator_detail::operandAt(*body, 0), parameterTypes);
      if (!argument.empty()) {
        std::string sum = summableElementType(body->context, token, argument, true);
        if (!sum.empty()) return sum;
      }
    }
    // Math.min, Math.max and Math.gcd of two numbers typed in the body: the
    // overload their types choose, which the call's own typing (blind to
    // the parameters) would take as the Int one.
    if (std::string overload = operator_detail::mathPairOverloadType(*body, parameterTypes); !overload.empty())
      return overload;
    // A list literal of the body ([p, q] of two parameters): its elements
    // typed as the body's operands are, which the literal's own typing does
    // not see.
    if ((callee == "__zolv_list_literal__" || callee == "__zolv_set_literal__" ||
         callee == "__zolv_sync_set_literal__" || callee == "__zolv_sync_list_literal__" ||
         callee == "__zolv_linked_list_literal__" || callee == "__zolv_sync_linked_list_literal__" ||
         callee == "__zolv_immutable_list_literal__" || callee == "__zolv_fixed_array_literal__" ||
         callee == "__zolv_sync_fixed_array_literal__") &&
        !body->children.empty()) {
      std::string element;
      for (const auto &child : body->children) {
        const std::string type =
            lambdaBodyExpressionTypeImpl(std::dynamic_pointer_cast<ExpressionNode>(child), parameterTypes);
        if (type.empty()) return inferExpressionType(body);
        mergeElementType(element, type, body->context, child->token, false);
      }
      if (!element.empty()) return std::string(markerClassName(callee)) + "<" + element + ">";
    }
    // A map literal of the body ({k: p}): keys and values typed as the
    // body's operands are.
    if (isMapLiteralMarker(callee) && !body->children.empty() && body->children.size() % 2 == 0) {
      std::string keyType;
      std::string valueType;
      for (std::size_t i = 0; i + 1 < body->children.size(); i += 2) {
        const auto key = std::dynamic_pointer_cast<ExpressionNode>(body->children[i]);
        const auto value = std::dynamic_pointer_cast<ExpressionNode>(body->children[i + 1]);
        const std::string k = lambdaBodyExpressionTypeImpl(key, parameterTypes);
        const std::string v = lambdaBodyExpressionTypeImpl(value, parameterTypes);
        if (k.empty() || v.empty()) return inferExpressionType(body);
        mergeElementType(keyType, k, body->context, key->token, false);
        mergeElementType(valueType, v, body->context, value->token, false);
      }
      if (!keyType.empty() && !valueType.empty())
        return std::string(markerClassName(callee)) + "<" + keyType + ", " + valueType + ">";
    }
    // A map's get with a default (m.get(k, p)) has the default's type, as
    // outside a lambda; the default may read a parameter, which the call's
    // own typing does not see.
    if (callee.ends_with(".get") && body->children.size() == 2 && body->context) {
      const std::string receiver = callee.substr(0, callee.size() - 4);
      if (receiver.find('.') == std::string::npos && parameterTypes.count(receiver) == 0) {
        const std::string mapType = operator_detail::capturedVariableType(body->context, receiver);
        std::string base;
        std::vector<std::string> arguments;
        splitBaseAndGenericArguments(mapType, base, arguments);
        if (builtinCollectionClassKind(ClassLoader::resolveTypeName(base, body->context, token)) ==
            CollectionKind::Map) {
          std::string fallback = lambdaBodyExpressionTypeImpl(
              unwrapNamedArgument(std::dynamic_pointer_cast<ExpressionNode>(body->children[1])), parameterTypes);
          if (!fallback.empty()) return fallback;
        }
      }
    }
    // A call of a variable holding a function value (f(p[0], 1)): its
    // arguments checked as the body's operands are typed, which the call's
    // own typing does not see, and the function type's result.
    if (callee.find('.') == std::string::npos && parameterTypes.count(callee) == 0 && body->context) {
      FunctionTypeParts signature;
      if (body->context->variableFunctionSignature(callee, signature)) {
        checkArgumentsAgainstFunctionType(body->context, token, TypingMessages::lambdaLabelPrefix + callee,
                                          signature.parameterTypes, body->children, &parameterTypes);
        return signature.returnType.empty() ? "Object" : signature.returnType;
      }
    }
    // A call of a method of the enclosing class or of a function of the
    // program by its bare name, with arguments that read a parameter: the
    // overload they choose, which the call's own typing (blind to the
    // parameters) would take as the first.
    if (std::string result = operator_detail::bareCallType(*body, parameterTypes); !result.empty()) return result;
    // A call of a generic function (twice(p), twice<String>(p)):
    // specialised for its arguments typed as the body's operands are.
    if (GenericFunctionSpec spec;
        specializeLambdaGenericFunctionCall(body->context, callee, body->children, token, parameterTypes, spec)) {
      return spec.returnType;
    }
    // A method called on a parameter (s.indexOf("a")): its result in the
    // parameter's class. The call's own typing does not see the parameter,
    // which no scope of the body declares.
    if (std::string result = operator_detail::parameterMethodCallType(*body, parameterTypes); !result.empty())
      return result;
    // A method called on a variable of the enclosing code with arguments
    // that read a parameter (v.m([p][0], 1.0)), for the same reason.
    if (std::string result = operator_detail::capturedMethodCallType(*body, parameterTypes); !result.empty())
      return result;
    return inferExpressionType(body);
  }
  // Operators over recursively typed operands.
  if (dynamic_cast<const OperatorExpressionNode *>(body.get()) != nullptr) {
    if (!token) return {};
    const std::string &op = body->text;
    const auto operandType = [&](std::size_t index) {
      return lambdaBodyExpressionTypeImpl(operator_detail::operandAt(*body, index), parameterTypes);
    };
    if (body->children.size() == 1) {
      const std::string operand = operandType(0);
      if (op == "not") return "Boolean";
      if (op == "+" || op == "u+") return unaryNumericResultType(operand, false);
      if (op == "-" || op == "u-") return unaryNumericResultType(operand, true);
      if (op == "u~") return bitwiseNotResultType(operand);
      return operand;
    }
    if (body->children.size() != 2) return inferExpressionType(body);
    if (operator_detail::isOneOf(op, {"==", "!=", "<", "<=", ">", ">=", "and", "or", "in", "notin", "is", "isnot"})) {
      return "Boolean";
    }
    const std::string left = operandType(0);
    // A method called on a value typed in the body (p.trim().indexOf(t) with
    // p a String parameter): its result in that value's class.
    if (op == "." && !left.empty()) {
      const auto member = operator_detail::operandAt(*body, 1);
      if (member && member->token && dynamic_cast<const CallableExpressionNode *>(member.get()) != nullptr) {
        // A call of a value of function type typed in the body (a lambda
        // written there and called at once): its arguments typed as the
        // body's operands are, and the function type's result.
        FunctionTypeParts function;
        if ((member->token->text == "invoke" || member->token->text == "call") && body->context &&
            parseFunctionType(left, function)) {
          checkArgumentsAgainstFunctionType(body->context, member->token, TypingMessages::callableExpressionLabel,
                                            function.parameterTypes, member->children, &parameterTypes);
          return function.returnType.empty() ? "Object" : function.returnType;
        }
        std::string result = operator_detail::methodResultType(left, member->token->text, *member, parameterTypes);
        if (!result.empty()) return result;
      }
      // A field or property of it (p.trim().size).
      if (member && member->token && member->token->type == TokenTypes::IDENTIFIER &&
          dynamic_cast<const ValueExpressionNode *>(member.get()) != nullptr) {
        const std::string chain = "_." + member->token->text;
        std::string result = operator_detail::memberChainType(body->context, token, left, chain);
        if (result.empty() && plainTypeName(left) == "String") {
          result = operator_detail::memberChainType(body->context, token, "zolv.String", chain);
        }
        if (!result.empty()) return result;
      }
    }
    const std::string right = operandType(1);
    // An element of an array parameter (a[i] with a as Double[]), also when
    // the parameter holds the array class's instance name.
    if (op == "[]" && isIntegralType(right)) {
      if (left.size() > 2 && left.ends_with("[]")) return left.substr(0, left.size() - 2);
      std::vector<std::string> arguments;
      if (body->context && ClassLoader::genericInstanceArguments(left, arguments) && arguments.size() == 1 &&
          ClassLoader::resolveTypeName(left, body->context, token) == "zolv.collections.Array") {
        return arguments.front();
      }
    }
    const std::string plainLeft = plainTypeName(left);
    const std::string plainRight = plainTypeName(right);
    // A character of a text, and an element of a list typed in the body
    // ([p, q][0]), as the index operator outside a lambda gives them.
    if (op == "[]" && isIntegralType(right)) {
      if (plainLeft == "String") return "Char";
      std::vector<std::string> arguments;
      std::string base;
      splitBaseAndGenericArguments(left, base, arguments);
      // (a generic instance's name, as a method's result gives it, too)
      if (arguments.empty() && ClassLoader::genericInstanceArguments(left, arguments)) base = left;
      if (arguments.size() == 1 && body->context &&
          ClassLoader::resolveTypeName(base, body->context, token) == "zolv.collections.ArrayList") {
        return arguments.front();
      }
    }
    if (op == "*" && plainLeft == "String") return "String";
    if (op == "+" && (plainLeft == "String" || plainRight == "String" || plainLeft == "CodeUnit" ||
                      plainRight == "CodeUnit" || plainLeft == "Char" || plainRight == "Char")) {
      return "String";
    }
    // The rest as outside a lambda, with the operands typed as the body's
    // operands are (lists concatenated and repeated keep their element).
    if (operator_detail::isArithmeticOperator(op) || operator_detail::isBitwiseOperator(op)) {
      const auto node = std::dynamic_pointer_cast<OperatorExpressionNode>(body);
      return operator_detail::typedOperandsResultType(node, left, right);
    }
    return inferExpressionType(body);
  }
  // A conditional: the common type of its two values, typed as the body's
  // operands are ("a" if c else p with p a String parameter is a String).
  if (dynamic_cast<const ConditionalExpressionNode *>(body.get()) != nullptr && body->children.size() == 3) {
    const std::string then = lambdaBodyExpressionTypeImpl(operator_detail::operandAt(*body, 0), parameterTypes);
    const std::string otherwise = lambdaBodyExpressionTypeImpl(operator_detail::operandAt(*body, 2), parameterTypes);
    if (!then.empty() && then == otherwise) return then;
    // Texts, however each side names the class ("String" or "zolv.String").
    const auto isText = [](const std::string &type) { return type == "String" || type == "zolv.String"; };
    if (isText(then) && isText(otherwise)) return "String";
    if (isNumericType(then) && isNumericType(otherwise)) return numericPromotion(then, otherwise);
  }
  // Anything else.
  return inferExpressionType(body);
}

}  // namespace zolv::compiler
