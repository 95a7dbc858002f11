// The typing of query expressions.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {
class Context;
}

namespace zolv::compiler::zql {

// The element type of a type that is, or implements, one of the collection
// types with exactly one type argument; empty otherwise.
std::string zqlCollectionElementType(const std::shared_ptr<Context> &context, const TokenPtr &position,
                                     const std::string &typeName);

} // namespace zolv::compiler::zql
