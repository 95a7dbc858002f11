// The object casts' compile-time decisions, shared by the cast lowering and
// by the lambda description builder, so that a cast in a lambda's body is
// checked exactly where the same cast in a function is.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// The class a run-time cast tests: the written target made concrete as a
// type test makes it (a script's class under its registered name), else as
// written.
std::string concreteCastTargetName(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                   const std::string &target);
// The class that a simple name written in the scope denotes when the name
// is the key of a class of a package other than the one the scope sees (the
// file's own package's, or the one it imports; ambiguous imports raise
// "Ambiguous type name"); empty when the key's class is the one seen, and
// for any other name, which the scope's tables read as they are.
std::string classOfSharedSimpleName(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                    const std::string &name);
// A type the scope knows. An array is known when its element type is: the
// array of a script's class is spelt with the class's written name, which
// the scope knows only under the file key of its registered name.
bool isKnownCastType(const Context &scope, const std::string &type);
// A cast's operand type as the program writes it: an array as "Shape[]",
// not as the instance of the array class that holds it.
std::string shownCastOperandType(const std::string &type);

} // namespace zolv::compiler
