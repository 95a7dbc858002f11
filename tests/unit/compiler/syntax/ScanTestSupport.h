// Helpers of the lexer tests: scan a text completely and describe the tokens
// compactly as "KIND text line:column" entries joined by " | ".
#pragma once

#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zolv::compiler::test {

inline std::shared_ptr<const std::string> sharedText(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

inline std::string describe(const Token &token) {
  return std::string(tokenTypeName(token.type)) + " " + token.text + " " + std::to_string(token.line) + ":" +
         std::to_string(token.column);
}

inline std::string describe(const std::vector<TokenPtr> &tokens) {
  std::string out;
  for (const TokenPtr &token : tokens) {
    if (!out.empty()) out += " | ";
    out += describe(*token);
  }
  return out;
}

// Every token of the text; the first lexical error propagates.
inline std::vector<TokenPtr> scanAll(Tokenizer &tokenizer) {
  std::vector<TokenPtr> tokens;
  while (TokenPtr token = tokenizer.nextToken()) tokens.push_back(std::move(token));
  return tokens;
}

inline std::string scanDescription(const std::string &text, const std::string &name = "test.zv") {
  Tokenizer tokenizer(sharedText(text), name);
  return describe(scanAll(tokenizer));
}

struct ScanError {
  std::string message;
  std::string nearText;
  int line = 0;
  int column = 0;
};

// The first lexical error of the text, if any.
inline std::optional<ScanError> firstScanError(const std::string &text, const std::string &name = "test.zv") {
  Tokenizer tokenizer(sharedText(text), name);
  try {
    scanAll(tokenizer);
  } catch (const CompilerException &error) {
    ScanError result{error.message(), error.nearText(), error.line(), error.column()};
    return result;
  }
  return std::nullopt;
}

} // namespace zolv::compiler::test
