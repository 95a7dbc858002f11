// Fixed diagnostic texts of expression support and literal decoding, shared
// by the code that throws them.
#pragma once

namespace zolv::compiler {

struct ExpressionMessages {
  static constexpr const char *invalidIntegerLiteral = "Invalid integer literal";
  static constexpr const char *integerLiteralTooLarge = "Integer literal is too large";
  static constexpr const char *unsignedLiteralNegative = "Unsigned integer literal cannot be negative";
  static constexpr const char *integerLiteralExpected = "Integer literal expected here";
  static constexpr const char *integerTokenRequired = "TokenTypes::INT_VALUE is required here";
};

} // namespace zolv::compiler
