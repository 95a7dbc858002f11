#include "compiler/syntax/GeneratedSourceUnits.h"

#include "compiler/context/Context.h"
#include "compiler/sources/FilePrivateTypes.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TypeNameText.h"

#include <charconv>
#include <string_view>

namespace zolv::compiler {

namespace {

constexpr std::string_view baseDirective = "# @zolv-generic-base ";
constexpr std::string_view callerUnitDirective = "# @zolv-generic-caller-source-unit ";
constexpr std::string_view sourceUnitDirective = "# @zolv-generic-source-unit ";
constexpr std::string_view sourceLineDirective = "# @zolv-generic-source-line ";

std::string afterLastDot(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

std::shared_ptr<const SourceContents> loadSourceLines(const std::string &path) {
  if (auto registered = findInMemorySource(path)) return registered;
  return SourceManager::instance().readContents(path);
}

void readGenericHeaderDirectives(const std::string &fileName, Context *context) {
  // A Context and a readable text.
  if (context == nullptr || fileName.empty()) return;
  std::shared_ptr<const SourceContents> contents;
  try {
    contents = loadSourceLines(fileName);
  } catch (const std::exception &) {
    return;
  }
  if (!contents) return;

  // The leading lines; a later directive replaces an earlier one.
  std::string base;
  std::string callerUnit;
  std::string sourceUnit;
  for (std::string_view rawLine : contents->lines) {
    const std::string line = trimWhitespace(rawLine);
    if (line.starts_with("package ") || line.starts_with("import ")) continue;
    if (line.starts_with(baseDirective)) {
      // The simple name of the base: the part after its last '.'.
      base = afterLastDot(trimWhitespace(std::string_view(line).substr(baseDirective.size())));
      continue;
    }
    if (line.starts_with(callerUnitDirective)) {
      callerUnit = trimWhitespace(std::string_view(line).substr(callerUnitDirective.size()));
      continue;
    }
    if (line.starts_with(sourceUnitDirective)) {
      sourceUnit = trimWhitespace(std::string_view(line).substr(sourceUnitDirective.size()));
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    break;
  }

  // The caller's unit first, then the unit that declares the base.
  registerUnitDeclarations(*context, base, fileName, callerUnit);
  registerUnitDeclarations(*context, base, fileName, sourceUnit);
}

std::int32_t readGenericSourceLineDirective(const std::string &fileName) {
  std::shared_ptr<const SourceContents> contents;
  try {
    contents = fileName.empty() ? nullptr : loadSourceLines(fileName);
  } catch (const std::exception &) {
    return 0;
  }
  if (!contents) return 0;
  // Among the leading lines, as readGenericHeaderDirectives reads them.
  for (std::string_view rawLine : contents->lines) {
    const std::string line = trimWhitespace(rawLine);
    if (line.starts_with("package ") || line.starts_with("import ")) continue;
    if (line.starts_with(sourceLineDirective)) {
      const std::string value = trimWhitespace(std::string_view(line).substr(sourceLineDirective.size()));
      std::int32_t number = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      return error == std::errc() && end == value.data() + value.size() && number > 0 ? number : 0;
    }
    if (line.empty() || line.front() == '#') continue;
    break;
  }
  return 0;
}

void registerUnitDeclarations(Context &context, const std::string &baseSimpleName, const std::string &filePath,
                              const std::string &unitPath) {
  // A readable unit.
  if (unitPath.empty()) return;
  std::shared_ptr<const SourceContents> contents;
  try {
    contents = loadSourceLines(unitPath);
  } catch (const std::exception &) {
    return;
  }
  if (!contents) return;

  // Its package, imports and type headers, in order.
  std::string unitPackage;
  for (std::string_view rawLine : contents->lines) {
    const std::string line = trimWhitespace(rawLine);
    if (line.starts_with("package ")) {
      unitPackage = trimWhitespace(std::string_view(line).substr(8));
      continue;
    }
    if (line.starts_with("import ")) {
      context.addImportedPackage(trimWhitespace(std::string_view(line).substr(7)));
      continue;
    }
    // A class nested in another (an indented header) is no type of the unit
    // itself: it is named through its outer class, never by its own name.
    if (!rawLine.empty() && (rawLine.front() == ' ' || rawLine.front() == '\t')) continue;
    TypeDeclarationHeader header;
    if (!parseTypeDeclarationHeaderLine(line, header) || header.name.empty()) continue;
    // 3.3.1 A secondary type: written private, or unwritten and named unlike its file.
    const bool secondary = declaredNameDiffers(header.name, header.hasExplicitVisibility,
                                               header.visibility == DeclaredVisibility::Private, unitPath);
    // 3.3.2-3.3.3 The declared name, in the unit's own view.
    const std::string registered = combineGeneratedTypeName(header.name, secondary, unitPath);
    Context::addFileImport(&context, unitPath, header.name, registered);
    // 3.3.4 The generated text must not import its own generic base.
    if (!baseSimpleName.empty() && baseSimpleName == registered) continue;
    // 3.3.5 Visible to the file being parsed.
    Context::addFileImport(&context, filePath, header.name, registered);
    context.declareTypeName(registered);
    if (!unitPackage.empty()) context.setRegisteredPackageOfType(registered, unitPackage);
  }
}

} // namespace zolv::compiler
