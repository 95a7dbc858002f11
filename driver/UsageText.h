// The texts that identify the tool and explain its command line: the version
// line, the interactive banner and the usage text of --help.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace zolv {

// Writes "Zolv 0.1.6 (os=linux, arch=x86_64, gc=boehm)\n" to the C standard
// output stream, flushes it and exits the process with code 0.
[[noreturn]] void printVersionAndExit();

// Writes the banner, without a line end, and returns the stream.
std::ostream &versionBanner(std::ostream &out);

// The three cache locations the usage text shows.
struct UsageCachePaths {
  std::string versionCacheRoot;
  std::string standardLibraryCacheDirectory;
  std::string applicationCacheDirectory;
};

// The usage text for a program invoked as `programName`.
void writeUsage(std::ostream &out, std::string_view programName, const UsageCachePaths &paths);

// Writes the usage text to standard output, with the cache locations the
// Runtime reports at this moment.
void printUsage(std::string_view programName);

} // namespace zolv
