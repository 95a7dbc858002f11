// Connection strings and the data-source sections of ODBC ini files.
#include "runtime/lib/odbc/OdbcDataSources.h"

#include "platform/FileRead.h"
#include "platform/Process.h"
#include "runtime/lib/text/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace zolv::runtime::odbc {

namespace data_sources_detail {

// Turns a connection string that names a data source into one built from an ini section, and
// refuses strings that can be read in two ways. connectTargetFor drives it: resolveDataSource
// tries each candidate file, and dataSourceSectionFromText merges the section with the caller's
// attributes. When that gives nothing, the driver manager's own files are checked instead. The
// resulting text then passes the repeated-key and hidden-key checks. parseConnectionString does
// the reading throughout and appendConnectionAttribute the writing; no state is kept between
// calls, but the results depend on the environment and the files.
std::string trimmed(std::string_view text) {
  std::string copy(text);
  trimWhitespaceInPlace(copy);
  return copy;
}

// Only the key is folded, so lowerName has to be given in lower case already.
bool keyIs(const std::string &key, std::string_view lowerName) { return toLowerAscii(key) == lowerName; }

const char *nonEmptyEnvironment(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace data_sources_detail

using data_sources_detail::keyIs;
using data_sources_detail::trimmed;

namespace data_sources_detail {

// The cast matters for UTF-8 bytes: where char is signed they are negative, and std::isspace is
// undefined for such values.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The braced value that starts at `open` (a "{"): its text with "}}" read as
// "}", and the position after its closing brace; false when it never closes.
bool readBracedValue(std::string_view text, std::size_t open, std::string &value, std::size_t &after) {
  // On false, value holds whatever was collected and after is untouched, so both count only when
  // the result is true.
  value.clear();
  for (std::size_t at = open + 1; at < text.size(); ++at) {
    if (text[at] != '}') {
      value += text[at];
      continue;
    }
    // "{a;b}}c}" gives "a;b}c": the doubled brace adds one "}" and is stepped over, and the last
    // one ends the value.
    if (at + 1 < text.size() && text[at + 1] == '}') {
      value += '}';
      ++at;
      continue;
    }
    after = at + 1;
    return true;
  }
  return false;
}

// The pairs as a reader that knows no braces sees them: every ";" ends one.
OdbcAttributes parseWithoutBraces(std::string_view text) {
  // "PWD={x;UID=y}" comes out as PWD with "{x" and UID with "y}"; keyHiddenInBraces relies on that
  // second pair showing up.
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

} // namespace data_sources_detail

OdbcAttributes parseConnectionString(std::string_view text) {
  OdbcAttributes attributes;
  std::size_t position = 0;
  // Position may equal the size after a trailing ";"; both searches then find nothing and the loop
  // ends.
  while (position <= text.size()) {
    const std::size_t semicolon = text.find(';', position);
    // In "A;B=1" the ";" at 1 comes before the "=" at 3, so "A" is skipped and reading goes on at
    // 2.
    const std::size_t equals = text.find('=', position);
    // A segment without "=" (or an empty one) is dropped.
    if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
      if (semicolon == std::string_view::npos) break;
      position = semicolon + 1;
      continue;
    }
    std::string key = trimmed(text.substr(position, equals - position));
    // Blanks are skipped only to look for a brace, so "PWD= {a;b}" still counts as a braced value.
    std::size_t start = equals + 1;
    while (start < text.size() && data_sources_detail::isBlank(text[start])) ++start;
    std::string value;
    std::size_t after = 0;
    // An unclosed brace falls through to the plain reading below, which starts again after the
    // "=": "PWD={a;UID=b" gives PWD "{a" and UID "b".
    if (start < text.size() && text[start] == '{' && data_sources_detail::readBracedValue(text, start, value, after)) {
      // Whatever follows the closing brace up to the next ";" is not part of it.
      const std::size_t end = text.find(';', after);
      attributes.emplace_back(std::move(key), std::move(value));
      if (end == std::string_view::npos) break;
      position = end + 1;
      continue;
    }
    const std::size_t end = text.find(';', equals + 1);
    attributes.emplace_back(std::move(key),
                            trimmed(text.substr(equals + 1, end == std::string_view::npos ? text.npos : end - equals - 1)));
    if (end == std::string_view::npos) break;
    position = end + 1;
  }
  return attributes;
}

std::string quoteConnectionValue(std::string_view value) {
  // Quotes just what parseConnectionString would otherwise change: a ";" would end the value, a
  // leading "{" would open a braced one, and blanks at the ends would be trimmed. The empty test
  // comes first because front() and back() need a character.
  const bool plain = value.find_first_of(";{}") == std::string_view::npos &&
                     (value.empty() || (!data_sources_detail::isBlank(value.front()) &&
                                        !data_sources_detail::isBlank(value.back())));
  if (plain) return std::string(value);
  std::string quoted = "{";
  for (const char c : value) {
    quoted += c;
    // "a}b" becomes "{a}}b}", which readBracedValue turns back into "a}b".
    if (c == '}') quoted += '}';
  }
  quoted += '}';
  return quoted;
}

bool isConnectionKey(std::string_view key) {
  // Blanks at the ends would be lost to trimming when the string is read back; blanks inside a key
  // are allowed.
  if (key.empty() || data_sources_detail::isBlank(key.front()) || data_sources_detail::isBlank(key.back())) return false;
  for (const char c : key) {
    if (std::iscntrl(static_cast<unsigned char>(c)) != 0) return false;
    if (std::string_view("[]{}(),;?*=!@").find(c) != std::string_view::npos) return false;
  }
  return true;
}

std::string repeatedConnectionKey(std::string_view text) {
  std::set<std::string> seen;
  for (const auto &[key, value] : parseConnectionString(text)) {
    // The insert fails on the second spelling, and that one is returned: "UID=a;uid=b" gives
    // "uid".
    if (!seen.insert(toLowerAscii(key)).second) return key;
  }
  return {};
}

std::string keyHiddenInBraces(std::string_view text) {
  const OdbcAttributes braced = parseConnectionString(text);
  const OdbcAttributes plain = data_sources_detail::parseWithoutBraces(text);
  // Compares the two readings position by position. "PWD={x;UID=y}" has one braced pair but two
  // plain ones, so index 1 returns "UID"; "PWD={a;b}" passes, since the plain reading drops "b}"
  // for lack of an "=".
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i >= braced.size() || toLowerAscii(plain[i].first) != toLowerAscii(braced[i].first)) return plain[i].first;
  }
  return {};
}

std::string findDataSourceName(std::string_view text) {
  for (const auto &[key, value] : parseConnectionString(text)) {
    // The first match decides even when its value is empty, so "DSN=" reads the same as naming no
    // data source.
    if (keyIs(key, "dsn")) return value;
  }
  return {};
}

void appendUniquePath(std::vector<std::string> &paths, const std::string &path) {
  // Paths are compared as text, so two spellings of one file both stay in the list.
  if (path.empty() || std::find(paths.begin(), paths.end(), path) != paths.end()) return;
  paths.push_back(path);
}

std::vector<std::string> odbcIniCandidates() {
  std::vector<std::string> paths;
  // ODBCINI comes first and therefore wins, because resolveDataSource stops at the first file that
  // gives a result.
  if (const char *ini = data_sources_detail::nonEmptyEnvironment("ODBCINI")) appendUniquePath(paths, ini);
  if (const char *home = data_sources_detail::nonEmptyEnvironment("HOME")) {
    appendUniquePath(paths, (std::filesystem::path(home) / ".odbc.ini").string());
  }
  return paths;
}

std::string appendConnectionAttribute(std::string text, std::string_view key, std::string_view value) {
  if (key.empty() || value.empty()) return text;
  // Keeps the new key from running into a last attribute that lacks its ";": "A=1" with UID and
  // "x;y" becomes "A=1;UID={x;y};".
  if (!text.empty() && text.back() != ';') text += ';';
  text.append(key);
  text += '=';
  text += quoteConnectionValue(value);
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
    // One past the size ends the loop after a last line that has no newline.
    position = end == std::string_view::npos ? iniText.size() + 1 : end + 1;
    // These characters mark a comment only at the start of a line; further along they belong to
    // the value.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // The name is compared with its case. Each header sets the flag anew, so a second section of
      // the same name adds to the entries. The length cannot wrap, since a line passing both
      // bracket tests has at least two characters.
      inSection = trimmed(std::string_view(line).substr(1, line.size() - 2)) == dataSourceName;
      continue;
    }
    // Splits at the first "=", so a value may hold more of them.
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    std::string key = trimmed(std::string_view(line).substr(0, equals));
    std::string value = trimmed(std::string_view(line).substr(equals + 1));
    if (keyIs(key, "description")) continue;
    // With the ini file at "/home/u/.odbc.ini", "../x.db" becomes "/home/x.db"; the work is on the
    // text alone, and the file need not exist.
    if (keyIs(key, "database") && !value.empty() && !std::filesystem::path(value).is_absolute()) {
      value = (std::filesystem::path(iniPath).parent_path() / value).lexically_normal().string();
    }
    entries.emplace_back(std::move(key), std::move(value));
  }
  // Without this, the caller's attributes alone would look like a result and resolveDataSource
  // would not go on to the next file.
  if (entries.empty()) return {};

  // The section's values first; the caller's other attributes after them.
  std::string result;
  for (const auto &[key, value] : entries) result = appendConnectionAttribute(std::move(result), key, value);
  for (const auto &[key, value] : parseConnectionString(callerString)) {
    const std::string lower = toLowerAscii(key);
    // The caller's DSN is left out because the section's entries now stand in its place.
    if (lower == "dsn" || lower == "description") continue;
    // The section wins over the caller: its "UID=a" drops the caller's "uid=b". An entry with an
    // empty value counts too, although it is not written itself.
    const bool hidden = std::any_of(entries.begin(), entries.end(),
                                    [&](const auto &entry) { return toLowerAscii(entry.first) == lower; });
    if (!hidden) result = appendConnectionAttribute(std::move(result), key, value);
  }
  return result;
}

std::string readDataSourceSection(const std::string &iniPath, const std::string &dataSourceName,
                                  std::string_view callerString) {
  std::string text;
  // A refused or unreadable file looks just like one without the section, so the search moves on.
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

std::vector<std::string> driverManagerDataSourceFiles() {
  std::vector<std::string> files;
  if (const char *ini = data_sources_detail::nonEmptyEnvironment("ODBCINI")) {
    appendUniquePath(files, ini);
  } else if (const std::string home = platform::passwordDatabaseHome(); !home.empty()) {
    appendUniquePath(files, (std::filesystem::path(home) / ".odbc.ini").string());
  }
  const char *system = data_sources_detail::nonEmptyEnvironment("ODBCSYSINI");
  // ODBCSYSINI names a folder: "/opt/conf" gives "/opt/conf/odbc.ini". If the user's entry is that
  // same path, it is listed once.
  appendUniquePath(files, (std::filesystem::path(system != nullptr ? system : "/etc") / "odbc.ini").string());
  return files;
}

OdbcConnectTarget connectTargetFor(std::string_view connectionString) {
  namespace messages = odbc_connection_messages;
  OdbcConnectTarget target;
  target.text = std::string(connectionString);
  // A data source the trusted files define is never named to the driver
  // manager; one they do not define only when the driver manager's own
  // files can be trusted too.
  if (!findDataSourceName(connectionString).empty()) {
    if (std::string replacement = resolveDataSource(connectionString); !replacement.empty()) {
      target.text = std::move(replacement);
    } else {
      for (const std::string &file : driverManagerDataSourceFiles()) {
        // Only the Untrusted result refuses; a file that is merely absent does not block the
        // connection.
        if (platform::ownerOnlyWritableFileTrust(file) == platform::FileTrust::Untrusted) {
          target.error = std::string(messages::untrustedFilePrefix) + file;
          return target;
        }
      }
    }
  }
  // Checks the final text, not the caller's, so a section that lists UID twice is refused even if
  // the caller named it once. Repeated keys are reported ahead of hidden ones.
  if (const std::string key = repeatedConnectionKey(target.text); !key.empty()) {
    target.error = std::string(messages::repeatedKeyPrefix) + key + std::string(messages::repeatedKeySuffix);
  } else if (const std::string hidden = keyHiddenInBraces(target.text); !hidden.empty()) {
    target.error = std::string(messages::hiddenKeyPrefix) + hidden;
  }
  // The text stays filled in even when the string is refused, so the caller has to look at error
  // first.
  return target;
}

} // namespace zolv::runtime::odbc
