// Every fixed message of the syntax node classes and the expression support,
// against the text users are promised (typed here, not taken from the
// code).
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/expressions/ExpressionMessages.h"
#include "tests/support/MessageRows.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

// Each row compares one constant with its complete text, so a change of wording in either header
// fails here until the row is changed too. Texts that end in an opening quote or a blank, such as
// "Cannot assign to read-only variable '" and "Invalid escape sequence ", are beginnings to which
// more is added; that last character belongs to the expected text and must not be trimmed. The
// table is written out by hand and does not follow the headers: a new constant stays unchecked
// until it gets a row of its own.
TEST(NodeAndExpressionMessages, EveryMessageReadsAsSpecified) {
  ::zolv::testing::expectMessagesAsSpecified({
      {node_messages::expressionRequiresToken, "ExpressionNode requires a token"},
      {node_messages::missingSingleEvaluation, "Missing single-evaluation expression"},
      {node_messages::readOnlyVariablePrefix, "Cannot assign to read-only variable '"},
      {node_messages::readOnlyMemberPrefix, "Cannot assign to read-only member '"},
      {ExpressionMessages::invalidIntegerLiteral, "Invalid integer literal"},
      {ExpressionMessages::integerLiteralTooLarge, "Integer literal is too large"},
      {ExpressionMessages::unsignedLiteralNegative, "Unsigned integer literal cannot be negative"},
      {ExpressionMessages::integerLiteralExpected, "Integer literal expected here"},
      {ExpressionMessages::integerTokenRequired, "TokenTypes::INT_VALUE is required here"},
      {ExpressionMessages::trailingBackslash, "Trailing backslash in string literal"},
      {ExpressionMessages::invalidEscapePrefix, "Invalid escape sequence "},
      {ExpressionMessages::invalidHexEscape, "Invalid hexadecimal escape"},
      {ExpressionMessages::invalidUnicodeEscape, "Invalid unicode escape"},
      {ExpressionMessages::highSurrogateAlone, "High UTF-16 surrogate must be followed by a low surrogate"},
      {ExpressionMessages::loneLowSurrogate, "Low UTF-16 surrogate has no preceding high surrogate"},
      {ExpressionMessages::invalidCodePoint, "Invalid unicode code point"},
      {ExpressionMessages::stringContainsNul, "String literal cannot contain U+0000"},
  });
}

} // namespace
} // namespace zolv::compiler
