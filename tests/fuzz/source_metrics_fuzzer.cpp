// libFuzzer target of the source-metrics line scanners: for any bytes, every
// scanner classifies each line exactly once (lines = blanks + comments +
// code), the line count follows the line-feed rule, and the distinct lines
// are at most the non-blank lines.
#include "runtime/lib/services/SourceLineScanners.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkCounts(const zolv::runtime::SourceMetrics &m, std::int64_t expectedLines) {
  if (m.lines != m.blanks + m.comments + m.code || m.lines != expectedLines || m.uloc > m.lines - m.blanks ||
      m.complexity < 0 || m.uloc < 0) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > 8192) return 0;
  using namespace zolv::runtime;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::int64_t lines = 0;
  for (const char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  for (const char *language : {"Zolv", "C", "C++", "C Header"}) {
    checkCounts(scanCFamilySource(text, language, true, true), lines);
  }
  checkCounts(scanHtmlSource(text, true), lines);
  LanguageProfile profile;
  profile.name = "Fuzz";
  profile.lineComments = {"--", "#", ""};
  profile.multiLineComments = {{"--[[", "]]"}, {"/*", "*/"}, {"<", ""}};
  profile.quotes = {{"\"", "\""}, {"'", "'"}};
  profile.complexityChecks = {"if", " and ", ""};
  checkCounts(scanGenericSource(text, profile, true, true), lines);
  return 0;
}
