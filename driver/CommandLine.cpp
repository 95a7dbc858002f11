/*
 * Turns argv into a CommandLine in one pass from left to right, then checks the combination in a
 * separate step. readCommandLineOptions must run before checkCommandLine, because a missing list
 * or report file shows only as a pending flag still set after the last argument. Bad input leaves
 * through failWithMessage or a runtime_error, and fields filled before that point keep their
 * values. The run-list file is read separately, by path, and its entries are returned without
 * checking that they exist.
 */
#include "driver/CommandLine.h"

#include "driver/DriverMessages.h"
#include "compiler/base/LogCompileOptions.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace zolv {

namespace {

// Spellings with the same meaning share one value, so the switch in readCommandLineOptions has one
// case for each meaning.
enum class Option {
  Help,
  Version,
  LogMinLevel,
  ClassPath,
  RunList,
  TestReport,
  LanguageServer,
  Stdio,
  Port,
  Executable,
  CompileObject,
  BuildZar,
  BuildZab,
  Output,
  Clean,
  Rebuild,
  Debug,
};

struct OptionSpelling {
  std::string_view text;
  Option option;
};

// Every option as written on the command line (exact, case-sensitive).
constexpr std::array<OptionSpelling, 24> optionTable{{
    {"--help", Option::Help},
    {"-h", Option::Help},
    {"--version", Option::Version},
    {"-v", Option::Version},
    {"--log-min-level", Option::LogMinLevel},
    {"-zp", Option::ClassPath},
    {"--zlasspath", Option::ClassPath},
    {"--run-list", Option::RunList},
    {"--test-report", Option::TestReport},
    {"--language-server", Option::LanguageServer},
    {"--stdio", Option::Stdio},
    {"--port", Option::Port},
    {"-x", Option::Executable},
    {"--executable", Option::Executable},
    {"-c", Option::CompileObject},
    {"--compile-object", Option::CompileObject},
    {"--build-zar", Option::BuildZar},
    {"--build-zab", Option::BuildZab},
    {"-o", Option::Output},
    {"--output", Option::Output},
    {"--clean", Option::Clean},
    {"--rebuild", Option::Rebuild},
    {"--debug", Option::Debug},
    {"--log-min-level=", Option::LogMinLevel}, // prefix form: the level follows in the same argument
}};

// The "=" belongs to the prefix, so a bare "--log-min-level" does not match it and takes its level
// from the next argument.
constexpr std::string_view levelPrefix = "--log-min-level=";

// The prefix is tested first because the level is part of the same argument; other options need an
// exact match. A joined value such as "-ofile" is therefore not found, and the caller reports it
// as unknown.
std::optional<Option> findOption(std::string_view argument) {
  if (argument.starts_with(levelPrefix)) return Option::LogMinLevel;
  for (const OptionSpelling &spelling : optionTable)
    if (spelling.text == argument) return spelling.option;
  return std::nullopt;
}

// The level is set as soon as it is read, so it stays in force even if a later argument is
// refused, and the last of several wins.
void applyLogLevel(std::string_view level) {
  compiler::CompileTimeLogLevel parsed{};
  if (!compiler::LogCompileOptions::parseLevel(level, parsed)) {
    std::string text(messages::invalidLevelPrefix);
    text.append(level).append(messages::invalidLevelSuffix);
    throw std::runtime_error(text);
  }
  compiler::LogCompileOptions::setMinimumLevel(static_cast<std::int32_t>(parsed));
}

bool isRunListBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the caller's text and is valid only while that text is unchanged;
// readRunListFile copies it before reading the next line.
std::string_view trimRunListLine(std::string_view line) {
  while (!line.empty() && isRunListBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && isRunListBlank(line.back())) line.remove_suffix(1);
  return line;
}

} // namespace

bool isVersionOnlyCommandLine(int argc, const char *const *argv) {
  if (argc != 2 || !argv || !argv[1]) return false;
  const std::string_view argument(argv[1]);
  return argument == "--version" || argument == "-v";
}

std::uint16_t parseLanguageServerPort(const std::string &text) {
  unsigned long value = 0;
  std::size_t used = 0;
  try {
    value = std::stoul(text, &used, 10);
  } catch (const std::exception &) {
    failWithMessage(messages::invalidPort, text);
  }
  // used is the number of characters stoul consumed. "80x" stops at 2 of 3 and is refused here, as
  // are "0" and "70000"; "abc" has already failed in the conversion.
  if (used != text.size() || value == 0 || value > 65535) failWithMessage(messages::portOutOfRange);
  return static_cast<std::uint16_t>(value);
}

// The order of the tests is the rule of precedence: script arguments first, then a pending file
// name, then the option table, then the script path.
void readCommandLineOptions(int argc, const char *const *argv, CommandLine &commandLine) {
  if (!argv) return;
  for (int index = 1; index < argc; ++index) {
    if (!argv[index]) continue;
    const std::string argument(argv[index]);
    // Everything after the script path belongs to the script.
    if (commandLine.scriptPath) {
      // In "a.zv --clean" the option goes to the script and sets nothing here.
      commandLine.scriptArguments.push_back(argument);
      continue;
    }
    // 2, 3. A pending list or report takes the argument, whatever it holds.
    if (commandLine.runListPending) {
      // "--run-list --clean" therefore reads a list file named "--clean". Clearing the flag makes
      // the argument after it an ordinary one again.
      commandLine.runListPath = argument;
      commandLine.runListPending = false;
      continue;
    }
    if (commandLine.reportPending) {
      commandLine.testReportPath = argument;
      commandLine.reportPending = false;
      continue;
    }
    // An option of the table.
    const std::optional<Option> option = findOption(argument);
    if (!option) {
      // Anything else that looks like an option is unknown.
      if (!argument.empty() && argument.front() == '-') failWithMessage(messages::unknownOption, argument);
      // The script path (an empty argument too).
      commandLine.scriptPath = argument;
      continue;
    }
    // The value of an option that takes the next argument.
    const auto nextValue = [&](std::string_view missingMessage, std::string_view missingValue) -> std::string {
      // The value is taken as it stands, even if it looks like an option: "-o --clean" sets the
      // output path to "--clean". Advancing index keeps the loop from reading the value a second
      // time.
      if (index + 1 >= argc || !argv[index + 1]) failWithMessage(missingMessage, missingValue);
      return std::string(argv[++index]);
    };
    switch (*option) {
    case Option::Help:
      commandLine.request = CommandLineRequest::Help;
      // Returning here leaves the remaining arguments unread, so a mistake after "--help" is not
      // reported.
      return;
    case Option::Version:
      commandLine.request = CommandLineRequest::Version;
      return;
    case Option::LogMinLevel:
      if (argument.starts_with(levelPrefix)) {
        applyLogLevel(std::string_view(argument).substr(levelPrefix.size()));
      } else {
        applyLogLevel(nextValue(messages::missingLevel, {}));
      }
      break;
    case Option::ClassPath:
      // The value is consumed although it is not stored; otherwise the path list would be taken
      // for the script path.
      nextValue(messages::missingPathList, argument); // read by Runtime::initialize
      break;
    case Option::RunList:
      commandLine.runListPending = true;
      break;
    case Option::TestReport:
      commandLine.reportPending = true;
      break;
    case Option::LanguageServer:
      commandLine.languageServer = true;
      break;
    case Option::Stdio:
      commandLine.stdio = true;
      break;
    case Option::Port:
      // portGiven is kept apart from port so that checkCommandLine can tell that the option was
      // used without relying on a special port number.
      commandLine.port = parseLanguageServerPort(nextValue(messages::invalidPort, {}));
      commandLine.portGiven = true;
      break;
    case Option::Executable:
      commandLine.executable = true;
      break;
    case Option::CompileObject:
      commandLine.compileObject = true;
      break;
    case Option::BuildZar:
      commandLine.buildZar = true;
      break;
    case Option::BuildZab:
      commandLine.buildZab = true;
      break;
    case Option::Output:
      commandLine.outputPath = nextValue(messages::missingOutputPath, argument);
      break;
    case Option::Clean:
      commandLine.clean = true;
      break;
    case Option::Rebuild:
      commandLine.rebuild = true;
      break;
    case Option::Debug:
      commandLine.keepSymbols = true;
      break;
    }
  }
}

void checkCommandLine(const CommandLine &commandLine) {
  const CommandLine &c = commandLine;
  // Each flag counts as 0 or 1, so a sum above 0 means some output mode was chosen and a sum above
  // 1 means that modes conflict.
  const int outputModes = int(c.executable) + int(c.compileObject) + int(c.buildZar) + int(c.buildZab);
  // When several rules are broken, only the first is reported, so moving a check changes the
  // message the user sees.
  if (c.runListPending) failWithMessage(messages::missingListFile);
  if (c.reportPending) failWithMessage(messages::missingReportFile);
  if (c.portGiven && !c.languageServer) failWithMessage(messages::portWithoutServer);
  if (c.stdio && !c.languageServer) failWithMessage(messages::stdioWithoutServer);
  if (c.stdio && c.portGiven) failWithMessage(messages::stdioAndPort);
  if (c.languageServer && (c.scriptPath || !c.runListPath.empty() || outputModes > 0 || c.clean || c.rebuild))
    failWithMessage(messages::serverCombined);
  if (outputModes > 1) failWithMessage(messages::outputModesConflict);
  // An executable build does not count here: "-x -o name" is refused.
  if (!c.outputPath.empty() && !c.compileObject && !c.buildZar && !c.buildZab) failWithMessage(messages::outputWithoutMode);
  if (!c.testReportPath.empty() && (outputModes > 0 || c.languageServer)) failWithMessage(messages::reportWithoutExecution);
  if (c.testReportPath.empty() && c.buildZar && c.rebuild) failWithMessage(messages::rebuildWithZar);
  if (c.keepSymbols && !c.executable) failWithMessage(messages::debugWithoutExecutable);
}

std::vector<std::string> readRunListFile(const std::string &path) {
  // A directory opens on this platform but cannot be read as a list.
  std::error_code error;
  // An error while asking counts as "not a directory", which leaves the verdict to the open below.
  if (std::filesystem::is_directory(path, error)) failWithMessage(messages::unreadableRunList, path);
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) failWithMessage(messages::unreadableRunList, path);
  std::vector<std::string> paths;
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so a line ending in CR LF still carries its "\r" here,
    // and the trimming removes it.
    const std::string_view trimmed = trimRunListLine(line);
    if (!trimmed.empty()) paths.emplace_back(trimmed);
  }
  // The normal end of the file also stops getline, but only a read error sets bad; the check keeps
  // a partly read list from being returned as complete.
  if (in.bad()) failWithMessage(messages::unreadableRunList, path);
  return paths;
}

} // namespace zolv
