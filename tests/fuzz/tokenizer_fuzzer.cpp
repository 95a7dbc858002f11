// libFuzzer target of the scanner and the token-run utilities. Every input is
// scanned as an ordinary source from an in-memory text and from a stream (the
// two must agree token for token, errors included) and as a generated source.
// No input may crash, hang or read out of bounds; the scanner must make
// progress after every error.
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/NumericLiterals.h"
#include "compiler/syntax/PrecedenceTable.h"
#include "compiler/syntax/TokenRuns.h"
#include "compiler/syntax/Tokenizer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace zolv::compiler;

[[noreturn]] void fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "tokenizer fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

struct Scan {
  std::string transcript;  // every token and error, in order
  TokenRun tokens;
};

// Errors after which a scan stops: every compile stops at the first one, and
// each costs a thrown exception.
constexpr int errorLimit = 8;

// Scans to the end, going on after errors; checks the invariants of each token.
Scan scanAll(Tokenizer &tokenizer, std::size_t inputSize) {
  Scan scan;
  const std::size_t callLimit = 4 * inputSize + 16;
  int errors = 0;
  std::int32_t previousLine = 1;
  for (std::size_t calls = 0;; ++calls) {
    if (calls > callLimit) fail("no progress", scan.transcript);
    TokenPtr token;
    try {
      token = tokenizer.nextToken();
    } catch (const CompilerException &error) {
      scan.transcript += "E " + error.message() + " " + std::to_string(error.line()) + ":" +
                         std::to_string(error.column()) + "\n";
      if (++errors == errorLimit) break;
      continue;
    }
    if (!token) {
      if (tokenizer.nextToken()) fail("a token after the end of the input", scan.transcript);
      break;
    }
    const bool lineReturn = token->type == TokenTypes::LINE_RETURN;
    if (token->line < 1 || token->column < 0 || (!lineReturn && token->column < 1)) {
      fail("bad position", scan.transcript);
    }
    if (lineReturn != token->text.empty()) fail("empty text", scan.transcript);
    if (token->line < previousLine) fail("position moved back", scan.transcript);
    previousLine = token->line;
    scan.transcript += std::string(tokenTypeName(token->type)) + " " + token->text + " " +
                       std::to_string(token->line) + ":" + std::to_string(token->column) + "\n";
    scan.tokens.push_back(std::move(token));
  }
  return scan;
}

void exerciseTokenRuns(const TokenRun &tokens) {
  (void)joinTokenTexts(tokens);
  (void)splitTokensAtTopLevelCommas(tokens, tokens.size() / 3, tokens.size());
  (void)splitTokensAtTopLevelOperator(tokens, "|");
  (void)findTopLevelColon(tokens);
  (void)findTopLevelWord(tokens, "in");
  std::deque<TokenPtr> stack;
  for (const TokenPtr &token : tokens) {
    (void)tokenIndentLevel(token);
    (void)isNameToken(token);
    if (token->type != TokenTypes::OPERATOR) continue;
    while (shouldPopOperator(stack, token)) stack.pop_back();
    stack.push_back(token);
  }
}

void fuzzOne(const std::uint8_t *data, std::size_t size) {
  const auto text = std::make_shared<const std::string>(reinterpret_cast<const char *>(data), size);

  // In-memory text and stream read the same tokens.
  Tokenizer fromText(text, "<Fuzz>.zv");
  const Scan textScan = scanAll(fromText, size);
  std::istringstream stream(*text);
  Tokenizer fromStream(&stream, "<Fuzz>.zv");
  const Scan streamScan = scanAll(fromStream, size);
  if (textScan.transcript != streamScan.transcript) {
    fail("text and stream differ", "text:\n" + textScan.transcript + "stream:\n" + streamScan.transcript);
  }
  for (const TokenPtr &token : textScan.tokens) {
    if (!fromText.sourceLine(token->line)) fail("token on a line the text does not have", textScan.transcript);
  }
  exerciseTokenRuns(textScan.tokens);

  // The same bytes as a generated source (tabs as spaces, '$' in names).
  Tokenizer generated(text, "generics/List__T_Int.zv");
  const Scan generatedScan = scanAll(generated, size);
  std::istringstream generatedStream(*text);
  Tokenizer generatedFromStream(&generatedStream, "generics/List__T_Int.zv");
  if (generatedScan.transcript != scanAll(generatedFromStream, size).transcript) {
    fail("text and stream differ in a generated source", generatedScan.transcript);
  }
  exerciseTokenRuns(generatedScan.tokens);

  // A case head read straight from the tokenizer.
  Tokenizer caseHead(text, "<Case>.zv");
  try {
    (void)readTokensUntilColon(caseHead, nullptr);
  } catch (const CompilerException &) {
  }

  // The validators on the raw bytes.
  if (size <= 64) {
    (void)validateIntegerLiteral(*text);
    (void)validateFloatLiteral(*text);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzzOne(data, size);
  return 0;
}
