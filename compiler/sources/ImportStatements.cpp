/*
 * Checks an import path, looks for the package's directory below the lookup roots and records the
 * package in the context; a separate query tells whether a package may be used from a scope. That
 * query reads back the imports recorded here, so an import must be resolved before its package
 * shows as visible. Failures are thrown as syntax errors at the token.
 */
#include "compiler/sources/ImportStatements.h"
#include "compiler/sources/SourceClassLoader.h"

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace fs = std::filesystem;

// Empty pieces vanish: "a..b" gives a and b, and "." gives nothing.
std::vector<std::string> splitPackageSegments(std::string_view text) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // The bound includes text.size(), so a text ending in a dot takes one more round, finds an empty
  // piece and stops.
  while (start <= text.size()) {
    const std::size_t dot = text.find('.', start);
    const std::string_view segment = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!segment.empty()) segments.emplace_back(segment);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return segments;
}

std::string joinPackageDirectories(const std::vector<std::string> &segments) {
  std::string joined;
  for (const std::string &segment : segments) {
    if (!joined.empty()) joined.push_back('/');
    joined.append(segment);
  }
  return joined;
}

void SourceClassLoader::resolveImportStatement(const std::string &importText, const std::shared_ptr<Context> &context,
                                               const std::shared_ptr<Token> &token) {
  using namespace import_messages;
  // The path: every segment an identifier ("/etc", "..", "a..b" are refused).
  if (importText.empty()) throw CompilerException(token, std::string(kEmpty), CompilerException::SyntaxErrorKind);
  const std::vector<std::string> segments = splitPackageSegments(importText);
  // The text itself is checked as well, because splitting has already hidden doubled dots.
  if (segments.empty() || !isValidPackageName(importText)) {
    throw CompilerException(token, std::string(kInvalid), CompilerException::SyntaxErrorKind);
  }
  try {
    // The first lookup root holding the package's directory.
    const std::string relative = joinPackageDirectories(segments);
    bool typeFound = false;
    // A directory in a later root still wins over a type file in an earlier one, so a type is only
    // remembered until every root has been tried. For "a.b" and root "lib" the candidates are
    // lib/a/b and lib/a/b.zv.
    for (const std::string &root : *classPathRoots()) {
      const fs::path candidate = fs::path(root) / relative;
      if (sourceFileStatus(candidate).isDirectory) {
        // Without a context the import is only checked, not recorded.
        if (context) context->addImportedPackage(importText);
        return;
      }
      if (isExistingSourceFile(candidate) || isExistingSourceFile(candidate.string() + ".zv")) typeFound = true;
    }
    // A type instead of a package, or nothing.
    const std::string message = typeFound ? std::string(kTypePrefix) + importText + std::string(kTypeSuffix)
                                          : std::string(kNotFoundPrefix) + importText + "'";
    // Caught just below, where it gets its frame; the two path errors above are thrown outside the
    // try and get none.
    throw CompilerException(token, message, CompilerException::SyntaxErrorKind);
  } catch (const CompilerException &error) {
    // One frame naming the import.
    CompilerException framed = error;
    if (token) {
      framed.addFrame("import " + importText, token->sourceName ? *token->sourceName : std::string(), token->line,
                      token->column);
    } else {
      framed.addFrame("import " + importText, context ? context->sourcePath() : std::string(), 0, 0);
    }
    throw framed;
  }
}

// Matches whole names only: importing "a" does not make "a.b" visible.
bool SourceClassLoader::isPackageVisible(const std::string &package, const std::shared_ptr<Context> &context,
                                         const std::shared_ptr<Token> &token) {
  if (package.empty()) return false;
  if (package == "zolv") return true;
  if (context) {
    if (context->packageName() == package) return true;
    NameSet imported;
    context->importedPackages(imported);
    if (imported.contains(package)) return true;
    // The package declared in the source counts too, even if the context carries another name.
    const std::string unit = sourceUnitOf(context->sourcePath());
    const std::string unitPackage = sourceMetadataFor(unit)->packageName;
    if (!unitPackage.empty() && unitPackage == package) return true;
  }
  // The token may come from a different source than the context, and that source's own package is
  // visible as well.
  if (token && token->sourceName && !token->sourceName->empty()) {
    const std::string tokenPackage = sourceMetadataFor(sourceUnitOf(*token->sourceName))->packageName;
    if (!tokenPackage.empty() && tokenPackage == package) return true;
  }
  return false;
}

} // namespace zolv::compiler
