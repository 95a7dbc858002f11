// Values turned into text in IR, and values printed: the conversion of a
// formatted-string part, the conversion of a concatenation operand, the
// pending-error test of print, and the printing of one value.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class ILGenContext;

// A formatted-string part as text: a String unchanged; primitives through
// the runtime's converters; any other object through Zolv_objectToString.
// "Cannot format value as string" for a value without one.
ILValue emitToStringConversion(ILGenContext &context, const ILValue &value, std::string_view staticType,
                               const TokenPtr &token);
// A concatenation operand as text: a String, Char, CodeUnit or untyped object
// unchanged; an object whose class has a usable toString() through it;
// other objects through Zolv_objectToString; primitives through the
// runtime's converters. "Cannot convert value to String" otherwise.
ILValue emitValueToString(ILGenContext &context, const std::shared_ptr<Context> &scope, const TokenPtr &token,
                          const ILValue &value, std::string_view staticType);

// The print functions share one end label: every value, separator and end
// text is preceded by the test that no error is pending, which jumps to it.
struct PrintTarget {
  std::string endLabel;
  bool referenced = false;  // set once a test jumps to the end label
};
// Nothing where the current block began at a pending-error test that found
// no error and holds no call since.
void emitPrintNoneCheck(ILGenContext &context, PrintTarget &target);
// The test above, then the printing of one value by its IR and static type;
// with an end text, the value and that text in one call that writes the text
// only when no error is pending after the value.
void emitPrintValue(ILGenContext &context, PrintTarget &target, const std::shared_ptr<Context> &scope,
                    const TokenPtr &token, const ILValue &value, std::string_view staticType,
                    const ILValue *endText = nullptr);

// The call of a class's own toString() for an object of the static type, when
// the class has a usable one (an instance method, not native, without
// parameters, returning String; never on Object): true with the result.
// A toString that a subclass may override is found at run time.
bool emitClassToStringCall(ILGenContext &context, const std::shared_ptr<Context> &scope, const TokenPtr &token,
                           const ILValue &value, std::string_view staticType, ILValue &result);

} // namespace zolv::compiler
