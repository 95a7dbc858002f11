// The small operations that the typing rules of member access, call
// markers, calls by name and operators share, and the entries of those rules
// as the dispatch (inferExpressionTypeImpl) reaches them. Internal to
// expression typing.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class CallableExpressionNode;
class Context;
class ExpressionNode;
class OperatorExpressionNode;

// ---- Shared operations ------------------------------------------------------------
// Whether the class loader can load the type (which makes its members known)
// or the Context knows it; false without a Context or for an empty name.
bool isLoadableOrKnownType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type);
// The resolved name is exactly "zolv.collections.Tuple".
bool isTupleTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type);
// False without a Context or with an empty name; else Context::isAssignable.
bool isAssignableIfKnown(const std::shared_ptr<Context> &context, const std::string &target,
                         const std::string &source);
// The class loader's instance of a text with '<' (may be ""); other names unchanged.
std::string instantiateIfGeneric(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &type);
// A class of the ArrayList family (ArrayList, Generator, ArrayListSync, LinkedList, LinkedListSync).
bool isArrayListTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type);
// ArrayListSync or one of its generic instances.
bool isArrayListSyncTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                             const std::string &type);
// The generic arguments of a type (registered instance arguments, else its
// generic signature) unless the list already has some; true when non-empty.
bool genericArgumentsOf(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type,
                        std::vector<std::string> &arguments);
// a, a.b, a.b.c, ... of identifier values and "." nodes (both sides recurse).
bool dottedNameOfExpression(const std::shared_ptr<AbstractNode> &node, std::string &name);
// The same with an identifier value on the right of every ".".
bool qualifiedNameOfExpression(const std::shared_ptr<AbstractNode> &node, std::string &name);
// Non-empty and beginning with '_' or a lower-case ASCII letter: a value or function name.
// A name holding '$' is judged by the part after its last '$' (a file-private
// type's own name behind its file key).
bool startsWithLowercaseOrUnderscore(std::string_view text);
// The text between matching enclosing quotes ('"' or '\''); else the text.
std::string unquoteStringLiteral(const std::string &text);
// "super": the instantiated superclass of the type of "this"; "" where no
// "this" is declared or the class has no superclass.
std::string superExpressionType(const std::shared_ptr<Context> &context, const TokenPtr &token);
// The value of a named argument (name = value or name : value); else the node.
std::shared_ptr<ExpressionNode> unwrapNamedArgument(const std::shared_ptr<ExpressionNode> &node);

// ---- Method calls: what member access and calls by name share ----------------------------
// The arguments of a call, normalised, with their names and static types.
struct TypedCallArguments {
  std::vector<std::string> names;
  std::vector<std::string> types;
};
TypedCallArguments typedCallArguments(const std::vector<std::shared_ptr<AbstractNode>> &arguments);
// The generic arguments of a receiver type: from its text, else those
// registered for its base, else those registered for the type.
std::vector<std::string> receiverTypeArguments(const std::string &receiverType);
// The built-in map methods keys, values, items, containsValue, remove and
// clear on a map with the key and value types; false for other methods.
// The map whose method a call of method on a value of type reaches: type
// itself unless it is a class of the program extending a built-in map that
// does not declare the method itself, then that map (its type arguments
// bound).
std::string inheritedMapMethodOwner(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &type, const std::string &method);
bool builtinMapMethodType(const std::string &method, const std::string &keyType, const std::string &valueType,
                          std::string &type);
// The queries of the reflection type Type (getAttributes, getAttribute and,
// with properties, getProperties, getProperty); false for other owners or methods.
bool reflectionTypeMethodType(const std::string &owner, const std::string &method, bool withProperties,
                              std::string &type);
// The first of the candidate owners that declares a generic method of the name; "".
std::string firstGenericMethodOwner(const std::shared_ptr<Context> &context,
                                    const std::vector<std::string> &candidates, const std::string &methodName);
// A generic method call with type arguments on the generic owner: typed
// from the declarations when an argument mentions a generic parameter of
// the scope, else by the specialisation's return type.
std::string genericOwnerCallType(const std::shared_ptr<Context> &context, const std::string &genericOwner,
                                 const std::string &methodName, bool isStatic,
                                 const std::vector<std::string> &typeArguments, const TypedCallArguments &arguments,
                                 const std::vector<std::shared_ptr<AbstractNode>> &argumentNodes,
                                 const TokenPtr &token);

// ---- Rules of the other typing files, as the dispatch calls them -------------------------
// receiver.member and receiver.method(arguments).
std::string memberOrMethodExpressionType(const std::shared_ptr<OperatorExpressionNode> &node);
// Casts, slices, lambdas, literals, comprehensions and the built-in names
// the dispatch tests first; false when the callee is none of them.
bool callMarkerExpressionType(const std::shared_ptr<CallableExpressionNode> &call, std::string &type);
// Every other call: functions, methods, constructors, qualified calls.
std::string calleeNameExpressionType(const std::shared_ptr<CallableExpressionNode> &call);
// Every operator node but member access.
std::string operatorExpressionType(const std::shared_ptr<OperatorExpressionNode> &node);
// The common type of the two values of a conditional expression.
std::string commonOperandType(const std::shared_ptr<Context> &context, const std::shared_ptr<ExpressionNode> &first,
                              const std::shared_ptr<ExpressionNode> &second);

}  // namespace zolv::compiler
