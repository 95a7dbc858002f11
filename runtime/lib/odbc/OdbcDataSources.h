// Data-source names resolved through ODBC ini files into connection strings,
// for when the driver manager rejects a string that names a data source.
// Pure text and file handling: no ODBC call, nothing raised; every operation
// gives an empty result when it finds nothing.
//
// Only two files are read, the one ODBCINI names and then "$HOME/.odbc.ini",
// and each only when it is owned by the calling user or root and writable by
// nobody else: a section's Driver names a library that gets loaded and its
// Server where the credentials go. Connecting resolves a data-source name
// here before the driver manager sees the string, since the driver manager
// reads its own files without these checks.
//
// Values are read as ODBC writes them: "{...}" holds a value with ";" or
// "=" in it, "}}" standing for "}" inside; anything else is trimmed text up
// to the next ";".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::runtime::odbc {

using OdbcAttributes = std::vector<std::pair<std::string, std::string>>;

// "key=value" segments separated by ";", keys and values trimmed; segments
// without "=" are dropped. A value starting with "{" runs to its closing
// "}" ("}}" inside is one "}"), untrimmed; one whose brace never closes is
// read as plain text.
OdbcAttributes parseConnectionString(std::string_view text);
// The value as it is written into a connection string: as it is when it has
// no ";", "{" or "}" and no blank at either end, else in braces with every
// "}" doubled.
std::string quoteConnectionValue(std::string_view value);
// Whether the key can stand in a connection string: not empty, no blank at
// either end, none of "[]{}(),;?*=!@" and no control character.
bool isConnectionKey(std::string_view key);
// The first key (as written) that the string names twice, compared without
// case; empty when every key is named once. Drivers and the driver manager
// disagree on which of two wins, so such a string is refused.
std::string repeatedConnectionKey(std::string_view text);
// The first key where a reader splitting at every ";" and the braced reading
// part ways (a "k=v" inside a braced value), as the splitting reader sees
// it; empty when both read the same keys in the same order. Drivers that
// know no braces would take such a string apart.
std::string keyHiddenInBraces(std::string_view text);
// The value of the first "dsn" attribute (any case), or empty.
std::string findDataSourceName(std::string_view text);
// The ini files to read, in order, without duplicates.
std::vector<std::string> odbcIniCandidates();
void appendUniquePath(std::vector<std::string> &paths, const std::string &path);
// The connection string the section of that name in the ini text gives, the
// caller's attributes added; empty when the section gives no entry. The
// file's folder resolves a relative Database.
std::string dataSourceSectionFromText(std::string_view iniText, const std::string &iniPath,
                                      const std::string &dataSourceName, std::string_view callerString);
// The same read from the file at the path; empty when it cannot be read or
// may not be trusted.
std::string readDataSourceSection(const std::string &iniPath, const std::string &dataSourceName,
                                  std::string_view callerString);
// Appends "key=value;" (and a ";" before it when needed), the value quoted
// by quoteConnectionValue; unchanged when key or value is empty.
std::string appendConnectionAttribute(std::string text, std::string_view key, std::string_view value);
// The replacement connection string for the data source the string names, or
// empty.
std::string resolveDataSource(std::string_view connectionString);

// The data-source files the driver manager reads when it is given a
// data-source name: the user's (the one ODBCINI names, else ".odbc.ini" in
// the account's home folder) and the system's ("odbc.ini" in the folder
// ODBCSYSINI names, else in /etc).
std::vector<std::string> driverManagerDataSourceFiles();

// What connecting does with a connection string before the driver manager
// sees it.
struct OdbcConnectTarget {
  std::string text;   // the string to hand to the driver manager
  std::string error;  // when not empty: refused, with this message
};
// The string as given when it names no data source; the replacement from a
// trusted file when one defines it; else the string as given when every
// file the driver manager would read is trusted or absent, and an error
// naming the first that is not. Strings that repeat a key or hide one in
// braces are refused.
OdbcConnectTarget connectTargetFor(std::string_view connectionString);

namespace odbc_connection_messages {
// + key + twice
inline constexpr std::string_view repeatedKeyPrefix = "ODBC connection string names ";
inline constexpr std::string_view repeatedKeySuffix = " more than once";
// + key
inline constexpr std::string_view hiddenKeyPrefix = "ODBC connection string is ambiguous: a value in braces holds ";
// + path
inline constexpr std::string_view untrustedFilePrefix =
    "ODBC data-source file is owned by another user or writable by group or others: ";
// + key
inline constexpr std::string_view invalidKeyPrefix = "ODBC connection string key is not valid: ";
} // namespace odbc_connection_messages

} // namespace zolv::runtime::odbc
