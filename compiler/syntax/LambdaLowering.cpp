// Operands that are not single tokens: lambdas (with their signatures),
// prefixed collection literals, parentheses in operand position and embedded
// queries. Each is read by its own reader and spliced into the expression
// reader's output as one operand.
#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGeneratorInternals.h"

#include <array>
#include <unordered_set>

namespace zolv::compiler {

namespace {

// The parameter names of one signature.
class LambdaParameterReader {
public:
  LambdaParameterReader(Tokenizer &tokenizer, const TokenPtr &lambdaToken, LambdaSignature &signature)
      : tokenizer_(tokenizer), lambdaToken_(lambdaToken), signature_(signature) {}

  // Checks the name and appends it with an empty type.
  void addLambdaParameter(const TokenPtr &token) {
    if (std::string reserved = reservedWordAsName(token, "parameter"); !reserved.empty()) raise(token, reserved);
    if (!isNameToken(token)) raise(token ? token : lambdaToken_, ParserMessages::lambdaParameterNameRequired);
    if (!names_.insert(token->text).second) {
      raise(token, std::string(ParserMessages::duplicateLambdaParameterPrefix) + token->text + "'");
    }
    token->type = TokenTypes::IDENTIFIER;
    signature_.parameters.push_back(token);
    signature_.parameterTypes.emplace_back();
  }

  // The text of a declared type up to a terminator at depth 0; the terminator
  // is reported through the second argument.
  std::string readLambdaTypeText(const std::unordered_set<std::string> &terminators, TokenPtr &terminator) {
    std::string text;
    int angles = 0;
    int squares = 0;
    int rounds = 0;
    auto lower = [](int &depth, int by) { depth = depth > by ? depth - by : 0; };
    for (;;) {
      TokenPtr token = tokenizer_.nextToken();
      if (!token) raise(lambdaToken_, ParserMessages::lambdaTypeIncomplete);
      if (isLayoutToken(*token)) continue;
      if (token->type == TokenTypes::OPERATOR) {
        const std::string &op = token->text;
        if (angles == 0 && squares == 0 && rounds == 0 && terminators.count(op) != 0) {
          if (text.empty()) raise(token, ParserMessages::lambdaTypeNameRequired);
          terminator = std::move(token);
          return text;
        }
        // A ">>" (or "<<") closes (or opens) two generic argument lists at once.
        if (op == "<") ++angles;
        else if (op == "<<") angles += 2;
        else if (op == ">") lower(angles, 1);
        else if (op == ">>") lower(angles, 2);
        else if (op == "[") ++squares;
        else if (op == "]") lower(squares, 1);
        else if (op == "(") ++rounds;
        else if (op == ")") lower(rounds, 1);
      }
      if (token->type == TokenTypes::OPERATOR && token->text == "," && !text.empty()) {
        text += ", ";
      } else {
        text += token->text;
      }
    }
  }

private:
  Tokenizer &tokenizer_;
  const TokenPtr &lambdaToken_;
  LambdaSignature &signature_;
  std::unordered_set<std::string> names_;
};

// One prefixed collection form: prefix, opening bracket and its markers.
struct PrefixedLiteralForm {
  const char *prefix;
  const char *bracket;
  const char *markers[4];  // list: literal, comprehension; braces: set, map, map comprehension, set comprehension
};

// In the order the forms are tried.
constexpr std::array<PrefixedLiteralForm, 9> prefixedLiteralForms = {{
    {"fs", "[", {"__zolv_sync_fixed_array_literal__", "__zolv_sync_fixed_array_comprehension__", nullptr, nullptr}},
    {"f", "[", {"__zolv_fixed_array_literal__", "__zolv_fixed_array_comprehension__", nullptr, nullptr}},
    {"i", "[", {"__zolv_immutable_list_literal__", "__zolv_immutable_list_comprehension__", nullptr, nullptr}},
    {"ls", "[", {"__zolv_sync_linked_list_literal__", "__zolv_sync_linked_list_comprehension__", nullptr, nullptr}},
    {"l", "[", {"__zolv_linked_list_literal__", "__zolv_linked_list_comprehension__", nullptr, nullptr}},
    {"s", "[", {"__zolv_sync_list_literal__", "__zolv_sync_list_comprehension__", nullptr, nullptr}},
    {"s", "{",
     {"__zolv_sync_set_literal__", "__zolv_sync_map_literal__", "__zolv_sync_map_comprehension__",
      "__zolv_sync_set_comprehension__"}},
    {"ts", "{",
     {"__zolv_set_literal__", "__zolv_sync_sorted_map_literal__", "__zolv_sync_sorted_map_comprehension__",
      "__zolv_set_comprehension__"}},
    {"t", "{",
     {"__zolv_set_literal__", "__zolv_sorted_map_literal__", "__zolv_sorted_map_comprehension__",
      "__zolv_set_comprehension__"}},
}};

// Whether the prefix token, a ':' and the bracket follow one another without
// space; consumes the ':' and the bracket only then.
bool opensPrefixedLiteral(Tokenizer &tokenizer, const TokenPtr &current, const char *prefix, const char *bracket) {
  if (current->text != prefix) return false;
  TokenPtr colon = tokenizer.nextToken();
  if (!isOperatorToken(colon, ":")) {
    tokenizer.pushBackToken(std::move(colon));
    return false;
  }
  TokenPtr opener = tokenizer.nextToken();
  if (!isOperatorToken(opener, bracket) || !isAdjacentLiteralPrefix(*current, *colon, *opener)) {
    tokenizer.pushBackToken(std::move(opener));
    tokenizer.pushBackToken(std::move(colon));
    return false;
  }
  return true;
}

} // namespace

// ---- Lambda signatures -----------------------------------------------------------------------------

LambdaSignature TreeGenerator::parseLambdaSignature(Tokenizer &source, const TokenPtr &lambdaToken) {
  LambdaSignature signature;
  LambdaParameterReader reader(source, lambdaToken, signature);

  // The first token of the signature.
  TokenPtr first = nextSignificantToken(source);
  if (!first) raise(lambdaToken, ParserMessages::lambdaSignatureIncomplete);

  // No parameters.
  if (isOperatorToken(first, ":")) return signature;

  // The parenthesised form.
  if (isOperatorToken(first, "(")) {
    TokenPtr next = nextSignificantToken(source);
    if (!next) raise(lambdaToken, ParserMessages::lambdaExpectedCloseParenthesis);
    if (!isOperatorToken(next, ")")) {
      source.pushBackToken(std::move(next));
      for (;;) {
        // 3.2 A parameter, with its type after "as".
        reader.addLambdaParameter(nextSignificantToken(source));
        TokenPtr after = nextSignificantToken(source);
        if (!after) raise(lambdaToken, ParserMessages::lambdaExpectedCloseParenthesis);
        if (isOperatorToken(after, ":")) raise(after, ParserMessages::lambdaColonType);
        if (isKeywordToken(after, "as")) {
          static const std::unordered_set<std::string> parameterTerminators = {",", ")"};
          TokenPtr terminator;
          signature.parameterTypes.back() = reader.readLambdaTypeText(parameterTerminators, terminator);
          after = std::move(terminator);
        }
        // 3.3 The next parameter or the end of the list.
        if (isOperatorToken(after, ",")) continue;
        if (isOperatorToken(after, ")")) break;
        raise(after, ParserMessages::lambdaAfterParameterInParentheses);
      }
    }
    // 3.4 The result type and the ':'.
    TokenPtr end = nextSignificantToken(source);
    if (isKeywordToken(end, "as")) {
      static const std::unordered_set<std::string> resultTerminators = {":"};
      signature.returnType = reader.readLambdaTypeText(resultTerminators, end);
    }
    if (!isOperatorToken(end, ":")) raise(tokenOrLastRead(&source, end), ParserMessages::lambdaExpectedColon);
    return signature;
  }

  // The bare form.
  reader.addLambdaParameter(first);
  TokenPtr next = nextSignificantToken(source);
  for (;;) {
    if (!next) raise(lambdaToken, ParserMessages::lambdaExpectedColon);
    if (isOperatorToken(next, ":")) return signature;
    if (!isOperatorToken(next, ",")) raise(next, ParserMessages::lambdaAfterBareParameter);
    reader.addLambdaParameter(nextSignificantToken(source));
    next = nextSignificantToken(source);
  }
}

// ---- Lambda expressions -------------------------------------------------------------------------------

namespace {

// The first significant token ahead when it begins a later line than the
// given token at exactly the column, else empty; the stream is left as it was.
TokenPtr nextLineAtColumn(Tokenizer &source, std::int32_t column, const TokenPtr &last) {
  std::vector<TokenPtr> read;
  TokenPtr found;
  bool lineEnded = false;
  while (TokenPtr token = source.nextToken()) {
    read.push_back(token);
    if (token->type == TokenTypes::LINE_RETURN) {
      lineEnded = true;
      continue;
    }
    if (token->type == TokenTypes::COMMENT) continue;
    if (lineEnded && last && token->line > last->line && token->column == column) found = token;
    break;
  }
  for (auto token = read.rbegin(); token != read.rend(); ++token) source.pushBackToken(*token);
  return found;
}

} // namespace

void TreeGenerator::lowerLambda(const TokenPtr &lambdaToken, const ReadMode &mode, TokenRun &output) {
  // The signature.
  const LambdaSignature signature = parseLambdaSignature(*tokenizer, lambdaToken);
  // A name among a declared type's arguments or as its element must name a
  // type (the declared name itself is looked up when the lambda is typed).
  for (std::size_t i = 0; i < signature.parameterTypes.size() && i < signature.parameters.size(); ++i) {
    if (!signature.parameterTypes[i].empty())
      resolveTypeComponents(*this, signature.parameterTypes[i], currentScope, signature.parameters[i]);
  }
  if (!signature.returnType.empty()) resolveTypeComponents(*this, signature.returnType, currentScope, lambdaToken);

  // An optional "return" before the body.
  skipCommentsAndLineBreaks(*tokenizer);
  const TokenPtr firstOfBody = tokenizer->peekToken();
  if (isKeywordToken(firstOfBody, "return")) {
    tokenizer->nextToken();
    skipCommentsAndLineBreaks(*tokenizer);
  }

  // The body's terminators.
  TerminatorSet operatorTerminators = {",", ")"};
  const TerminatorSet *keywordTerminators = &noTerminators();
  if (mode.untilTerminator) {
    operatorTerminators.insert(mode.operators->begin(), mode.operators->end());
    keywordTerminators = mode.keywords;
  }

  // The body: an embedded match, "pass", or an expression. A statement
  // word cannot begin it: the body of a lambda is one expression.
  TokenRun body;
  const TokenPtr next = tokenizer->peekToken();
  if (next && next->type == TokenTypes::KEYWORD && isStatementWord(next->text)) {
    raise(next, ParserMessages::lambdaBodyStatementPrefix + next->text +
                    (next->text == "if" ? ParserMessages::lambdaBodyIfSuffix : ParserMessages::lambdaBodyStatementSuffix));
  }
  if (isWordToken(next, "match")) {
    tokenizer->nextToken();
    std::shared_ptr<Context> scope = currentScope ? currentScope : (root ? root->context : nullptr);
    if (!scope) {
      throw CompilerException(next, ParserMessages::matchNeedsLexicalContext, CompilerException::TypeErrorKind);
    }
    std::shared_ptr<ExpressionNode> node = parseMatchValueExpression(scope, next, tokenIndentLevel(firstOfBody));
    std::string name = "__zolv_embedded_match_" + std::to_string(embeddedExpressionCounter++) + "__";
    TokenPtr placeholder = makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, name, next->column, next->line);
    placeholder->shareSourceName(*next);
    embeddedExpressions.emplace(std::move(name), std::move(node));
    body.push_back(std::move(placeholder));
  } else if (next && (next->type == TokenTypes::KEYWORD || next->type == TokenTypes::IDENTIFIER) &&
             next->text == "pass") {
    tokenizer->nextToken();
    body.push_back(makeToken(tokenizer.get(), TokenTypes::KEYWORD, "null", next->column, next->line));
  } else {
    readExpressionTokensUntilTerminator(*this, body, operatorTerminators, *keywordTerminators);
  }

  // A body is required.
  if (body.empty()) raise(lambdaToken, ParserMessages::lambdaBodyRequired);
  // A body begun on a line of its own and followed by a line at its own
  // indentation was written as a block of statements.
  if (next && next->line > lambdaToken->line) {
    if (const TokenPtr following = nextLineAtColumn(*tokenizer, next->column, body.back())) {
      raise(following, ParserMessages::lambdaBodyBlock);
    }
  }

  // Parameter names as strings, the body, and the lambda token.
  for (const TokenPtr &parameter : signature.parameters) {
    output.push_back(makeToken(tokenizer.get(), TokenTypes::STRING, "\"" + escapeStringLiteralText(parameter->text) + "\"",
                               parameter->column, parameter->line));
  }
  output.insert(output.end(), body.begin(), body.end());
  auto lambda = std::make_shared<LambdaExpressionToken>(tokenizer.get(), TokenTypes::IDENTIFIER,
                                                        "__zolv_lambda_expr__", lambdaToken->column, lambdaToken->line);
  lambda->parameterTypes = signature.parameterTypes;
  lambda->returnType = signature.returnType;
  lambda->isCall = true;
  lambda->argumentCount = static_cast<std::int32_t>(signature.parameters.size()) + 1;
  output.push_back(std::move(lambda));
}

// ---- Collection literals and parentheses in operand position --------------------------------------------

bool TreeGenerator::lowerPrefixedLiteral(const TokenPtr &token, std::uint32_t openBrackets, TokenRun &output) {
  for (const PrefixedLiteralForm &form : prefixedLiteralForms) {
    if (!opensPrefixedLiteral(*tokenizer, token, form.prefix, form.bracket)) continue;
    checkNesting(openBrackets, token);
    TokenRun literal;
    if (form.bracket[0] == '[') {
      parseListLiteral(literal, form.markers[0], form.markers[1]);
    } else {
      parseBracedLiteral(literal, form.markers[0], form.markers[1], form.markers[2], form.markers[3]);
    }
    output.insert(output.end(), literal.begin(), literal.end());
    return true;
  }
  return false;
}

void TreeGenerator::lowerParenthesis(const TokenPtr &open, TokenRun &output) {
  // A function type written in operand position.
  tokenizer->pushBackToken(open);
  std::string functionType;
  if (parseFunctionType(functionType)) {
    output.push_back(makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, "__zolv_typeexpr__" + functionType,
                               open->column, open->line));
    return;
  }
  // Otherwise a parenthesised expression or a tuple.
  tokenizer->nextToken();
  TokenRun tuple;
  parseTupleLiteral(tuple, open);
  output.insert(output.end(), tuple.begin(), tuple.end());
}

// ---- Embedded queries --------------------------------------------------------------------------------------

bool TreeGenerator::parseEmbeddedQuery(const TokenPtr &token, bool operandExpected, bool startsLine,
                                       TokenRun &output) {
  // A query stands where an operand begins, also after other operands
  // (x > 0 and exists(query: ...)): "query" is a reserved word, and a query
  // head must follow it.
  if (!operandExpected || !isKeywordToken(token, "query")) return false;
  if (!isQueryHeaderAhead(*tokenizer)) return false;
  // Its lexical context.
  std::shared_ptr<Context> scope = currentScope ? currentScope : (root ? root->context : nullptr);
  if (!scope) {
    throw CompilerException(tokenOrLastRead(tokenizer, token), ParserMessages::queryNeedsLexicalContext,
                            CompilerException::TypeErrorKind);
  }
  // The level its clauses are indented from.
  const std::uint32_t level = startsLine && token->column != 0 ? static_cast<std::uint32_t>(token->column - 1) / 4
                                                               : static_cast<std::uint32_t>(currentIndent);
  // The query node, stored under a fresh placeholder name.
  std::shared_ptr<ExpressionNode> node = parseQueryExpression(scope, token, level);
  // The block took the line end of its last clause: give it back, so the
  // expression around the query ends its line there.
  const TokenPtr after = tokenizer->peekToken();
  const TokenPtr &lineEndAt = after ? after : token;
  tokenizer->pushBackToken(makeToken(tokenizer.get(), TokenTypes::LINE_RETURN, "\n", lineEndAt->column, lineEndAt->line));
  std::string name = "__zolv_embedded_query_" + std::to_string(embeddedExpressionCounter++) + "__";
  TokenPtr placeholder = makeToken(tokenizer.get(), TokenTypes::IDENTIFIER, name, token->column, token->line);
  placeholder->shareSourceName(*token);
  embeddedExpressions.emplace(std::move(name), std::move(node));
  output.push_back(std::move(placeholder));
  return true;
}

} // namespace zolv::compiler
