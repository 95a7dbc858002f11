// Connection strings and the data-source sections of ODBC ini files.
#include "runtime/lib/odbc/OdbcDataSources.h"

#include "platform/FileRead.h"
#include "runtime/lib/text/AsciiText.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace zolv::runtime::odbc {

namespace data_sources_detail {

std::string trimmed(std::string_view text) {
  std::string copy(text);
  trimWhitespaceInPlace(copy);
  return copy;
}

bool keyIs(const std::string &key, std::string_view lowerName) { return toLowerAscii(key) == lowerName; }

const char *nonEmptyEnvironment(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace data_sources_detail

using data_sources_detail::keyIs;
using data_sources_detail::trimmed;

OdbcAttributes parseConnectionString(std::string_view text) {
  OdbcAttributes attributes;
  std::size_t position = 0;
  while (true) {
    const std::size_t end = text.find(';', position);
    const std::string segment = trimmed(text.substr(position, end == std::string_view::npos ? text.npos : end - position));
    if (const std::size_t equals = segment.find('='); equals != std::string::npos) {
      attributes.emplace_back(trimmed(std::string_view(segment).substr(0, equals)),
                              trimmed(std::string_view(segment).substr(equals + 1)));
    }
    if (end == std::string_view::npos) break;
    position = end + 1;
  }
  return attributes;
}

std::string findDataSourceName(std::string_view text) {
  for (const auto &[key, value] : parseConnectionString(text)) {
    if (keyIs(key, "dsn")) return value;
  }
  return {};
}

void appendUniquePath(std::vector<std::string> &paths, const std::string &path) {
  if (path.empty() || std::find(paths.begin(), paths.end(), path) != paths.end()) return;
  paths.push_back(path);
}

std::vector<std::string> odbcIniCandidates() {
  std::vector<std::string> paths;
  if (const char *ini = data_sources_detail::nonEmptyEnvironment("ODBCINI")) appendUniquePath(paths, ini);
  if (const char *home = data_sources_detail::nonEmptyEnvironment("HOME")) {
    appendUniquePath(paths, (std::filesystem::path(home) / ".odbc.ini").string());
  }
  return paths;
}

std::string appendConnectionAttribute(std::string text, std::string_view key, std::string_view value) {
  if (key.empty() || value.empty()) return text;
  if (!text.empty() && text.back() != ';') text += ';';
  text.append(key);
  text += '=';
  text.append(value);
  text += ';';
  return text;
}

std::string dataSourceSectionFromText(std::string_view iniText, const std::string &iniPath,
                                      const std::string &dataSourceName, std::string_view callerString) {
  OdbcAttributes entries;
  bool inSection = false;
  std::size_t position = 0;
  while (position <= iniText.size()) {
    const std::size_t end = iniText.find('\n', position);
    const std::string line =
        trimmed(iniText.substr(position, end == std::string_view::npos ? iniText.npos : end - position));
    position = end == std::string_view::npos ? iniText.size() + 1 : end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      inSection = trimmed(std::string_view(line).substr(1, line.size() - 2)) == dataSourceName;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    std::string key = trimmed(std::string_view(line).substr(0, equals));
    std::string value = trimmed(std::string_view(line).substr(equals + 1));
    if (keyIs(key, "description")) continue;
    if (keyIs(key, "database") && !value.empty() && !std::filesystem::path(value).is_absolute()) {
      value = (std::filesystem::path(iniPath).parent_path() / value).lexically_normal().string();
    }
    entries.emplace_back(std::move(key), std::move(value));
  }
  if (entries.empty()) return {};

  // The section's values first; the caller's other attributes after them.
  std::string result;
  for (const auto &[key, value] : entries) result = appendConnectionAttribute(std::move(result), key, value);
  for (const auto &[key, value] : parseConnectionString(callerString)) {
    const std::string lower = toLowerAscii(key);
    if (lower == "dsn" || lower == "description") continue;
    const bool hidden = std::any_of(entries.begin(), entries.end(),
                                    [&](const auto &entry) { return toLowerAscii(entry.first) == lower; });
    if (!hidden) result = appendConnectionAttribute(std::move(result), key, value);
  }
  return result;
}

std::string readDataSourceSection(const std::string &iniPath, const std::string &dataSourceName,
                                  std::string_view callerString) {
  std::string text;
  if (!platform::readOwnerOnlyWritableFileBytes(iniPath, text)) return {};
  return dataSourceSectionFromText(text, iniPath, dataSourceName, callerString);
}

std::string resolveDataSource(std::string_view connectionString) {
  const std::string name = findDataSourceName(connectionString);
  if (name.empty()) return {};
  for (const std::string &path : odbcIniCandidates()) {
    if (std::string result = readDataSourceSection(path, name, connectionString); !result.empty()) return result;
  }
  return {};
}

} // namespace zolv::runtime::odbc
