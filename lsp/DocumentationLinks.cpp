/*
 * Finds the generated documentation on disk and turns a completion's declaring type and member
 * into page links. Control starts in attachDocumentationLinks: typeDocumentationLinks probes
 * package folders for the type's page, and the qualified name it settles on becomes part of the
 * key into the symbol index, which gives the member's page. The root and the index are function
 * statics kept for the life of the process, so pages generated after the first lookup are not
 * picked up until a restart. A missing folder, page or index line leads to empty links, not to an
 * error.
 */
#include "lsp/DocumentationLinks.h"

#include "lsp/CompletionCandidate.h"
#include "lsp/Documents.h"
#include "lsp/PositionAnalysis.h"

#include "compiler/base/FileKeyDisplay.h"
#include "compiler/base/Settings.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#ifndef ZOLV_DOCUMENTATION_BUILD_FOLDER
#define ZOLV_DOCUMENTATION_BUILD_FOLDER ""
#endif

namespace zolv::lsp {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const fs::path &path) {
  std::error_code error;
  // The error_code overload turns a failed lookup into false, where the other overload would
  // throw.
  return fs::is_regular_file(path, error);
}

// A library folder "/opt/zolv/lib" gives "/opt/zolv/docs/api".
fs::path docsApiBeside(const fs::path &folder) { return folder.parent_path() / "docs" / "api"; }

} // namespace

fs::path findDocumentationRoot(const fs::path &standardLibraryRoot, const std::vector<std::string> &classPathRoots,
                               const fs::path &buildFolder) {
  std::vector<fs::path> candidates;
  if (!standardLibraryRoot.empty()) candidates.push_back(docsApiBeside(standardLibraryRoot));
  for (const std::string &root : classPathRoots) {
    const fs::path path(root);
    if (path.filename() == "lib") candidates.push_back(docsApiBeside(path));
  }
  std::error_code error;
  if (fs::path working = fs::current_path(error); !error) candidates.push_back(working / "docs" / "api");
  if (!buildFolder.empty()) candidates.push_back(buildFolder / "docs" / "api");
  // The order of collection is the order of preference: the first hit ends the search, and later
  // candidates are not looked at.
  for (const fs::path &candidate : candidates) {
    if (!isRegularFile(candidate / "index.html")) continue;
    // Resolving the path can fail even though its index was just found. The path is then
    // normalised as text alone, so a hit still gives a usable root.
    fs::path root = fs::weakly_canonical(candidate, error);
    return error ? compiler::lexicallyNormal(candidate) : root;
  }
  return {};
}

const fs::path &documentationRoot() {
  // A static whose initialiser throws stays uninitialised and is tried again at the next call.
  // Catching here settles the result as the empty path, which the readers below take as "no
  // documentation".
  static const fs::path root = [] {
    try {
      compiler::Settings &settings = compiler::settings();
      return findDocumentationRoot(fs::path(settings.standardLibraryRoot()), settings.classPathRoots(),
                                   fs::path(ZOLV_DOCUMENTATION_BUILD_FOLDER));
    } catch (const std::exception &) {
      return fs::path();
    }
  }();
  return root;
}

// Each dotted part becomes one folder: "zolv.text" gives root/packages/zolv/text, and the empty
// name gives root/packages/default-package.
fs::path packageDocumentationFolder(const fs::path &root, std::string_view packageName) {
  fs::path folder = root / "packages";
  if (packageName.empty()) return folder / "default-package";
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = packageName.find('.', start);
    folder /= std::string(packageName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return folder;
    start = dot + 1;
  }
}

// Type "zolv.List", kind "method", member "add" and ordinal 2 give "zolv.List\tmethod\tadd\t2".
// The index reader and the lookup must both build keys here, or entries would no longer be found.
// Fields read from the index hold no tab, so their keys cannot run into each other.
std::string symbolIndexKey(std::string_view typeName, std::string_view kind, std::string_view member,
                           std::uint64_t ordinal) {
  std::string key(typeName);
  key += '\t';
  key += kind;
  key += '\t';
  key += member;
  key += '\t';
  key += std::to_string(ordinal);
  return key;
}

SymbolIndex readDocumentationSymbolIndex(const fs::path &root) {
  SymbolIndex index;
  if (root.empty()) return index;
  std::ifstream file(root / "symbol-index.tsv", std::ios::binary);
  if (!file) return index;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t feed = text.find('\n', at);
    if (feed == std::string::npos) feed = text.size();
    std::string_view line(text.data() + at, feed - at);
    at = feed + 1;
    if (first) {
      first = false;
      // Any other first line marks a format this reader does not know, so the index stays empty.
      if (compiler::trimWhitespaceView(line) != symbolIndexHeader) return index;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view fields[5];
    std::size_t count = 0;
    std::size_t start = 0;
    // Stops after the fifth field, so further columns are ignored. A line with fewer than four
    // tabs leaves count below 5 and is skipped.
    while (count < 5) {
      const std::size_t tab = line.find('\t', start);
      fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (count < 5) continue;
    bool empty = false;
    for (const std::string_view field : fields) empty = empty || field.empty();
    if (empty) continue;
    // The ordinal: leading digits, 1 to 2^64 - 1.
    std::uint64_t ordinal = 0;
    std::size_t digits = 0;
    bool overflow = false;
    for (; digits < fields[3].size() && fields[3][digits] >= '0' && fields[3][digits] <= '9'; ++digits) {
      const auto digit = static_cast<std::uint64_t>(fields[3][digits] - '0');
      // Tests before multiplying. The maximum is 18446744073709551615: after 1844674407370955161 a
      // digit 5 still fits, while a digit 6 lowers the bound to 1844674407370955160 and sets the
      // flag. The wrapped value that follows is never used.
      if (ordinal > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      ordinal = ordinal * 10 + digit;
    }
    if (digits == 0 || overflow || ordinal == 0) continue;
    const fs::path page = root / fs::path(std::string(fields[4]));
    if (!isRegularFile(page)) continue;
    // The key holds the parsed number, so "02" in the index is found as ordinal 2. Of two lines
    // with the same key the later one wins.
    index[symbolIndexKey(fields[0], fields[1], fields[2], ordinal)] = pathToUri(page);
  }
  return index;
}

const SymbolIndex &loadDocumentationSymbolIndex() {
  static const SymbolIndex index = [] {
    try {
      return readDocumentationSymbolIndex(documentationRoot());
    } catch (const std::exception &) {
      return SymbolIndex();
    }
  }();
  return index;
}

TypeDocumentationLinks typeDocumentationLinks(const fs::path &root, const std::string &typeName,
                                              const compiler::Context *context) {
  TypeDocumentationLinks links;
  if (root.empty() || typeName.empty()) return links;
  // The element type, without generic arguments or an instance suffix.
  std::string name = typeName;
  while (name.size() >= 2 && name.compare(name.size() - 2, 2, "[]") == 0) name.resize(name.size() - 2);
  // Cut before the search for the last dot, since arguments can hold dots of their own:
  // "zolv.Map<zolv.Text>[]" has lost its "[]" above and becomes "zolv.Map" here. Without a "<" the
  // name stays whole.
  name = name.substr(0, name.find('<'));
  if (name.size() > 3) name = name.substr(0, name.find("__T_"));
  // Package and simple name.
  std::string package;
  std::string simple;
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) {
    package = name.substr(0, dot);
    simple = name.substr(dot + 1);
  } else {
    simple = name;
    // A name without a dot says nothing about its package, so the context is asked when there is
    // one.
    if (context != nullptr) package = context->packageOfType(name);
  }
  if (simple.empty()) return links;
  // The first package folder that holds the page.
  std::vector<std::string> packages;
  if (!package.empty()) packages.push_back(package);
  // The test avoids probing the same folder twice. "app.List" is looked for in "app", "zolv" and
  // the default package, "zolv.List" in two folders.
  if (package != "zolv") packages.emplace_back("zolv");
  packages.emplace_back();
  for (const std::string &candidate : packages) {
    const fs::path folder = packageDocumentationFolder(root, candidate);
    const fs::path page = folder / (simple + ".html");
    if (!isRegularFile(page)) continue;
    // Names the package where the page was found, which can differ from the one written in
    // typeName. The symbol index is searched with this name.
    links.qualifiedTypeName = candidate.empty() ? simple : candidate + "." + simple;
    links.typeSimpleName = simple;
    links.documentedPackage = candidate;
    links.typePageUri = pathToUri(page);
    // A package without a summary page still keeps its type link.
    if (const fs::path summary = folder / "package-summary.html"; isRegularFile(summary)) {
      links.packageSummaryUri = pathToUri(summary);
    }
    return links;
  }
  return links;
}

std::string documentationCommandUri(std::string_view pageUri) {
  std::string array = "[\"";
  for (const char c : pageUri) {
    const auto byte = static_cast<unsigned char>(c);
    // Quotes, backslashes and control bytes are escaped for JSON first; the finished array is then
    // percent-encoded as a whole. The page "a.html" ends up as "%5B%22a.html%22%5D".
    if (c == '"' || c == '\\') {
      array += '\\';
      array += c;
    } else if (byte < 0x20) {
      static constexpr char hex[] = "0123456789abcdef";
      array += "\\u00";
      array += hex[byte >> 4];
      array += hex[byte & 0xF];
    } else {
      array += c;
    }
  }
  array += "\"]";
  return "command:zolv.openDocumentation?" + percentEncode(array);
}

void CompletionCandidate::attachDocumentationLinks(const std::string &declaringType,
                                                   const compiler::Context *context, std::string_view kindWord,
                                                   const std::string &memberName, std::uint64_t ordinal) {
  const TypeDocumentationLinks links = typeDocumentationLinks(documentationRoot(), declaringType, context);
  // A script's class is shown as the script writes it, without its file key.
  description = compiler::withoutNotedFileKeys(!links.typeSimpleName.empty() ? links.typeSimpleName
                                                                              : bareTypeName(declaringType));
  declaringPackage = links.documentedPackage;
  packageDocumentationUri = links.packageSummaryUri;
  typeDocumentationUri = links.typePageUri;
  // Without a type page there is no qualified name to build a key from, and the symbol index is
  // not loaded for it.
  if (links.qualifiedTypeName.empty()) return;
  const SymbolIndex &index = loadDocumentationSymbolIndex();
  if (const auto found = index.find(symbolIndexKey(links.qualifiedTypeName, kindWord, memberName, ordinal));
      found != index.end()) {
    memberDocumentationUri = found->second;
  }
}

} // namespace zolv::lsp
