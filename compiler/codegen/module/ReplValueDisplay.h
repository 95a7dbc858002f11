// The echo of an interactive chunk: the IR that prints the value of the
// chunk's trailing expression followed by a line feed, unless the expression
// left a runtime error pending. The chunk's entry function calls it after
// lowering the expression.
#pragma once

#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class ILGenContext;
class Token;

// The one message of a value the display cannot print.
inline constexpr std::string_view replDisplayUnsupportedMessage = "REPL display does not support this value type";

// Writes, through the emission context, the pending-error test and the print
// of the value by its IR type ("i8*", "i64", "double", "i1"; "void" writes
// nothing). An object whose static type declares a usable toString() is shown
// by it, dispatched on the value's run-time class when a subclass may
// override it; other objects print through Zolv_printObject. Any other IR
// type throws the TypeError above at the token, after the test was written.
void emitReplValueDisplay(ILGenContext &generation, const std::shared_ptr<Context> &context,
                          const std::shared_ptr<Token> &token, const ILValue &value, const std::string &staticType);

} // namespace zolv::compiler
