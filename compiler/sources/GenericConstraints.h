// The check of generic parameter constraints: every bound argument must be
// assignable to its parameter's constraint ("extends" type), the constraint's
// own parameter names replaced by the arguments. Used when a generic class is
// instantiated and when generic functions and methods are specialised.
#pragma once

#include "compiler/sources/DeclarationTextScanners.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class Token;

// Throws CompilerException (TypeError, at the token) "Type " + argument as
// instantiated + " does not satisfy generic constraint " + the constraint as
// declared, for the first argument that does not fit; nothing without a
// Context. Arguments beyond the parameters (a variadic last parameter) are
// not tested.
void checkGenericConstraints(const std::vector<GenericParamSpec> &parameters, const std::vector<std::string> &arguments,
                             const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token);

}  // namespace zolv::compiler
