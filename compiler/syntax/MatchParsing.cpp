// match as a statement (a hidden subject variable and an if / else-if chain)
// and as a value (nested conditional expressions over one single-evaluation
// subject), with the places a value-producing match may stand: x = match,
// a typed declaration's initializer, return match and assert match.
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/syntax/AssignmentLowering.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/MatchPatterns.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

namespace zolv::compiler {

namespace match_parsing_detail {

// The prefix of a hidden variable tells its origin: the subject of a match statement, or the value
// behind return match or assert match.
constexpr std::string_view subjectPrefix = "__zolv_match_subject_";
constexpr std::string_view returnPrefix = "__zolv_match_return_";
constexpr std::string_view assertPrefix = "__zolv_match_assert_";

[[noreturn]] void raiseMatch(const TokenPtr &token, const char *message) {
  throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
}

// The ':' that ends a match header or a default head.
void expectColon(TreeGenerator &generator, const char *message) {
  // Takes the very next token without skipping line breaks or comments, so the ':' has to follow
  // directly what was read before it.
  const TokenPtr colon = generator.tokenizer->nextToken();
  if (!isOperatorToken(colon, ":")) raiseMatch(tokenOrLastRead(generator.tokenizer, colon), message);
}

// The pattern parser that the duplicate check uses: one nested parse per pattern.
MatchPatternParser patternParserFor(TreeGenerator &generator, const std::shared_ptr<Context> &context,
                                    const TokenPtr &caseToken) {
  // The context and the case token are captured by value and stay alive with the parser; the
  // generator is captured by reference and must outlive it.
  return [&generator, context, caseToken](const TokenRun &run) {
    return parseMatchPatternExpression(generator, context, run, caseToken);
  };
}

// One case's or the default's body, in a child scope, one level below the clauses.
std::shared_ptr<BlockNode> parseMatchBody(TreeGenerator &generator, const std::shared_ptr<Context> &context,
                                          const char *label, const TokenPtr &token, std::uint32_t level,
                                          const char *emptyMessage) {
  // Each clause gets a Context of its own below the surrounding one, so two clauses of the same
  // match do not share a scope.
  auto block = std::make_shared<BlockNode>(label, std::make_shared<Context>(context), token);
  generator.parseBlock(block, level);
  // parseBlock fills the block's children; none afterwards means that no statement stood at the
  // required level, which is reported at the clause's own token.
  if (block->children.empty()) raiseMatch(token, emptyMessage);
  return block;
}

// One case of a match expression, in clause order.
struct MatchExpressionCase {
  // Kept for its line and column, which the conditional built from this case takes over.
  TokenPtr token;
  std::shared_ptr<ExpressionNode> condition;
  std::shared_ptr<ExpressionNode> value;
};

// The result expression of a clause: it begins on the next significant
// token, which must stand at the given level.
std::shared_ptr<ExpressionNode> parseMatchExpressionCaseValue(TreeGenerator &generator,
                                                              const std::shared_ptr<Context> &context,
                                                              std::uint32_t level, const TokenPtr &caseToken) {
  // Reading ahead skips the line break after the ':' and allows the level test. The token is
  // pushed back afterwards, because the expression reader has to start on it.
  TokenPtr first = nextSignificantToken(*generator.tokenizer);
  if (!first) raiseMatch(caseToken, ParserMessages::caseNeedsResult);
  if (tokenIndentLevel(first) != level) raiseMatch(first, ParserMessages::caseBodyIndentation);
  generator.tokenizer->pushBackToken(std::move(first));
  TokenRun run = readLineExpressionTokens(generator, nullptr);
  if (run.empty()) raiseMatch(caseToken, ParserMessages::caseNeedsResult);
  return generator.parseExpression(context, run);
}

// A hidden variable name: prefix + the temporary counter, skipping names the
// scope chain declares.
std::string hiddenMatchName(TreeGenerator &generator, std::string_view prefix, const std::shared_ptr<Context> &context) {
  return freshTemporaryName(generator, prefix, context);
}

} // namespace match_parsing_detail

using match_parsing_detail::raiseMatch;

// Turns the match into a declaration of a hidden subject variable followed by one if chain. For a
// match at level 0 the clauses stand at level 1 and their bodies at level 2. Cases are linked as
// they are read, while the default is held back until the loop has ended.
void TreeGenerator::parseMatchStatement(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &matchToken,
                                        std::uint32_t level) {
  // The subject and its type.
  const std::shared_ptr<Context> context = receiver ? receiver->context : currentScope;
  // The subject is read only up to the ':' of the header, which stays in the stream for
  // expectColon.
  TokenRun subjectRun = readLineExpressionTokens(*this, nullptr);
  if (subjectRun.empty()) raiseMatch(matchToken, ParserMessages::matchStatementNeedsSubject);
  std::shared_ptr<ExpressionNode> subject = parseExpression(context, subjectRun);
  // The type is taken from the subject expression itself and handed to each case condition, since
  // the hidden variable is declared only with the auto-typed marker.
  const std::string subjectType = inferExpressionType(subject);
  // The ':' of the header.
  match_parsing_detail::expectColon(*this, ParserMessages::matchNeedsColon);
  // The subject variable, evaluated once.
  const std::string subjectName = match_parsing_detail::hiddenMatchName(*this, match_parsing_detail::subjectPrefix,
                                                                        context);
  auto declaration =
      std::make_shared<DeclarationNode>(subjectName, std::string(autoTypedVariableMarker), context, matchToken);
  // The name is registered in the scope before any clause is parsed, as the case conditions refer
  // to the variable by name in this same context.
  if (context) context->markAutoTypedVariable(subjectName);
  declaration->addChild(subject);
  // Added ahead of the clauses, so the subject is evaluated before the chain tests it. Without a
  // receiver the clauses are still parsed and checked, but the resulting nodes are attached to
  // nothing.
  if (receiver) receiver->addChild(declaration);
  // The clauses.
  MatchLiteralKeys seen;
  // The head of the chain, which the receiver gets in the end; last is its tail, where the next
  // else branch is hung.
  std::shared_ptr<IfNode> first;
  std::shared_ptr<IfNode> last;
  std::shared_ptr<BlockNode> defaultBlock;
  for (;;) {
    // One clause line.
    TokenPtr token = nextSignificantToken(*tokenizer);
    if (!token) break;
    const std::uint32_t clauseLevel = tokenIndentLevel(token);
    // A token at the level of the match or further left belongs to the surrounding block, so it
    // goes back to the stream. With level 1, a clause at level 2 is read, a token at level 1 ends
    // the match and one at level 3 is an error.
    if (clauseLevel < level + 1) {
      tokenizer->pushBackToken(std::move(token));
      break;
    }
    if (clauseLevel > level + 1) raiseMatch(token, ParserMessages::matchCaseIndentation);
    if (isWordToken(token, "case")) {
      // The default becomes the final else, so no case may follow it.
      if (defaultBlock) raiseMatch(token, ParserMessages::caseAfterDefault);
      const TokenRun pattern = readTokensUntilColon(*tokenizer, token);
      // The keys in seen belong to this one match, so a nested match in a body may use the same
      // literals again.
      checkDuplicateLiteralCases(seen, pattern, match_parsing_detail::patternParserFor(*this, context, token), token);
      // Each case gets its own reference node, placed at the case's position. It only reads the
      // hidden variable, so further cases do not evaluate the subject again.
      auto subjectReference = std::make_shared<ValueExpressionNode>(
          context, makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, subjectName, token->column, token->line));
      auto condition = buildMatchCaseCondition(*this, context, subjectReference, subjectType, pattern, token);
      auto body = match_parsing_detail::parseMatchBody(*this, context, "match_case", token, level + 2,
                                                       ParserMessages::caseNeedsBlock);
      auto branch = std::make_shared<IfNode>(context, token);
      branch->condition = std::move(condition);
      branch->addChild(body);
      if (!first) {
        first = branch;
      } else {
        // Hanging each case on the else of the one before keeps the tests in source order: cases A
        // and B with a default become if A, else if B, else default.
        last->setElseBranch(std::shared_ptr<AbstractNode>(branch));
      }
      last = std::move(branch);
      continue;
    }
    if (!isWordToken(token, "default")) raiseMatch(token, ParserMessages::statementExpectedCaseOrDefault);
    if (defaultBlock) raiseMatch(token, ParserMessages::statementDuplicateDefault);
    match_parsing_detail::expectColon(*this, ParserMessages::defaultNeedsColon);
    defaultBlock = match_parsing_detail::parseMatchBody(*this, context, "match_default", token, level + 2,
                                                        ParserMessages::defaultNeedsBlock);
  }
  // The chain, with the default as its last else.
  if (first) {
    // last is set whenever first is, because both are assigned in the same pass of the loop.
    if (defaultBlock) last->setElseBranch(std::shared_ptr<AbstractNode>(defaultBlock));
    if (receiver) receiver->addChild(first);
    return;
  }
  if (!defaultBlock) raiseMatch(matchToken, ParserMessages::statementNeedsCase);
  // With a default alone there is nothing to test: its block is added without an if, after the
  // declaration that still evaluates the subject.
  if (receiver) receiver->addChild(defaultBlock);
}

// Builds the match as one expression and adds nothing to a block, so it can stand inside other
// expressions, such as the body of a lambda. The word match has already been consumed, and level
// is the indentation its clauses are counted from.
std::shared_ptr<ExpressionNode> TreeGenerator::parseMatchValueExpression(const std::shared_ptr<Context> &context,
                                                                         const TokenPtr &matchToken,
                                                                         std::uint32_t level) {
  // The subject, evaluated once.
  TokenRun subjectRun = readLineExpressionTokens(*this, nullptr);
  if (subjectRun.empty()) raiseMatch(matchToken, ParserMessages::matchExpressionNeedsSubject);
  std::shared_ptr<ExpressionNode> subject = parseExpression(context, subjectRun);
  const std::string subjectType = inferExpressionType(subject);
  // All case conditions receive this same node instead of a hidden variable, since an expression
  // has no block in which to declare one.
  std::shared_ptr<ExpressionNode> shared = makeSingleEvaluationNode(context, matchToken, subject);
  // The ':' of the header.
  match_parsing_detail::expectColon(*this, ParserMessages::matchNeedsColon);
  // The clauses.
  MatchLiteralKeys seen;
  // The cases are collected first, because the conditionals are built from the innermost outwards
  // and the innermost needs the default, which is read last.
  std::vector<match_parsing_detail::MatchExpressionCase> cases;
  std::shared_ptr<ExpressionNode> defaultValue;
  for (;;) {
    // The last line end before the next token is remembered here, where the statement form simply
    // skips it; several blank lines still leave just one to give back.
    TokenPtr lineEnd;
    TokenPtr token;
    for (;;) {
      token = tokenizer->nextToken();
      if (!token || (token->type != TokenTypes::COMMENT && token->type != TokenTypes::LINE_RETURN)) break;
      if (token->type == TokenTypes::LINE_RETURN) lineEnd = token;
    }
    if (!token) break;
    const std::uint32_t clauseLevel = tokenIndentLevel(token);
    if (clauseLevel < level + 1) {
      // The enclosing reader sees the line end first, as after a one-line match.
      tokenizer->pushBackToken(std::move(token));
      // Pushed back after the token so that it is read before it, as the token pushed back last
      // comes out first.
      if (lineEnd) tokenizer->pushBackToken(std::move(lineEnd));
      break;
    }
    if (clauseLevel > level + 1) raiseMatch(token, ParserMessages::matchCaseIndentation);
    if (isWordToken(token, "case")) {
      if (defaultValue) raiseMatch(token, ParserMessages::caseAfterDefault);
      const TokenRun pattern = readTokensUntilColon(*tokenizer, token);
      checkDuplicateLiteralCases(seen, pattern, match_parsing_detail::patternParserFor(*this, context, token), token);
      auto condition = buildMatchCaseCondition(*this, context, shared, subjectType, pattern, token);
      auto value = match_parsing_detail::parseMatchExpressionCaseValue(*this, context, level + 2, token);
      cases.push_back({token, std::move(condition), std::move(value)});
      continue;
    }
    if (!isWordToken(token, "default")) raiseMatch(token, ParserMessages::expressionExpectedCaseOrDefault);
    if (defaultValue) raiseMatch(token, ParserMessages::expressionDuplicateDefault);
    match_parsing_detail::expectColon(*this, ParserMessages::defaultNeedsColon);
    defaultValue = match_parsing_detail::parseMatchExpressionCaseValue(*this, context, level + 2, token);
  }
  // A default and at least one case.
  if (!defaultValue) raiseMatch(matchToken, ParserMessages::expressionNeedsDefault);
  // A default on its own is refused here, unlike in the statement form.
  if (cases.empty()) raiseMatch(matchToken, ParserMessages::expressionNeedsCase);
  // Nested conditionals, the first case outermost.
  std::shared_ptr<ExpressionNode> result = std::move(defaultValue);
  // Going backwards puts the first case outside. For A giving 1, B giving 2 and a default of 3,
  // the first pass builds "2 if B else 3" and the second "1 if A else (2 if B else 3)".
  for (auto c = cases.rbegin(); c != cases.rend(); ++c) {
    auto conditional = std::make_shared<ConditionalExpressionNode>(
        context, makeToken(tokenizer.get(), TokenTypes::OPERATOR, "?:", c->token ? c->token->column : 1,
                           c->token ? c->token->line : 1));
    // The children go in as value, condition and alternative, the order of "x if condition else y"
    // and not the one the "?:" token suggests.
    conditional->addChild(std::move(c->value));
    conditional->addChild(std::move(c->condition));
    conditional->addChild(std::move(result));
    result = std::move(conditional);
  }
  return result;
}

// Expects the tokenizer to stand right behind the word match. False means that nothing was read;
// true means that the whole match was consumed and lowered to a declaration or an assignment.
bool TreeGenerator::lowerMatchValue(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &targetToken,
                                    const TokenPtr &matchToken, std::uint32_t level, bool declare) {
  // Only a match.
  if (!targetToken || !matchToken || !isWordToken(matchToken, "match")) return false;
  // The value.
  const std::shared_ptr<Context> context = receiver ? receiver->context : currentScope;
  std::shared_ptr<ExpressionNode> value = parseMatchValueExpression(context, matchToken, level);
  // A new variable typed from the match.
  if (declare) {
    // Has to happen before the value is moved into the declaration below.
    std::string type = inferExpressionType(value);
    // An unknown type, the auto-typed marker and Void cannot serve as the declared type of the
    // variable, so Object stands in for them.
    if (type.empty() || type == autoTypedVariableMarker || type == "Void") type = "Object";
    resolveConstructorCallType(*this, type, context, targetToken);
    auto declaration = std::make_shared<DeclarationNode>(targetToken->text, type, context, targetToken);
    declaration->addChild(std::move(value));
    if (receiver) receiver->addChild(declaration);
    return true;
  }
  // An assignment to an existing one.
  auto assignment = std::make_shared<AssignmentNode>(targetToken->text, "=", context, targetToken);
  assignment->addChild(std::move(value));
  if (receiver) receiver->addChild(assignment);
  return true;
}

// Lowers "return match ..." to a hidden variable and a return of it. On false the stream is
// unchanged and the operand can be read in another way.
bool TreeGenerator::parseReturnMatch(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &returnToken,
                                     std::uint32_t level) {
  return lowerStatementMatch(receiver, returnToken, level, false);
}

bool TreeGenerator::parseAssertMatch(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &assertToken,
                                     std::uint32_t level) {
  return lowerStatementMatch(receiver, assertToken, level, true);
}

// Shared by return and assert: the match is stored in a hidden variable first, and the statement
// then works on that variable. The word match is only peeked at until it is certain, so a false
// result consumes nothing.
bool TreeGenerator::lowerStatementMatch(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &statementToken,
                                        std::uint32_t level, bool isAssert) {
  // Only when the next token is the word match.
  if (!isWordToken(tokenizer->peekToken(), "match")) return false;
  const TokenPtr matchToken = tokenizer->nextToken();
  const std::shared_ptr<Context> context = receiver ? receiver->context : currentScope;
  // The hidden variable, declared from the match.
  const std::string name = match_parsing_detail::hiddenMatchName(
      *this, isAssert ? match_parsing_detail::assertPrefix : match_parsing_detail::returnPrefix, context);
  // The hidden variable takes the position of the statement word, or that of the match when there
  // is none.
  const TokenPtr &position = statementToken ? statementToken : matchToken;
  const TokenPtr nameToken = makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, name, position ? position->column : 1,
                                       position ? position->line : 1);
  // The result needs no test: both tokens are set and the second one is known to be the word
  // match.
  lowerMatchValue(receiver, nameToken, matchToken, level, true);
  // The statement over it.
  std::shared_ptr<AbstractNode> statement;
  if (isAssert) {
    statement = std::make_shared<AssertNode>(context, statementToken, "match expression");
  } else {
    statement = std::make_shared<ReturnNode>(context, statementToken);
  }
  // The same token names the declared variable and the reference to it, so the two cannot differ.
  // The declaration is already in the receiver, and the statement added next comes after it.
  statement->addChild(std::make_shared<ValueExpressionNode>(context, nameToken));
  if (receiver) receiver->addChild(statement);
  return true;
}

} // namespace zolv::compiler
