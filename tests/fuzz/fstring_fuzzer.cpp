// libFuzzer target of the f-string splitter and the format specifier parser:
// the input is taken as the decoded text of an f-string literal; its parts,
// and every specifier they carry, must parse or fail with a CompilerException,
// never crash, and every part must be a piece of the text, in order.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/FormattedStrings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zolv::compiler {
// No class is loaded: the splitter and the specifier parser need none.
bool standInLoadsClass(const std::string &) { return false; }
} // namespace zolv::compiler

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  const zolv::compiler::TokenPtr token =
      zolv::compiler::makeToken(nullptr, zolv::compiler::TokenTypes::STRING, "f\"\"", 1, 1);
  try {
    (void)zolv::compiler::parseFormatSpecifier(text, token);
  } catch (const zolv::compiler::CompilerException &) {
  }
  std::vector<zolv::compiler::FormattedStringPart> parts;
  try {
    parts = zolv::compiler::splitFormattedStringLiteral(text, token);
  } catch (const zolv::compiler::CompilerException &) {
    return 0;
  }
  for (const auto &part : parts) {
    if (!part.isExpression) continue;
    try {
      const zolv::compiler::FormatSpecifier spec = zolv::compiler::parseFormatSpecifier(part.formatSpec, token);
      zolv::compiler::validateFormatSpecifierForType(spec, "", "i64", token);
    } catch (const zolv::compiler::CompilerException &) {
    }
  }
  // Every part's text is a piece of the input, in order.
  std::size_t at = 0;
  for (const auto &part : parts) {
    const std::size_t found = text.find(part.text, at);
    if (found == std::string::npos) {
      std::fprintf(stderr, "f-string fuzzer: a part is not in the text\n");
      std::abort();
    }
    at = found + part.text.size();
  }
  return 0;
}
