// Fixed diagnostic texts of the statement, definition and module generators,
// shared by the code and its tests.
#pragma once

#include <string_view>

namespace zolv::compiler::codegen_messages {

inline constexpr std::string_view returnOutsideFunction = "return used outside of a function";
inline constexpr std::string_view returnRequiresValue = "return requires a value";
inline constexpr std::string_view returnExpressionInvalid = "return expression is invalid";
inline constexpr std::string_view returnValueInVoidFunction = "return value in void function";
inline constexpr std::string_view returnTypeMustBe = "return type must be ";
inline constexpr std::string_view ifConditionInvalid = "if condition is not a valid expression";
inline constexpr std::string_view whileConditionInvalid = "while condition is not a valid expression";
inline constexpr std::string_view breakOutsideLoop = "break used outside of a loop";
inline constexpr std::string_view continueOutsideLoop = "continue used outside of a loop";
inline constexpr std::string_view throwRequiresExpression = "throw requires an expression";
inline constexpr std::string_view throwExpressionInvalid = "throw expression is invalid";
inline constexpr std::string_view throwExpectsException = "throw expects an exception object";
inline constexpr std::string_view notnullOnlyForReferences = "notnull is only valid for reference-type parameters";
inline constexpr std::string_view missingReturnInFunction = "missing return in function ";
inline constexpr std::string_view cannotInferTypePrefix = "Cannot infer type for variable '";
inline constexpr std::string_view reservedFunctionNamePrefix = "Function name '";
inline constexpr std::string_view reservedFunctionNameSuffix = "' is reserved by the runtime";

// Parts of code generation that later stages build.
inline constexpr std::string_view classesUnavailable = "class code generation is not available in this build";

} // namespace zolv::compiler::codegen_messages
