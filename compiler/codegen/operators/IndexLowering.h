// Index expressions: the "[]" operator node in its three source forms,
// element access x[i], several indices x[i, j] (and x[i][j] on a class
// whose operator[] takes two), and array construction T[n]. Receivers are
// tried in a fixed order: a local kept as a primitive buffer, a type name,
// sets, maps, Object, tuples, array lists, immutable lists, arrays,
// strings, then classes with their own operator[], then the general
// fallback through the runtime's element natives.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class OperatorExpressionNode;
struct MethodOverload;

// The value of a "[]" node with two or more children.
ILValue lowerIndexExpression(OperatorExpressionNode &node);

// An element object read as the element type: "i1", "double" and "i64"
// through the box's "_value"; any other type is the object itself.
ILValue emitUnboxValueField(const ILValue &object, std::string_view elementType);

// The text of a string-literal index with its quotes removed; false for an
// index of any other form.
bool stringLiteralIndexKey(const AbstractNode *index, std::string &key);

// The call of a resolved operator method overload (operator[] or
// operator[]=) on the receiver with its already lowered arguments: through
// the reflective runtime call for an interface, through the run-time lookup
// by name and signature when a subclass may override the method, else
// directly (object results behind a run-time test of the receiver's class).
// The overload's types are already rewritten for the receiver's generic
// arguments; the arguments are converted to its parameter types here.
ILValue emitOperatorIndexCall(const std::shared_ptr<Context> &context, const TokenPtr &token,
                              const std::string &receiverType, const std::string &owner,
                              const MethodOverload &overload, const ILValue &receiver,
                              const std::vector<ILValue> &arguments, bool recordCallSite,
                              std::string_view methodName = "operator[]");
// The overload with its parameter and return types rewritten for the
// generic arguments bound in the receiver's type.
MethodOverload rewriteOverloadForReceiver(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                          const std::string &receiverType, const MethodOverload &overload);

} // namespace zolv::compiler
