// The expression token reader: an operator-precedence reader that writes the
// tokens of one expression in postfix order, with the language's calls,
// indexing, slices, casts, inline conditionals, signs and word operators.
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/PrecedenceTable.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

namespace zolv::compiler {

namespace {

bool isKeywordLiteral(const Token &token) {
  return token.type == TokenTypes::KEYWORD && (token.text == "true" || token.text == "false" || token.text == "null");
}

bool isWordOperator(const Token &token) {
  if (token.type != TokenTypes::KEYWORD) return false;
  const std::string &text = token.text;
  return text == "and" || text == "or" || text == "not" || text == "is" || text == "in";
}

bool isPrefixName(const std::string &text) {
  return text == "f" || text == "fs" || text == "i" || text == "l" || text == "ls" || text == "s" || text == "t" ||
         text == "ts";
}

// The nearest "[" or "(" on the stack, from the top down; null when none.
const Token *nearestOpenBracket(const OperatorStack &stack) {
  for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
    const Token &token = **entry;
    if (token.type == TokenTypes::OPERATOR && (token.text == "[" || token.text == "(")) return &token;
  }
  return nullptr;
}

void moveTopToOutput(OperatorStack &stack, TokenRun &output) {
  output.push_back(std::move(stack.back()));
  stack.pop_back();
}

// An operator as the source writes it: the reader's internal names of signs,
// word pairs and inline conditionals turned back.
std::string writtenOperator(const std::string &text) {
  if (text == "u+" || text == "u-" || text == "u~") return text.substr(1);
  if (text == "?:if") return "if";
  if (text == "?:") return "else";
  if (text == "notin") return "not in";
  if (text == "isnot") return "is not";
  return text;
}

// The nearest "(" or "[" on the stack that a closing bracket has not met yet.
const TokenPtr *innermostOpener(const OperatorStack &stack) {
  for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
    if (isOperatorToken(*entry, "(") || isOperatorToken(*entry, "[")) return &*entry;
  }
  return nullptr;
}

// The column at which the line's text begins (1 for a line without indentation
// or one the tokenizer cannot show).
std::int32_t indentationColumn(const Tokenizer &tokenizer, std::int32_t line) {
  const std::optional<std::string_view> text = tokenizer.sourceLine(line);
  if (!text) return 1;
  const std::size_t first = text->find_first_not_of(' ');
  return first == std::string_view::npos ? 1 : static_cast<std::int32_t>(first) + 1;
}

} // namespace

// Whether the rest of the line from the 1-based column closes a bracket that
// it did not open: the line then continues an open bracket ("3}" after
// "{1: 2"). Quoted texts and a comment are passed over.
static bool closesOuterBracket(const Tokenizer &tokenizer, std::int32_t line, std::int32_t column) {
  const std::optional<std::string_view> text = tokenizer.sourceLine(line);
  if (!text || column < 1) return false;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = static_cast<std::size_t>(column - 1); i < text->size(); ++i) {
    const char c = (*text)[i];
    if (quote != 0) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') quote = c;
    else if (c == '#') break;
    else if (c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == ')' || c == ']' || c == '}') && --depth < 0) return true;
  }
  return false;
}

bool leavesBracketOpen(const Tokenizer &tokenizer, const TokenPtr &opener, const TokenPtr &found) {
  if (!opener) return false;
  if (!found) return true;
  return found->line > opener->line && found->column <= indentationColumn(tokenizer, opener->line) &&
         !closesOuterBracket(tokenizer, found->line, found->column);
}

void raiseNotClosed(const TokenPtr &opener) {
  raise(opener, "'" + opener->text + ParserMessages::notClosedSuffix);
}

// An operator on top of the stack while an operand is still expected has no
// right operand: a closing bracket, a separator or the end of the expression
// came first ("print(1 +)", "x = 2 *"). The error stands at the operator.
// Only operators of the precedence table count: an opening bracket on top (an
// empty argument list, a slice part), the comma of a bare tuple and texts
// without a binding power (a "}" that a key read takes) lack no operand.
void TreeGenerator::checkOperandAfterOperator(const ReadState &state) {
  if (!state.expectOperand || state.stack.empty()) return;
  const TokenPtr &top = state.stack.back();
  if (top->type != TokenTypes::OPERATOR || bindingPower(top->text) == 0) return;
  // The error names the operator as written, at its own token: an "else" at
  // the "else", a sign or a word pair under its source text.
  const std::string written = writtenOperator(top->text);
  TokenPtr shown = top;
  if (const auto elseToken = state.elseTokens.find(top.get()); elseToken != state.elseTokens.end()) {
    shown = elseToken->second;
  } else if (written != top->text) {
    shown = std::make_shared<Token>(*top);
    shown->text = written;
  }
  raise(shown, ParserMessages::expressionAfterPrefix + written + "'");
}

// ---- Entry points ----------------------------------------------------------------------------

TokenRun &TreeGenerator::readExpressionTokensUntil(TokenRun &output, const TerminatorSet &operatorTerminators,
                                                   const TerminatorSet &keywordTerminators) {
  ReadMode mode;
  mode.untilTerminator = true;
  mode.operators = &operatorTerminators;
  mode.keywords = &keywordTerminators;
  return readExpressionRun(output, mode);
}

TokenRun &TreeGenerator::readExpressionTokens(TokenRun &output, TokenPtr stopToken) {
  ReadMode mode;
  mode.operators = &noTerminators();
  mode.keywords = &noTerminators();
  mode.stopToken = std::move(stopToken);
  return readExpressionRun(output, mode);
}

// ---- Reading loop ------------------------------------------------------------------------------

TokenRun &TreeGenerator::readExpressionRun(TokenRun &output, const ReadMode &mode) {
  // A fresh read.
  output.clear();
  lastExpressionToken.reset();
  NestingGuard nesting(*this, tokenizer->lastToken());
  ReadState state(mode, output);

  for (;;) {
    // The next token; the end of input ends the read.
    TokenPtr token = tokenizer->nextToken();
    if (!token) break;

    // Line-start bookkeeping and the last expression token.
    const bool isLineReturn = token->type == TokenTypes::LINE_RETURN;
    const bool isComment = token->type == TokenTypes::COMMENT;
    if (isLineReturn) {
      state.lineStart = true;
    } else if (!isComment) {
      state.tokenStartsLine = state.lineStart;
      state.lineStart = false;
      state.continuationKnown = false;
      lastExpressionToken = token;
    }

    // End tests, outside brackets only.
    const bool outsideBrackets = state.parenthesisDepth == 0 && state.bracketDepth == 0;
    if (outsideBrackets) {
      bool ends = false;
      if (mode.untilTerminator) {
        ends = (token->type == TokenTypes::KEYWORD && mode.keywords->count(token->text) != 0) ||
               (token->type == TokenTypes::OPERATOR && mode.operators->count(token->text) != 0);
      } else if (mode.stopToken) {
        ends = token->type == mode.stopToken->type && token->text == mode.stopToken->text;
      }
      if (ends) {
        tokenizer->pushBackToken(std::move(token));
        break;
      }
    }

    // Line ends.
    if (isLineReturn) {
      if (!outsideBrackets) continue;
      if (!mode.untilTerminator || (mode.operators->empty() && mode.keywords->empty())) {
        tokenizer->pushBackToken(std::move(token));
        break;
      }
      if (state.expectOperand) continue;
      // A layout run is judged once: the answer holds until its next significant token.
      if (state.continuationKnown ||
          continuesOnNextLine(*this, *mode.operators, *mode.keywords, state.inlineIfDepth)) {
        state.continuationKnown = true;
        continue;
      }
      tokenizer->pushBackToken(std::move(token));
      break;
    }

    // Comments.
    if (isComment) continue;

    // A line inside brackets that begins where the bracket's own line does,
    // with a token that cannot continue the expression there, is the next
    // statement: the bracket was never closed ("print(v.length()" and then
    // "print(2)").
    if (state.tokenStartsLine && !outsideBrackets && !continuesExpression(state, *token)) {
      const TokenPtr *opener = innermostOpener(state.stack);
      if (opener != nullptr && leavesBracketOpen(*tokenizer, *opener, token)) raiseNotClosed(*opener);
    }

    // The interpretation rules.
    interpretToken(state, std::move(token));
    if (state.finished) break;
  }

  finishRead(state);
  return output;
}

void TreeGenerator::finishRead(ReadState &state) {
  // A bracket still open when the input ends is reported where it opened.
  if (const TokenPtr *opener = innermostOpener(state.stack)) raiseNotClosed(*opener);
  // An operator that the expression ends with has no right operand (a binary
  // "+" or "-" would otherwise pass for a sign: "x = 1 -" giving -1).
  checkOperandAfterOperator(state);
  // The rest of the stack, top first.
  while (!state.stack.empty()) {
    TokenPtr top = std::move(state.stack.back());
    state.stack.pop_back();
    if (isOperatorToken(top, "(")) raise(top, ParserMessages::invalidExpression);
    if (isOperatorToken(top, "?:if")) raise(top, ParserMessages::inlineIfNeedsElse);
    state.output.push_back(std::move(top));
  }
  // Unclosed brackets.
  if (state.parenthesisDepth != 0) {
    raise(tokenOrLastRead(tokenizer, lastExpressionToken), ParserMessages::mismatchedParentheses);
  }
  if (state.bracketDepth != 0) {
    raise(tokenOrLastRead(tokenizer, lastExpressionToken), ParserMessages::mismatchedBrackets);
  }
}

// Whether the token can stand at this point of the expression: an operator
// or a closing bracket after an operand, any operand where one is expected; a
// statement keyword never.
bool TreeGenerator::continuesExpression(const ReadState &state, const Token &token) {
  if (token.type == TokenTypes::OPERATOR) return true;
  if (token.type == TokenTypes::KEYWORD) {
    const std::string &text = token.text;
    if (text == "and" || text == "or" || text == "not" || text == "is" || text == "in" || text == "if" ||
        text == "else" || text == "as" || text == "for")
      return true;
    const bool operandWord = text == "lambda" || text == "this" || text == "super" || text == "true" ||
                             text == "false" || text == "null" || isSoftKeyword(text);
    return operandWord && state.expectOperand;
  }
  return state.expectOperand;
}

// ---- Interpretation rules ------------------------------------------------------------------------

void TreeGenerator::interpretToken(ReadState &state, TokenPtr token) {
  OperatorStack &stack = state.stack;
  TokenRun &output = state.output;
  // Rule 8 for the rules that read a whole operand.
  auto advanceArgumentState = [&state] {
    if (state.callArgumentState == 1) state.callArgumentState = 2;
  };
  auto operandDone = [&state] { state.expectOperand = false; };
  // Push as operator: pop while the precedence rule says so, then push.
  auto pushAsOperator = [&](TokenPtr op) {
    while (shouldPopOperator(stack, op)) moveTopToOutput(stack, output);
    stack.push_back(std::move(op));
    state.expectOperand = true;
  };
  // Until the top is the given opener; false when the stack runs empty.
  auto moveUntilOpener = [&](const char *opener) {
    while (!stack.empty() && !isOperatorToken(stack.back(), opener)) moveTopToOutput(stack, output);
    return !stack.empty();
  };
  const TokenTypes type = token->type;
  const bool isOperator = type == TokenTypes::OPERATOR;

  // Rule 1: an embedded query.
  if (parseEmbeddedQuery(token, state.expectOperand, state.tokenStartsLine, output)) {
    advanceArgumentState();
    operandDone();
    return;
  }

  // Rules 2, 4, 5 and 6 read a nested operand: its opener counts one level.
  auto checkOperandNesting = [&] { checkNesting(state.parenthesisDepth + state.bracketDepth + 1, token); };

  // Rule 2: a lambda.
  if (type == TokenTypes::KEYWORD && token->text == "lambda") {
    checkOperandNesting();
    lowerLambda(token, state.mode, output);
    advanceArgumentState();
    operandDone();
    return;
  }

  // Rule 3: ':' and '::' end the expression, separate slice parts or stay operators.
  if (isOperator && (token->text == ":" || token->text == "::")) {
    const Token *opener = nearestOpenBracket(stack);
    if (opener != nullptr && opener->text == "[") {
      // Rule 23: a slice separator.
      checkOperandAfterOperator(state);
      if (!moveUntilOpener("[")) raise(token, ParserMessages::mismatchedBrackets);
      Token &bracket = *stack.back();
      if (token->text == ":") {
        if (state.expectOperand) {
          output.push_back(makeMarkerToken(tokenizer.get(), token,
                                           bracket.argumentCount < 2 ? "__zolv_slice_missing_start__"
                                                                     : "__zolv_slice_missing_stop__"));
        }
        bracket.argumentCount += 1;
      } else {
        if (state.expectOperand) output.push_back(makeMarkerToken(tokenizer.get(), token, "__zolv_slice_missing_start__"));
        output.push_back(makeMarkerToken(tokenizer.get(), token, "__zolv_slice_missing_stop__"));
        bracket.argumentCount += 2;
      }
      bracket.isCall = true;
      state.expectOperand = true;
      return;
    }
    if (token->text == ":" && state.parenthesisDepth == 0 && state.bracketDepth == 0) {
      tokenizer->pushBackToken(std::move(token));
      state.finished = true;
      return;
    }
    // '::', and ':' inside parentheses: an operator (rule 24).
  }

  // Rule 4: a prefixed collection literal.
  if (type == TokenTypes::IDENTIFIER && state.expectOperand && isPrefixName(token->text) &&
      lowerPrefixedLiteral(token, state.parenthesisDepth + state.bracketDepth + 1, output)) {
    advanceArgumentState();
    operandDone();
    return;
  }

  // Rule 5: a set, map or list literal or comprehension.
  if (isOperator && state.expectOperand && (token->text == "{" || token->text == "[")) {
    checkOperandNesting();
    TokenRun literal;
    if (token->text == "{") {
      parseBracedLiteral(literal, "__zolv_set_literal__", "__zolv_map_literal__", "__zolv_map_comprehension__",
                         "__zolv_set_comprehension__");
    } else {
      parsePlainListLiteral(literal);
    }
    output.insert(output.end(), literal.begin(), literal.end());
    advanceArgumentState();
    operandDone();
    return;
  }

  // Rule 6: a function type, a parenthesised expression or a tuple.
  if (isOperator && token->text == "(" && state.expectOperand && !(!stack.empty() && stack.back()->isCall)) {
    checkOperandNesting();
    lowerParenthesis(token, output);
    advanceArgumentState();
    operandDone();
    return;
  }

  // Rule 7: this, super and soft keywords are names.
  if (type == TokenTypes::KEYWORD &&
      (token->text == "this" || token->text == "super" || isSoftKeyword(token->text))) {
    token->type = TokenTypes::IDENTIFIER;
  }
  // The words that may name members ("in", "out", "to", "step", "emit") are
  // names after a member "." too, as they are in a dotted name (f().out(1)).
  if (type == TokenTypes::KEYWORD && state.expectOperand && !stack.empty() && isOperatorToken(stack.back(), ".") &&
      (token->text == "in" || token->text == "out" || token->text == "to" || token->text == "step" ||
       token->text == "emit")) {
    token->type = TokenTypes::IDENTIFIER;
  }

  // Rule 8: the first token of a call's first argument.
  if (state.callArgumentState == 1 && !(isOperator && token->text == ")")) state.callArgumentState = 2;

  // Rule 9: literals.
  if (isLiteralTokenType(token->type) || isKeywordLiteral(*token)) {
    if (!state.expectOperand) raise(token, ParserMessages::expectedOperator);
    output.push_back(std::move(token));
    operandDone();
    return;
  }

  // Rule 10: a cast.
  if (token->type == TokenTypes::KEYWORD && token->text == "as") {
    TokenPtr next = tokenizer->nextToken();
    if (!next || next->type != TokenTypes::IDENTIFIER) {
      raise(tokenOrLastRead(tokenizer, next), ParserMessages::castNeedsType);
    }
    const TokenPtr typeStart = next;
    tokenizer->pushBackToken(std::move(next));
    const std::string typeText = parseTypeExpression();
    if (typeText.empty()) raise(token, ParserMessages::castNeedsType);
    // The type and every name among its arguments or as its element must
    // name a type.
    resolveTypeComponents(*this, typeText, currentScope, typeStart);
    resolveConstructorCallType(*this, typeText, currentScope, typeStart);
    TokenPtr cast = makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, "__zolv_cast__" + typeText, token->column,
                              token->line);
    cast->isCall = true;
    cast->argumentCount = 1;
    while (!stack.empty() && stack.back()->type == TokenTypes::OPERATOR &&
           (stack.back()->text == "." || stack.back()->text == "::")) {
      moveTopToOutput(stack, output);
    }
    output.push_back(std::move(cast));
    operandDone();
    return;
  }

  // Rule 11: word operators, on a copy of the scanned token.
  if (isWordOperator(*token)) {
    auto op = std::make_shared<Token>(*token);
    if (op->text == "not" && !state.expectOperand) {
      TokenPtr next = tokenizer->peekToken();
      if (isKeywordToken(next, "in")) {
        tokenizer->nextToken();
        op->text = "notin";
      } else if (isKeywordToken(next, "is")) {
        tokenizer->nextToken();
        op->text = "isnot";
      }
    } else if (op->text == "is" && isKeywordToken(tokenizer->peekToken(), "not")) {
      tokenizer->nextToken();
      op->text = "isnot";
    }
    op->type = TokenTypes::OPERATOR;
    const bool typeTest = op->text == "is" || op->text == "isnot";
    const std::int32_t column = op->column;
    const std::int32_t line = op->line;
    pushAsOperator(std::move(op));
    if (typeTest) {
      std::string typeText;
      const TokenPtr typeStart = tokenizer->peekToken();
      if (readTypeOperand(typeText)) {
        // A name among the type's arguments or as its element must name a type.
        resolveTypeComponents(*this, typeText, currentScope, typeStart);
        output.push_back(makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, "__zolv_typeexpr__" + typeText, column,
                                   line));
        operandDone();
      }
    }
    return;
  }

  // Rule 12: the "if" of an inline conditional.
  if (token->type == TokenTypes::KEYWORD && token->text == "if") {
    ++state.inlineIfDepth;
    token->text = "?:if";
    token->type = TokenTypes::OPERATOR;
    pushAsOperator(std::move(token));
    return;
  }

  // Rule 13: its "else".
  if (token->type == TokenTypes::KEYWORD && token->text == "else") {
    checkOperandAfterOperator(state);
    if (!moveUntilOpener("?:if")) raise(token, ParserMessages::inlineIfNeedsIf);
    --state.inlineIfDepth;
    stack.back()->text = "?:";
    state.elseTokens[stack.back().get()] = token;
    state.expectOperand = true;
    return;
  }

  // Rule 14: names, dotted names, generic names and called names.
  if (token->type == TokenTypes::IDENTIFIER) {
    if (!state.expectOperand) raise(token, ParserMessages::expectedOperator);
    while (isOperatorToken(tokenizer->peekToken(), ".")) {
      const TokenPtr dot = tokenizer->nextToken();
      TokenPtr part = tokenizer->nextToken();
      // A "." that no name follows ("p .)", "p ." at the line end) is the
      // error, at the ".".
      if (!part || part->type == TokenTypes::LINE_RETURN || part->type == TokenTypes::OPERATOR)
        raise(dot, LexerMessages::nameAfterDot);
      if (!isNameToken(part)) raise(tokenOrLastRead(tokenizer, part), ParserMessages::invalidMemberAccess);
      part->type = TokenTypes::IDENTIFIER;
      token->text += '.';
      token->text += part->text;
    }
    if (isOperatorToken(tokenizer->peekToken(), "<")) {
      readGenericArgumentsAfterName(token, stack, state.parenthesisDepth == 0 && state.bracketDepth == 0);
    }
    if (isOperatorToken(tokenizer->peekToken(), "(")) {
      token->isCall = true;
      token->argumentCount = 1;
      stack.push_back(std::move(token));
      state.expectOperand = true;
      return;
    }
    output.push_back(std::move(token));
    operandDone();
    return;
  }

  // Rule 15: "(" of a call, or a call of the value just completed.
  if (isOperator && token->text == "(") {
    if (!state.expectOperand) pushValueCallOperators(stack, token);
    if (!stack.empty() && stack.back()->isCall) state.callArgumentState = 1;
    ++state.parenthesisDepth;
    checkNesting(state.parenthesisDepth + state.bracketDepth, token);
    stack.push_back(std::move(token));
    state.expectOperand = true;
    return;
  }

  // Rule 16: ")".
  if (isOperator && token->text == ")") {
    checkOperandAfterOperator(state);
    if (stack.size() > 1 && isOperatorToken(stack.back(), "(") && state.callArgumentState == 1 &&
        stack[stack.size() - 2]->isCall) {
      stack[stack.size() - 2]->argumentCount = 0;
      state.callArgumentState = 0;
    }
    if (!moveUntilOpener("(")) raise(token, ParserMessages::mismatchedParentheses);
    stack.pop_back();
    --state.parenthesisDepth;
    if (!stack.empty() && stack.back()->type == TokenTypes::IDENTIFIER) moveTopToOutput(stack, output);
    operandDone();
    return;
  }

  // Rule 17: nothing else but operators may stand here. A reserved word that
  // begins no statement stands where a name was meant ("print(final)").
  if (!isOperator) {
    if (!isStatementWord(token->text)) {
      if (std::string reserved = reservedWordAsName(token, "variable"); !reserved.empty()) raise(token, reserved);
    }
    raise(token, ParserMessages::invalidExpression);
  }

  // Rule 18: ",".
  if (token->text == ",") {
    checkOperandAfterOperator(state);
    const Token *opener = nearestOpenBracket(stack);
    if (opener != nullptr && opener->text == "[") {
      if (!moveUntilOpener("[")) raise(token, ParserMessages::mismatchedBrackets);
      stack.back()->argumentCount += 1;
      state.expectOperand = true;
      return;
    }
    while (!stack.empty() && !isOperatorToken(stack.back(), "(")) moveTopToOutput(stack, output);
    if (!stack.empty() && stack.size() > 1) {
      Token &owner = *stack[stack.size() - 2];
      if (owner.type == TokenTypes::IDENTIFIER && owner.isCall) {
        state.expectOperand = true;
        if (!nextSignificantIsOperator(*this, ")")) owner.argumentCount += 1;
        return;
      }
    }
    pushAsOperator(std::move(token));
    return;
  }

  // Rule 19: unary signs.
  if (state.expectOperand && (token->text == "+" || token->text == "-" || token->text == "~")) {
    token->text.insert(token->text.begin(), 'u');
    pushAsOperator(std::move(token));
    return;
  }

  // Rule 20: increment and decrement.
  if (token->text == "++" || token->text == "--") {
    if (!state.expectOperand) {
      token->isPostfix = true;
      while (shouldPopOperator(stack, token)) moveTopToOutput(stack, output);
      output.push_back(std::move(token));
      operandDone();
      return;
    }
    token->isPostfix = false;
    pushAsOperator(std::move(token));
    return;
  }

  // Rule 21: "[" of an index or slice.
  if (token->text == "[") {
    token->argumentCount = 1;
    ++state.bracketDepth;
    checkNesting(state.parenthesisDepth + state.bracketDepth, token);
    stack.push_back(std::move(token));
    state.expectOperand = true;
    return;
  }

  // Rule 22: "]".
  if (token->text == "]") {
    checkOperandAfterOperator(state);
    if (!moveUntilOpener("[")) raise(token, ParserMessages::mismatchedBrackets);
    const TokenPtr opener = std::move(stack.back());
    stack.pop_back();
    --state.bracketDepth;
    if (opener->isCall) {
      if (state.expectOperand) {
        output.push_back(makeMarkerToken(tokenizer.get(), token,
                                         opener->argumentCount < 3 ? "__zolv_slice_missing_stop__"
                                                                   : "__zolv_slice_missing_step__"));
      }
      TokenPtr slice = makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, "__zolv_slice_expr__", token->column,
                                 token->line);
      slice->isCall = true;
      slice->argumentCount = opener->argumentCount + 1;
      output.push_back(std::move(slice));
    } else {
      TokenPtr index = makeToken(tokenizer.get(), TokenTypes::OPERATOR, "[]", token->column, token->line);
      index->argumentCount = opener->argumentCount;
      output.push_back(std::move(index));
    }
    operandDone();
    return;
  }

  // Rule 24: every other operator.
  pushAsOperator(std::move(token));
}

} // namespace zolv::compiler
