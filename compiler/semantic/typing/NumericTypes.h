// The numeric value types of expression typing: the family of numeric type
// names, the types of integer and floating-point literals, the promotion of
// two operand types, the results of the integral and unary operators, the
// complex-number rules and the merge of collection-literal element types.
//
// Everything but the merge is a pure function of type-name texts; the merge
// may ask the Context and the class loader whether two types are the same.
// Empty texts mean "unknown type" throughout.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;

// The name the numeric tests look at: cut before "__T_" (nothing left gives
// ""), then before '<', then the part after the last '.'.
std::string plainTypeName(std::string_view type);

// Plain tests (on plainTypeName).
bool isIntegralType(std::string_view type);
bool isNumericType(std::string_view type);
bool isUnsignedIntegralType(std::string_view type);
bool isComplexType(std::string_view type);
// Exact tests (the whole text); isIntegralTypeName is code generation's
// (compiler/codegen/expressions/NumericTypeNames.h).
bool isNumericTypeName(std::string_view type);
// 64, 32, 16 or 8 for the integral names; 0 otherwise (exact).
int integerTypeBitWidth(std::string_view type);

// The type of an integer literal text as written: the suffix types, then Int
// or Long by the value. A value beyond the signed 64-bit range (without the
// "ul" suffix) is typed Int here; checkedIntLiteralType reports it.
std::string intLiteralType(std::string_view text);
// intLiteralType of the token's text; a literal whose value lies beyond the
// signed 64-bit range (without "ul"), or beyond 64 bits, throws the
// SyntaxError "Integer literal is too large" at the token.
std::string checkedIntLiteralType(const TokenPtr &token);
// The value of an integer literal text (suffix and '_' dropped; "0b", "0o",
// "0x" prefixes; a leading '-'); false for a malformed text or one outside
// the signed 64-bit range.
bool tryParseIntegerLiteral(std::string_view text, std::int64_t &value);
// The type of a floating-point literal text.
std::string floatLiteralType(std::string_view text);

// The common type of two numeric operand types (a bare name); empty when
// neither is numeric.
std::string numericPromotion(std::string_view a, std::string_view b);
// "&", "|", "^", "<<", ">>" on two integral operands.
std::string integralBinaryResultType(std::string_view a, std::string_view b, bool isShift);
// Arithmetic with a complex operand; empty when the rule does not apply.
std::string complexResultType(std::string_view a, std::string_view b);
// "Float" or "Double" for a complex type; empty otherwise.
std::string complexComponentType(std::string_view type);
// Unary plus (negate false) and minus (negate true).
std::string unaryNumericResultType(const std::string &operand, bool negate);
std::string bitwiseNotResultType(const std::string &operand);

// Folds the next element type into the accumulated element type of a
// collection literal.
void mergeElementType(std::string &accumulated, const std::string &next, const std::shared_ptr<Context> &context,
                      const TokenPtr &token, bool allowComplex);
// The two types are one after instantiation (or assignable both ways); the
// common type is written on success.
bool sameTypeAfterInstantiation(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &a,
                                const std::string &b, std::string &common);
// The class loader's instance of the type, or the type itself.
std::string instantiatedTypeOr(const std::shared_ptr<Context> &context, const TokenPtr &token,
                               const std::string &type);

}  // namespace zolv::compiler
