// The command line of zolvw: options read from left to right, their
// combination checks, and the run-list file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolv {

// What reading the options asks main to do at once.
enum class CommandLineRequest { None, Help, Version };

// The parsed command line. Filled while reading, so that the top-level error
// report sees the test-report path even when reading fails later.
struct CommandLine {
  std::optional<std::string> scriptPath;      // the first argument that is not an option
  std::vector<std::string> scriptArguments;   // every argument after the script path
  std::string runListPath;
  std::string testReportPath;
  std::string outputPath;
  bool languageServer = false;
  bool stdio = false;
  std::uint16_t port = 0;
  bool portGiven = false;
  bool executable = false;
  bool compileObject = false;
  bool buildZar = false;
  bool buildZab = false;
  bool clean = false;
  bool rebuild = false;
  bool keepSymbols = false;                   // --debug: -x keeps the executable's symbols
  bool runListPending = false;
  bool reportPending = false;
  CommandLineRequest request = CommandLineRequest::None;
};

// A command line that is exactly one version option ("--version" or "-v").
bool isVersionOnlyCommandLine(int argc, const char *const *argv);

// Reads the options of argv[1] .. argv[argc-1] into `commandLine`. Stops at
// "--help"/"-h" or "--version"/"-v" read as an option and records the request.
// Applies every --log-min-level at once. Throws std::runtime_error with the
// option messages.
void readCommandLineOptions(int argc, const char *const *argv, CommandLine &commandLine);

// The combination checks, in order; throws the first that fails.
void checkCommandLine(const CommandLine &commandLine);

// One script path per line; blanks, tabs and carriage returns at both ends are
// removed and empty lines skipped. Throws "Unable to read run-list file: " + path.
std::vector<std::string> readRunListFile(const std::string &path);

// The port of --port: "Invalid language server port: " + text when no number
// starts the text, the range message when it is not all a number in 1..65535.
std::uint16_t parseLanguageServerPort(const std::string &text);

} // namespace zolv
