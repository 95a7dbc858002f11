// libFuzzer target of the texts generic specialisation reads: every input is
// taken as a type text (shapes, generic argument lists, substitution in a
// generic head) and as a source file (the line tests that find declarations,
// the file header, and the text cut out for a generic function). No input may
// crash, hang or read out of bounds, every line index stays in its range, and
// a cut-out text keeps each kept line at its own line number.
#include "compiler/semantic/generics/TemplateSource.h"
#include "compiler/semantic/generics/TypeShapes.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "tests/support/ParseOnlyStandIns.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

bool standInLoadsClass(const std::string &) { return false; }

} // namespace zolv::compiler

namespace {

using namespace zolv::compiler;

// The line tests are linear in the input; longer inputs reach no new code.
constexpr std::size_t kMaximumInputLength = 4096;
constexpr const char *kFuzzUnit = "/fuzz/generic_texts/input.zv";

[[noreturn]] void fail(const char *problem, const std::string &input) {
  std::fprintf(stderr, "generic-texts fuzzer: %s\ninput: \"%s\"\n", problem, input.c_str());
  std::abort();
}

// Lines split at '\n' as the source services split them: a '\r' stays, a
// last line without '\n' is kept, a final '\n' adds no empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void checkTypeTexts(const std::string &text) {
  const TypeShape shape = parseTypeShape(text);
  for (const std::string &argument : shape.arguments) {
    if (argument.empty()) fail("an empty generic argument was kept", text);
  }
  (void)hasGenericArgumentList(text);
  (void)substituteInGenericHead(text, {"T", "U"}, {"Int", "List<String>"});
}

void checkLineTests(const std::string &text) {
  const SourceLineList lines = splitLines(text);
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    (void)isDefLineFor(std::string(lines[i]), "f");
    (void)lineIndentWidth(lines[i]);
    const int start = declarationStartLine(lines, i);
    if (start < 0 || start > i) fail("a declaration starts after its own line", text);
    const int header = headerEndLine(lines, i);
    if (header < i || header >= count) fail("a header ends outside the file", text);
    const int end = blockEndLine(lines, header, i);
    if (end <= header || end > count) fail("a block ends outside the file", text);
  }
  if (fileHeaderLines(lines).size() > lines.size()) fail("the file header is longer than the file", text);
}

// The cut-out text of the first generic function "f": every line of it is
// blank or the file's line at the same index. The sources are read without a
// leading byte order mark, so the lines are those of the text after it.
void checkCutOutText(const std::string &text) {
  registerInMemorySourceText(kFuzzUnit, text);
  const std::string cut = genericFunctionSourceText(kFuzzUnit, "f", 0);
  const std::string_view read =
      std::string_view(text).starts_with("\xEF\xBB\xBF") ? std::string_view(text).substr(3) : std::string_view(text);
  const std::vector<std::string_view> file = splitLines(read);
  const std::vector<std::string_view> kept = splitLines(cut);
  if (kept.size() > file.size()) fail("the cut-out text is longer than the file", text);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (!kept[k].empty() && kept[k] != file[k]) fail("a cut-out line moved", text);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > kMaximumInputLength) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  checkTypeTexts(text);
  checkLineTests(text);
  checkCutOutText(text);
  return 0;
}
