// The for statement: counted loops (var = start to end [step s]), range loops
// (var in start to end [step s]) and collection loops (vars in iterable),
// with the range check of constant bounds against an explicit loop type.
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/LoopElementTypes.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <algorithm>
#include <limits>

namespace zolv::compiler {

namespace for_statement_detail {

// A synthetic terminator at the position of the token before the value it ends.
TokenPtr terminatorAfter(TreeGenerator &generator, const TokenPtr &before, TokenTypes type, const char *text) {
  return makeToken(generator.tokenizer.get(), type, text, before ? before->column : 0, before ? before->line : 0);
}

// What the iterable's type, when it is known while parsing, tells of the
// untyped loop variables: their initializer types, which typing reads while
// the variables carry the auto-type marker. A value the body builds from a
// loop variable (xs = [v]) then takes the element type the loop will bind,
// not Object. The loop node still settles the variables' types.
void recordLoopVariableInitializerTypes(const ForNode &node, Context &loopScope) {
  if (!node.iterable) return;
  std::vector<std::string> types;
  try {
    const std::string iterableType = inferExpressionType(node.iterable);
    if (iterableType.empty() || iterableType == "Void") return;
    if (node.loopVariables.size() > 1) {
      types = classifyDestructuringSource(node.context, node.token, iterableType).elementTypes;
    } else {
      types.push_back(iterationElementType(node.context, node.token, iterableType));
    }
  } catch (const CompilerException &) {
    return;  // the loop node reports what is wrong with the iterable
  }
  for (std::size_t i = 0; i < node.loopVariables.size() && i < types.size(); ++i) {
    const ForLoopVariable &variable = node.loopVariables[i];
    const std::string &type = types[i];
    if (variable.hasExplicitType || type.empty() || type == "Object" || type == "Void") continue;
    loopScope.setVariableInitializerType(variable.name, type);
  }
}

[[noreturn]] void raiseForSyntax(TreeGenerator &generator, const TokenPtr &found) {
  raiseSyntax(tokenOrLastRead(generator.tokenizer, found), StatementMessages::forSyntax);
}

// The range parts after the start value: "to", the end value, an optional
// "step" with its value, and the ':'. The "to" token is already read.
void readRangeTail(TreeGenerator &generator, const TokenPtr &toToken, TokenRun &end, TokenRun &step) {
  end = readLineExpressionTokens(generator,
                                 terminatorAfter(generator, toToken, TokenTypes::KEYWORD, "step"));
  TokenPtr next = generator.tokenizer->nextToken();
  if (isWordToken(next, "step")) {
    step = readLineExpressionTokens(generator, terminatorAfter(generator, next, TokenTypes::OPERATOR, ":"));
    next = generator.tokenizer->nextToken();
  }
  if (!isOperatorToken(next, ":")) raiseForSyntax(generator, next);
}

} // namespace for_statement_detail

void requireBlockOnNewLine(TreeGenerator &generator) {
  const TokenPtr next = generator.tokenizer->peekToken();
  if (next && next->type != TokenTypes::LINE_RETURN && next->type != TokenTypes::COMMENT) {
    raiseSyntax(next, StatementMessages::blockOnNewLine);
  }
}

void checkForBoundFits(const LoopBoundFacts &facts, const std::shared_ptr<ExpressionNode> &bound) {
  // Only an explicit type and a bound.
  if (!facts.hasExplicitType || !bound) return;
  // Only integer constants.
  const std::optional<std::int64_t> value = optionalIntegerConstant(bound.get());
  if (!value) return;
  // The range of the type's simple name.
  struct Range {
    std::string_view type;
    std::int64_t lowest;
    std::int64_t highest;
  };
  static constexpr Range ranges[] = {
      {"Byte", 0, 255},
      {"SByte", -128, 127},
      {"Short", -32768, 32767},
      {"UShort", 0, 65535},
      {"Int", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
      {"UInt", 0, 4294967295LL},
  };
  const std::string &written = facts.writtenType;
  const std::size_t dot = written.rfind('.');
  const std::string_view simple = dot == std::string::npos ? std::string_view(written)
                                                           : std::string_view(written).substr(dot + 1);
  bool fits = true;
  if (simple == "ULong") {
    fits = *value >= 0 || inferExpressionType(bound) == "ULong";
  } else {
    for (const Range &range : ranges) {
      if (range.type == simple) fits = *value >= range.lowest && *value <= range.highest;
    }
  }
  // The type as written names the error.
  if (!fits) raiseType(bound->token, StatementMessages::forBoundDoesNotFit + written);
}

std::shared_ptr<ForNode> TreeGenerator::parseFor(const std::shared_ptr<Context> &context, const TokenPtr &forToken,
                                                 std::uint32_t level) {
  using for_statement_detail::raiseForSyntax;
  using for_statement_detail::terminatorAfter;
  // The loop's own scope.
  auto loopScope = std::make_shared<Context>(context);
  auto node = std::make_shared<ForNode>(loopScope, forToken);
  // The loop variables, with the types as written for the bound check.
  std::vector<std::string> writtenTypes;
  TokenPtr token = tokenizer->nextToken();
  for (;;) {
    if (!token || token->type != TokenTypes::IDENTIFIER) {
      // ("in" there is the loop's own word: the variable is missing.)
      if (std::string reserved = isKeywordToken(token, "in") ? std::string() : reservedWordAsName(token, "loop variable");
          !reserved.empty())
        raiseSyntax(token, reserved);
      raiseSyntax(tokenOrLastRead(tokenizer, token), node->loopVariables.empty()
                                                         ? StatementMessages::forNeedsVariable
                                                         : StatementMessages::forNeedsVariableAfterComma);
    }
    const std::string &name = token->text;
    const bool repeated = std::any_of(node->loopVariables.begin(), node->loopVariables.end(),
                                      [&](const ForLoopVariable &v) { return v.name == name; });
    if (repeated) {
      raiseSyntax(token, StatementMessages::duplicateLoopVariablePrefix + name +
                             StatementMessages::duplicateLoopVariableSuffix);
    }
    checkEnclosingRedefinition(context, token, name);
    ForLoopVariable variable{name, "", false, token};
    std::string written;
    if (isKeywordToken(tokenizer->peekToken(), "as")) {
      tokenizer->nextToken();
      written = parseTypeExpression();
      resolveTypeComponents(*this, written, context, token);
      variable.type = resolveTypeName(written, token);
      resolveConstructorCallType(*this, variable.type, context, token);
      variable.hasExplicitType = true;
    }
    node->loopVariables.push_back(std::move(variable));
    writtenTypes.push_back(std::move(written));
    if (!isOperatorToken(tokenizer->peekToken(), ",")) break;
    tokenizer->nextToken();
    token = tokenizer->nextToken();
  }
  auto declareLoopVariables = [&] {
    for (const ForLoopVariable &variable : node->loopVariables) loopScope->declareParameter(variable.name, variable.type);
  };

  // The header after the variables.
  TokenRun start;
  TokenRun end;
  TokenRun step;
  const TokenPtr peeked = tokenizer->peekToken();
  const bool counted = !isKeywordToken(peeked, "in");
  if (counted) {
    // A counted loop.
    if (node->loopVariables.size() > 1) {
      raiseSyntax(tokenOrLastRead(tokenizer, peeked), StatementMessages::forDestructuringNeedsIn);
    }
    ForLoopVariable &variable = node->loopVariables.front();
    if (!variable.hasExplicitType) variable.type = "Int";
    declareLoopVariables();
    const TokenPtr equals = tokenizer->nextToken();
    if (!isOperatorToken(equals, "=")) raiseForSyntax(*this, equals);
    start = readLineExpressionTokens(*this, terminatorAfter(*this, equals, TokenTypes::KEYWORD, "to"));
    const TokenPtr to = tokenizer->nextToken();
    if (!isWordToken(to, "to")) raiseForSyntax(*this, to);
    for_statement_detail::readRangeTail(*this, to, end, step);
  } else {
    const TokenPtr inToken = tokenizer->nextToken();
    TokenRun values;
    static const TerminatorSet colonTerminator = {":"};
    static const TerminatorSet toTerminator = {"to"};
    readExpressionTokensUntil(values, colonTerminator, toTerminator);
    if (isKeywordToken(tokenizer->peekToken(), "to")) {
      // 5.1 A range loop; its variable is declared once the values are built.
      const TokenPtr to = tokenizer->nextToken();
      if (node->loopVariables.size() > 1) raiseSyntax(to, StatementMessages::forDestructuringCollectionsOnly);
      start = std::move(values);
      for_statement_detail::readRangeTail(*this, to, end, step);
    } else {
      // 5.2 A collection loop.
      const TokenPtr colon = tokenizer->nextToken();
      if (!isOperatorToken(colon, ":")) {
        raiseSyntax(tokenOrLastRead(tokenizer, colon), StatementMessages::forInNeedsColon);
      }
      requireBlockOnNewLine(*this);
      if (values.empty()) raiseSyntax(inToken, StatementMessages::forInNeedsExpression);
      node->iterable = parseExpression(context, values);
      node->isForIn = true;
      for (ForLoopVariable &variable : node->loopVariables) {
        if (!variable.hasExplicitType) variable.type = std::string(autoTypedVariableMarker);
        else if (variable.type.empty()) variable.type = "Object";
      }
      declareLoopVariables();
      for_statement_detail::recordLoopVariableInitializerTypes(*node, *loopScope);
      parseForBody(node, forToken, level);
      return node;
    }
  }

  // Counted and range loops: the values, built in the enclosing scope.
  requireBlockOnNewLine(*this);
  if (start.empty() || end.empty()) raiseSyntax(forToken, StatementMessages::forSyntax);
  node->rangeStart = parseExpression(context, start);
  node->rangeEnd = parseExpression(context, end);
  // Constant bounds must fit an explicit type.
  const LoopBoundFacts facts{node->loopVariables.front().hasExplicitType, writtenTypes.front()};
  checkForBoundFits(facts, node->rangeStart);
  checkForBoundFits(facts, node->rangeEnd);
  if (!step.empty()) node->rangeStep = parseExpression(context, step);
  if (!counted) {
    // The range loop's variable, declared after its values.
    ForLoopVariable &variable = node->loopVariables.front();
    if (!variable.hasExplicitType) variable.type = "Int";
    declareLoopVariables();
  }
  // The body.
  parseForBody(node, forToken, level);
  return node;
}

void TreeGenerator::parseForBody(const std::shared_ptr<ForNode> &node, const TokenPtr &forToken, std::uint32_t level) {
  parseBlock(node, level + 1);
  if (node->children.empty()) raiseSyntax(forToken, StatementMessages::forNeedsBody);
}

} // namespace zolv::compiler
