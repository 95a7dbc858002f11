// Tokenizer: turns a shared source text or an input stream, with a source
// name, into tokens on demand (next, peek, push-back). The scanner is a
// hand-written state machine over bytes; the text is UTF-8 but never decoded,
// so columns count bytes.
#pragma once

#include "compiler/syntax/NumericLiterals.h"
#include "compiler/base/Token.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class Tokenizer : public TokenOrigin {
public:
  // What readChar returns at the end of the input. Every byte, 0xFF included,
  // reads as a value from 0 to 255.
  static constexpr int EndOfInput = -1;

  // Reads from the stream, which the caller keeps alive as long as the tokenizer.
  Tokenizer(std::istream *stream, std::string sourceName);
  // Reads from the shared text; the preferred input.
  Tokenizer(std::shared_ptr<const std::string> text, std::string sourceName);
  ~Tokenizer() override;

  Tokenizer(const Tokenizer &) = delete;
  Tokenizer &operator=(const Tokenizer &) = delete;

  // The next token, or an empty pointer at the end of the input; a pushed-back
  // token comes first. Throws CompilerException for lexical errors; a later
  // call begins a new token after the bytes already consumed.
  TokenPtr nextToken();
  // nextToken, with the result pushed back when there is one.
  TokenPtr peekToken();
  // Pushes any token back; the most recently pushed comes out first. Empty pointers are ignored.
  void pushBackToken(TokenPtr token);
  // How many pushed-back tokens wait to be read again.
  std::size_t pushedBackCount() const { return pushedTokens_.size(); }

  // The one name string shared by every token this tokenizer makes.
  const std::shared_ptr<const std::string> &sharedSourceName() const override { return sourceName_; }
  // The last token the scanner made other than COMMENT and LINE_RETURN
  // (positions errors at a missing token). Peeked tokens count; tokens
  // handed out again from the push-back stack do not change it.
  TokenPtr lastToken() const override { return lastToken_; }
  // A 1-based line of the in-memory text without its line feed and the
  // carriage return before it; nothing for a stream and for lines out of range.
  std::optional<std::string_view> sourceLine(std::int64_t lineNumber) const;
  // Whether the source is a generated generic source (tabs read as four
  // spaces, '$' allowed in names); asked once, then cached.
  bool isGeneratedSource();

  // Character layer, used by the scanner: a byte (0..255) or EndOfInput.
  int readChar();
  void pushBackChar(int byte);
  int handleLayoutChar(int byte);
  // Position of the byte last read: 1-based line and column (0 after a line feed).
  std::int32_t currentLine() const { return line_; }
  std::int32_t currentColumn() const { return column_; }

  // Whether "/" may begin a regular expression, judged from lastToken.
  bool operandExpected() const;

private:
  TokenPtr emitToken(TokenTypes kind, std::string text, std::int32_t column, std::int32_t line, bool record);
  [[noreturn]] void throwAt(TokenTypes kind, std::string text, std::int32_t column, std::int32_t line,
                            const char *message);
  [[noreturn]] void throwUnknownToken(int byte);
  std::string takeScratch();

  // Main-loop steps.
  TokenPtr finishToken();
  TokenPtr finishAtLineEnd();
  TokenPtr finishAtEndOfInput();
  TokenPtr handleLineFeed();
  TokenPtr beginToken(int byte);
  TokenPtr beginPrefixedStringOrName(int letter);
  TokenPtr beginName(int byte);
  void beginString(std::string_view prefix);
  TokenPtr continueName(int byte);
  TokenPtr continueInteger(int byte);
  TokenPtr continueFloat(int byte);
  TokenPtr continueString(int byte);
  TokenPtr continueQuotedLiteral(int byte);
  TokenPtr continueComment(int byte);
  TokenPtr scanOperator(int byte);
  TokenPtr scanAnnotation();
  TokenPtr readRegexLiteral(int next);
  TokenPtr emitOperator(std::string_view text);
  void clearStringState();

  // Fast paths over the in-memory text while nothing is pushed back.
  bool readsDirectly() const { return text_ != nullptr && pushedChars_.empty(); }
  void skipSpaces();
  void appendRun(unsigned char byteClass);
  int readStreamByte();

  std::istream *stream_ = nullptr;
  std::shared_ptr<const std::string> sourceText_;
  const char *text_ = nullptr;  // sourceText_'s bytes
  std::size_t textSize_ = 0;
  std::size_t readIndex_ = 0;
  std::shared_ptr<const std::string> sourceName_;
  int generatedSource_ = -1;  // -1 not yet asked, 0 no, 1 yes
  std::vector<TokenPtr> pushedTokens_;
  std::vector<int> pushedChars_;  // ints, so that EndOfInput stays distinct from 0xFF
  TokenPtr lastToken_;
  TokenTypes scanType_ = TokenTypes::NONE;
  std::string scratch_;
  NumberBase digitBase_ = NumberBase::Decimal;

  // String-scan state; cleared whenever a token is finished.
  bool tripleQuoted_ = false;
  char quoteChar_ = 0;
  bool formatted_ = false;
  bool raw_ = false;
  int braceDepth_ = 0;
  char nestedQuote_ = 0;
  bool nestedTriple_ = false;
  bool nestedRaw_ = false;
  bool blockComment_ = false;  // the COMMENT being scanned began with "/*"

  std::int32_t column_ = 0;
  std::int32_t line_ = 1;
  std::int32_t previousLineColumn_ = -1;
  std::int32_t startColumn_ = 0;
  std::int32_t startLine_ = 0;
  std::vector<int> regexBytes_;  // bytes read by a regular-expression attempt
};

using TokenizerPtr = std::shared_ptr<Tokenizer>;

TokenizerPtr makeTokenizerFromStream(std::istream *stream, std::string sourceName);
TokenizerPtr makeTokenizerFromText(std::shared_ptr<const std::string> text, std::string sourceName);

// Whether a name belongs to a generated generic source: not empty, not
// beginning with '<', and its file stem contains "__T_" or "__GM_".
bool isGeneratedSourceName(std::string_view name);

// Whether the token completes an operand ("-" before a digit is then the operator).
bool tokenEndsOperand(const TokenPtr &token);

// Whether the text begins with an optional "f"/"r" prefix and three double quotes.
bool isTripleQuoteStart(std::string_view text);

// A copy without leading and trailing space, tab, line feed, vertical tab,
// form feed and carriage return.
std::string trimWhitespace(std::string_view text);

} // namespace zolv::compiler
