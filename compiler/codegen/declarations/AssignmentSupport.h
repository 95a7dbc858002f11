// What declarations and assignments share: the type-mismatch messages, the
// tolerance for unsuffixed integer literals that fit a narrower target, the
// conversion of an assigned value to its target's IR type, the combination
// of a compound assignment, and the predicates over target types.
#pragma once

#include "compiler/codegen/ir/ILValue.h"
#include "compiler/base/Token.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class ILGenContext;

// ---- Messages ---------------------------------------------------------------------------------------

// subject + " must be " + article + " " + T (T in display form).
std::string describeTypeRequirement(const std::string &subject, const std::string &type,
                                    const std::shared_ptr<Context> &context, const TokenPtr &token);
// subject + " must be " + a(E) E + " (not " + a(A) A + ")"; IR type names
// show as language names.
std::string describeTypeMismatch(const std::string &subject, const std::string &expected, const std::string &actual,
                                 const std::shared_ptr<Context> &context, const TokenPtr &token);
// The type a type text shows in a declaration's message: generated instance
// names in display form, anything else as it stands.
std::string displayTypeForMessage(const std::string &type, const std::shared_ptr<Context> &context,
                                  const TokenPtr &token);
// "Boolean", "Int", "Double", "String", "RegEx" by the literal token's kind; "Unknown".
std::string literalKindTypeName(const TokenPtr &token);

// ---- Literal checks -------------------------------------------------------------------------------

// The literal null given to a variable or member of a function type. It is
// accepted: such a variable declared without a value holds null, and so
// does a parameter whose default is null.
bool isNullForFunctionType(const std::shared_ptr<ExpressionNode> &value, const std::string &targetType);
// An integer literal without a type suffix ('u', 'l' or both).
bool isUnsuffixedIntegerLiteral(const std::shared_ptr<ExpressionNode> &value);
// An unsuffixed integer literal whose value fits the integral target type.
bool integerLiteralFitsTarget(const std::shared_ptr<ExpressionNode> &value, const std::string &targetType);
// A literal stored into an integral variable: an integer literal that fits
// it, else the TypeError naming the literal's type or " (value out of range)".
void checkIntegerLiteralAssignment(const std::string &targetType, const std::string &targetName,
                                   const TokenPtr &literalToken);

// ---- Values -------------------------------------------------------------------------------------------

// The assigned value brought to the target's IR type: CodeUnit to Char
// (checked at run time), boxing into Object, integers to double (by the
// value type's signedness), Booleans to i64. Else the mismatch TypeError.
ILValue convertValueForAssignment(ILGenContext &context, ILValue value, std::string_view targetIrType,
                                  const std::string &targetName, const TokenPtr &token, const std::string &valueType,
                                  const std::string &targetType);
// A Char or CodeUnit value as a one-character String; the site of the token
// is recorded first, since a value no text can hold raises there.
ILValue emitCharacterToString(ILGenContext &context, const ILValue &value, const std::string &valueType,
                              const TokenPtr &token);
// The new value of a compound assignment from the current value and the
// converted right-hand value, by the target's IR type and declared type.
ILValue emitCompoundAssignmentOperation(ILGenContext &context, const TokenPtr &token, const std::string &op,
                                        const std::string &targetIrType, const std::string &declaredType,
                                        const ILValue &current, const ILValue &right);

// ---- Map literal member facts ------------------------------------------------------------------------

// The static type of the value under each string-literal key of a map
// literal (a later equal key wins); false when the value is no map literal
// or has no such key.
bool collectMapLiteralMemberFacts(const std::shared_ptr<ExpressionNode> &value,
                                  std::map<std::string, std::string, std::less<>> &facts);

// ---- Target types -------------------------------------------------------------------------------------

// Holds '<' or "[]".
bool isGenericOrArrayTypeText(std::string_view typeText);
// EventDispatcher, or an instance of it (white space ignored).
bool isEventDispatcherType(std::string_view typeText);
// A list-like collection type (List, ArrayList, LinkedList and their forms).
bool isListCollectionType(std::string_view typeText);
// "+=" of a Char or CodeUnit to a String.
bool isStringCharacterAppend(std::string_view op, std::string_view targetType, std::string_view valueType);

} // namespace zolv::compiler
