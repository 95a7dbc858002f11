// The display of an interactive chunk's last expression: the IR that prints
// the value and a line feed, and prints nothing while an error is pending or
// when the value is void.
#pragma once

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class ILGenContext;
class Token;
struct ILValue;

// Throws CompilerException for a value it cannot display.
void emitReplValueDisplay(ILGenContext &context, const std::shared_ptr<Context> &scope,
                          const std::shared_ptr<Token> &token, const ILValue &value, const std::string &staticType);

} // namespace zolv::compiler
