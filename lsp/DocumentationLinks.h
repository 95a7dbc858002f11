// Links from completion items into the generated HTML documentation: the
// documentation root ("docs/api" beside the standard library, a "lib" class
// path root, the working folder or the build's documentation folder), the
// pages of a declaring type and its package, the symbol index of member
// pages, and the editor command that opens a page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {
class Context;
}

namespace zolv::lsp {

inline constexpr std::string_view symbolIndexHeader = "ZOLVDOC_SYMBOL_INDEX_V1";

using SymbolIndex = std::unordered_map<std::string, std::string>;  // key -> page URI

struct TypeDocumentationLinks {
  std::string qualifiedTypeName;
  std::string typeSimpleName;
  std::string documentedPackage;
  std::string typePageUri;
  std::string packageSummaryUri;
};

// The first of the candidate folders that holds "index.html", made weakly
// canonical; empty when none does.
std::filesystem::path findDocumentationRoot(const std::filesystem::path &standardLibraryRoot,
                                            const std::vector<std::string> &classPathRoots,
                                            const std::filesystem::path &buildFolder);
// findDocumentationRoot over the settings, computed once per process.
const std::filesystem::path &documentationRoot();

std::filesystem::path packageDocumentationFolder(const std::filesystem::path &root, std::string_view packageName);
std::string symbolIndexKey(std::string_view typeName, std::string_view kind, std::string_view member,
                           std::uint64_t ordinal);
// The entries of root/symbol-index.tsv whose pages exist; empty without the header.
SymbolIndex readDocumentationSymbolIndex(const std::filesystem::path &root);
// readDocumentationSymbolIndex of the documentation root, read once per process.
const SymbolIndex &loadDocumentationSymbolIndex();

// The pages of the declaring type under root (its package, "zolv", then the
// default package); all empty when none exists.
TypeDocumentationLinks typeDocumentationLinks(const std::filesystem::path &root, const std::string &typeName,
                                              const compiler::Context *context);

// "command:zolv.openDocumentation?" and the percent-encoded JSON array of the URI.
std::string documentationCommandUri(std::string_view pageUri);

} // namespace zolv::lsp
