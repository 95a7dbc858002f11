/*
 * Pins the version banner and the usage text, which are written to a stream passed in by the
 * caller. One test compares the whole help text for a bare program name, so any change of wording,
 * order or spacing shows. Another checks only the column layout, for program names of different
 * lengths.
 */
#include "driver/UsageText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv {
namespace {

TEST(UsageText, Banner) {
  std::ostringstream out;
  // The bar shows that the banner returns its stream for chaining and adds no line break of its
  // own.
  versionBanner(out) << "|";
  EXPECT_EQ(out.str(), "Zolv 0.1.6 (os=linux, arch=x86_64, gc=boehm)|");
}

TEST(UsageText, WholeTextForABareName) {
  std::ostringstream out;
  // The three paths are, in order, the version cache, the library cache and the application cache;
  // they fill the last three notes.
  writeUsage(out, "zolvw", {"/c/0.1.6", "/c/0.1.6/lib/14650fb0739d0383", "/c/0.1.6/app"});
  EXPECT_EQ(out.str(),
            "Zolv 0.1.6 (os=linux, arch=x86_64, gc=boehm) - Zolv language runner\n"
            "\n"
            "Usage:\n"
            "  zolvw                                              Start interactive mode (Python-like REPL)\n"
            "  zolvw <file.zv> [args...]                          Run a Zolv script\n"
            "  zolvw --run-list <file.txt>                        Run multiple Zolv scripts sequentially in one process\n"
            "  zolvw --language-server [--stdio | --port <port>]  Run the Zolv Language Server (stdio by default)\n"
            "  zolvw -zp, --zlasspath <path-list>                 Add external source roots to the class path\n"
            "  zolvw -x, --executable <file.zv>                   Build a standalone native executable from a Zolv script\n"
            "  zolvw -c, --compile-object [-o file.o] <file.zv>   Build a native object without executing the source\n"
            "  zolvw --build-zar [-o archive.zar] <source-dir>    Build a portable Zolv source archive\n"
            "  zolvw --build-zab [-o archive.zab] <source-dir>    Build a native Zolv archive for this platform\n"
            "  zolvw --log-min-level=<level> <file.zv>            Remove lower-level Logger calls while compiling\n"
            "  zolvw --rebuild <file.zv> [args...]                Force recompilation of the cached object before run\n"
            "  zolvw --clean [file.zv]                            Remove the complete current version cache, then run file if provided\n"
            "  zolvw -v, --version                                Show the compiler version and target architecture\n"
            "  zolvw -h, --help                                   Show this help message\n"
            "\n"
            "Notes:\n"
            "  - Options before <file.zv> are consumed by zolv.\n"
            "  - Arguments after <file.zv> are exposed in Application.arguments.\n"
            "  - If the .zv is newer than the cached .o, it will be recompiled automatically.\n"
            "  - --run-list expects a text file with one .zv path per line.\n"
            "  - --language-server uses stdio; --port binds a loopback TCP endpoint for tests.\n"
            "  - ZAR/ZAB scan <source-dir>/src when present, otherwise <source-dir> itself.\n"
            "  - ZAR/ZAB do not require a manifest or impose an application lifecycle.\n"
            "  - A ZAB is tied to the current OS, architecture, Zolv version and object ABI.\n"
            "  - --log-min-level accepts TRACE, DEBUG, INFO, WARNING, ERROR, FATAL or OFF.\n"
            "  - --clean removes the complete current version cache branch: /c/0.1.6\n"
            "  - Standard library cache is stored under /c/0.1.6/lib/14650fb0739d0383\n"
            "  - Application cache is stored under /c/0.1.6/app\n");
}

TEST(UsageText, RowsArePaddedToTheWidestUsage) {
  // The empty name is the edge case: its rows start with blanks alone, and the layout must still
  // hold.
  for (const std::string name : {"zolvw", "/opt/zolv/bin/zolvw", ""}) {
    std::ostringstream out;
    // The cache paths are left empty because they appear only in the notes, which this test skips.
    writeUsage(out, name, {});
    std::istringstream lines(out.str());
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
      // With an empty name the first condition accepts every line that starts with two blanks, the
      // notes included, so those are excluded by their dash.
      if (line.rfind("  " + name, 0) != 0 || line.rfind("  - ", 0) == 0) continue;
      ++rows;
      // Two blanks, the usage padded to the name plus 44 characters, two blanks.
      EXPECT_EQ(line.substr(2 + name.size() + 44, 2), "  ") << line;
      // For zolvw the gap starts at 2 + 5 + 44 = 51 and the description at 53. The 44 is the
      // length of the longest usage after the name, the one of --language-server, so a longer
      // option changes both checks.
      EXPECT_NE(line[2 + name.size() + 46], ' ') << line;
    }
    // Without this count, a layout that matched no line at all would pass unchecked.
    EXPECT_EQ(rows, 14) << name;
  }
}

} // namespace
} // namespace zolv
