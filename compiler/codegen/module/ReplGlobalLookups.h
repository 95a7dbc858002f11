// The small lookups behind the dotted-reference check of interactive code:
// a member test from the member tables alone, two type-name resolvers, the
// split of a trailing generic argument list, and the split of a call's named
// arguments. (The typing of interactive globals that calls the check comes
// with the interactive module generator.)
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;
class ExpressionNode;

// The type or one of its ancestors has a field or property of that name
// (methods are not in the member table); no class is loaded beyond what the
// resolvers load.
bool hasMemberFastForRepl(const std::shared_ptr<Context> &context, const std::string &typeName,
                          const std::string &member);
// The class that owns members for lookup, without generic arguments and
// without a generated instance suffix; a type the Context knows as written.
std::string resolveMemberOwnerType(const std::string &typeName, const std::shared_ptr<Context> &context,
                                   const TokenPtr &token);
// The type name (instantiated) when the type is known or can be loaded; "".
std::string resolveLoadableTypeName(const std::shared_ptr<Context> &context, const TokenPtr &token,
                                    const std::string &typeName);
// A constructor callee names a known type: its instance is known or can be
// loaded.
bool namesKnownTypeForRepl(const std::shared_ptr<Context> &context, const std::string &callee, const TokenPtr &token);
// name<...> without its trailing generic argument list; other texts unchanged.
std::string stripTrailingGenericArguments(const std::string &name);
// The arguments of that trailing list; empty without one.
std::vector<std::string> trailingGenericArguments(const std::string &name);
// One (name, value) pair per call argument: name = value gives its name.
std::vector<std::pair<std::string, std::shared_ptr<ExpressionNode>>> splitNamedCallArguments(
    const std::vector<std::shared_ptr<AbstractNode>> &arguments);

}  // namespace zolv::compiler
