// The typing of expressions that name things: identifiers, dotted member
// chains, names of types, the names the application provides without a
// declaration, and the rules for constructor calls, regular-expression
// literals, the application's generic "sum" and the null-returning query
// methods. Every rule answers "" when it cannot tell; only the constructor
// rule reports an error.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class CallableExpressionNode;
class Context;

// The declared type of a static property of Application that source may
// write as a bare name ("err": zolv.io.TextWriter); "" for any other name.
std::string applicationProvidedNameType(std::string_view name);
// The same where the name heads a member read or call: "" also when the
// class being compiled has a field of that name.
std::string bareApplicationPropertyType(const Context &context, std::string_view name);
// The declared type of the field or property of this that a bare name reads
// inside a method; "" outside methods and for any other name.
std::string thisMemberType(const Context &context, std::string_view name);
// The name reads a variable here: a local or parameter, or a variable of the
// file that no member of the class being compiled shadows (a method names
// its class's members by their bare names before the file's variables).
bool namesVariableHere(const Context &context, std::string_view name);
// The type of an identifier or dotted name held by a value expression.
std::string identifierExpressionType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                     const std::string &name);
// The type of a dotted member chain (at least two segments).
std::string memberAccessType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                             const std::vector<std::string> &segments);
// The qualified or instantiated name of the type the text refers to; "".
std::string resolveTypeReference(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &name);
// The part before the first '.' names a type.
bool dottedHeadIsType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name);
// The result of Application's generic "sum" over one numeric collection; "".
std::string applicationSumType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::shared_ptr<CallableExpressionNode> &call, const std::string &owner,
                               const std::string &methodName);
// The type of an instantiation of the class; throws the TypeError
// "cannot instantiate interface " + name + " (is abstract)" for an interface.
std::string constructorCallType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                const std::string &type);
// firstOrNull / singleOrNull on a query of a value type answer "Object";
// every other computed type passes unchanged.
std::string queryMethodResultType(const std::string &receiver, const std::string &methodName,
                                  const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &computed);
// The type of a regular-expression literal.
std::string regexLiteralType(const std::shared_ptr<Context> &context, const TokenPtr &token);
// A member's type seen from the canonical owner, else from the receiver as written.
std::string memberTypeForReceiver(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &canonicalOwner, const std::string &receiver,
                                  const std::string &memberType);
// The element type of a numeric array, list or set for "sum" (NDArray too
// when allowNDArray); "" otherwise.
std::string summableElementType(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const std::string &collectionType, bool allowNDArray);

// The reflection records Attribute and Property: the type of a member that
// is typed without a class lookup; "" when the member is not in the table.
std::string reflectionRecordMemberType(const std::string &recordType, const std::string &member);

}  // namespace zolv::compiler
