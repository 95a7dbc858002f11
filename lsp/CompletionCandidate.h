// One item offered by completion: a member of a receiver's type or a package
// name segment, with its detail line, kind, rank and documentation links.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {
class Context;
}

namespace zolv::lsp {

struct CompletionCandidate {
  std::string label;
  std::string detail;
  std::string insertText;  // always the label
  std::int32_t kind = 0;   // 2 method, 5 field, 9 package, 10 property, signal or event
  std::string description;  // the declaring type's simple name, or "package"
  std::string declaringPackage;
  std::string packageDocumentationUri;
  std::string typeDocumentationUri;
  std::string memberDocumentationUri;
  std::int32_t rank = 0;  // 1 for a private member

  // The declaring type's simple name as description, and the file URIs of
  // its package's summary, its type's page and (through the symbol index)
  // the member's own page, where the documentation has them.
  void attachDocumentationLinks(const std::string &declaringType, const compiler::Context *context,
                                std::string_view kindWord, const std::string &memberName, std::uint64_t ordinal);
};

} // namespace zolv::lsp
