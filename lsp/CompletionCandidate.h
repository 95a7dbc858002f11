// One item offered by completion: a member of a receiver's type or a package
// name segment, with its detail line, kind, rank and documentation links.
#pragma once

#include <cstdint>
#include <string>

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
};

} // namespace zolv::lsp
