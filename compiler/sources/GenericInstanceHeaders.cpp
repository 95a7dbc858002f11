#include "compiler/sources/GenericInstanceHeaders.h"

#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceLineClassifiers.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceUnits.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace instance_header_detail {

// The value of the directive in the header of the text: blank, package and
// import lines and other comments are passed; any other line ends the scan.
template <class Lines>
std::string directiveValue(const Lines &lines, std::string_view directive) {
  for (const std::string_view raw : lines) {
    const std::string_view line = trimScanWhitespace(raw);
    if (line.empty() || line.starts_with("package ") || line.starts_with("import ")) continue;
    if (line.starts_with(directive)) return std::string(trimScanWhitespace(line.substr(directive.size())));
    if (line.front() != '#') break;
  }
  return {};
}

std::string sourceDirective(const fs::path &path, std::string_view directive) {
  const std::shared_ptr<const SourceContents> contents = sourceContentsOf(path);
  return contents ? directiveValue(contents->lines, directive) : std::string();
}

} // namespace instance_header_detail

namespace ihd = instance_header_detail;

std::string readGenericBaseHeader(const fs::path &sourcePath) {
  std::string base = ihd::sourceDirective(sourcePath, "# @zolv-generic-base ");
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(0, dot + 1);
  return base;
}

std::string readGenericCallerSourceUnit(const fs::path &sourcePath) {
  return ihd::sourceDirective(sourcePath, "# @zolv-generic-caller-source-unit ");
}

bool readGenericSourceVersion(std::string_view sourceText) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= sourceText.size();) {
    const std::size_t end = sourceText.find('\n', start);
    lines.push_back(sourceText.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string value = ihd::directiveValue(lines, "# @zolv-generic-version ");
  if (value.empty()) return false;
  // As std::stoi reads it: leading blanks and a sign, trailing text ignored.
  errno = 0;
  char *end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  return number == kGenericSourceGeneratorVersion;
}

bool isGeneratedSourceVersionCurrent(const fs::path &path) {
  // 1.-2. A key; an in-memory text is read each time.
  const std::string key = canonicalSourcePath(path);
  if (key.empty()) return false;
  std::string text;
  if (readInMemorySource(key, text)) return readGenericSourceVersion(text);
  // 3.-4. An unchanged file answers from the cache.
  const SourceManager::StatusSnapshot status = sourceFileStatus(path);
  std::int64_t time = 0;
  if (!status.exists || !status.isRegularFile || !sourceLastWriteTime(path, time)) return false;
  LoaderMap<GeneratedSourceVersion> &cache = classLoaderState().generatedSourceVersionCache;
  if (const auto hit = cache.find(key); hit != cache.end() && hit->second.writeTime == time) return hit->second.current;
  // 5. Read and remembered.
  const std::shared_ptr<const SourceContents> contents = SourceManager::instance().readContentsAtPath(path);
  if (!contents) return false;
  const bool current = readGenericSourceVersion(contents->text);
  cache[key] = GeneratedSourceVersion{time, current};
  return current;
}

} // namespace zolv::compiler
