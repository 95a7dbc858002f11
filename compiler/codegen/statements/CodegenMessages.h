// Fixed diagnostic texts of the statement, definition and module generators,
// shared by the code and its tests.
#pragma once

#include <string_view>

namespace zolv::compiler::codegen_messages {

// Each text is a view of a string literal, so it lives as long as the program, and inline gives
// all including files one shared constant. Throw sites such as BreakNode copy it into a
// std::string to build the exception.
inline constexpr std::string_view returnOutsideFunction = "return used outside of a function";
inline constexpr std::string_view returnRequiresValue = "return requires a value";
inline constexpr std::string_view returnExpressionInvalid = "return expression is invalid";
inline constexpr std::string_view returnValueInVoidFunction = "return value in void function";
// Ends in a blank because a type is to be appended directly; without it the two words would run
// together.
inline constexpr std::string_view returnTypeMustBe = "return type must be ";
inline constexpr std::string_view ifConditionInvalid = "if condition is not a valid expression";
inline constexpr std::string_view whileConditionInvalid = "while condition is not a valid expression";
// Thrown by BreakNode, and the next text by ContinueNode, as a syntax error when the generation
// context reports no enclosing loop.
inline constexpr std::string_view breakOutsideLoop = "break used outside of a loop";
inline constexpr std::string_view continueOutsideLoop = "continue used outside of a loop";
inline constexpr std::string_view throwRequiresExpression = "throw requires an expression";
inline constexpr std::string_view throwExpressionInvalid = "throw expression is invalid";
inline constexpr std::string_view throwExpectsException = "throw expects an exception object";
inline constexpr std::string_view notnullOnlyForReferences = "notnull is only valid for reference-type parameters";
inline constexpr std::string_view missingReturnInFunction = "missing return in function ";
// Opens a quote that the prefix alone does not close, so the closing quote has to follow the
// variable name.
inline constexpr std::string_view cannotInferTypePrefix = "Cannot infer type for variable '";
inline constexpr std::string_view reservedFunctionNamePrefix = "Function name '";
// Closes the quote opened by the prefix: with the name `f` the joined text reads `Function name
// 'f' is reserved by the runtime`.
inline constexpr std::string_view reservedFunctionNameSuffix = "' is reserved by the runtime";

// Classes and their members.
inline constexpr std::string_view invalidConstructorContext = "Invalid constructor context";
inline constexpr std::string_view noDefaultParentConstructor = "No default constructor found in parent class ";
inline constexpr std::string_view missingReturnInMethod = "missing return in method ";
inline constexpr std::string_view missingReturnInProperty = "missing return in property ";
inline constexpr std::string_view entityPropertyNotAuto = "entity relationship properties must be auto-implemented";
// emitProperty raises this for a relationship property marked static, readonly or writeonly, once
// the test for auto-implementation has passed.
inline constexpr std::string_view entityPropertyNotInstance =
    "entity relationship properties must be readable and writable instance properties";
inline constexpr std::string_view entityPropertyNotReference = "entity relationship properties must use reference types";
// This text and the next two concern properties with the signal modifier, which emitProperty does
// not skip as plain auto-implemented ones.
inline constexpr std::string_view staticSignalProperty = "static signal properties are not supported";
inline constexpr std::string_view signalNeedsGetter = "signal property requires a getter to compare changes";
inline constexpr std::string_view signalNeedsInstance = "signal property notification requires an instance context";
// A default Name() whose constructor's defaults create the same class again.
inline constexpr std::string_view defaultRecreatesClassPrefix = "default value creates an object of class ";
// Starts with a blank so that it can follow the class name directly; createDefaultObject throws
// the joined text when nested creations reach the limit.
inline constexpr std::string_view defaultRecreatesClassSuffix = " nested too deeply (does a default create its own class?)";

// Try statements.
inline constexpr std::string_view unknownResourceType = "Unknown resource type ";
inline constexpr std::string_view resourceTypePrefix = "Resource type ";
// With the prefix above and a type `File` the text reads `Resource type File must implement
// AutoClosable (close())`.
inline constexpr std::string_view resourceNotClosableSuffix = " must implement AutoClosable (close())";
inline constexpr std::string_view catchSyntaxSwapped = "catch syntax in Zolv is 'catch variable as Type:'";
inline constexpr std::string_view unknownCatchType = "Unknown exception type in catch clause: ";
inline constexpr std::string_view catchTypeNotException = "catch type must extend Exception: ";

// Assertions.
inline constexpr std::string_view assertRequiresExpression = "assert requires an expression";
inline constexpr std::string_view assertExpressionInvalid = "assert expression is invalid";
inline constexpr std::string_view assertOneOptionalMessage = "assert accepts one optional message";
inline constexpr std::string_view assertMessageInvalid = "assert message is invalid";
// Opens a bracket that has to be closed after the appended type name.
inline constexpr std::string_view assertMessageMustBeString = "assert message must be a String (not a ";
inline constexpr std::string_view assertUnknownAssertionError = "Unknown class AssertionError";
inline constexpr std::string_view assertMessageMustProduceString = "assert message must produce a String";

} // namespace zolv::compiler::codegen_messages
