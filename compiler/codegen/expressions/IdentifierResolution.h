// What a bare name in an expression denotes, and its value: a local of the
// function (captured names through their cell), a member of the class of
// this, or a global of the unit, in that order; and the diagnostics of
// unknown names and read-only targets.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// The value of a named variable: a captured name through its cell's
// "_value", a local or a global from its slot. TypeError "Unknown
// identifier '" + name + "'" otherwise.
ILValue emitTypedFieldLoad(const std::string &name, const TokenPtr &token, const Context *scope = nullptr);
// A variable a lambda captured lives in its cell: the value (of the cell's
// IR type) is stored there. False, writing nothing, for any other name.
bool emitCapturedVariableStore(const std::string &name, const ILValue &value);

// The name's value and declared type when it is a local, a member of this or
// a global; false (nothing emitted) otherwise. A local or global whose scope
// has ended is "Identifier '" + name + "' is outside its lexical scope".
bool resolveIdentifierValue(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name,
                            std::string &declaredType, ILValue &value);
// The member of this step on its own.
bool resolveImplicitThisMember(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::string &name, std::string &declaredType, ILValue &value);
// The name is a field or property of the class of this that can be used here.
bool isImplicitThisMember(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name);
// The name reaches a global of the emission context here: there is one and
// no member of this of that name shadows it (locals are the caller's test).
bool reachesGlobal(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name);
// The scope declares the name as a variable that the name reaches here: a
// local, a captured variable, or a global that no member of this shadows.
bool namesVariable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &name);
// The class this refers to; empty outside a class.
std::string thisOwnerTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token);

// "Unknown identifier '" + name + "'" of the given kind, or, for a parameter
// of the enclosing function, the SyntaxError of a name outside its scope.
[[noreturn]] void throwUnknownIdentifier(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                         const std::string &name, std::int32_t kind);
[[noreturn]] void throwReadOnlyMemberAssignment(const TokenPtr &token, const std::string &owner,
                                                const std::string &member);
[[noreturn]] void throwReadOnlyVariableAssignment(const TokenPtr &token, const std::string &name);

} // namespace zolv::compiler
