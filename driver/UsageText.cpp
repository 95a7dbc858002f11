/*
 * Builds the tool's version line and its help text from fixed tables, the build constants and
 * three cache paths. The help path starts in printUsage, which takes the paths from the Runtime
 * and hands them to writeUsage; that function needs only its arguments and the tables, so it can
 * write to any stream. writeUsage opens with versionBanner, while printVersionAndExit formats the
 * same words separately through C stdio, so a change to the wording has to be made in both.
 */
#include "driver/UsageText.h"

#include "driver/Runtime.h"
#include "driver/Version.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <utility>

namespace zolv {

namespace {

// The usage rows: the suffix after the program name and the description.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> usageRows{{
    {"", "Start interactive mode (Python-like REPL)"},
    {" <file.zv> [args...]", "Run a Zolv script"},
    {" --run-list <file.txt>", "Run multiple Zolv scripts sequentially in one process"},
    {" --language-server [--stdio | --port <port>]", "Run the Zolv Language Server (stdio by default)"},
    {" -zp, --zlasspath <path-list>", "Add external source roots to the class path"},
    {" -x, --executable <file.zv>", "Build a standalone native executable from a Zolv script"},
    {" -c, --compile-object [-o file.o] <file.zv>", "Build a native object without executing the source"},
    {" --build-zar [-o archive.zar] <source-dir>", "Build a portable Zolv source archive"},
    {" --build-zab [-o archive.zab] <source-dir>", "Build a native Zolv archive for this platform"},
    {" --log-min-level=<level> <file.zv>", "Remove lower-level Logger calls while compiling"},
    {" --rebuild <file.zv> [args...]", "Force recompilation of the cached object before run"},
    {" --clean [file.zv]", "Remove the complete current version cache, then run file if provided"},
    {" -v, --version", "Show the compiler version and target architecture"},
    {" -h, --help", "Show this help message"},
}};

// Each entry carries its own indent and dash, since writeUsage adds only the line feed. The size
// must follow the entries: with too many the array does not compile, with too few the spare
// elements are empty views and print as blank lines.
constexpr std::array<std::string_view, 9> usageNotes{
    "  - Options before <file.zv> are consumed by zolv.",
    "  - Arguments after <file.zv> are exposed in Application.arguments.",
    "  - If the .zv is newer than the cached .o, it will be recompiled automatically.",
    "  - --run-list expects a text file with one .zv path per line.",
    "  - --language-server uses stdio; --port binds a loopback TCP endpoint for tests.",
    "  - ZAR/ZAB scan <source-dir>/src when present, otherwise <source-dir> itself.",
    "  - ZAR/ZAB do not require a manifest or impose an application lifecycle.",
    "  - A ZAB is tied to the current OS, architecture, Zolv version and object ABI.",
    "  - --log-min-level accepts TRACE, DEBUG, INFO, WARNING, ERROR, FATAL or OFF.",
};

} // namespace

void printVersionAndExit() {
  // The %s conversions rely on the constants being null-terminated char pointers; a
  // std::string_view could not be passed here.
  std::printf("Zolv %s (os=%s, arch=%s, gc=boehm)\n", zolvVersion, zolvOsName, zolvArchitectureName);
  std::fflush(stdout);
  std::exit(0);
}

// Leaves the line open because writeUsage continues it with " - Zolv language runner".
std::ostream &versionBanner(std::ostream &out) {
  return out << "Zolv " << zolvVersion << " (os=" << zolvOsName << ", arch=" << zolvArchitectureName << ", gc=boehm)";
}

void writeUsage(std::ostream &out, std::string_view programName, const UsageCachePaths &paths) {
  // 1, 2. Banner and heading.
  versionBanner(out) << " - Zolv language runner\n\n";
  out << "Usage:\n";
  // The rows, usage texts padded to the widest.
  std::size_t width = 0;
  // With the program name "zolv" (4) the language-server row is the widest, 4 + 44 = 48, so the
  // first row, whose suffix is empty, gets 44 spaces of padding.
  for (const auto &[suffix, description] : usageRows) width = std::max(width, programName.size() + suffix.size());
  for (const auto &[suffix, description] : usageRows) {
    // Must be computed as in the loop above: width is the maximum of these same sums, which keeps
    // the unsigned subtraction below from wrapping.
    const std::size_t length = programName.size() + suffix.size();
    out << "  " << programName << suffix << std::string(width - length, ' ') << "  " << description << '\n';
  }
  // The fixed notes.
  out << "\nNotes:\n";
  for (const std::string_view note : usageNotes) out << note << '\n';
  // Where this version's caches live.
  out << "  - --clean removes the complete current version cache branch: " << paths.versionCacheRoot << '\n';
  out << "  - Standard library cache is stored under " << paths.standardLibraryCacheDirectory << '\n';
  out << "  - Application cache is stored under " << paths.applicationCacheDirectory << '\n';
}

// Returns to its caller, unlike printVersionAndExit, and leaves std::cout unflushed.
void printUsage(std::string_view programName) {
  compiler::Runtime &runtime = compiler::Runtime::getInstance();
  UsageCachePaths paths;
  paths.versionCacheRoot = runtime.versionCacheRoot();
  paths.standardLibraryCacheDirectory = runtime.standardLibraryCacheDirectory();
  paths.applicationCacheDirectory = runtime.applicationCacheDirectory();
  writeUsage(std::cout, programName, paths);
}

} // namespace zolv
