// Fuzz target over the source-line classifiers and the declaration scanners.
// Besides "no crash": accepted lines give well-formed outputs (identifier
// names, one of the four kind words) and prepared lines never grow.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/sources/DeclarationFingerprint.h"
#include "compiler/sources/DeclarationTextScanners.h"
#include "compiler/sources/ScannedLines.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDeclarationScan.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/TypeNameParts.h"

namespace {

using namespace zolv::compiler;

// The view need not end in a NUL, so the precision bounds what is printed. Aborting is what makes
// libFuzzer record the input as a failure.
[[noreturn]] void fail(const char *what, std::string_view line) {
  std::fprintf(stderr, "invariant broken: %s on line [%.*s]\n", what, static_cast<int>(line.size()), line.data());
  std::abort();
}

// The two comment strippers keep separate state, prepared and inComment, which the caller carries
// from line to line. Lines must therefore arrive in file order, or a block comment opened earlier
// would be forgotten.
void checkLine(std::string_view line, ScannedLineState &prepared, bool &inComment, std::string &scratch) {
  if (stripLineComments(line, prepared).size() > line.size()) fail("stripLineComments grew the line", line);
  const std::string_view withoutBlocks = stripBlockComments(line, inComment, scratch);
  if (withoutBlocks.size() > line.size()) fail("stripBlockComments grew the line", line);
  if (stripLineComment(withoutBlocks).size() > withoutBlocks.size()) fail("stripLineComment grew the line", line);

  // From here on the scanners get the raw line, comments included. Rejecting it is always allowed;
  // the outputs are checked only when a parser accepts.
  TypeDeclarationHeader header;
  if (parseTypeDeclarationHeaderLine(line, header)) {
    if (!isIdentifierText(header.name)) fail("type header name is no identifier", line);
    if (header.kind != "class" && header.kind != "interface" && header.kind != "enum" && header.kind != "annotation") {
      fail("type header kind is no kind word", line);
    }
  }
  FieldDeclarationLine field;
  if (parseFieldDeclarationLine(line, field)) {
    if (!isIdentifierText(field.name)) fail("field name is no identifier", line);
    if (!isTypeText(field.typeText)) fail("field type is no type text", line);
  }
  std::string name;
  std::string value;
  if (parseNameValueLine(line, name, value) && !isIdentifierText(name)) fail("name is no identifier", line);
  // The result is dropped, as in the other bare calls below: these run only to expose crashes.
  isFunctionHeaderLine(line);
  classifyLiteralText(line);
  // The balance starts afresh for each line, so a line such as ")" closes something it never
  // opened, and the depths must still not drop below 0.
  DeclarationBalance balance;
  balance.scan(line);
  if (balance.parenthesisDepth < 0 || balance.angleDepth < 0) fail("negative depth", line);
  parenBalance(line);
  if (cutAtTopLevelAssignment(line).size() > line.size()) fail("cut grew the text", line);
  std::vector<std::string_view> names;
  const std::string_view rest = stripLeadingAnnotations(line, &names, nullptr);
  if (rest.size() > line.size()) fail("annotation strip grew the text", line);
  splitGenericParameterNames(line);
  splitArraySuffixes(line);
  std::string copy(line);
  // No size check follows, since putting in a replacement clause may lengthen the text.
  replaceTopLevelClause(copy, "extends ", "X", " implements ");
  // The copy is restored because the call above may have edited it in place; otherwise the size
  // comparison below would not measure the removal alone.
  copy.assign(line);
  stripGenericArgumentsAfterName(copy, "Box");
  if (copy.size() > line.size()) fail("argument removal grew the text", line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto contents = makeSourceContents(std::string(reinterpret_cast<const char *>(data), size));
  // These three live outside the loop so that comment state survives from one line to the next,
  // and start clean for each input so that a failure can be reproduced from that input alone.
  ScannedLineState prepared;
  bool inComment = false;
  std::string scratch;
  for (const std::string_view line : contents->lines) checkLine(line, prepared, inComment, scratch);
  // The whole-file scanners run after the line checks, so a broken line invariant is reported
  // first, with its line.
  computeSourceApiHashOfLines(contents->lines, "/fuzz/Main.zv");
  SourceDeclarationMetadata record;
  scanSourceDeclarationLines("/fuzz/Main.zv", contents->lines, record);
  for (const DeclaredTypeEntry &entry : record.topLevelTypes) {
    // The full name is empty at this point, so the simple name is printed to identify the entry.
    if (entry.typeName.empty()) fail("declared type without a name", entry.simpleName);
  }
  return 0;
}
