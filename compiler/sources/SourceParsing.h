// What the class loader asks of the parser (compiler/syntax), which sits
// above it: a token stream over a text (generic headers, template
// occurrences, default values), the full parse of a file into a Context, the
// literal type of a default value's tokens, and the value node of a field
// initialiser read without a parse. The parser implements it and
// installs it at start-up (installSourceParsing, compiler/syntax/
// SourceParsingInstall.h: zolvw's main, and zolv_classloader_installed for
// the programs that run the real class loader); a test installs a double.
#pragma once

#include "compiler/base/Seam.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class ExpressionNode;

// The tokens of one text, read one by one.
class TokenStream {
public:
  virtual ~TokenStream();
  // The next token, or an empty pointer at the end of the text. Throws
  // CompilerException for lexical errors, as the tokenizer does.
  virtual TokenPtr nextToken() = 0;
};

class SourceParsing {
public:
  virtual ~SourceParsing();
  // A stream over the text; its tokens name sourceName.
  virtual std::unique_ptr<TokenStream> tokenize(std::shared_ptr<const std::string> text,
                                                const std::string &sourceName) = 0;
  // Parses the whole file into the context (its declarations registered, the
  // whole-file checks run); with registerClassNodes, each top-level class
  // node is registered with the context as well (generated sources).
  virtual void parseFile(const std::string &sourcePath, std::shared_ptr<const std::string> text,
                         const std::shared_ptr<Context> &context, bool registerClassNodes) = 0;
  // The type of a literal default value's tokens; empty when they are not one.
  virtual std::string literalTypeOfTokens(const std::vector<TokenPtr> &tokens) = 0;
  // A value node (without a Context) over the token of a field's initial
  // value, as the parser makes for a literal.
  virtual std::shared_ptr<ExpressionNode> valueNode(const TokenPtr &token) = 0;
};

// The seam named "source parsing".
Seam<SourceParsing> &sourceParsingSeam();

} // namespace zolv::compiler
