// Whether a type text is, or has among its generic arguments at any depth,
// a generic type parameter of a Context's scope chain.
#pragma once

#include <memory>
#include <string_view>

namespace zolv::compiler {

class Context;

bool mentionsGenericParameter(std::string_view type, const std::shared_ptr<Context> &context);

} // namespace zolv::compiler
