// Small questions the call and operator generators ask about type names,
// method names and markers: collection families, arrays, Invocables, scalar
// names, generic classes and methods. (The sister tests of the collection
// families are in CollectionFamilyTests.h, the Logger tests in LogCalls.h,
// typeNameResolves in TypeNameQualification.h.) None writes IR or
// reports an error; the resolving ones go through the class loader and may
// load classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class Token;

// ---- Names of the language (exact texts) ------------------------------------------------------------

// "Application" or "zolv.Application".
bool isApplicationClassName(std::string_view typeName);
// lower, upper, capitalize, title, trim, ltrim, rtrim, removeAccents.
bool isStringTransformMethodName(std::string_view methodName);
// The four map comprehension markers / the four map literal markers.
bool isComprehensionMarkerName(std::string_view calleeName);
bool isLiteralMarkerName(std::string_view calleeName);
// "out" for passing mode 1, else "value".
std::string passingModeWord(std::int32_t passingMode);
// The cut at the first '<', then the part after the last '.'.
std::string stripToSimpleTypeName(std::string typeName);
// A function type, or one of the 16 built-in value type names (by the
// simple name of the name cut at '<').
bool isBuiltinOrFunctionTypeName(std::string_view typeName);

// ---- Scalar names (exact, case-sensitive, the whole text) -------------------------------------------

// Byte, SByte, Short, UShort, Int, UInt, Long or ULong (not Char, CodeUnit or
// Boolean); the one table of compiler/base/PrimitiveTypeNames.h.
bool isExactIntegerTypeName(std::string_view typeName);
// String, CodeUnit or Char: an operand that makes "+" a text operation.
bool isTextTypeName(std::string_view typeName);
// The simple name is String. (The parser's isStringTypeName of a type text,
// in syntax/DeclarationRules.h, is exact: String or zolv.String.)
bool isStringTypeName(const std::string &typeName);
// Path, FilePath, FolderPath, qualified by zolv.io or not.
bool isPathTypeName(std::string_view typeName);
// The IR value types of a number or a Boolean: "double", "i64", "i1".
bool isPrimitiveIRType(std::string_view irType);

// ---- Resolved names (need a Context) ---------------------------------------------------------------

// A function type, Invocable or EvalFunctionWrapper.
bool isInvocableType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                     const std::string &typeName);
// "T[]" (three characters at least), or a name that resolves to
// zolv.collections.Array / ArrayList (by the instance's display name, else
// the name cut at '<').
bool isArrayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                     const std::shared_ptr<Token> &token);
bool isArrayListTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                         const std::shared_ptr<Token> &token);
// NDArray whose first type argument is Double.
bool isNDArrayOfDoubleTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                               const std::shared_ptr<Token> &token);
// The resolved name is exactly zolv.collections.HashSet.
bool isHashSetTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                       const std::string &typeName);
// The resolved name's row of the built-in collection table is of the map kind.
bool isMapFamilyTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                         const std::string &typeName);
// An ArrayList family type, zolv.collections.List, or simple name List.
bool isListLikeTypeName(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                        const std::string &typeName);

// ---- Generic classes and methods (need a Context) -------------------------------------------------

// A generic class written with its arguments ('<') of which neither the full
// name, nor its base, nor the base's concrete class is an interface.
bool isConcreteGenericClassType(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                                const std::string &typeName);
// The type, or else its class-loader resolution, declares or inherits a
// generic method of the name.
bool hasGenericMethodResolved(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token,
                              const std::string &methodName, const std::string &typeName);

} // namespace zolv::compiler
