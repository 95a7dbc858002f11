// Statements that begin with a name and "[": assignments to an element, to a
// member of an element or to a slice, increments of an element, or plain
// expressions. Every index and object expression is evaluated once, through
// the temporaries "__zolv_index_base_tmp_", "__zolv_index_tmp_" and
// "__zolv_idx_obj_tmp_".
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/syntax/AssignmentLowering.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

namespace zolv::compiler {

namespace indexed_statement_detail {

constexpr std::string_view objectTemporaryPrefix = "__zolv_idx_obj_tmp_";

enum class IndexedShape { Expression, Element, Member, Slice };

bool isElementOperator(const TokenPtr &token) {
  return isAssignmentOperator(token) || isOperatorToken(token, "++") || isOperatorToken(token, "--");
}

// Reads one complete bracket group whose "[" is already read; false at the
// end of input.
bool readBracketGroup(Tokenizer &tokenizer, TokenRun &raw) {
  std::int64_t depth = 1;
  for (;;) {
    TokenPtr token = tokenizer.nextToken();
    if (!token) return false;
    raw.push_back(token);
    if (isOperatorToken(token, "[")) ++depth;
    if (isOperatorToken(token, "]") && --depth == 0) return true;
  }
}

// From raw[at]: "." name ("." name)* followed by an assignment operator.
// Reads further tokens as needed; answers where the operator stands.
bool isMemberChainAssignment(Tokenizer &tokenizer, TokenRun &raw, std::size_t at) {
  auto tokenAt = [&](std::size_t i) -> TokenPtr {
    while (raw.size() <= i) {
      TokenPtr token = tokenizer.nextToken();
      if (!token) return nullptr;
      raw.push_back(token);
    }
    return raw[i];
  };
  bool sawName = false;
  for (std::size_t i = at;; i += 2) {
    if (!isOperatorToken(tokenAt(i), ".")) return sawName && isAssignmentOperator(tokenAt(i));
    if (!isNameToken(tokenAt(i + 1))) return false;
    sawName = true;
  }
}

// Decides the shape of the statement after "name [" without consuming a
// token: every token read is given back.
IndexedShape scanIndexedStatement(Tokenizer &tokenizer) {
  TokenRun raw;
  IndexedShape shape = IndexedShape::Expression;
  // The first group, with the slice test (':' or '::' directly inside it).
  bool slice = false;
  std::int64_t squares = 1;
  BracketDepth nested;
  for (;;) {
    TokenPtr token = tokenizer.nextToken();
    if (!token) break;
    raw.push_back(token);
    if (token->type != TokenTypes::OPERATOR) continue;
    if (token->text == "[") ++squares;
    if (token->text == "]" && --squares == 0) break;
    nested.update(*token);
    if ((token->text == ":" || token->text == "::") && squares == 1 && nested.parentheses == 0 && nested.braces == 0) {
      slice = true;
    }
  }
  const std::size_t firstGroupEnd = raw.size();
  if (squares == 0) {
    // The look-ahead: comments and further groups skipped.
    TokenPtr token;
    bool complete = true;
    for (;;) {
      token = tokenizer.nextToken();
      if (!token) break;
      raw.push_back(token);
      if (token->type == TokenTypes::COMMENT) continue;
      if (isOperatorToken(token, "[")) {
        complete = readBracketGroup(tokenizer, raw);
        if (!complete) break;
        continue;
      }
      break;
    }
    const bool assigns =
        complete && token &&
        (isElementOperator(token) || isMemberChainAssignment(tokenizer, raw, raw.size() - 1));
    if (assigns && slice) {
      shape = IndexedShape::Slice;
    } else if (assigns) {
      // The detailed reading: further groups directly, then a member chain or an operator.
      std::size_t at = firstGroupEnd;
      while (at < raw.size() && isOperatorToken(raw[at], "[")) {
        std::int64_t depth = 0;
        for (; at < raw.size(); ++at) {
          if (isOperatorToken(raw[at], "[")) ++depth;
          if (isOperatorToken(raw[at], "]") && --depth == 0) break;
        }
        ++at;
      }
      if (at < raw.size() && isElementOperator(raw[at])) {
        shape = IndexedShape::Element;
      } else if (at < raw.size() && isMemberChainAssignment(tokenizer, raw, at)) {
        shape = IndexedShape::Member;
      }
    }
  }
  pushBackRecorded(tokenizer, raw);
  return shape;
}

// A token of the parser at the reference token's position, sharing its source name.
TokenPtr tokenAtReference(TreeGenerator &generator, const TokenPtr &reference, TokenTypes type, std::string text) {
  TokenPtr token = makeToken(generator.tokenizer.get(), type, std::move(text), reference->column, reference->line);
  token->shareSourceName(*reference);
  return token;
}

std::shared_ptr<ExpressionNode> readAssignedValue(TreeGenerator &generator, const std::shared_ptr<Context> &scope) {
  TokenRun run = readLineExpressionTokens(generator, nullptr);
  if (run.empty()) raiseMissingValue(tokenOrLastRead(generator.tokenizer, nullptr));
  return generator.parseExpression(scope, run);
}

// The slice form: the first group's tokens split at top-level ':'.
void parseSliceAssignment(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                          const std::shared_ptr<Context> &scope, const TokenPtr &nameToken) {
  Tokenizer &tokenizer = *generator.tokenizer;
  // The group's tokens up to its closing bracket.
  std::vector<TokenRun> parts(1);
  std::int64_t squares = 1;
  BracketDepth nested;
  TokenPtr close;
  for (;;) {
    TokenPtr token = tokenizer.nextToken();
    if (!token) raiseSyntax(nameToken, StatementMessages::indexNeedsClose);
    if (isOperatorToken(token, "[")) ++squares;
    if (isOperatorToken(token, "]") && --squares == 0) {
      close = token;
      break;
    }
    const bool topLevel = squares == 1 && nested.parentheses == 0 && nested.braces == 0;
    if (topLevel && isOperatorToken(token, ":")) {
      parts.emplace_back();
      continue;
    }
    if (topLevel && isOperatorToken(token, "::")) {
      parts.emplace_back();
      parts.emplace_back();
      continue;
    }
    if (token->type == TokenTypes::OPERATOR) nested.update(*token);
    if (!isLayoutToken(*token)) parts.back().push_back(token);
  }
  // "=" only.
  const TokenPtr operatorToken = tokenizer.nextToken();
  if (!isAssignmentOperator(operatorToken)) {
    raiseSyntax(operatorToken ? operatorToken : close, StatementMessages::sliceNeedsEquals);
  }
  if (operatorToken->text != "=") raiseType(operatorToken, StatementMessages::sliceCompound);
  // Two or three parts: start, stop and step.
  if (parts.size() != 2 && parts.size() != 3) raiseSyntax(close, StatementMessages::invalidSlice);
  auto start = parseTokenRunIfAny(generator, scope, close, parts[0]);
  auto stop = parseTokenRunIfAny(generator, scope, close, parts[1]);
  auto step = parts.size() == 3 ? parseTokenRunIfAny(generator, scope, close, parts[2]) : nullptr;
  // The node.
  auto value = readAssignedValue(generator, scope);
  const bool hasStart = start != nullptr;
  const bool hasStop = stop != nullptr;
  auto node = std::make_shared<IndexedAssignmentNode>(std::make_shared<ValueExpressionNode>(scope, nameToken),
                                                      std::move(start), std::move(stop), std::move(step), hasStart,
                                                      hasStop, "=", scope, nameToken);
  node->addChild(std::move(value));
  if (block) block->addChild(node);
}

} // namespace indexed_statement_detail

void parseIndexedStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                           const TokenPtr &nameToken, const TokenPtr &openBracket) {
  using namespace indexed_statement_detail;
  Tokenizer &tokenizer = *generator.tokenizer;
  const std::shared_ptr<Context> scope = block ? block->context : generator.currentScope;
  // The look-ahead decides; a statement that assigns nothing is an expression.
  const IndexedShape shape = scanIndexedStatement(tokenizer);
  if (shape == IndexedShape::Expression) {
    parseIndexedExpressionStatement(generator, block, nameToken, openBracket);
    return;
  }
  if (shape == IndexedShape::Slice) {
    parseSliceAssignment(generator, block, scope, nameToken);
    return;
  }
  // The index runs, each up to its "]".
  std::vector<TokenRun> runs;
  TokenPtr open = openBracket;
  for (;;) {
    runs.push_back(readLineExpressionTokens(generator, tokenAtReference(generator, open, TokenTypes::OPERATOR, "]")));
    const TokenPtr close = tokenizer.nextToken();
    if (!isOperatorToken(close, "]")) {
      raiseSyntax(tokenOrLastRead(generator.tokenizer, close), StatementMessages::indexNeedsClose);
    }
    if (!isOperatorToken(tokenizer.peekToken(), "[")) break;
    open = tokenizer.nextToken();
  }
  IndexedTarget target(generator, nameToken, std::move(runs), scope);
  // Through a member of the element: the element into a temporary first.
  if (shape == IndexedShape::Member) {
    std::string members;
    while (isOperatorToken(tokenizer.peekToken(), ".")) {
      tokenizer.nextToken();
      members += "." + tokenizer.nextToken()->text;
    }
    const TokenPtr operatorToken = tokenizer.nextToken();
    auto value = readAssignedValue(generator, scope);
    const std::string object = declareParserTemporary(generator, block, scope, objectTemporaryPrefix,
                                                      target.buildFullIndexChain(), nameToken);
    const std::string targetText = object + members;
    auto [operatorText, finalValue] =
        expandMatrixMultiplyAssignment(targetText, operatorToken->text, operatorToken, std::move(value), scope);
    auto assignment = std::make_shared<AssignmentNode>(targetText, operatorText, scope, nameToken);
    assignment->addChild(std::move(finalValue));
    if (block) block->addChild(assignment);
    return;
  }
  // To the element itself.
  const TokenPtr operatorToken = tokenizer.nextToken();
  const std::string &op = operatorToken->text;
  if (op != "=") {
    // 4.1 Object and index evaluated once: the base temporary takes its number first.
    if (target.runCount() > 1) {
      target.baseTemporary = declareParserTemporary(generator, block, scope, indexBaseTemporaryPrefix,
                                                    target.buildIndexChain(target.runCount() - 1), nameToken);
    }
    target.indexTemporary = declareParserTemporary(generator, block, scope, indexTemporaryPrefix,
                                                   target.parseIndexRun(target.runCount() - 1), nameToken);
  }
  // 4.3 The value, combined with the element for the compound forms.
  std::shared_ptr<ExpressionNode> value;
  if (op == "=") {
    value = readAssignedValue(generator, scope);
  } else {
    const bool step = op == "++" || op == "--";
    std::shared_ptr<ExpressionNode> operand =
        step ? std::make_shared<ValueExpressionNode>(
                   scope, tokenAtReference(generator, operatorToken, TokenTypes::INT_VALUE, "1"))
             : readAssignedValue(generator, scope);
    const std::string combined = step ? op.substr(0, 1) : op.substr(0, op.size() - 1);
    auto combination = std::make_shared<OperatorExpressionNode>(
        scope, tokenAtReference(generator, operatorToken, TokenTypes::OPERATOR, combined));
    combination->stepsElement = step;
    value = std::move(combination);
    value->addChild(target.buildIndexedElement());
    value->addChild(std::move(operand));
  }
  // 4.4 The node.
  auto node = std::make_shared<IndexedAssignmentNode>(target.indexTargetBase(), target.indexTargetIndex(), "=", scope,
                                                      nameToken);
  node->addChild(std::move(value));
  if (block) block->addChild(node);
}

} // namespace zolv::compiler
