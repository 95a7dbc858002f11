// Fixed diagnostic texts of the syntax node classes, shared by code and tests.
#pragma once

#include <string_view>

namespace zolv::compiler::node_messages {

inline constexpr std::string_view expressionRequiresToken = "ExpressionNode requires a token";
inline constexpr std::string_view missingSingleEvaluation = "Missing single-evaluation expression";
inline constexpr std::string_view readOnlyVariablePrefix = "Cannot assign to read-only variable '";
inline constexpr std::string_view readOnlyMemberPrefix = "Cannot assign to read-only member '";

} // namespace zolv::compiler::node_messages
