/*
 * Turns type names as written in a source file into package-qualified ones. The text is first
 * stripped of clauses and array suffixes, then function types and generic instances are taken
 * apart and each part goes through the same routine again, until simple names remain. Those are
 * tried against the file's own unit, the context and finally the source file that declares them.
 * Results are cached per resolver, and a name that nothing resolves stays as written.
 */
#include "compiler/sources/FileTypeResolver.h"

#include "compiler/context/KnownTypes.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassSourceLookup.h"
#include "compiler/sources/DeclarationTextScanners.h"
#include "compiler/sources/LookupRoots.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/UnitQualification.h"

#include <new>

namespace zolv::compiler {

// qualifySimpleName tests these functions before calling them, so a resolver given empty ones
// skips the matching step. The last two work as a pair: without either, no source file is
// consulted.
FileTypeLookups classLoaderFileTypeLookups() {
  FileTypeLookups lookups;
  lookups.qualifyThroughUnitDeclarations = qualifyThroughUnitDeclarations;
  lookups.classFileFor = classFileFor;
  lookups.sourceMetadataForPath = sourceMetadataForPath;
  return lookups;
}

std::string cleanDeclaredTypeText(std::string_view text) {
  // Trimmed, without a throws clause.
  text = trimScanWhitespace(text);
  // Eight is the length of " throws ", the shortest text that could hold it. The clause is cut
  // before the default value and the ':' because it would otherwise hide them from the end of the
  // text.
  if (text.size() >= 8) {
    const std::size_t throwsAt = text.find(" throws ");
    if (throwsAt != std::string_view::npos) text = text.substr(0, throwsAt);
  }
  // Without a default value.
  std::string cleaned = cutAtTopLevelAssignment(text);
  // Without a trailing ':'.
  if (!cleaned.empty() && cleaned.back() == ':') {
    cleaned.pop_back();
    cleaned = std::string(trimScanWhitespace(cleaned));
  }
  return cleaned;
}

// Only commas outside brackets separate items, so "Map<A, B>, C" gives "Map<A, B>" and "C". Empty
// pieces are dropped, which makes an empty text an empty list and lets a trailing comma pass.
std::vector<std::string> splitTypeList(std::string_view text) {
  std::vector<std::string> items;
  auto take = [&](std::string_view piece) {
    piece = trimScanWhitespace(piece);
    if (!piece.empty()) items.emplace_back(piece);
  };
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    else if (c == ')' || c == '>' || c == ']') --depth;
    else if (c == ',' && depth == 0) {
      take(text.substr(start, i - start));
      start = i + 1;
    }
  }
  take(text.substr(start));
  return items;
}

FileTypeResolver::FileTypeResolver(std::shared_ptr<Context> fileContext, std::string sourceUnit,
                                   FileTypeLookups lookups)
    : fileContext_(std::move(fileContext)), sourceUnit_(std::move(sourceUnit)), lookups_(std::move(lookups)) {}

// Decides whether a package found for a simple name may be used in this file. An empty package
// means nothing was found and is refused, so callers can pass a failed lookup straight in.
bool FileTypeResolver::isVisiblePackage(std::string_view package) const {
  if (package.empty()) return false;
  if (package == "zolv") return true;
  if (fileContext_ && fileContext_->packageName() == package) return true;
  return importSet_.contains(package);
}

std::string FileTypeResolver::qualifyTypeText(std::string_view text) {
  // The cleaned text.
  std::string base = cleanDeclaredTypeText(text);
  if (base.empty()) return base;
  // Array suffixes go aside.
  std::string suffix;
  // Each pass moves one pair of brackets: "Foo[][]" leaves "Foo" in base and "[][]" in suffix, so
  // the lookups below see the element type alone.
  while (base.size() >= 2 && base.ends_with("[]")) {
    base.resize(base.size() - 2);
    suffix += "[]";
  }
  // The key is built from the cleaned text, so the same type written with and without a default
  // value shares one entry.
  const std::string key = base + suffix;
  // Asked before in this file.
  if (const auto cached = resultCache_.find(key); cached != resultCache_.end()) return cached->second;

  std::string result;
  FunctionTypeParts function;
  const std::size_t lt = base.find('<');
  const std::size_t gt = base.rfind('>');
  // Tested before the generic case, because a function type with generic parts also contains '<'
  // and '>' and would be split at the wrong place.
  if (suffix.empty() && parseFunctionType(base, function)) {
    // A function type, part by part.
    for (std::string &parameter : function.parameterTypes) parameter = qualifyTypeText(parameter);
    function.returnType = qualifyTypeText(function.returnType);
    result = formatFunctionType(function);
  } else if (lt != std::string::npos && gt != std::string::npos && lt < gt) {
    // A generic instance: the head and each argument.
    result = qualifyTypeText(trimScanWhitespace(std::string_view(base).substr(0, lt)));
    result += "<";
    bool first = true;
    // Pairing the first '<' with the last '>' keeps nested arguments whole: "Map<K, List<V>>[]"
    // yields the head "Map" and the arguments "K" and "List<V>", and the latter is split in its
    // own call. The array suffix was set aside earlier and returns after the closing '>'.
    for (const std::string &argument : splitGenericArguments(std::string_view(base).substr(lt + 1, gt - lt - 1))) {
      if (!first) result += ", ";
      result += qualifyTypeText(argument);
      first = false;
    }
    result += ">";
    result += suffix;
  } else if (base.find('.') != std::string::npos || builtinTypeNames().contains(base)) {
    // Qualified and built-in names stay.
    result = key;
  } else {
    // A simple name.
    result = qualifySimpleName(base) + suffix;
  }
  // Remembered for this file.
  resultCache_.emplace(key, result);
  // Names left as written are cached as well, so a fruitless file search is not repeated for them.
  return result;
}

// The first step that answers wins, so a type declared in the file's own unit takes precedence
// over one of the same name in an imported package.
std::string FileTypeResolver::qualifySimpleName(const std::string &base) {
  // 7.1 A type of the file's own source unit.
  if (lookups_.qualifyThroughUnitDeclarations) {
    std::string declared = lookups_.qualifyThroughUnitDeclarations(base, sourceUnit_);
    if (!declared.empty()) return declared;
  }
  if (!fileContext_) return base;
  // 7.2 The package the context knows for it, when the file sees it.
  if (const std::string package = fileContext_->packageOfType(base); isVisiblePackage(package)) {
    return package + "." + base;
  }
  // 7.3 The package its source file declares; failures count as not found.
  if (lookups_.classFileFor && lookups_.sourceMetadataForPath) {
    try {
      const std::filesystem::path file = lookups_.classFileFor(base, fileContext_);
      if (!file.empty()) {
        const std::shared_ptr<const SourceDeclarationMetadata> metadata = lookups_.sourceMetadataForPath(file);
        if (metadata && !metadata->packageName.empty()) {
          // Recorded before the visibility test, so the context learns the package even when this
          // file cannot see it and the name stays unqualified.
          fileContext_->setRegisteredPackageOfType(base, metadata->packageName);
          if (isVisiblePackage(metadata->packageName)) return metadata->packageName + "." + base;
        }
      }
    } catch (const std::bad_alloc &) {
      // Running out of memory says nothing about whether the type exists. Swallowing it here would
      // let the unqualified name be cached as the answer.
      throw;
    } catch (...) {
    }
  }
  // 7.4 As written.
  return base;
}

} // namespace zolv::compiler
