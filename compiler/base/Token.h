// Token: one lexical token, always held by std::shared_ptr. The position
// carrier of every compiler diagnostic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Token;
using TokenPtr = std::shared_ptr<Token>;

// What a token knows of the tokenizer that made it (compiler/syntax's
// Tokenizer): the source name its tokens share, and the last token it made,
// which positions an error reported at a token without a position.
class TokenOrigin {
public:
  virtual ~TokenOrigin();
  virtual const std::shared_ptr<const std::string> &sharedSourceName() const = 0;
  virtual TokenPtr lastToken() const = 0;
};

enum class TokenTypes : std::uint8_t {
  NONE = 0,
  KEYWORD = 1,
  IDENTIFIER = 2,
  INT_VALUE = 3,
  FLOAT_VALUE = 4,
  CHAR = 5,
  CODE_UNIT = 6,
  STRING = 7,
  REGEX = 8,
  ANNOTATION = 9,
  OPERATOR = 10,
  COMMENT = 11,
  LINE_RETURN = 12,
  LINE_CONTINUATION = 13,
};

// Kinds whose text is a literal as written: numbers, characters, code units,
// strings and regular expressions.
bool isLiteralTokenType(TokenTypes type);

// Upper-case name of a kind ("KEYWORD" ...); empty for 0 and values above 13.
std::string_view tokenTypeName(TokenTypes type);
// Inverse of tokenTypeName: exact, case-sensitive; NONE for any other text.
TokenTypes tokenTypeFromName(std::string_view name);

class Token {
public:
  Token(TokenOrigin *tokenizer, TokenTypes type, std::string text, std::int32_t column, std::int32_t line);
  Token(const Token &other) = default;
  Token &operator=(const Token &other) = default;
  virtual ~Token();

  // Gives this token alone a new shared name; tokens sharing the old one keep it.
  void setSourceName(const std::string &name);
  // Makes this token share the other token's name object.
  void shareSourceName(const Token &other);

  std::shared_ptr<const std::string> sourceName;
  TokenOrigin *tokenizer = nullptr;  // not owning; valid while the tokenizer lives
  TokenTypes type = TokenTypes::NONE;
  std::string text;
  bool isCall = false;
  bool isPostfix = false;
  std::int32_t argumentCount = 0;
  std::int32_t column = 0;
  std::int32_t line = 0;
};


// The process-wide "<unknown>" name shared by tokens made without a tokenizer.
const std::shared_ptr<const std::string> &unknownSourceName();

TokenPtr makeToken(TokenOrigin *tokenizer, TokenTypes type, std::string text, std::int32_t column, std::int32_t line);
TokenPtr makeToken(TokenOrigin *tokenizer, TokenTypes type, const char *text, std::int32_t column, std::int32_t line);

// The bindings of a comprehension, travelling as one STRING token.
class ComprehensionBindingToken : public Token {
public:
  ComprehensionBindingToken(const TokenPtr &position, std::vector<TokenPtr> bindings);
  ~ComprehensionBindingToken() override;

  std::vector<TokenPtr> bindings;
  std::vector<bool> bindsExistingVariable;
};

// A lambda expression moved through the operator machinery as one call.
class LambdaExpressionToken : public Token {
public:
  LambdaExpressionToken(TokenOrigin *tokenizer, TokenTypes type, std::string text, std::int32_t column,
                        std::int32_t line);
  ~LambdaExpressionToken() override;

  std::vector<std::string> parameterTypes;
  std::string returnType;
  std::vector<std::string> resolvedParameterTypes;
  std::string resolvedReturnType;
};

} // namespace zolv::compiler
