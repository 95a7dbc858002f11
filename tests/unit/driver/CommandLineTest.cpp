/*
 * Exercises the two stages of command-line handling: reading words into a CommandLine, then
 * checking that the chosen options fit together. The helper read() runs the first stage, and
 * errorOf() runs both and turns a thrown error into its text. The log level is the exception to
 * this flow, since reading stores it in the global LogCompileOptions, which tests must reset
 * afterwards. Port parsing, the version shortcut and run-list files are tested directly.
 */
#include "driver/CommandLine.h"

#include "DriverTestSupport.h"
#include "driver/DriverMessages.h"
#include "compiler/base/LogCompileOptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zolv {
namespace {

using drivertest::ArgumentVector;
using drivertest::TempTree;

// Puts the program name in front, so callers list just the words after it. Errors from reading
// pass through to the caller.
CommandLine read(std::vector<std::string> words) {
  words.insert(words.begin(), "zolvw");
  ArgumentVector arguments(std::move(words));
  CommandLine commandLine;
  readCommandLineOptions(arguments.count(), arguments.vector(), commandLine);
  return commandLine;
}

// An empty result means that both reading and checking accepted the words.
std::string errorOf(std::vector<std::string> words) {
  try {
    checkCommandLine(read(std::move(words)));
  } catch (const std::runtime_error &error) {
    return error.what();
  }
  return "";
}

TEST(CommandLine, ReadingFillsTheFields) {
  CommandLine c = read({"--run-list", "--test-report", "-zp", "a:b", "-o", "x.o", "-o", "y.o", "-c", "s.zv", "--help",
                        "--version", "-q"});
  // An option that needs a value takes the next word even if it looks like an option, so
  // --test-report is the list's path here.
  EXPECT_EQ(c.runListPath, "--test-report");
  EXPECT_EQ(c.outputPath, "y.o");
  EXPECT_TRUE(c.compileObject);
  ASSERT_TRUE(c.scriptPath);
  EXPECT_EQ(*c.scriptPath, "s.zv");
  // Everything after the script belongs to the script, so --help in that place makes no request.
  EXPECT_EQ(c.scriptArguments, (std::vector<std::string>{"--help", "--version", "-q"}));
  EXPECT_EQ(c.request, CommandLineRequest::None);

  // An empty word is still a script name and is not skipped.
  c = read({"", "x"});
  ASSERT_TRUE(c.scriptPath);
  EXPECT_EQ(*c.scriptPath, "");
  EXPECT_EQ(c.scriptArguments, std::vector<std::string>{"x"});

  c = read({"--run-list", "", "--test-report", "r.json"});
  EXPECT_EQ(c.runListPath, "");
  EXPECT_FALSE(c.runListPending);
  EXPECT_EQ(c.testReportPath, "r.json");

  c = read({"--help", "-q"});
  EXPECT_EQ(c.request, CommandLineRequest::Help);
  // Reading ends at -v. Port 0 is out of range, yet it raises no error because it comes after the
  // request.
  c = read({"--rebuild", "-v", "--port", "0"});
  EXPECT_EQ(c.request, CommandLineRequest::Version);
  EXPECT_TRUE(c.rebuild);

  c = read({"--language-server", "--port", "65535"});
  EXPECT_TRUE(c.portGiven);
  EXPECT_EQ(c.port, 65535);
}

TEST(CommandLine, TheLastLevelWins) {
  // The results are dropped because the effect is in the global level. The second option overrides
  // the first, with blanks trimmed and letter case ignored, so " Error " gives 4.
  read({"--log-min-level=warn", "--log-min-level", " Error "});
  EXPECT_EQ(compiler::LogCompileOptions::minimumLevel.load(), 4);
  read({"--log-min-level", "Warning"});
  EXPECT_EQ(compiler::LogCompileOptions::minimumLevel.load(), 3);
  // The level outlives this test, so it is put back for the tests that follow.
  compiler::LogCompileOptions::setMinimumLevel(compiler::unsetLogLevel);
}

TEST(CommandLine, ReadingAndCheckMessages) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  // Starts with the quote that closes the rejected value, so a row only has to append it to the
  // value.
  const std::string invalidLevel = "'; expected TRACE, DEBUG, INFO, WARNING, ERROR, FATAL or OFF";
  const Case cases[] = {
      {{"-"}, "Unknown option: -"},
      {{"--Help"}, "Unknown option: --Help"},
      {{"--log-min-level"}, "Missing level after --log-min-level"},
      {{"--log-min-level="}, "Invalid --log-min-level value '" + invalidLevel},
      {{"--log-min-level=Warnings"}, "Invalid --log-min-level value 'Warnings" + invalidLevel},
      {{"--zlasspath"}, "Missing path list after --zlasspath"},
      {{"-o"}, "Missing output path after -o"},
      {{"--port", "80x"}, "Language server port must be between 1 and 65535"},
      {{"--port", "http"}, "Invalid language server port: http"},
      {{"--run-list"}, "Missing list file after --run-list"},
      {{"--run-list", "l", "--test-report"}, "Missing JSON filename after --test-report"},
      {{"--port", "1"}, "--port is only valid with --language-server"},
      {{"--stdio"}, "--stdio is only valid with --language-server"},
      {{"--language-server", "--stdio", "--port", "9"}, "--stdio and --port select different language-server transports"},
      {{"--language-server", "--rebuild"}, std::string(messages::serverCombined)},
      {{"--language-server", "--run-list", "l"}, std::string(messages::serverCombined)},
      {{"--language-server", "--run-list", ""}, ""},
      {{"-x", "-c", "a.zv"}, std::string(messages::outputModesConflict)},
      {{"-x", "-o", "a", "s.zv"}, std::string(messages::outputWithoutMode)},
      {{"--test-report", "r", "--build-zar", "--rebuild", "d"}, std::string(messages::reportWithoutExecution)},
      {{"--build-zar", "--rebuild", "d"}, std::string(messages::rebuildWithZar)},
      {{"--build-zab", "--rebuild", "-o", "a.zab", "d"}, ""},
      {{"--debug", "s.zv"}, std::string(messages::debugWithoutExecutable)},
      {{"--debug", "-c", "s.zv"}, std::string(messages::debugWithoutExecutable)},
      {{"-x", "--debug", "s.zv"}, ""},
  };
  for (const Case &c : cases) {
    std::string text;
    try {
      text = errorOf(c.words);
    } catch (const std::runtime_error &error) {
      text = error.what();
    }
    EXPECT_EQ(text, c.expected) << ::testing::PrintToString(c.words);
  }
  compiler::LogCompileOptions::setMinimumLevel(compiler::unsetLogLevel);
}

// Text that starts with a number but has a rest, such as "12ab", gets the range message. Text
// without a number, and a number too large to convert, get the message that quotes the text.
TEST(CommandLine, Ports) {
  struct Case {
    std::string text;
    int expected; // -1: range message, -2: invalid-port message
  };
  const Case cases[] = {{"1", 1},   {"65535", 65535}, {"0", -1},  {"65536", -1},       {"12ab", -1},
                        {"-1", -1}, {"abc", -2},      {"", -2},   {"99999999999999999999999", -2}};
  for (const Case &c : cases) {
    int got = 0;
    try {
      got = parseLanguageServerPort(c.text);
    } catch (const std::runtime_error &error) {
      const std::string what = error.what();
      // -3 stands for an unexpected message. No row expects it, so such a message fails the test.
      got = what == messages::portOutOfRange ? -1 : what == "Invalid language server port: " + c.text ? -2 : -3;
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// The option must be the only word after the program name. One more word, or the option's text
// inside a file name, makes the answer false.
TEST(CommandLine, VersionOnlyCommandLine) {
  ArgumentVector version({"zolvw", "--version"}), shortVersion({"zolvw", "-v"}), longer({"zolvw", "-v", "x"}),
      inside({"zolvw", "notes--version.zv"});
  EXPECT_TRUE(isVersionOnlyCommandLine(version.count(), version.vector()));
  EXPECT_TRUE(isVersionOnlyCommandLine(shortVersion.count(), shortVersion.vector()));
  EXPECT_FALSE(isVersionOnlyCommandLine(longer.count(), longer.vector()));
  EXPECT_FALSE(isVersionOnlyCommandLine(inside.count(), inside.vector()));
  // With a count of zero the null vector must not be read.
  EXPECT_FALSE(isVersionOnlyCommandLine(0, nullptr));
}

TEST(CommandLine, RunListFile) {
  TempTree directory;
  // Spaces, tabs and carriage returns are trimmed from both ends and blank lines dropped, but the
  // blank inside "b c.zv" stays. A leading # has no special meaning, and the last line counts
  // without a newline.
  const auto list = directory.file("list.txt", "  a.zv\t\r\n\n \t \r\n# not a comment.zv\r\nb c.zv\nlast.zv");
  EXPECT_EQ(readRunListFile(list.string()),
            (std::vector<std::string>{"a.zv", "# not a comment.zv", "b c.zv", "last.zv"}));
  // A file with nothing but blank lines is a valid, empty list and not an error.
  EXPECT_TRUE(readRunListFile(directory.file("empty.txt", "\n\r\n").string()).empty());
  // A directory exists but cannot be read as a list, so it has to fail with the same message as a
  // missing file.
  for (const std::string &bad : {(directory / "missing.txt").string(), directory.root().string()}) {
    try {
      readRunListFile(bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(error.what(), "Unable to read run-list file: " + bad);
    }
  }
}

} // namespace
} // namespace zolv
