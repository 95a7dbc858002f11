// assert (a condition, an optional message and the asserted source text) and
// emit (raising an event: lowered to a call of "__zolv_emit_event__" with the
// target and a freshly constructed event object).
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementMessages.h"
#include "compiler/syntax/StatementSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"
#include "compiler/syntax/TypeNameText.h"

#include <exception>

namespace zolv::compiler {

// ---- assert ------------------------------------------------------------------------------------

std::string assertSourceText(const TokenPtr &token) {
  // A token of a named source.
  if (!token || token->tokenizer == nullptr || !token->sourceName || token->sourceName->empty()) return {};
  const std::string &sourceName = *token->sourceName;
  // The line: from the loop's chunk in memory, else from the source.
  std::string line;
  // An absent value means the line has to be loaded from the source. An empty line is still a
  // value and must not trigger that, which is why an empty string would not do as the marker.
  std::optional<std::string_view> chunkLine;
  if (isReplUnitPath(sourceName)) {
    if (const auto *tokenizer = dynamic_cast<const Tokenizer *>(token->tokenizer)) chunkLine = tokenizer->sourceLine(token->line);
  }
  if (chunkLine) {
    line = std::string(*chunkLine);
  } else {
    std::shared_ptr<const SourceContents> contents;
    try {
      contents = loadSourceLines(sourceName);
    } catch (const std::exception &) {
      // The text only describes the assertion, so a source that cannot be loaded gives an empty
      // text and parsing goes on.
      return {};
    }
    if (!contents || token->line <= 0 || static_cast<std::size_t>(token->line) > contents->lines.size()) return {};
    line = std::string(contents->lines[static_cast<std::size_t>(token->line) - 1]);
  }
  // From the token's column on.
  const std::size_t start = token->column > 0 ? static_cast<std::size_t>(token->column) - 1 : 0;
  // Columns count from 1 too, so column 5 starts at index 4, and a column of zero or less starts
  // at the beginning. A column past the end of the line gives no text.
  if (start >= line.size()) return {};
  std::string text = line.substr(start);
  // What follows the keyword.
  if (const std::size_t keyword = text.find("assert"); keyword != std::string::npos) {
    // The 6 is the length of "assert". For "  assert x > 0  " at column 3 the steps give " x > 0
    // " and, after trimming, "x > 0". Only the token's own line is used, so a condition continued
    // on the next line is cut off in this text.
    text = text.substr(keyword + 6);
  }
  // Blanks at the start, and blanks and line ends at the end.
  const std::size_t first = text.find_first_not_of(" \t");
  // Nothing but blanks follows the keyword; the search found no position, so there is nothing to
  // cut from.
  if (first == std::string::npos) return text;
  text = text.substr(first);
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  if (last != std::string::npos) text.resize(last + 1);
  return text;
}

std::shared_ptr<AssertNode> TreeGenerator::parseAssert(const std::shared_ptr<AbstractNode> &parent,
                                                       const TokenPtr &assertToken) {
  // Without a parent node the statement belongs to the scope the generator is currently in.
  const std::shared_ptr<Context> scope = parent ? parent->context : currentScope;
  // The source text and the expression.
  std::string sourceText = assertSourceText(assertToken);
  TokenRun run = readLineExpressionTokens(*this, nullptr);
  // There is no expression token to point at, so the error goes to the keyword.
  if (run.empty()) raiseSyntax(assertToken, StatementMessages::assertNeedsExpression);
  std::shared_ptr<ExpressionNode> expression = parseExpression(scope, run);
  // The node.
  auto node = std::make_shared<AssertNode>(scope, assertToken, std::move(sourceText));
  // The condition and the message.
  addAssertOperands(*node, expression, assertToken);
  return node;
}

// Works on the finished expression tree, in which a comma between the operands appears as an
// operator node with the text ",". The node receives the condition as its first child and the
// message, if there is one, as its second.
void addAssertOperands(AssertNode &node, const std::shared_ptr<ExpressionNode> &expression,
                       const TokenPtr &assertToken) {
  // A top-level comma separates the condition from the message.
  if (dynamic_cast<const OperatorExpressionNode *>(expression.get()) != nullptr && expression->token &&
      expression->token->text == ",") {
    if (expression->children.size() != 2) raiseSyntax(assertToken, StatementMessages::assertOneMessage);
    const std::shared_ptr<AbstractNode> &condition = expression->children[0];
    // A further comma shows up as a comma node on the left side: "a, b, c" read as "(a, b), c" has
    // "a, b" where the condition should be.
    if (dynamic_cast<const OperatorExpressionNode *>(condition.get()) != nullptr && condition->token &&
        condition->token->text == ",") {
      raiseSyntax(assertToken, StatementMessages::assertConditionAndMessage);
    }
    node.addChild(condition);
    node.addChild(expression->children[1]);
    return;
  }
  // Otherwise the expression is the condition.
  node.addChild(expression);
}

// ---- emit ----------------------------------------------------------------------------------------

std::vector<std::shared_ptr<ExpressionNode>> splitCallArguments(TreeGenerator &generator, const TokenRun &run,
                                                                const std::shared_ptr<Context> &context,
                                                                const TokenPtr &positionToken) {
  std::vector<std::shared_ptr<ExpressionNode>> arguments;
  TokenRun part;
  // One counter per bracket kind; a comma separates arguments only while all three are zero. "f(a,
  // b), [1, 2]" therefore gives two arguments, not four.
  std::int64_t parentheses = 0;
  std::int64_t squares = 0;
  std::int64_t braces = 0;
  auto closePart = [&] {
    // Empty parts are skipped, so an empty run gives no arguments and a trailing comma adds none.
    if (!part.empty()) arguments.push_back(parseTokenRun(generator, part, context, positionToken));
    part.clear();
  };
  for (const TokenPtr &token : run) {
    if (!token || isLayoutToken(*token)) continue;
    if (token->type == TokenTypes::OPERATOR) {
      const std::string &text = token->text;
      if (text == "(") ++parentheses;
      else if (text == ")") --parentheses;
      else if (text == "[") ++squares;
      else if (text == "]") --squares;
      else if (text == "{") ++braces;
      else if (text == "}") --braces;
      else if (text == "," && parentheses == 0 && squares == 0 && braces == 0) {
        closePart();
        continue;
      }
    }
    part.push_back(token);
  }
  // The last argument has no comma after it and has to be closed here.
  closePart();
  return arguments;
}

// Collects the statement's tokens, splits them at the first "(" into target and arguments, checks
// the target's type, and builds the nested call nodes. The checks come before the nodes are
// attached, so a refused statement leaves nothing in the block.
void parseEmitStatement(TreeGenerator &generator, const std::shared_ptr<AbstractNode> &block,
                        const TokenPtr &emitToken) {
  Tokenizer &tokenizer = *generator.tokenizer;
  const std::shared_ptr<Context> scope = block ? block->context : generator.currentScope;
  // The statement's tokens: line breaks only inside the argument parentheses.
  TokenRun run;
  bool seenParenthesis = false;
  bool closed = false;
  std::int64_t depth = 0;
  for (;;) {
    TokenPtr token = tokenizer.nextToken();
    if (!token) break;
    if (isLayoutToken(*token)) {
      // Before the first "(" and after the matching ")" a layout token ends the statement; between
      // them it is skipped, so the arguments can span lines.
      if (!seenParenthesis || depth == 0) break;
      continue;
    }
    // The list has already closed, so any further token on the line, as in "emit
    // saved(1).again()", makes this more than a single call.
    if (closed) raiseSyntax(tokenOrLastRead(generator.tokenizer, token), StatementMessages::emitSingleCall);
    if (isOperatorToken(token, "(")) {
      seenParenthesis = true;
      ++depth;
    } else if (isOperatorToken(token, ")") && seenParenthesis) {
      // Depth 1 means this ")" matches the first "(". A ")" before any "(" is not counted, which
      // keeps the depth from going negative.
      if (depth == 1) closed = true;
      --depth;
    }
    run.push_back(std::move(token));
  }
  // Target and arguments.
  if (run.empty()) raiseSyntax(emitToken, StatementMessages::emitNeedsTarget);
  // The target is everything before the first "(", so it cannot contain a call of its own.
  std::size_t open = 0;
  while (open < run.size() && !isOperatorToken(run[open], "(")) ++open;
  if (open == run.size()) raiseSyntax(emitToken, StatementMessages::emitNeedsArguments);
  std::size_t close = open;
  std::int64_t nesting = 0;
  for (; close < run.size(); ++close) {
    if (isOperatorToken(run[close], "(")) ++nesting;
    // The decrement runs only for a ")". For the tokens e ( a ( b ) ) the nesting goes 1, 2, 1, 0
    // and the loop stops at index 6, the last of seven.
    if (isOperatorToken(run[close], ")") && --nesting == 0) break;
  }
  // This also catches a list that never closes: the loop then ends with close equal to the size,
  // and close + 1 cannot match.
  if (close + 1 != run.size()) raiseSyntax(emitToken, StatementMessages::emitSingleCall);
  const TokenRun targetRun(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(open));
  const TokenRun argumentRun(run.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                             run.begin() + static_cast<std::ptrdiff_t>(close));
  // The target must be an event dispatcher; its type argument is the event.
  std::shared_ptr<ExpressionNode> target = parseTokenRun(generator, targetRun, scope, emitToken);
  const std::string targetType = inferExpressionType(target);
  const std::string eventType = leadingTypeArgument(targetType);
  // A target of type "EventDispatcher<Saved>" gives the event type "Saved". The dispatcher is
  // recognized by its name appearing anywhere in the type text, so both tests are needed: a type
  // argument alone would also admit other generic types.
  if (eventType.empty() || targetType.find("EventDispatcher") == std::string::npos) {
    raiseType(emitToken, StatementMessages::emitTargetNotEvent);
  }
  // Both types known; the arguments.
  resolveConstructorCallType(generator, eventType, scope, emitToken);
  // Nothing is taken from these two calls here; they run before the arguments are parsed and the
  // nodes are built.
  resolveConstructorCallType(generator, "zolv.events.EventSupport", scope, emitToken);
  std::vector<std::shared_ptr<ExpressionNode>> arguments = splitCallArguments(generator, argumentRun, scope, emitToken);
  // __zolv_emit_event__(target, EventType(arguments...)).
  auto callToken = [&](std::string text, std::size_t count) {
    // The generated tokens carry the line and column of the emit keyword, so an error reported on
    // either call points at the statement in the source.
    TokenPtr token = makeToken(generator.tokenizer.get(), TokenTypes::IDENTIFIER, std::move(text), emitToken->column,
                               emitToken->line);
    token->isCall = true;
    // The count has to agree with the children added below: one per argument for the construction,
    // two for the emit call.
    token->argumentCount = static_cast<std::int32_t>(count);
    return token;
  };
  // A script's event class is known by its file key ("file$Name"); the
  // construction call names it as the source does when that name leads back
  // to the same class.
  std::string constructedName = eventType;
  if (const std::size_t dollar = eventType.rfind('$');
      dollar != std::string::npos && eventType.find('.') == std::string::npos && eventType.find('<') == std::string::npos) {
    const std::string shortName = eventType.substr(dollar + 1);
    // For "main$Saved" the short name is "Saved", and it is used only if the scope qualifies
    // "Saved" back to "main$Saved". Otherwise the file key stays, because the short name could
    // mean another class.
    if (!shortName.empty() && scope && scope->qualifyTypeName(shortName) == eventType) constructedName = shortName;
  }
  auto construction = std::make_shared<CallableExpressionNode>(scope, callToken(constructedName, arguments.size()));
  // The pointers are moved out; the number of arguments was read before this loop, and the vector
  // is not used afterwards.
  for (auto &argument : arguments) construction->addChild(std::move(argument));
  auto emit = std::make_shared<CallableExpressionNode>(scope, callToken("__zolv_emit_event__", 2));
  // The order is fixed by the lowered form: the target first, the new event second.
  emit->addChild(std::move(target));
  emit->addChild(std::move(construction));
  // Without a block the call is dropped, but the checks above have still run and reported their
  // errors.
  if (block) block->addChild(std::move(emit));
}

} // namespace zolv::compiler
