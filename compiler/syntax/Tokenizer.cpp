#include "compiler/syntax/Tokenizer.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/Utf8.h"
#include "compiler/syntax/LexerMessages.h"
#include "compiler/syntax/ReservedWords.h"

#include <array>
#include <exception>
#include <filesystem>
#include <istream>

namespace zolv::compiler {

namespace {

constexpr std::size_t reservedPushedTokens = 8;
constexpr std::size_t reservedPushedChars = 16;

// Byte classes of the scanner's fast paths: a byte of a class is appended by
// every rule of that state, so a whole run of them can be taken at once.
enum ByteClass : unsigned char {
  NameByte = 1,          // continues a name: A-Z a-z 0-9 _
  StringPlainByte = 2,   // inside a string: anything but quotes, braces and line ends
  QuotedPlainByte = 4,   // inside a character or code-unit literal
  LineCommentByte = 8,   // inside a line comment
  BlockCommentByte = 16, // inside a block comment
  NameStartByte = 32,    // begins a name: A-Z a-z _
  DigitByte = 64,
};

constexpr std::array<unsigned char, 256> byteClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    unsigned char c = 0;
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    const bool digit = b >= '0' && b <= '9';
    if (letter || digit || b == '_') c |= NameByte;
    if (letter || b == '_') c |= NameStartByte;
    if (digit) c |= DigitByte;
    const bool lineEnd = b == '\n' || b == '\r';
    if (!lineEnd) c |= LineCommentByte;
    if (!lineEnd && b != '*') c |= BlockCommentByte;
    if (!lineEnd && b != '\'' && b != '`') c |= QuotedPlainByte;
    if (!lineEnd && b != '"' && b != '\'' && b != '`' && b != '{' && b != '}') c |= StringPlainByte;
    classes[static_cast<std::size_t>(b)] = c;
  }
  return classes;
}();

bool hasClass(int byte, unsigned char byteClass) {
  return byte >= 0 && (byteClasses[static_cast<std::size_t>(byte)] & byteClass) != 0;
}

bool isDigit(int byte) { return hasClass(byte, DigitByte); }
bool isAsciiLetter(int byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Number of backslashes that end the text.
std::size_t trailingBackslashes(const std::string &text) {
  std::size_t count = 0;
  while (count < text.size() && text[text.size() - 1 - count] == '\\') ++count;
  return count;
}

// An IDENTIFIER or ANNOTATION text with an empty path segment: a leading '.'
// or ".." anywhere ("..." alone is the operator's text, not a name).
bool hasEmptyPathSegment(std::string_view text) {
  if (text.empty() || text == "...") return false;
  return text.front() == '.' || text.find("..") != std::string_view::npos;
}

// Keywords after which "/" begins a regular expression.
constexpr std::array<std::string_view, 14> regexLeadingKeywords = {
    "assert", "case", "elif", "else", "if", "in", "lambda", "match", "not", "or", "return", "throw", "to", "while",
};

// Keywords that complete an operand.
constexpr std::array<std::string_view, 9> operandKeywords = {
    "true", "false", "null", "nan", "nanf", "inf", "inff", "this", "super",
};

template <std::size_t N> bool contains(const std::array<std::string_view, N> &words, std::string_view text) {
  for (std::string_view word : words)
    if (word == text) return true;
  return false;
}

// The kind of a finished token: names become FLOAT_VALUE ("nan", "inf", ...),
// KEYWORD or stay IDENTIFIER; other kinds are kept.
TokenTypes classify(TokenTypes scanType, std::string_view text) {
  if (scanType != TokenTypes::IDENTIFIER) return scanType;
  if (isNanOrInfWord(text)) return TokenTypes::FLOAT_VALUE;
  if (isReservedWord(text)) return TokenTypes::KEYWORD;
  return TokenTypes::IDENTIFIER;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and look-ahead

Tokenizer::Tokenizer(std::istream *stream, std::string sourceName)
    : stream_(stream), sourceName_(std::make_shared<const std::string>(std::move(sourceName))) {
  pushedTokens_.reserve(reservedPushedTokens);
  pushedChars_.reserve(reservedPushedChars);
  // A UTF-8 byte order mark before the first line is no part of the source,
  // as for a text; other first bytes are read again in their order.
  constexpr unsigned char byteOrderMark[] = {0xEF, 0xBB, 0xBF};
  std::vector<int> first;
  while (first.size() < 3) {
    const int byte = readStreamByte();
    if (byte == EndOfInput) break;
    first.push_back(byte);
    if (byte != byteOrderMark[first.size() - 1]) break;
  }
  if (first.size() == 3 && first[2] == byteOrderMark[2]) return;
  for (auto byte = first.rbegin(); byte != first.rend(); ++byte) pushedChars_.push_back(*byte);
}

Tokenizer::Tokenizer(std::shared_ptr<const std::string> text, std::string sourceName)
    : sourceText_(std::move(text)), sourceName_(std::make_shared<const std::string>(std::move(sourceName))) {
  if (sourceText_) {
    text_ = sourceText_->data();
    textSize_ = sourceText_->size();
    // A UTF-8 byte order mark before the first line is no part of the source.
    if (std::string_view(*sourceText_).starts_with("\xEF\xBB\xBF")) readIndex_ = 3;
  }
  pushedTokens_.reserve(reservedPushedTokens);
  pushedChars_.reserve(reservedPushedChars);
}

Tokenizer::~Tokenizer() = default;

TokenizerPtr makeTokenizerFromStream(std::istream *stream, std::string sourceName) {
  return std::make_shared<Tokenizer>(stream, std::move(sourceName));
}

TokenizerPtr makeTokenizerFromText(std::shared_ptr<const std::string> text, std::string sourceName) {
  return std::make_shared<Tokenizer>(std::move(text), std::move(sourceName));
}

TokenPtr Tokenizer::peekToken() {
  TokenPtr token = nextToken();
  if (token) pushBackToken(token);
  return token;
}

void Tokenizer::pushBackToken(TokenPtr token) {
  if (token) pushedTokens_.push_back(std::move(token));
}

std::optional<std::string_view> Tokenizer::sourceLine(std::int64_t lineNumber) const {
  if (!sourceText_ || lineNumber < 1) return std::nullopt;
  const std::string_view text(*sourceText_);
  std::size_t begin = 0;
  for (std::int64_t line = 1; line < lineNumber; ++line) {
    const std::size_t feed = text.find('\n', begin);
    if (feed == std::string_view::npos) return std::nullopt;
    begin = feed + 1;
  }
  const std::size_t feed = text.find('\n', begin);
  if (feed == std::string_view::npos) return text.substr(begin);
  std::size_t end = feed;
  if (end > begin && text[end - 1] == '\r') --end;
  return text.substr(begin, end - begin);
}

bool isGeneratedSourceName(std::string_view name) {
  if (name.empty() || name.front() == '<') return false;
  const std::string stem = std::filesystem::path(std::string(name)).stem().string();
  return stem.find("__T_") != std::string::npos || stem.find("__GM_") != std::string::npos;
}

bool Tokenizer::isGeneratedSource() {
  if (generatedSource_ < 0) generatedSource_ = isGeneratedSourceName(*sourceName_) ? 1 : 0;
  return generatedSource_ == 1;
}

std::string trimWhitespace(std::string_view text) { return std::string(trimmedView(text)); }

bool isTripleQuoteStart(std::string_view text) {
  // At most two prefix letters, each of "f" and "r" once.
  std::size_t index = 0;
  bool sawF = false;
  bool sawR = false;
  while (index < 2 && index < text.size()) {
    if (text[index] == 'f' && !sawF) {
      sawF = true;
    } else if (text[index] == 'r' && !sawR) {
      sawR = true;
    } else {
      break;
    }
    ++index;
  }
  // Letters not followed by a quote are no prefix: look from the first byte.
  if (index > 0 && (index >= text.size() || text[index] != '"')) index = 0;
  return text.substr(index).starts_with("\"\"\"");
}

// ---------------------------------------------------------------------------
// Character layer

int Tokenizer::readStreamByte() {
  if (!stream_) return EndOfInput;
  try {
    const auto value = stream_->get();
    if (value == std::istream::traits_type::eof()) return EndOfInput;
    return static_cast<unsigned char>(std::istream::traits_type::to_char_type(value));
  } catch (const std::exception &) {
    return EndOfInput;  // a read failure reads as the end of the input
  }
}

int Tokenizer::readChar() {
  for (;;) {
    int byte;
    if (!pushedChars_.empty()) {
      byte = pushedChars_.back();
      pushedChars_.pop_back();
    } else if (text_) {
      if (readIndex_ >= textSize_) {
        ++column_;
        return EndOfInput;
      }
      byte = static_cast<unsigned char>(text_[readIndex_++]);
    } else {
      byte = readStreamByte();
    }
    // A carriage return is dropped without taking a column (a loop, not a
    // recursion, so that long runs of them cannot exhaust the stack).
    if (byte == '\r') continue;
    if (byte == '\t' || byte == '\n') return handleLayoutChar(byte);
    ++column_;
    return byte;
  }
}

int Tokenizer::handleLayoutChar(int byte) {
  if (byte == '\r') return readChar();
  if (byte == '\n') {
    previousLineColumn_ = column_;
    column_ = 0;
    ++line_;
    return '\n';
  }
  // A tab: one column inside literals and comments.
  switch (scanType_) {
  case TokenTypes::CHAR:
  case TokenTypes::CODE_UNIT:
  case TokenTypes::STRING:
  case TokenTypes::REGEX:
  case TokenTypes::COMMENT:
    ++column_;
    return '\t';
  default:
    break;
  }
  // Four spaces in a generated source.
  if (isGeneratedSource()) {
    column_ += 4;
    pushBackChar(' ');
    pushBackChar(' ');
    pushBackChar(' ');
    return ' ';
  }
  ++column_;
  throw CompilerException(makeToken(this, TokenTypes::OPERATOR, "\\t", column_, line_), LexerMessages::tabInSource,
                          CompilerException::SyntaxErrorKind);
}

void Tokenizer::pushBackChar(int byte) {
  pushedChars_.push_back(byte);
  if (byte == '\n') {
    --line_;
    column_ = previousLineColumn_;
  } else {
    --column_;
  }
}

void Tokenizer::skipSpaces() {
  if (!readsDirectly()) return;
  std::size_t index = readIndex_;
  while (index < textSize_ && text_[index] == ' ') ++index;
  column_ += static_cast<std::int32_t>(index - readIndex_);
  readIndex_ = index;
}

void Tokenizer::appendRun(unsigned char byteClass) {
  if (!readsDirectly()) return;
  std::size_t index = readIndex_;
  while (index < textSize_ && (byteClasses[static_cast<unsigned char>(text_[index])] & byteClass) != 0) ++index;
  scratch_.append(text_ + readIndex_, index - readIndex_);
  column_ += static_cast<std::int32_t>(index - readIndex_);
  readIndex_ = index;
}

// ---------------------------------------------------------------------------
// Tokens and errors

std::string Tokenizer::takeScratch() {
  // A copy of exactly the token's size; scratch keeps its buffer for the next token.
  std::string text(scratch_);
  scratch_.clear();
  return text;
}

TokenPtr Tokenizer::emitToken(TokenTypes kind, std::string text, std::int32_t column, std::int32_t line,
                              bool record) {
  std::string_view problem;
  if (kind == TokenTypes::INT_VALUE) {
    problem = validateIntegerLiteral(text);
  } else if (kind == TokenTypes::FLOAT_VALUE) {
    problem = validateFloatLiteral(text);
  } else if ((kind == TokenTypes::IDENTIFIER || kind == TokenTypes::ANNOTATION) && hasEmptyPathSegment(text)) {
    problem = LexerMessages::emptyPathSegment;
  }
  if (!problem.empty()) {
    throw CompilerException(makeToken(this, kind, std::move(text), column, line), std::string(problem),
                            CompilerException::SyntaxErrorKind);
  }
  // A name that ends with its "." ("p." in print(p.)) lacks the member after
  // it: an error at that ".", which the parsers would otherwise drop.
  if ((kind == TokenTypes::IDENTIFIER || kind == TokenTypes::ANNOTATION) && text.size() > 1 && text.back() == '.' &&
      text != "...") {
    const std::int32_t dotColumn = column + static_cast<std::int32_t>(text.size()) - (kind == TokenTypes::ANNOTATION ? 0 : 1);
    throw CompilerException(makeToken(this, TokenTypes::OPERATOR, ".", dotColumn, line), LexerMessages::nameAfterDot,
                            CompilerException::SyntaxErrorKind);
  }

  TokenPtr token = makeToken(this, kind, std::move(text), column, line);
  if (record && kind != TokenTypes::COMMENT && kind != TokenTypes::LINE_RETURN) lastToken_ = token;
  return token;
}

void Tokenizer::throwAt(TokenTypes kind, std::string text, std::int32_t column, std::int32_t line,
                        const char *message) {
  throw CompilerException(makeToken(this, kind, std::move(text), column, line), message,
                          CompilerException::SyntaxErrorKind);
}

void Tokenizer::throwUnknownToken(int byte) {
  // A byte that leads a UTF-8 character is shown with the whole character,
  // so that neither the message nor the near text cuts one in two; a
  // sequence that does not complete one keeps the byte alone.
  const std::int32_t column = column_;
  const std::int32_t line = line_;
  std::string text(1, static_cast<char>(byte));
  const auto lead = static_cast<unsigned char>(byte);
  const std::size_t length = byte >= 0x80 ? utf8::sequenceLength(lead) : 0;
  for (std::size_t i = 1; i < length; ++i) {
    const int next = readChar();
    if (next < 0 || next > 0xFF || !utf8::fitsAt(lead, i, static_cast<unsigned char>(next))) {
      // The byte that does not continue the character is the next token's.
      if (next != EndOfInput) pushBackChar(next);
      text.resize(1);
      break;
    }
    text.push_back(static_cast<char>(next));
  }
  // Every message is UTF-8 text: a byte that begins no character is shown as
  // \xHH. A whole character says what the scanner takes outside literals
  // (bytes above 127 are never part of a name).
  std::string message = std::string(LexerMessages::unknownTokenPrefix);
  if (byte >= 0x80 && text.size() == 1) {
    text = utf8::withEscapedInvalidBytes(text);
    message += text + LexerMessages::notUtf8Suffix;
  } else if (byte >= 0x80) {
    message += text + LexerMessages::asciiNamesSuffix;
  } else if (byte == '?') {
    // The operators of other languages that begin with "?" have a Zolv form.
    const int next = readChar();
    if (next != EndOfInput) pushBackChar(next);
    message += text;
    message += next == ':'   ? LexerMessages::elvisSuffix
               : next == '.' ? LexerMessages::safeCallSuffix
                             : LexerMessages::questionSuffix;
  } else {
    message += text + "'";
  }
  throw CompilerException(makeToken(this, TokenTypes::OPERATOR, text, column, line), message,
                          CompilerException::SyntaxErrorKind);
}

TokenPtr Tokenizer::emitOperator(std::string_view text) {
  scanType_ = TokenTypes::NONE;
  return emitToken(TokenTypes::OPERATOR, std::string(text), startColumn_, startLine_, true);
}

void Tokenizer::clearStringState() {
  tripleQuoted_ = false;
  quoteChar_ = 0;
  formatted_ = false;
  raw_ = false;
  braceDepth_ = 0;
  nestedQuote_ = 0;
  nestedTriple_ = false;
  nestedRaw_ = false;
  blockComment_ = false;
}

bool Tokenizer::operandExpected() const {
  if (!lastToken_) return true;
  const std::string &text = lastToken_->text;
  switch (lastToken_->type) {
  case TokenTypes::OPERATOR:
    return !(text == ")" || text == "]" || text == "}" || text == "." || text == "++" || text == "--");
  case TokenTypes::KEYWORD:
    return contains(regexLeadingKeywords, text);
  default:
    return false;
  }
}

bool tokenEndsOperand(const TokenPtr &token) {
  if (!token) return false;
  const std::string &text = token->text;
  if (token->type == TokenTypes::IDENTIFIER || isLiteralTokenType(token->type)) return true;
  switch (token->type) {
  case TokenTypes::KEYWORD:
    return contains(operandKeywords, text);
  case TokenTypes::OPERATOR:
    return text == ")" || text == "]" || text == "}" || text == "++" || text == "--" || text == ".";
  default:
    return false;
  }
}

// ---------------------------------------------------------------------------
// The main loop

TokenPtr Tokenizer::nextToken() {
  // A pushed-back token first.
  if (!pushedTokens_.empty()) {
    TokenPtr token = std::move(pushedTokens_.back());
    pushedTokens_.pop_back();
    return token;
  }

  // A fresh state.
  scanType_ = TokenTypes::NONE;
  scratch_.clear();
  digitBase_ = NumberBase::Decimal;
  clearStringState();

  // 3-6. Bytes until a rule yields a token.
  for (;;) {
    const int byte = readChar();
    if (byte == EndOfInput) return finishAtEndOfInput();
    if (byte == '\n') {
      if (TokenPtr token = handleLineFeed()) return token;
      continue;
    }

    TokenPtr token;
    switch (scanType_) {
    case TokenTypes::NONE:
      token = beginToken(byte);
      break;
    case TokenTypes::IDENTIFIER:
      token = continueName(byte);
      break;
    case TokenTypes::INT_VALUE:
      token = continueInteger(byte);
      break;
    case TokenTypes::FLOAT_VALUE:
      token = continueFloat(byte);
      break;
    case TokenTypes::STRING:
      token = continueString(byte);
      break;
    case TokenTypes::CHAR:
    case TokenTypes::CODE_UNIT:
      token = continueQuotedLiteral(byte);
      break;
    case TokenTypes::COMMENT:
      token = continueComment(byte);
      break;
    default:
      break;
    }
    if (token) return token;
  }
}

TokenPtr Tokenizer::handleLineFeed() {
  switch (scanType_) {
  case TokenTypes::CHAR:
    throwAt(TokenTypes::CHAR, takeScratch(), startColumn_, startLine_, LexerMessages::unterminatedChar);
  case TokenTypes::CODE_UNIT:
    throwAt(TokenTypes::CODE_UNIT, takeScratch(), startColumn_, startLine_, LexerMessages::unterminatedCodeUnit);
  case TokenTypes::STRING:
    if (!tripleQuoted_) {
      throwAt(TokenTypes::STRING, takeScratch(), startColumn_, startLine_, LexerMessages::unterminatedString);
    }
    scratch_ += '\n';
    return nullptr;
  case TokenTypes::COMMENT:
    if (blockComment_) {
      scratch_ += '\n';
      return nullptr;
    }
    break;
  default:
    break;
  }
  return finishAtLineEnd();
}

TokenPtr Tokenizer::finishToken() {
  const TokenTypes kind = classify(scanType_, scratch_);
  TokenPtr token = emitToken(kind, takeScratch(), startColumn_, startLine_, true);
  scanType_ = TokenTypes::NONE;
  clearStringState();
  return token;
}

TokenPtr Tokenizer::finishAtLineEnd() {
  // 1-2. Nothing begun: the line's LINE_RETURN, at the last column of the line that ended.
  const std::string_view trimmed = trimmedView(scratch_);
  if (trimmed.empty()) {
    scanType_ = TokenTypes::NONE;
    return emitToken(TokenTypes::LINE_RETURN, std::string(), previousLineColumn_, line_ - 1, false);
  }

  // The token ends here; the line feed is read again for the LINE_RETURN.
  const TokenTypes kind = classify(scanType_, trimmed);
  std::string text(trimmed);
  scratch_.clear();
  pushBackChar('\n');
  TokenPtr token = emitToken(kind, std::move(text), startColumn_, startLine_, true);
  scanType_ = TokenTypes::NONE;
  clearStringState();
  return token;
}

TokenPtr Tokenizer::finishAtEndOfInput() {
  switch (scanType_) {
  case TokenTypes::NONE:
    return nullptr;
  case TokenTypes::CHAR:
    throwAt(TokenTypes::CHAR, takeScratch(), startColumn_, startLine_, LexerMessages::unterminatedChar);
  case TokenTypes::CODE_UNIT:
    throwAt(TokenTypes::CODE_UNIT, takeScratch(), startColumn_, startLine_, LexerMessages::unterminatedCodeUnit);
  case TokenTypes::STRING:
    throwAt(TokenTypes::STRING, takeScratch(), startColumn_, startLine_, LexerMessages::unterminatedString);
  case TokenTypes::COMMENT:
    if (blockComment_) {
      throwAt(TokenTypes::COMMENT, takeScratch(), startColumn_, startLine_,
              LexerMessages::unterminatedBlockComment);
    }
    break;
  default:
    break;
  }
  return finishToken();
}

// ---------------------------------------------------------------------------
// What a byte begins

TokenPtr Tokenizer::beginToken(int byte) {
  startColumn_ = column_;
  startLine_ = line_;

  if (byte == 'f' || byte == 'r') return beginPrefixedStringOrName(byte);
  if (hasClass(byte, NameStartByte)) return beginName(byte);
  if (isDigit(byte)) {
    scanType_ = TokenTypes::INT_VALUE;
    scratch_.assign(1, static_cast<char>(byte));
    return nullptr;
  }

  switch (byte) {
  case ' ':
    skipSpaces();
    return nullptr;
  case '\\': {
    // A backslash before a line feed joins the lines.
    const int next = readChar();
    if (next == '\n') return nullptr;
    pushBackChar(next);
    throwUnknownToken(byte);
  }
  case '#':
    scanType_ = TokenTypes::COMMENT;
    scratch_.assign(1, '#');
    appendRun(LineCommentByte);
    return nullptr;
  case '@':
    return scanAnnotation();
  case '"':
    beginString({});
    return nullptr;
  case '\'':
  case '`':
    scanType_ = byte == '\'' ? TokenTypes::CHAR : TokenTypes::CODE_UNIT;
    scratch_.assign(1, static_cast<char>(byte));
    appendRun(QuotedPlainByte);
    return nullptr;
  default:
    return scanOperator(byte);
  }
}

TokenPtr Tokenizer::beginPrefixedStringOrName(int letter) {
  // One of "f" and "r", optionally followed by the other, then a double quote.
  const int other = letter == 'f' ? 'r' : 'f';

  // Fast path: a look at the text decides that no quote follows ("for", "return").
  if (readsDirectly()) {
    const auto peek = [this](std::size_t index) { return index < textSize_ ? text_[index] : ' '; };
    const char second = peek(readIndex_);
    const char after = second == other ? peek(readIndex_ + 1) : second;
    const auto decides = [](char c) { return c != '"' && c != '\'' && c != '`' && c != '\t' && c != '\r'; };
    if (decides(second) && decides(after)) return beginName(letter);
  }

  char prefix[3] = {static_cast<char>(letter), 0, 0};
  std::size_t prefixLength = 1;
  const int second = readChar();
  int after = second;
  if (second == other) {
    prefix[prefixLength++] = static_cast<char>(second);
    after = readChar();
  }
  if (after == '"') {
    beginString(std::string_view(prefix, prefixLength));
    return nullptr;
  }
  if (after == '\'' || after == '`') {
    std::string text(prefix, prefixLength);
    text += static_cast<char>(after);
    throwAt(after == '\'' ? TokenTypes::CHAR : TokenTypes::CODE_UNIT, std::move(text), startColumn_, startLine_,
            LexerMessages::stringPrefixQuote);
  }
  // No string: give back what followed the first letter, which begins a name.
  pushBackChar(after);
  if (prefixLength == 2) pushBackChar(second);
  return beginName(letter);
}

TokenPtr Tokenizer::beginName(int byte) {
  scanType_ = TokenTypes::IDENTIFIER;

  // Fast path: the whole name straight from the text, when the byte after its
  // run cannot continue it ('.', '$') nor change how it ends (a tab, a
  // carriage return). The result is exactly that of the byte-wise rules.
  if (readsDirectly() && readIndex_ > 0 && static_cast<unsigned char>(text_[readIndex_ - 1]) == byte) {
    const std::size_t begin = readIndex_ - 1;
    std::size_t end = readIndex_;
    while (end < textSize_ && (byteClasses[static_cast<unsigned char>(text_[end])] & NameByte) != 0) ++end;
    const char after = end < textSize_ ? text_[end] : ' ';
    if (after != '.' && after != '$' && after != '\t' && after != '\r') {
      column_ += static_cast<std::int32_t>(end - readIndex_);
      readIndex_ = end;
      const std::string_view name(text_ + begin, end - begin);
      TokenPtr token = emitToken(classify(TokenTypes::IDENTIFIER, name), std::string(name), startColumn_, startLine_,
                                 true);
      scanType_ = TokenTypes::NONE;
      return token;
    }
  }

  scratch_.assign(1, static_cast<char>(byte));
  appendRun(NameByte);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Names

TokenPtr Tokenizer::continueName(int byte) {
  if (byte == '$') {
    if (!isGeneratedSource()) throwAt(TokenTypes::IDENTIFIER, "$", column_, line_, LexerMessages::dollarReserved);
    scratch_ += '$';
    return nullptr;
  }
  if (byte == '.') {
    // "name..." ends the name before the operator "..."; any other '.' joins a path.
    const int first = readChar();
    const int second = readChar();
    if (first == '.' && second == '.') {
      pushBackChar(second);
      pushBackChar(first);
      pushBackChar('.');
      return finishToken();
    }
    pushBackChar(second);
    pushBackChar(first);
    scratch_ += '.';
    return nullptr;
  }
  if (hasClass(byte, NameByte)) {
    scratch_ += static_cast<char>(byte);
    appendRun(NameByte);
    return nullptr;
  }
  pushBackChar(byte);
  return finishToken();
}

// ---------------------------------------------------------------------------
// Numbers

TokenPtr Tokenizer::continueInteger(int byte) {
  // A digit of the current set.
  if (isDigitOf(digitBase_, byte)) {
    scratch_ += static_cast<char>(byte);
    return nullptr;
  }
  switch (byte) {
  // 2-3. The number becomes floating-point.
  case '.':
  case 'e':
  case 'E':
  case 'f':
  case 'F':
    scanType_ = TokenTypes::FLOAT_VALUE;
    scratch_ += static_cast<char>(byte);
    return nullptr;
  // A base prefix.
  case 'b':
  case 'o':
  case 'x':
    if (scratch_ == "0" || scratch_ == "-0") {
      scratch_ += static_cast<char>(byte);
      digitBase_ = baseOfPrefixLetter(byte);
      return nullptr;
    }
    break;
  // A digit group separator after a digit.
  case '_':
    if (!scratch_.empty() && isDigitOf(digitBase_, scratch_.back())) {
      scratch_ += '_';
      return nullptr;
    }
    pushBackChar(byte);
    return finishToken();
  // 6-7. Unsigned and long suffixes, in either order.
  case 'u':
  case 'U':
  case 'l':
  case 'L': {
    scratch_ += static_cast<char>(byte);
    const bool unsignedFirst = byte == 'u' || byte == 'U';
    const int next = readChar();
    const bool pairs = unsignedFirst ? (next == 'l' || next == 'L') : (next == 'u' || next == 'U');
    if (pairs) {
      scratch_ += static_cast<char>(next);
    } else {
      pushBackChar(next);
    }
    return finishToken();
  }
  // Imaginary.
  case 'j':
  case 'J':
    scratch_ += static_cast<char>(byte);
    return finishToken();
  default:
    break;
  }
  // Anything else ends the number.
  pushBackChar(byte);
  if (!scratch_.empty() && scratch_.back() == '_') {
    throwAt(TokenTypes::INT_VALUE, takeScratch(), startColumn_, startLine_, LexerMessages::separatorInLastPosition);
  }
  return finishToken();
}

TokenPtr Tokenizer::continueFloat(int byte) {
  // Digits, points, exponents and separators are collected; the validator judges.
  if (isDigit(byte) || byte == '.' || byte == 'e' || byte == 'E' || byte == '_') {
    scratch_ += static_cast<char>(byte);
    return nullptr;
  }
  // "f", optionally followed by "j".
  if (byte == 'f' || byte == 'F') {
    scratch_ += static_cast<char>(byte);
    const int next = readChar();
    if (next == 'j' || next == 'J') {
      scratch_ += static_cast<char>(next);
    } else {
      pushBackChar(next);
    }
    return finishToken();
  }
  // "j".
  if (byte == 'j' || byte == 'J') {
    scratch_ += static_cast<char>(byte);
    return finishToken();
  }
  // The sign of an exponent.
  if ((byte == '+' || byte == '-') && !scratch_.empty() && (scratch_.back() == 'e' || scratch_.back() == 'E')) {
    scratch_ += static_cast<char>(byte);
    return nullptr;
  }
  // Anything else ends the number.
  pushBackChar(byte);
  return finishToken();
}

// ---------------------------------------------------------------------------
// Strings, characters, code units and comments

void Tokenizer::beginString(std::string_view prefix) {
  // startColumn is already that of the first prefix letter or of the quote.
  scanType_ = TokenTypes::STRING;
  formatted_ = prefix.find('f') != std::string_view::npos;
  raw_ = prefix.find('r') != std::string_view::npos;
  quoteChar_ = '"';
  tripleQuoted_ = false;
  braceDepth_ = 0;
  nestedQuote_ = 0;
  nestedTriple_ = false;
  nestedRaw_ = false;

  scratch_.assign(prefix);
  const int first = readChar();
  const int second = readChar();
  if (first == '"' && second == '"') {
    tripleQuoted_ = true;
    scratch_ += "\"\"\"";
  } else {
    pushBackChar(second);
    pushBackChar(first);
    scratch_ += '"';
  }
}

TokenPtr Tokenizer::continueString(int byte) {
  const char c = static_cast<char>(byte);

  if (formatted_ && braceDepth_ > 0) {
    // Inside a literal nested in an interpolation.
    if (nestedQuote_ != 0) {
      const bool escaped = !nestedRaw_ && trailingBackslashes(scratch_) % 2 == 1;
      if (c != nestedQuote_ || escaped) {
        scratch_ += c;
        return nullptr;
      }
      if (!nestedTriple_) {
        scratch_ += c;
        nestedQuote_ = 0;
        nestedRaw_ = false;
        return nullptr;
      }
      const int first = readChar();
      const int second = readChar();
      if (first == nestedQuote_ && second == nestedQuote_) {
        scratch_.append(3, nestedQuote_);
        nestedQuote_ = 0;
        nestedTriple_ = false;
        nestedRaw_ = false;
      } else {
        pushBackChar(second);
        pushBackChar(first);
        scratch_ += c;
      }
      return nullptr;
    }

    // Inside an interpolation: nested literals and braces.
    if (c == '"') {
      // A raw nested literal: "r", "fr" or "rf" right before the quote, not ending a longer word.
      const std::size_t size = scratch_.size();
      std::size_t run = 0;
      if (size >= 1 && scratch_[size - 1] == 'r') {
        run = size >= 2 && scratch_[size - 2] == 'f' ? 2 : 1;
      } else if (size >= 2 && scratch_[size - 1] == 'f' && scratch_[size - 2] == 'r') {
        run = 2;
      }
      bool rawNested = run > 0;
      if (rawNested && size > run) {
        const char before = scratch_[size - run - 1];
        rawNested = !(hasClass(static_cast<unsigned char>(before), NameByte) || before == '.');
      }
      nestedQuote_ = '"';
      nestedRaw_ = rawNested;
      const int first = readChar();
      const int second = readChar();
      if (first == '"' && second == '"') {
        nestedTriple_ = true;
        scratch_ += "\"\"\"";
      } else {
        pushBackChar(second);
        pushBackChar(first);
        scratch_ += '"';
      }
      return nullptr;
    }
    if (c == '\'' || c == '`') {
      nestedQuote_ = c;
      nestedRaw_ = false;
      scratch_ += c;
      return nullptr;
    }
    if (c == '{') ++braceDepth_;
    if (c == '}') --braceDepth_;
    scratch_ += c;
    appendRun(StringPlainByte);
    return nullptr;
  }

  // An interpolation opens.
  if (formatted_ && c == '{') {
    braceDepth_ = 1;
    scratch_ += c;
    return nullptr;
  }

  // Triple-quoted: a run of three or more quotes closes; extra quotes are content.
  if (tripleQuoted_) {
    if (c != '"') {
      scratch_ += c;
      appendRun(StringPlainByte);
      return nullptr;
    }
    std::size_t quotes = 1;
    for (;;) {
      const int next = readChar();
      if (next == '"') {
        ++quotes;
        continue;
      }
      pushBackChar(next);
      break;
    }
    scratch_.append(quotes, '"');
    if (quotes >= 3) return finishToken();
    return nullptr;
  }

  // A plain string: an unescaped quote closes.
  if (c == quoteChar_ && (raw_ || trailingBackslashes(scratch_) % 2 == 0)) {
    scratch_ += c;
    return finishToken();
  }
  scratch_ += c;
  appendRun(StringPlainByte);
  return nullptr;
}

TokenPtr Tokenizer::continueQuotedLiteral(int byte) {
  const char quote = scratch_.front();
  const bool closes = byte == quote && trailingBackslashes(scratch_) % 2 == 0;
  scratch_ += static_cast<char>(byte);
  if (closes) return finishToken();
  appendRun(QuotedPlainByte);
  return nullptr;
}

TokenPtr Tokenizer::continueComment(int byte) {
  if (!blockComment_) {
    scratch_ += static_cast<char>(byte);
    appendRun(LineCommentByte);
    return nullptr;
  }
  if (byte == '*') {
    const int next = readChar();
    if (next == '/') {
      scratch_ += "*/";
      return finishToken();
    }
    pushBackChar(next);
  }
  scratch_ += static_cast<char>(byte);
  appendRun(BlockCommentByte);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Annotations, operators and regular expressions

TokenPtr Tokenizer::scanAnnotation() {
  const int first = readChar();
  if (isAsciiLetter(first) || first == '_') {
    scanType_ = TokenTypes::ANNOTATION;
    scratch_.assign(1, static_cast<char>(first));
    for (;;) {
      appendRun(NameByte);
      const int next = readChar();
      if (hasClass(next, NameByte) || next == '.') {
        scratch_ += static_cast<char>(next);
        continue;
      }
      if (next == '$') {
        if (!isGeneratedSource()) throwAt(TokenTypes::ANNOTATION, "$", column_, line_, LexerMessages::dollarReserved);
        scratch_ += '$';
        continue;
      }
      pushBackChar(next);
      break;
    }
    TokenPtr token = emitToken(TokenTypes::ANNOTATION, takeScratch(), startColumn_, startLine_, true);
    scanType_ = TokenTypes::NONE;
    return token;
  }
  if (first == '=') return emitOperator("@=");
  pushBackChar(first);
  return emitOperator("@");
}

TokenPtr Tokenizer::scanOperator(int byte) {
  scanType_ = TokenTypes::OPERATOR;
  switch (byte) {
  case '=': {
    const int next = readChar();
    if (next == '=') return emitOperator("==");
    if (next == '~') return emitOperator("=~");
    pushBackChar(next);
    return emitOperator("=");
  }
  case '<':
  case '>': {
    const bool less = byte == '<';
    const int next = readChar();
    if (next == '=') return emitOperator(less ? "<=" : ">=");
    if (next == byte) {
      const int third = readChar();
      if (third == '=') return emitOperator(less ? "<<=" : ">>=");
      pushBackChar(third);
      return emitOperator(less ? "<<" : ">>");
    }
    pushBackChar(next);
    return emitOperator(less ? "<" : ">");
  }
  case '+': {
    const int next = readChar();
    if (next == '+') return emitOperator("++");
    if (next == '=') return emitOperator("+=");
    pushBackChar(next);
    return emitOperator("+");
  }
  case '-': {
    const int next = readChar();
    if (next == '-') return emitOperator("--");
    if (next == '=') return emitOperator("-=");
    if (next == '>') return emitOperator("->");
    if (isDigit(next) && !tokenEndsOperand(lastToken_)) {
      // The sign of a number literal.
      scanType_ = TokenTypes::INT_VALUE;
      scratch_.assign(1, '-');
      scratch_ += static_cast<char>(next);
      return nullptr;
    }
    pushBackChar(next);
    return emitOperator("-");
  }
  case '*': {
    const int next = readChar();
    if (next == '*') {
      const int third = readChar();
      if (third == '=') return emitOperator("**=");
      pushBackChar(third);
      return emitOperator("**");
    }
    if (next == '=') return emitOperator("*=");
    pushBackChar(next);
    return emitOperator("*");
  }
  case '/': {
    const int next = readChar();
    if (next == '*') {
      scanType_ = TokenTypes::COMMENT;
      blockComment_ = true;
      scratch_.assign("/*");
      appendRun(BlockCommentByte);
      return nullptr;
    }
    if (next == '/') {
      const int third = readChar();
      if (third == '=') return emitOperator("//=");
      pushBackChar(third);
      return emitOperator("//");
    }
    if (next == '=') return emitOperator("/=");
    return readRegexLiteral(next);
  }
  case '%':
  case '^': {
    const int next = readChar();
    if (next == '=') return emitOperator(byte == '%' ? "%=" : "^=");
    pushBackChar(next);
    return emitOperator(byte == '%' ? "%" : "^");
  }
  case '&':
  case '|': {
    const bool ampersand = byte == '&';
    const int next = readChar();
    if (next == '=') return emitOperator(ampersand ? "&=" : "|=");
    if (next == byte) {
      throwAt(TokenTypes::OPERATOR, ampersand ? "&&" : "||", startColumn_, startLine_,
              ampersand ? LexerMessages::andAndOperator : LexerMessages::orOrOperator);
    }
    pushBackChar(next);
    return emitOperator(ampersand ? "&" : "|");
  }
  case '!': {
    const int next = readChar();
    if (next == '=') return emitOperator("!=");
    pushBackChar(next);
    throwAt(TokenTypes::OPERATOR, "!", startColumn_, startLine_, LexerMessages::bangOperator);
  }
  case ':': {
    const int next = readChar();
    if (next == ':') return emitOperator("::");
    pushBackChar(next);
    return emitOperator(":");
  }
  case '.': {
    const int next = readChar();
    if (next == '.') {
      const int third = readChar();
      if (third == '.') return emitOperator("...");
      pushBackChar(third);
      pushBackChar(next);
      return emitOperator(".");
    }
    if (isDigit(next)) {
      // ".5" reads as the number "0.5".
      scanType_ = TokenTypes::FLOAT_VALUE;
      scratch_.assign("0.");
      scratch_ += static_cast<char>(next);
      return nullptr;
    }
    pushBackChar(next);
    return emitOperator(".");
  }
  case '~':
  case ',':
  case '(':
  case ')':
  case '[':
  case ']':
  case '{':
  case '}': {
    const char text = static_cast<char>(byte);
    return emitOperator(std::string_view(&text, 1));
  }
  default:
    scanType_ = TokenTypes::NONE;
    throwUnknownToken(byte);
  }
}

TokenPtr Tokenizer::readRegexLiteral(int next) {
  // Only where an operand may begin, and not before a blank or a line end.
  const bool blankNext = next == EndOfInput || next == '\n' || next == '\r' || next == ' ' || (next >= 9 && next <= 13);
  if (!operandExpected() || blankNext) {
    pushBackChar(next);
    return emitOperator("/");
  }

  // The pattern, up to an unescaped "/" on the same line.
  scanType_ = TokenTypes::REGEX;
  scratch_.assign(1, '/');
  regexBytes_.clear();
  regexBytes_.push_back(next);
  bool closed = false;
  int byte = next;
  for (;;) {
    if (byte == EndOfInput || byte == '\n' || byte == '\r') break;
    if (byte == '\\') {
      const int escaped = readChar();
      regexBytes_.push_back(escaped);
      if (escaped == EndOfInput || escaped == '\n' || escaped == '\r') break;
      scratch_ += '\\';
      scratch_ += static_cast<char>(escaped);
    } else {
      scratch_ += static_cast<char>(byte);
      if (byte == '/') {
        closed = true;
        break;
      }
    }
    byte = readChar();
    regexBytes_.push_back(byte);
  }

  // No literal: give every byte back and read "/" as the operator.
  if (!closed) {
    for (auto it = regexBytes_.rbegin(); it != regexBytes_.rend(); ++it) pushBackChar(*it);
    scratch_.clear();
    return emitOperator("/");
  }

  // Flags.
  for (;;) {
    const int flag = readChar();
    if (!isAsciiLetter(flag)) {
      pushBackChar(flag);
      break;
    }
    scratch_ += static_cast<char>(flag);
  }

  // The literal, at the opening "/".
  TokenPtr token = emitToken(TokenTypes::REGEX, takeScratch(), startColumn_, startLine_, true);
  scanType_ = TokenTypes::NONE;
  return token;
}

} // namespace zolv::compiler
