// The pattern lists of match cases, shared by match statements and match
// expressions: alternatives separated by "|", intervals written "a to b",
// the condition a case lowers to, and the checks made while a match is read
// (empty alternatives, NaN patterns, duplicate literal keys, pattern types).
// Also the zero value of a type, which a typed declaration initialised by a
// match holds until the match assigns it.
#pragma once

#include "compiler/base/Token.h"
#include "compiler/syntax/TokenRuns.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;
class TreeGenerator;
class ValueExpressionNode;

// One alternative of a pattern list: its tokens and the index of its
// top-level "to" (-1 for a plain pattern).
struct MatchAlternative {
  TokenRun tokens;
  std::ptrdiff_t toIndex = -1;
};

// Keys of the literal and integer-constant patterns seen in one match.
using MatchLiteralKeys = std::unordered_set<std::string>;
// Builds the expression of one pattern's tokens.
using MatchPatternParser = std::function<std::shared_ptr<ExpressionNode>(const TokenRun &)>;

// The alternatives of a pattern list; an empty one is "match alternative
// requires a pattern" at the case token.
std::vector<MatchAlternative> splitMatchAlternatives(const TokenRun &pattern, const TokenPtr &caseToken);
// One pattern read by a nested parser over exactly its tokens, in the Context.
std::shared_ptr<ExpressionNode> parseMatchPatternExpression(TreeGenerator &generator,
                                                            const std::shared_ptr<Context> &context,
                                                            const TokenRun &run, const TokenPtr &caseToken);
// left op right, with a new OPERATOR token at the case token's position.
std::shared_ptr<ExpressionNode> makeMatchOperatorNode(TreeGenerator &generator, const std::string &operatorText,
                                                      std::shared_ptr<ExpressionNode> left,
                                                      std::shared_ptr<ExpressionNode> right,
                                                      const std::shared_ptr<Context> &context,
                                                      const TokenPtr &caseToken);
// The NaN and duplicate-key checks of one case, alternative by alternative;
// the keys go into seen. The parser may be empty (literal keys only).
void checkDuplicateLiteralCases(MatchLiteralKeys &seen, const TokenRun &pattern, const MatchPatternParser &parser,
                                const TokenPtr &caseToken);
// The nan or nanf token of alternative[first, end), signed and parenthesised
// or not; empty when the range is no NaN.
TokenPtr findNaNPatternToken(const TokenRun &alternative, std::size_t first, std::size_t end);
// Throws the NaN error at the token findNaNPatternToken finds.
void rejectNaNPattern(const TokenRun &alternative, std::size_t first, std::size_t end);
// Empty, "Object", "zolv.Object" and the auto-typed marker say nothing.
bool isUnknownMatchType(std::string_view typeName);
// Whether a pattern's type can match the subject's.
bool isMatchPatternTypeCompatible(const std::shared_ptr<Context> &context, const std::string &subjectType,
                                  const std::shared_ptr<ExpressionNode> &pattern, bool isRegex);
// The TypeError of an incompatible pattern, at the pattern's token (else the case token).
void checkMatchPatternType(const std::shared_ptr<Context> &context, const std::string &subjectType,
                           const std::shared_ptr<ExpressionNode> &pattern, bool isRegex, const TokenPtr &caseToken);
// The condition of a case: each alternative compared with the subject, the
// alternatives joined by "or" from the left.
std::shared_ptr<ExpressionNode> buildMatchCaseCondition(TreeGenerator &generator,
                                                        const std::shared_ptr<Context> &context,
                                                        const std::shared_ptr<ExpressionNode> &subject,
                                                        const std::string &subjectType, const TokenRun &pattern,
                                                        const TokenPtr &caseToken);

// The literal of a type's zero value (false, "", 0.0, the code point 0, 0,
// null) at the position token, in the Context.
std::shared_ptr<ValueExpressionNode> defaultValueForType(TreeGenerator &generator,
                                                         const std::shared_ptr<Context> &context,
                                                         const std::string &typeName, const TokenPtr &positionToken);

} // namespace zolv::compiler
