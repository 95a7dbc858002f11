// Data-source names resolved through ODBC ini files into connection strings,
// for when the driver manager rejects a string that names a data source.
// Pure text and file handling: no ODBC call, nothing raised; every operation
// gives an empty result when it finds nothing.
//
// Only two files are read, the one ODBCINI names and then "$HOME/.odbc.ini",
// and each only when it is owned by the calling user or root and writable by
// nobody else: a section's Driver names a library that gets loaded and its
// Server where the credentials go.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::runtime::odbc {

using OdbcAttributes = std::vector<std::pair<std::string, std::string>>;

// "key=value" segments separated by ";", keys and values trimmed; segments
// without "=" are dropped. No quoting or braces.
OdbcAttributes parseConnectionString(std::string_view text);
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
// Appends "key=value;" (and a ";" before it when needed); unchanged when key
// or value is empty.
std::string appendConnectionAttribute(std::string text, std::string_view key, std::string_view value);
// The replacement connection string for the data source the string names, or
// empty.
std::string resolveDataSource(std::string_view connectionString);

} // namespace zolv::runtime::odbc
