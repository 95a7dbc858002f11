// Steps of the member-call lowering that take calls on a String receiver and
// static calls of Application's built-ins straight to their lowering. The
// member-call path computes the receiver and the method name and calls these
// in its order; each answers whether it lowered the call.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class CallableExpressionNode;
class ILGenContext;

// What the member-call path knows of one call.
struct StringMethodCall {
  TokenPtr token;
  std::vector<std::string> segments;  // the receiver as written: one name for a plain variable
  std::string methodName;
  bool isStatic = false;
  std::string receiverType;
  ILValue receiverValue;
  std::vector<std::shared_ptr<AbstractNode>> arguments;
  // Stores a converted string back into the variable named by the one segment.
  std::function<void(const std::string &name, const ILValue &value)> storeBack;
};

// The case conversions, capitalisation, title case, trimming, removeSGR and
// accent removal on a String (the short forms lower, upper, capitalize,
// title, trim and removeAccents store the result back into a plain
// variable), and startsWith / endsWith. False when the call is none of them.
bool lowerStringMethodFastPath(ILGenContext &context, const StringMethodCall &call, ILValue &result);

// toString() of a primitive receiver value: its text by the receiver's type
// (a Char or CodeUnit is the character). False for a type reference, an
// argument, another member or a receiver that is no primitive value.
bool lowerPrimitiveToStringMember(ILGenContext &context, const TokenPtr &token, const std::string &receiverType,
                                  const ILValue &receiverValue, bool isTypeReference, const std::string &memberName,
                                  std::size_t argumentCount, ILValue &result);

// Application.print(x) and the other built-ins called as static members:
// lowered exactly as the bare built-in, the node left as it was.
bool lowerApplicationBuiltinMember(CallableExpressionNode &node, bool isStatic, const std::string &receiverType,
                                   const std::string &methodName, ILValue &result);

} // namespace zolv::compiler
