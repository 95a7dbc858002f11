/*
 * Builds tokens and maps token kinds to their names and back through one table indexed by the enum
 * value. A token's source name is a shared immutable string, taken from its tokenizer or, without
 * one, from the process-wide fallback. Renaming therefore swaps the token's pointer and leaves the
 * string other tokens hold unchanged.
 */
#include "compiler/base/Token.h"

#include <array>

namespace zolv::compiler {

namespace {

// The position in this table is the numeric value of the kind, so the order must follow
// TokenTypes: index 3 is INT_VALUE.
constexpr std::array<std::string_view, 14> tokenTypeNames = {
    "",       "KEYWORD", "IDENTIFIER", "INT_VALUE", "FLOAT_VALUE", "CHAR",        "CODE_UNIT",
    "STRING", "REGEX",   "ANNOTATION", "OPERATOR",  "COMMENT",     "LINE_RETURN", "LINE_CONTINUATION",
};

} // namespace

std::string_view tokenTypeName(TokenTypes type) {
  const auto index = static_cast<std::size_t>(type);
  // The bound check covers values cast from outside the enum; 14 gives the empty name.
  return index < tokenTypeNames.size() ? tokenTypeNames[index] : std::string_view{};
}

bool isLiteralTokenType(TokenTypes type) {
  switch (type) {
  case TokenTypes::INT_VALUE:
  case TokenTypes::FLOAT_VALUE:
  case TokenTypes::CHAR:
  case TokenTypes::CODE_UNIT:
  case TokenTypes::STRING:
  case TokenTypes::REGEX:
    return true;
  default:
    return false;
  }
}

TokenTypes tokenTypeFromName(std::string_view name) {
  // Entry 0 is skipped; an empty name falls through to NONE.
  for (std::size_t i = 1; i < tokenTypeNames.size(); ++i) {
    if (tokenTypeNames[i] == name) return static_cast<TokenTypes>(i);
  }
  return TokenTypes::NONE;
}

const std::shared_ptr<const std::string> &unknownSourceName() {
  // Created once, thread-safely, on first use; never changed afterwards.
  static const std::shared_ptr<const std::string> name = std::make_shared<const std::string>("<unknown>");
  return name;
}

Token::Token(TokenOrigin *tokenizer, TokenTypes type, std::string text, std::int32_t column, std::int32_t line)
    : sourceName(tokenizer ? tokenizer->sharedSourceName() : unknownSourceName()),
      tokenizer(tokenizer),
      type(type),
      text(std::move(text)),
      column(column),
      line(line) {}

Token::~Token() = default;

TokenOrigin::~TokenOrigin() = default;

void Token::setSourceName(const std::string &name) { sourceName = std::make_shared<const std::string>(name); }

void Token::shareSourceName(const Token &other) { sourceName = other.sourceName; }

TokenPtr makeToken(TokenOrigin *tokenizer, TokenTypes type, std::string text, std::int32_t column, std::int32_t line) {
  return std::make_shared<Token>(tokenizer, type, std::move(text), column, line);
}

TokenPtr makeToken(TokenOrigin *tokenizer, TokenTypes type, const char *text, std::int32_t column, std::int32_t line) {
  // A null pointer is read as empty text, because std::string must not be built from null.
  return std::make_shared<Token>(tokenizer, type, std::string(text ? text : ""), column, line);
}

// The base class copies the first binding's text before the vector is moved. The flags take their
// size from the member bindings, which is declared, and so initialised, before them.
ComprehensionBindingToken::ComprehensionBindingToken(const TokenPtr &position, std::vector<TokenPtr> bindingTokens)
    : Token(nullptr, TokenTypes::STRING, bindingTokens.empty() ? std::string() : bindingTokens.front()->text,
            position ? position->column : 0, position ? position->line : 0),
      bindings(std::move(bindingTokens)),
      bindsExistingVariable(bindings.size(), false) {
  // The base was built without a tokenizer and holds the fallback name until here.
  if (position) shareSourceName(*position);
}

ComprehensionBindingToken::~ComprehensionBindingToken() = default;

LambdaExpressionToken::LambdaExpressionToken(TokenOrigin *tokenizer, TokenTypes type, std::string text,
                                             std::int32_t column, std::int32_t line)
    : Token(tokenizer, type, std::move(text), column, line) {}

LambdaExpressionToken::~LambdaExpressionToken() = default;

} // namespace zolv::compiler
