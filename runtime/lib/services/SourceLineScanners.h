// Classifying the lines of a source file as blank, comment or code, counting
// complexity keywords and, on request, distinct lines: a C-family scanner
// (Zolv, C, C++ and their headers), an HTML scanner and a generic scanner
// driven by a language's comment and quote syntax. Pure functions of the
// bytes: no I/O, no runtime objects; the C-family keyword lists are
// process-wide constants built on first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::runtime {

struct SourceMetrics {
  std::int64_t lines = 0;
  std::int64_t blanks = 0;
  std::int64_t comments = 0;
  std::int64_t code = 0;
  std::int64_t complexity = 0;
  std::int64_t uloc = 0;
};

struct LanguageProfile {
  std::string name;
  std::vector<std::string> lineComments;
  std::vector<std::pair<std::string, std::string>> multiLineComments;
  std::vector<std::pair<std::string, std::string>> quotes;
  std::vector<std::string> complexityChecks;
};

bool isCFamilyLanguage(std::string_view language);

SourceMetrics scanCFamilySource(std::string_view bytes, std::string_view language, bool countComplexity,
                                bool countUnique);
SourceMetrics scanHtmlSource(std::string_view bytes, bool countUnique);
// A profile named "HTML" is measured by scanHtmlSource.
SourceMetrics scanGenericSource(std::string_view bytes, const LanguageProfile &profile, bool countComplexity,
                                bool countUnique);

} // namespace zolv::runtime
