/*
 * Builds the whole diagnostic once, in the constructor, from a token and a message: path, position
 * and near text are worked out first, then joined into the full text that what() returns. Frames
 * added later are kept beside that text. The two type-name functions read the same two fields and
 * differ in whether the kind or the explicit name wins.
 */
#include "compiler/base/CompilerException.h"

#include "compiler/base/FileKeyDisplay.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/base/Utf8.h"

#include <string_view>

namespace zolv::compiler {

CompilerException::CompilerException(const TokenPtr &token, std::string message, std::int32_t kind,
                                     std::string errorTypeName, std::string extraText)
    : message_(std::move(message)), kind_(kind), errorTypeName_(std::move(errorTypeName)),
      extraText_(std::move(extraText)) {
  if (!token) {
    fullText_ = "Error: " + message_;
    return;
  }
  // A compile message names a script's class as the program writes it.
  message_ = withoutNotedFileKeys(std::move(message_));

  // A token without a position borrows the tokenizer's last token.
  const Token *position = token.get();
  // Line or column 0 counts as no position. The borrowed token gives line and column, and the path
  // only when the failing token names no source; the near text stays the failing token's own.
  if ((token->line == 0 || token->column == 0) && token->tokenizer) {
    const TokenPtr last = token->tokenizer->lastToken();
    if (last && last->line != 0 && last->column != 0) position = last.get();
  }

  const std::string &ownName = token->sourceName ? *token->sourceName : std::string();
  if (!ownName.empty()) {
    displayPath_ = displaySourcePath(ownName);
  } else if (position->sourceName) {
    displayPath_ = displaySourcePath(*position->sourceName);
  }
  line_ = position->line;
  column_ = position->column;
  // The token's text is shown as UTF-8 even where the source is not: a byte
  // that begins no character reads \xHH.
  nearText_ = withoutNotedFileKeys(token->text);
  if (!utf8::isWellFormed(nearText_)) nearText_ = utf8::withEscapedInvalidBytes(nearText_);
  hasPosition_ = !displayPath_.empty() && line_ > 0 && column_ > 0;

  fullText_ = "Error in " + displayPath_ + " [column " + std::to_string(column_) + ", line " +
              std::to_string(line_) + "], near " + shownNearText() + ": " + message_;
}

std::string CompilerException::shownNearText() const {
  constexpr std::string_view prefix = "__zolv_";
  constexpr std::string_view castPrefix = "__zolv_cast__";
  const std::string_view text = nearText_;
  if (!text.starts_with(prefix)) return nearText_;
  // Tested before the closing "__", which a cast's text need not have: "__zolv_cast__Int" gives
  // "as Int".
  if (text.starts_with(castPrefix)) return "as " + std::string(text.substr(castPrefix.size()));
  // The length check keeps the unsigned subtraction below from wrapping: "__zolv__" has 8
  // characters, while prefix and suffix together take 9.
  if (!text.ends_with("__") || text.size() <= prefix.size() + 2) return nearText_;
  const std::string_view words = text.substr(prefix.size(), text.size() - prefix.size() - 2);
  if (words == "lambda_expr") return "lambda";
  if (words == "slice_expr") return "slice";
  // Other internal names show their words with spaces: "__zolv_list_literal__" gives "list
  // literal".
  std::string shown(words);
  for (char &c : shown) {
    if (c == '_') c = ' ';
  }
  return shown;
}

CompilerException::~CompilerException() = default;

void CompilerException::addFrame(const std::string &description, const std::string &sourceName, std::int32_t line,
                                 std::int32_t column) {
  frames_.push_back(Frame{description, displaySourcePath(sourceName), line, column});
}

std::string CompilerException::kindTypeName() const {
  if (kind_ == SyntaxErrorKind) return "SyntaxError";
  if (kind_ == TypeErrorKind) return "TypeError";
  return errorTypeName_.empty() ? "Exception" : errorTypeName_;
}

// An explicit name wins over the kind here: SyntaxErrorKind with the name "ImportError" gives
// "ImportError", where kindTypeName gives "SyntaxError".
std::string CompilerException::reportedTypeName() const {
  if (!errorTypeName_.empty()) return errorTypeName_;
  if (kind_ == SyntaxErrorKind) return "SyntaxError";
  if (kind_ == TypeErrorKind) return "TypeError";
  return "Exception";
}

} // namespace zolv::compiler
