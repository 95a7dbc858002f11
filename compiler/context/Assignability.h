// Free helpers of type assignability (Context::isAssignable and its rules
// live in Assignability.cpp).
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;

// The canonical text of a type for assignability: built-in names reduced to
// their simple names ("zolv.String" -> "String"), arrays spelled as
// zolv.collections.Array<...>, every other name qualified through the context.
std::string assignabilityCanonicalText(const Context &context, std::string_view type);

// Two generic arguments denote the same type (arguments are invariant).
bool sameTypeArgument(const Context &context, std::string_view a, std::string_view b);

// The text is "Object" or "zolv.Object": the one type every source is assignable to.
bool isUniversalObjectName(std::string_view text);

} // namespace zolv::compiler
