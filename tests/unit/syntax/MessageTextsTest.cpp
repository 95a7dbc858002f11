// Every fixed message of the lexer and the expression parser, against its
// text as the language's specification words it (typed here, not taken from
// the code), so that a reworded message fails.
#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/ParserMessages.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zolv::compiler {
namespace {

// Compares the lexer's and parser's message constants, one by one, with literals typed by hand in
// a local table. Each row pairs a constant from one of the two message headers with its expected
// wording, and a single loop at the end checks the two for equality. No lexer or parser runs here,
// so the test shows how a message reads and not when it is reported. The headers are not
// enumerated: a new constant is checked only once it has a row, while removing or renaming a
// listed one stops the test from compiling.
TEST(LexerAndParserMessages, EveryMessageReadsAsSpecified) {
  // Holds one comparison as an aggregate, so the braced pairs in the table fill the fields in
  // declaration order. Both fields have the same type, so the compiler would accept a pair written
  // the wrong way round. The equality would still give the same result, but a failure report would
  // then show the expected text as the code's and the code's as the expected one.
  struct Row {
    // The text the compiler's headers hold now. Viewing it as a string_view makes the later
    // comparison go by length and characters; two plain char pointers would be compared by
    // address, which says nothing about the wording. The view owns nothing and only refers to the
    // constant's characters.
    std::string_view code;
    // The wording to hold the constant to, written out as a literal. Keep it typed by hand: if it
    // were built from the header constant, both sides would change together and a reworded message
    // would still pass. String literals live for the whole program, so the view stays valid.
    std::string_view specified;
  };
  // The match must be exact, including letter case, closing full stops and spaces at either end.
  // Several entries are pieces of a message and not whole sentences, so an open quote or an outer
  // space belongs to the text: "Unknown type " has 13 characters with its trailing space, and
  // trimming it to 12 on one side only would fail. The pieces are compared separately, so the
  // joined message is not checked here. The array takes its size from the initializer and no row
  // depends on another, so rows can be added or moved without changing anything else.
  const Row rows[] = {
      {LexerMessages::tabInSource, "Tab characters are not allowed in Zolv source indentation; use spaces"},
      {LexerMessages::unterminatedChar, "Unterminated Char literal"},
      {LexerMessages::unterminatedCodeUnit, "Unterminated CodeUnit literal"},
      {LexerMessages::unterminatedString, "Unterminated string literal"},
      {LexerMessages::unterminatedBlockComment, "Unterminated block comment"},
      {LexerMessages::stringPrefixQuote, "String prefixes can only precede double-quoted string literals"},
      {LexerMessages::dollarReserved, "The '$' character is reserved for compiler-generated identifiers"},
      {LexerMessages::bangOperator, "Operator '!' is not supported. Use keyword 'not'."},
      {LexerMessages::andAndOperator, "Operator '&&' is not supported. Use keyword 'and'."},
      {LexerMessages::orOrOperator, "Operator '||' is not supported. Use keyword 'or'."},
      {LexerMessages::unknownTokenPrefix, "Unknown token starts with '"},
      {LexerMessages::emptyPathSegment, "Qualified identifiers cannot contain empty path segments"},
      {LexerMessages::separatorInLastPosition, "digit group separator character cannot be placed in last position"},
      {LexerMessages::integerNeedsDigit, "integer literal requires at least one digit"},
      {LexerMessages::basePrefixNeedsDigit, "numeric base prefix must be followed by a digit"},
      {LexerMessages::leadingZeros, "decimal integer literals cannot contain leading zeros"},
      {LexerMessages::separatorBetweenDigits, "digit group separator must occur between two digits"},
      {LexerMessages::invalidIntegerDigit, "invalid digit in integer literal"},
      {LexerMessages::floatNeedsDigit, "floating-point literal requires at least one digit"},
      {LexerMessages::floatTwoPoints, "floating-point literal contains more than one decimal point"},
      {LexerMessages::floatInvalidExponent, "floating-point literal contains an invalid exponent"},
      {LexerMessages::floatInvalidCharacter, "invalid character in floating-point literal"},
      {LexerMessages::floatNeedsMantissa, "floating-point literal requires a mantissa digit"},
      {LexerMessages::exponentNeedsDigit, "floating-point exponent requires at least one digit"},
      {LexerMessages::caseNeedsColon, "Expected ':' in match case"},
      {LexerMessages::colonBeforeLineEnd, "Expected ':' before end of line"},
      {ParserMessages::expectedOperator, "Expected an operator between expressions"},
      {ParserMessages::invalidMemberAccess, "Invalid member access"},
      {ParserMessages::castNeedsType, "Cast operator 'as' expects a type name"},
      {ParserMessages::inlineIfNeedsIf, "Inline if expression requires matching 'if'"},
      {ParserMessages::inlineIfNeedsElse, "Inline if expression requires 'else'"},
      {ParserMessages::mismatchedParentheses, "Mismatched parentheses"},
      {ParserMessages::mismatchedBrackets, "Mismatched brackets"},
      {ParserMessages::invalidExpression, "Invalid expression"},
      {ParserMessages::nestedTooDeeply, "Expression is nested too deeply"},
      {ParserMessages::lambdaSignatureIncomplete, "lambda signature is incomplete"},
      {ParserMessages::lambdaExpectedCloseParenthesis, "Expected ')' in lambda signature"},
      {ParserMessages::lambdaColonType, "':' is not valid for lambda parameter types in Zolv. Use 'as'."},
      {ParserMessages::lambdaAfterParameterInParentheses, "Expected ',', ')' or 'as' after lambda parameter"},
      {ParserMessages::lambdaExpectedColon, "Expected ':' after lambda signature"},
      {ParserMessages::lambdaAfterBareParameter, "Expected ',' or ':' after lambda parameter"},
      {ParserMessages::lambdaParameterNameRequired, "lambda parameter name is required"},
      {ParserMessages::duplicateLambdaParameterPrefix, "Duplicate lambda parameter '"},
      {ParserMessages::lambdaTypeNameRequired, "lambda type name is required"},
      {ParserMessages::lambdaTypeIncomplete, "lambda type declaration is incomplete"},
      {ParserMessages::lambdaBodyRequired, "lambda body is required"},
      {ParserMessages::matchNeedsLexicalContext, "match expression requires a lexical context"},
      {ParserMessages::queryNeedsLexicalContext, "ZQL expression requires a lexical context"},
      {ParserMessages::typeNameInvalid, "type name is invalid"},
      {ParserMessages::functionTypeInvalid, "function type is invalid"},
      {ParserMessages::invalidArrayType, "Invalid array type declaration"},
      {ParserMessages::unknownTypePrefix, "Unknown type "},
      {ParserMessages::classNotFoundTypeName, "ClassNotFoundException"},
      {ParserMessages::unterminatedGenericClause, "Unterminated generic clause"},
      {ParserMessages::tooManyClosingBrackets, "Too many closing brackets in generic clause"},
      {ParserMessages::unterminatedDefaultValue, "Unterminated default parameter value"},
      {ParserMessages::genericNameRequired, "Generic parameter name is required"},
      {ParserMessages::genericConstraintRequired, "Generic parameter constraint type is required"},
      {ParserMessages::genericDefaultRequired, "Generic parameter default type is required"},
      {ParserMessages::duplicateGenericParameterPrefix, "Duplicate generic parameter '"},
      {ParserMessages::requiredAfterDefaulted, "A required generic parameter cannot follow a defaulted parameter"},
      {ParserMessages::operatorNeedsOperands, "Operator requires operands"},
      {ParserMessages::unexpectedTokenPrefix, "Unexpected token '"},
      {ParserMessages::unexpectedTokenSuffix, "' in expression"},
      {ParserMessages::expectedListTerminator, "Expected list terminator"},
      {ParserMessages::expectedAfterListValue, "Expected ',' or ']' after list value"},
      {ParserMessages::missingListValue, "Missing list literal value"},
      {ParserMessages::expectedInTuple, "Expected ',' or ')' in tuple literal"},
      {ParserMessages::missingTupleValue, "Missing tuple value"},
      {ParserMessages::expectedInBracedLiteral, "Expected ':', ',' or '}' in braced literal"},
      {ParserMessages::sortedMapComprehensionNeedsEntry, "Sorted map comprehension requires a 'key: value' projection"},
      {ParserMessages::sortedMapNeedsEntries, "Sorted map literal requires 'key: value' entries"},
      {ParserMessages::expectedAfterMapValue, "Expected ',' or '}' after map value"},
      {ParserMessages::expectedAfterMapKey, "Expected ':' after map key"},
      {ParserMessages::missingSetValue, "Missing set literal value"},
      {ParserMessages::expectedAfterSetValue, "Expected ',' or '}' after set value"},
      {ParserMessages::comprehensionNeedsValueSuffix, " comprehension requires a projected value before 'for'"},
      {ParserMessages::comprehensionNeedsVariableSuffix, " comprehension requires a loop variable after 'for'"},
      {ParserMessages::comprehensionNeedsNextVariableSuffix, " comprehension expects a loop variable after ','"},
      {ParserMessages::comprehensionNeedsInSuffix, " comprehension expects keyword 'in'"},
      {ParserMessages::comprehensionNeedsIterableSuffix, " comprehension requires an iterable expression after 'in'"},
      {ParserMessages::duplicateLoopVariablePrefix, "Duplicate loop variable '"},
      {ParserMessages::duplicateLoopVariableMiddle, "' in "},
      {ParserMessages::comprehensionWord, " comprehension"},
      {ParserMessages::expectedCloserPrefix, "Expected '"},
      {ParserMessages::expectedCloserAfterIterableMiddle, "' after "},
      {ParserMessages::expectedCloserAfterIterableSuffix, " comprehension iterable"},
      {ParserMessages::expectedClosingPrefix, "Expected closing '"},
      {ParserMessages::mapComprehensionNeedsVariable, "Map comprehension requires a loop variable after 'for'"},
      {ParserMessages::mapComprehensionNeedsSecondVariable, "Map comprehension expects an identifier after ','"},
      {ParserMessages::mapComprehensionDuplicateSuffix, "' in map comprehension"},
      {ParserMessages::mapComprehensionNeedsIn, "Map comprehension expects keyword 'in'"},
      {ParserMessages::mapComprehensionNeedsCloser, "Expected closing '}' after map comprehension"},
      {ParserMessages::indentationNotLegal, "Indentation error: indentation is not legal in this context"},
      {ParserMessages::indentationNotMultiple, "Indentation error: indentation must be a multiple of 4 spaces"},
      {ParserMessages::indentationNoBlock, "Indentation error: no block is needed at this position"},
      {ParserMessages::syntaxError, "Syntax error"},
      {ParserMessages::matchUnavailable, "match expressions are not available in this build"},
      {ParserMessages::queryUnavailable, "embedded queries are not available in this build"},
  };
  // EXPECT_EQ records a failure and lets the loop go on, so one run reports every row that
  // differs; ASSERT_EQ would leave the test at the first. If "Mismatched brackets" and "Invalid
  // expression" were both reworded in the header, the run would give two failures. All failures
  // carry this same source line and the expressions row.code and row.specified, without the
  // constant's name, so find the row by searching the table for the expected text that is printed.
  // The reference avoids copying each row.
  for (const Row &row : rows) EXPECT_EQ(row.code, row.specified);
}

} // namespace
} // namespace zolv::compiler
