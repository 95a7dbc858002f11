// Tokenizer: turns a shared source text or an input stream, with a source
// name, into tokens on demand (next, peek, push-back).
#pragma once

#include "compiler/syntax/Token.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Tokenizer {
public:
  explicit Tokenizer(std::string sourceName);
  ~Tokenizer();

  Tokenizer(const Tokenizer &) = delete;
  Tokenizer &operator=(const Tokenizer &) = delete;

  // The one name string shared by every token this tokenizer makes.
  const std::shared_ptr<const std::string> &sharedSourceName() const { return sourceName_; }
  // The last token the scanner made (positions errors at a missing token).
  TokenPtr lastToken() const { return lastToken_; }

private:
  std::shared_ptr<const std::string> sourceName_;
  TokenPtr lastToken_;
};

} // namespace zolv::compiler
