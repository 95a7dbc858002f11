/*
 * Collects a file's package, imports and top-level type headers in one pass over its lines. Each
 * line loses its comments first and is then offered to the import, package and type steps in that
 * order. The comment flag, the package flags and an unfinished annotation header carry over from
 * line to line, so the lines must come in file order.
 */
#include "compiler/sources/SourceDeclarationScan.h"

#include "compiler/sources/DeclarationTextScanners.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourcePathServices.h"

#include <string>

namespace zolv::compiler {

bool recordTopLevelType(std::string_view pathText, SourceDeclarationMetadata &record, std::string_view line) {
  TypeDeclarationHeader header;
  // Nothing is appended unless the whole line parses, so the scan can offer a growing annotation
  // header again and again.
  if (!parseTypeDeclarationHeaderLine(line, header)) return false;
  const bool filePrivate = declaredNameDiffers(header.name, header.hasExplicitVisibility,
                                               header.visibility == DeclaredVisibility::Private, pathText);
  DeclaredTypeEntry entry;
  entry.simpleName = header.name;
  entry.typeName = combineGeneratedTypeName(header.name, filePrivate, pathText);
  entry.filePrivate = filePrivate ? 1 : 0;
  record.topLevelTypes.push_back(std::move(entry));
  return true;
}

void scanSourceDeclarationLines(std::string_view pathText, const std::vector<std::string_view> &lines,
                                SourceDeclarationMetadata &record) {
  bool inComment = false;
  std::string scratch;
  bool packageSeen = false;
  bool otherLineFirst = false;
  bool packageInvalid = false;
  std::string pendingAnnotation;

  for (const std::string_view raw : lines) {
    // Comments off: block comments by the quote rules, then any '#'.
    std::string_view text = stripBlockComments(raw, inComment, scratch);
    text = trimScanWhitespace(text.substr(0, text.find('#')));
    // Judged on the raw line, so a header behind a block comment that opens at column 0 still
    // counts as unindented.
    const bool atColumnZero = !raw.empty() && raw.front() != ' ' && raw.front() != '\t';

    // Imports, at any indentation.
    if (text.size() > 6 && text.starts_with("import ")) {
      const std::string_view imported = trimScanWhitespace(text.substr(7));
      if (!imported.empty()) record.imports.emplace_back(imported);
    }

    // The package line must come first and only once.
    if (!text.empty() && atColumnZero) {
      if (text.size() < 8 || !text.starts_with("package ")) {
        // An import at column 0 counts as well, so a package line after it is invalid.
        if (!packageSeen) otherLineFirst = true;
      } else {
        // A name that is no package name declares none here: parsing the
        // file reports it at its place.
        const std::string_view declared = trimScanWhitespace(text.substr(8));
        if (packageSeen || otherLineFirst || !isValidPackageName(declared)) packageInvalid = true;
        else record.packageName = std::string(declared);
        packageSeen = true;
      }
    }

    // An annotation header whose parameters continue on this line.
    if (!pendingAnnotation.empty()) {
      if (text.empty()) continue;
      pendingAnnotation.push_back(' ');
      pendingAnnotation.append(text);
      // The joined text is parsed afresh after each added line: "annotation Range(", "min as int"
      // and ")" succeed at the third.
      if (recordTopLevelType(pathText, record, pendingAnnotation)) pendingAnnotation.clear();
      continue;
    }

    // Types at column 0, after their annotation usages.
    if (atColumnZero) {
      const std::string_view header = text.starts_with('@') ? stripLeadingAnnotations(text) : text;
      // An annotation header with a '(' that does not parse is taken to have an open parameter
      // list and waits for more lines.
      if (!recordTopLevelType(pathText, record, header) && header.size() > 10 &&
          header.find("annotation ") != std::string_view::npos && header.find('(') != std::string_view::npos) {
        pendingAnnotation.assign(header);
      }
    }
    // Also removes a name that an earlier, valid package line stored.
    if (packageInvalid) record.packageName.clear();
  }
}

} // namespace zolv::compiler
