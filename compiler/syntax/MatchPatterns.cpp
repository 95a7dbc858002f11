// Match patterns: alternatives, intervals, the case condition and the checks
// made while the cases are read; the zero value of a type.
#include "compiler/syntax/MatchPatterns.h"

#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <array>

namespace zolv::compiler {

namespace match_pattern_detail {

// Does not return, and callers build on that: once the check has passed, the code after it may
// take the run as non-empty.
[[noreturn]] void raiseMatchSyntax(const TokenPtr &token, const std::string &message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

// A token of the parser's tokenizer at the reference token's position
// (column 1, line 1 without one).
TokenPtr tokenAtCase(TreeGenerator &generator, const TokenPtr &reference, TokenTypes type, std::string text) {
  return makeToken(generator.tokenizer.get(), type, std::move(text), reference ? reference->column : 1,
                   reference ? reference->line : 1);
}

// Copies the half-open range [begin, end). The new run holds the same token pointers, not new
// tokens, so a change to a token shows in both runs.
TokenRun sliceRun(const TokenRun &run, std::size_t begin, std::size_t end) {
  return TokenRun(run.begin() + static_cast<std::ptrdiff_t>(begin), run.begin() + static_cast<std::ptrdiff_t>(end));
}

bool isSignToken(const TokenPtr &token) { return isOperatorToken(token, "+") || isOperatorToken(token, "-"); }

constexpr std::array<std::string_view, 7> literalKeywords = {"true", "false", "null", "nan", "nanf", "inf", "inff"};

// A literal pattern: one literal token or literal keyword, or a sign and a number.
bool isLiteralAlternative(const TokenRun &tokens) {
  if (tokens.size() == 1 && tokens[0]) {
    const Token &token = *tokens[0];
    if (isLiteralTokenType(token.type)) return true;
    if (token.type != TokenTypes::KEYWORD) return false;
    for (std::string_view word : literalKeywords) {
      if (token.text == word) return true;
    }
    return false;
  }
  if (tokens.size() == 2 && isSignToken(tokens[0]) && tokens[1]) {
    const Token &number = *tokens[1];
    // "inf" and "inff" are accepted here by text alone, whatever the token's type. A signed word
    // such as "- true" is no literal.
    return number.type == TokenTypes::INT_VALUE || number.type == TokenTypes::FLOAT_VALUE || number.text == "inf" ||
           number.text == "inff";
  }
  return false;
}

bool isRegexPattern(const TokenRun &tokens) {
  return tokens.size() == 1 && tokens[0] && tokens[0]->type == TokenTypes::REGEX;
}

} // namespace match_pattern_detail

using match_pattern_detail::raiseMatchSyntax;

// For the pattern "1 | 5 to 9" the result is {[1], -1} and {[5, to, 9], 1}. The callers take a
// negative index as a plain pattern and any other as the place to cut the interval.
std::vector<MatchAlternative> splitMatchAlternatives(const TokenRun &pattern, const TokenPtr &caseToken) {
  std::vector<MatchAlternative> alternatives;
  for (TokenRun &part : splitTokensAtTopLevelOperator(pattern, "|")) {
    if (part.empty()) raiseMatchSyntax(caseToken, ParserMessages::alternativeNeedsPattern);
    // Found before the part is moved: a braced list is evaluated from left to right, so a search
    // written inside it would run on a part already emptied.
    const std::ptrdiff_t to = findTopLevelWord(part, "to");
    alternatives.push_back({std::move(part), to});
  }
  return alternatives;
}

std::shared_ptr<ExpressionNode> parseMatchPatternExpression(TreeGenerator &generator,
                                                            const std::shared_ptr<Context> &context,
                                                            const TokenRun &run, const TokenPtr &caseToken) {
  // A tokenizer that yields exactly the pattern's tokens. The reader
  // marks the tokens it reads (unary signs, calls), so it reads copies: the
  // pattern is parsed more than once and its texts key the duplicate check.
  const std::string sourceName =
      caseToken && caseToken->sourceName ? *caseToken->sourceName : generator.fileName;
  // The tokenizer gets an empty text, so all it can deliver are the tokens pushed back below.
  auto source = makeTokenizerFromText(std::make_shared<const std::string>(), sourceName);
  // Pushed back last token first, because the token pushed last is read first. For "- 5" the 5
  // goes in, then the sign, and the reader sees the sign before the number. Null entries are
  // skipped.
  for (auto token = run.rbegin(); token != run.rend(); ++token) {
    if (*token) source->pushBackToken(std::make_shared<Token>(**token));
  }
  // A nested parser in the match's own Context.
  TreeGenerator nested(sourceName, source, context, false);
  nested.currentScope = context;
  // The one expression.
  TokenRun tokens = readLineExpressionTokens(nested, nullptr);
  if (tokens.empty()) raiseMatchSyntax(caseToken, ParserMessages::invalidCasePattern);
  return nested.parseExpression(context, tokens);
}

std::shared_ptr<ExpressionNode> makeMatchOperatorNode(TreeGenerator &generator, const std::string &operatorText,
                                                      std::shared_ptr<ExpressionNode> left,
                                                      std::shared_ptr<ExpressionNode> right,
                                                      const std::shared_ptr<Context> &context,
                                                      const TokenPtr &caseToken) {
  auto node = std::make_shared<OperatorExpressionNode>(
      context, match_pattern_detail::tokenAtCase(generator, caseToken, TokenTypes::OPERATOR, operatorText));
  // The order of the children is the order of the operands; swapping them would turn "subject >=
  // start" into "start >= subject".
  node->addChild(std::move(left));
  node->addChild(std::move(right));
  return node;
}

// Works by narrowing [first, end): enclosing parentheses go first, then one sign, and what is left
// must be a single token. "(-nan)" shrinks from four tokens to "-nan" and then to "nan". The range
// must have first <= end, since the sizes are unsigned; an empty range gives null.
TokenPtr findNaNPatternToken(const TokenRun &alternative, std::size_t first, std::size_t end) {
  // Enclosing parentheses that belong together.
  while (end - first > 2 && isOperatorToken(alternative[first], "(") && isOperatorToken(alternative[end - 1], ")")) {
    std::int64_t depth = 0;
    bool enclosing = true;
    for (std::size_t i = first; i < end; ++i) {
      if (isOperatorToken(alternative[i], "(")) ++depth;
      if (isOperatorToken(alternative[i], ")")) --depth;
      // The first parenthesis encloses the range only if the depth stays above 0 until the last
      // token. In "(a) + (b)" it is 0 after the third token with more to come, so nothing is
      // stripped.
      if (depth < 0 || (depth == 0 && i + 1 < end)) {
        enclosing = false;
        break;
      }
    }
    if (!enclosing) break;
    ++first;
    --end;
  }
  // A sign.
  if (end - first == 2 && match_pattern_detail::isSignToken(alternative[first])) ++first;
  // Nan or nanf.
  if (end - first != 1 || !alternative[first]) return nullptr;
  const TokenPtr &token = alternative[first];
  // The type is tested as well as the text, so a token of another kind that merely reads "nan" is
  // not taken for the number.
  if (token->type != TokenTypes::FLOAT_VALUE && token->type != TokenTypes::KEYWORD) return nullptr;
  return token->text == "nan" || token->text == "nanf" ? token : nullptr;
}

void rejectNaNPattern(const TokenRun &alternative, std::size_t first, std::size_t end) {
  if (TokenPtr nan = findNaNPatternToken(alternative, first, end)) raiseMatchSyntax(nan, ParserMessages::nanPattern);
}

// Pass the same set for the cases of one match and a fresh one for the next match. Keys are added
// alternative by alternative, so "1 | 1" within a single case is a duplicate too, and a throw
// leaves the earlier keys in the set.
void checkDuplicateLiteralCases(MatchLiteralKeys &seen, const TokenRun &pattern, const MatchPatternParser &parser,
                                const TokenPtr &caseToken) {
  for (const MatchAlternative &alternative : splitMatchAlternatives(pattern, caseToken)) {
    const TokenRun &tokens = alternative.tokens;
    // NaN anywhere; intervals go no further.
    if (alternative.toIndex >= 0) {
      const auto to = static_cast<std::size_t>(alternative.toIndex);
      rejectNaNPattern(tokens, 0, to);
      // The two ranges leave out the "to" itself. When an end is missing its range is empty and
      // passes here; buildMatchCaseCondition raises the error for it.
      rejectNaNPattern(tokens, to + 1, tokens.size());
      // No key is stored for an interval, so "1 to 5 | 3" is not reported as a duplicate.
      continue;
    }
    rejectNaNPattern(tokens, 0, tokens.size());
    // The key: an integer constant's value, else a literal's text.
    std::string key;
    const bool literal = match_pattern_detail::isLiteralAlternative(tokens);
    if (parser) {
      const std::shared_ptr<ExpressionNode> expression = parser(tokens);
      // With a parser, different spellings of one integer constant share a key: whatever evaluates
      // to 2 becomes "integer:2". The prefix keeps these keys apart from the literal texts, and it
      // also appears in the error message, which prints the key.
      if (const auto value = optionalIntegerConstant(expression.get())) key = "integer:" + std::to_string(*value);
    }
    if (key.empty() && literal) {
      TokenRun copy = tokens;
      // "+1.5" and "1.5" are the same value and must share the key "1.5"; a minus stays, so "-1.5"
      // is distinct. The sign is erased from a copy because the alternative's own run is const.
      if (copy.size() == 2 && isOperatorToken(copy.front(), "+")) copy.erase(copy.begin());
      key = joinTokenTexts(copy);
    }
    // Neither an integer constant nor a literal: the value is not known here, so the pattern takes
    // no part in the duplicate check.
    if (key.empty()) continue;
    // Once per match.
    if (!seen.insert(key).second) raiseMatchSyntax(caseToken, ParserMessages::duplicateLiteralCasePrefix + key);
  }
}

bool isUnknownMatchType(std::string_view typeName) {
  return typeName.empty() || typeName == "Object" || typeName == "zolv.Object" ||
         typeName == autoTypedVariableMarker;
}

namespace match_pattern_detail {

// The pattern's type as the compatibility test and its message see it.
std::string patternTypeOf(const std::shared_ptr<ExpressionNode> &pattern, bool isRegex) {
  // A regex pattern gets a fixed name, without asking for the inferred type of its expression.
  return isRegex ? std::string("RegEx") : inferExpressionType(pattern);
}

} // namespace match_pattern_detail

bool isMatchPatternTypeCompatible(const std::shared_ptr<Context> &context, const std::string &subjectType,
                                  const std::shared_ptr<ExpressionNode> &pattern, bool isRegex) {
  // Nothing to compare.
  if (!context || isUnknownMatchType(subjectType) || !pattern) return true;
  // A regular expression matches text.
  if (isRegex) return simpleTypeName(subjectType) == "String";
  // Either way assignable.
  const std::string patternType = inferExpressionType(pattern);
  // A pattern of unknown type is let through, as is a subject of unknown type above: an error
  // needs two known types of which neither is assignable to the other.
  if (isUnknownMatchType(patternType)) return true;
  return context->isAssignable(subjectType, patternType) || context->isAssignable(patternType, subjectType);
}

void checkMatchPatternType(const std::shared_ptr<Context> &context, const std::string &subjectType,
                           const std::shared_ptr<ExpressionNode> &pattern, bool isRegex, const TokenPtr &caseToken) {
  if (isMatchPatternTypeCompatible(context, subjectType, pattern, isRegex)) return;
  const std::string patternType = match_pattern_detail::patternTypeOf(pattern, isRegex);
  // A null pattern counts as compatible and has returned by now, so in practice the fallback to
  // the case token serves a pattern node that carries no token.
  throw CompilerException(pattern && pattern->token ? pattern->token : caseToken,
                          ParserMessages::caseTypePrefix + simpleTypeName(patternType) +
                              ParserMessages::caseTypeMiddle + simpleTypeName(subjectType),
                          CompilerException::TypeErrorKind);
}

// For subject s, "1 | 5 to 9" becomes (s == 1) or ((s >= 5) and (s <= 9)). The same subject
// pointer is handed to each comparison, so the subject is not cloned for each test. The result is
// null if the split yields no alternatives.
std::shared_ptr<ExpressionNode> buildMatchCaseCondition(TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &context,
                                                        const std::shared_ptr<ExpressionNode> &subject,
                                                        const std::string &subjectType, const TokenRun &pattern,
                                                        const TokenPtr &caseToken) {
  std::shared_ptr<ExpressionNode> condition;
  for (const MatchAlternative &alternative : splitMatchAlternatives(pattern, caseToken)) {
    const TokenRun &tokens = alternative.tokens;
    std::shared_ptr<ExpressionNode> test;
    if (alternative.toIndex < 0) {
      // A plain pattern: equality, or a regular-expression match.
      const bool regex = match_pattern_detail::isRegexPattern(tokens);
      // Parsed before the type check, which needs the expression both for its inferred type and
      // for the position of the error.
      auto value = parseMatchPatternExpression(generator, context, tokens, caseToken);
      checkMatchPatternType(context, subjectType, value, regex, caseToken);
      test = makeMatchOperatorNode(generator, regex ? "=~" : "==", subject, value, context, caseToken);
    } else {
      // An interval, both ends inclusive.
      const auto to = static_cast<std::size_t>(alternative.toIndex);
      // "to 9" has its "to" at index 0, and "5 to" has it at index 1 of 2 tokens. Both stop here;
      // otherwise an empty slice would reach the pattern parser and raise its more general
      // message.
      if (to == 0 || to + 1 >= tokens.size()) raiseMatchSyntax(caseToken, ParserMessages::intervalNeedsEnds);
      auto start = parseMatchPatternExpression(generator, context, match_pattern_detail::sliceRun(tokens, 0, to),
                                               caseToken);
      auto end = parseMatchPatternExpression(
          generator, context, match_pattern_detail::sliceRun(tokens, to + 1, tokens.size()), caseToken);
      // Each end is checked against the subject on its own, and never as a regex, since the test
      // built below is a pair of order comparisons.
      checkMatchPatternType(context, subjectType, start, false, caseToken);
      checkMatchPatternType(context, subjectType, end, false, caseToken);
      test = makeMatchOperatorNode(generator, "and",
                                   makeMatchOperatorNode(generator, ">=", subject, start, context, caseToken),
                                   makeMatchOperatorNode(generator, "<=", subject, end, context, caseToken), context,
                                   caseToken);
    }
    // The first test is taken as it is, so a case with one alternative has no "or" node. Three
    // alternatives a, b, c give (a or b) or c.
    condition = condition ? makeMatchOperatorNode(generator, "or", condition, test, context, caseToken) : test;
  }
  return condition;
}

std::shared_ptr<ValueExpressionNode> defaultValueForType(TreeGenerator &generator,
                                                         const std::shared_ptr<Context> &context,
                                                         const std::string &typeName, const TokenPtr &positionToken) {
  struct ZeroValue {
    std::string_view type;
    TokenTypes kind;
    const char *text;
  };
  // The texts are written as source literals with their quotes included, and each must fit the
  // token kind beside it. A type added here needs its simple name, because the lookup compares the
  // result of simpleTypeName.
  static constexpr ZeroValue zeroValues[] = {
      {"Boolean", TokenTypes::KEYWORD, "false"},      {"String", TokenTypes::STRING, "\"\""},
      {"Float", TokenTypes::FLOAT_VALUE, "0.0"},      {"Double", TokenTypes::FLOAT_VALUE, "0.0"},
      {"CodeUnit", TokenTypes::CODE_UNIT, "`\\u0000`"}, {"Char", TokenTypes::CHAR, "'\\u0000'"},
      {"Byte", TokenTypes::INT_VALUE, "0"},           {"SByte", TokenTypes::INT_VALUE, "0"},
      {"Short", TokenTypes::INT_VALUE, "0"},          {"UShort", TokenTypes::INT_VALUE, "0"},
      {"Int", TokenTypes::INT_VALUE, "0"},            {"UInt", TokenTypes::INT_VALUE, "0"},
      {"Long", TokenTypes::INT_VALUE, "0"},           {"ULong", TokenTypes::INT_VALUE, "0"},
  };
  const std::string simple = simpleTypeName(typeName);
  // These starting values remain for each type that is not in the table, which makes null the
  // default.
  TokenTypes kind = TokenTypes::KEYWORD;
  const char *text = "null";
  for (const ZeroValue &zero : zeroValues) {
    if (zero.type == simple) {
      kind = zero.kind;
      text = zero.text;
      break;
    }
  }
  return std::make_shared<ValueExpressionNode>(
      context, match_pattern_detail::tokenAtCase(generator, positionToken, kind, text));
}

} // namespace zolv::compiler
