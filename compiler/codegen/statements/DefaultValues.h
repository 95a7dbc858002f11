// Default values that the compiler supplies itself, where no call site wrote
// the argument: the implicit parent-constructor call of a constructor and the
// dynamic invocation thunks. A default is kept as the tokens the parser
// stored; three shapes are evaluated (no token, one token, Name()), any other
// gives the zero value of the parameter's IR type.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/ir/ILValue.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
struct ConstructorOverload;

// Nested Name() creations deeper than this stop with a TypeError naming the
// class: a default that recreates its own class would not end otherwise.
inline constexpr int kMaxDefaultObjectNesting = 16;

// The default's value in the current ILGenContext, not converted to irType
// (callers convert). Name() allocates the class and calls its no-argument
// constructor, completing that constructor's own defaults the same way.
ILValue emitDefaultValueFromTokens(const std::shared_ptr<Context> &context, const std::vector<TokenPtr> &tokens,
                                   const std::string &irType, const std::string &declaredType);
// A fresh zolv.collections.HashMap object for a named-variadic parameter,
// carrying the parameter type's generic arguments ("<Object, Object>"
// without any); no constructor is called.
ILValue emitEmptyNamedArgumentMap(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                  const std::string &declaredType);
// The argument list of a call that relies on every default of a
// constructor overload: first, then per parameter an empty ArrayList
// (positional variadic), an empty map (named variadic) or its default
// (i64 widened to double, i1 to i64), each as "type value".
std::string emitDefaultArguments(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                 const ConstructorOverload &overload, const std::string &first);
// The value converted to irType where the conversion is one of the three the
// compiler applies to defaults (i64 to double, i1 to i64, i64 to i1).
ILValue convertILValueToType(const ILValue &value, const std::string &irType);

} // namespace zolv::compiler
