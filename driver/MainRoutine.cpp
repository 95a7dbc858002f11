#include "driver/MainRoutine.h"

#include "compiler/jit/CompilerCacheSeed.h"
#include "compiler/base/CompilerException.h"
#include "driver/CacheCleaner.h"
#include "driver/CommandLine.h"
#include "driver/DriverMessages.h"
#include "driver/ExecutablePath.h"
#include "compiler/base/LogCompileOptions.h"
#include "driver/ModeServices.h"
#include "driver/Runtime.h"
#include "compiler/base/TestReport.h"
#include "driver/TopLevelErrorReport.h"
#include "driver/UnwritableCache.h"
#include "driver/UsageText.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace zolv {

namespace {

bool anyOutputMode(const CommandLine &commandLine) {
  return commandLine.executable || commandLine.compileObject || commandLine.buildZar || commandLine.buildZab;
}

void beginRequestedReport(const CommandLine &commandLine, TopLevelReportState &report, const std::string &source) {
  if (commandLine.testReportPath.empty()) return;
  report.reportSource = source;
  beginTestReport(commandLine.testReportPath, source);
  report.reportActive = true;
}

void endRequestedReport(const CommandLine &commandLine, TopLevelReportState &report) {
  if (!report.reportActive) return;
  const bool written = writeTestReport();
  report.reportActive = false;
  if (!written) failWithMessage(messages::unwritableReport, commandLine.testReportPath);
}

// The refusal of a report path that names a directory or a file the run
// reads (the script, the run list or one of its scripts); empty when the
// path may be written.
std::string refusedReportTarget(const CommandLine &commandLine) {
  namespace fs = std::filesystem;
  const std::string &path = commandLine.testReportPath;
  if (path.empty()) return {};
  std::error_code error;
  if (fs::is_directory(path, error)) return std::string(messages::reportIsDirectory) + path;
  std::vector<std::string> inputs;
  if (!commandLine.runListPath.empty()) {
    inputs.push_back(commandLine.runListPath);
    try {
      const std::vector<std::string> entries = readRunListFile(commandLine.runListPath);
      inputs.insert(inputs.end(), entries.begin(), entries.end());
    } catch (const std::runtime_error &) {
      // An unreadable list is reported when the list is run.
    }
  } else if (commandLine.scriptPath) {
    inputs.push_back(*commandLine.scriptPath);
  }
  for (const std::string &input : inputs) {
    if (fs::equivalent(path, input, error) && !error) return std::string(messages::reportNamesInput) + path;
  }
  return {};
}

void writeToolLine(std::string_view prefix, const std::string &path) {
  std::cout << prefix << path << '\n' << std::flush;
}

// Dispatch 1: the run list.
int runList(const CommandLine &commandLine, TopLevelReportState &report, ModeServices &services, int argc,
            char **argv) {
  if (anyOutputMode(commandLine)) failWithMessage(messages::outputModesWithRunList);
  const std::vector<std::string> paths = readRunListFile(commandLine.runListPath);
  beginRequestedReport(commandLine, report, commandLine.runListPath);
  // --clean does not reach the list: only --rebuild forces recompilation.
  const int result = services.runScriptList(paths, commandLine.rebuild, argc, argv);
  endRequestedReport(commandLine, report);
  return result;
}

// Dispatch 2: a build mode or the script run.
int runScriptPath(const CommandLine &commandLine, TopLevelReportState &report, ModeServices &services) {
  const std::string &path = *commandLine.scriptPath;
  const bool force = commandLine.clean || commandLine.rebuild;
  report.reportSource = path;
  if (commandLine.executable) {
    if (!commandLine.scriptArguments.empty()) failWithMessage(messages::executableWithArguments);
    services.buildExecutable(path, std::string(), force, commandLine.keepSymbols);
    return 0;
  }
  if (commandLine.compileObject) {
    if (!commandLine.scriptArguments.empty()) failWithMessage(messages::objectWithArguments);
    writeToolLine(messages::objectWritten, services.buildObjectFile(path, commandLine.outputPath, force));
    return 0;
  }
  if (commandLine.buildZar || commandLine.buildZab) {
    if (!commandLine.scriptArguments.empty()) failWithMessage(messages::archiveWithArguments);
    if (commandLine.buildZar) {
      writeToolLine(messages::zarWritten, services.buildSourceArchive(path, commandLine.outputPath));
    } else {
      writeToolLine(messages::zabWritten, services.buildBinaryArchive(path, commandLine.outputPath, force));
    }
    return 0;
  }
  compiler::Runtime::getInstance().setApplicationArguments(commandLine.scriptArguments);
  beginRequestedReport(commandLine, report, path);
  std::unique_ptr<ScriptCompilation> compilation = services.compileAndRunScript(path, force);
  endRequestedReport(commandLine, report);
  compilation.reset();
  return 0;
}

// Steps 4 to 11 of main and the dispatch; every error leaves to the caller.
int runModes(int argc, char **argv, ModeServices &services, CommandLine &commandLine, TopLevelReportState &report) {
  compiler::Runtime &runtime = compiler::Runtime::getInstance();
  // No log threshold until an option sets one.
  compiler::LogCompileOptions::setMinimumLevel(compiler::unsetLogLevel);
  // Read the options, then check their combinations.
  readCommandLineOptions(argc, argv, commandLine);
  report.testReportPath = commandLine.testReportPath;
  if (commandLine.request == CommandLineRequest::Help) {
    // The usage names the caches of the installed library: find it first.
    runtime.initialize(argc > 0 ? 1 : 0, argv, nullptr);
    printUsage(argv[0] ? argv[0] : "");
    return 0;
  }
  if (commandLine.request == CommandLineRequest::Version) printVersionAndExit();
  checkCommandLine(commandLine);
  if (const std::string refusal = refusedReportTarget(commandLine); !refusal.empty()) {
    // No report is written over what was refused, not even the error's.
    commandLine.testReportPath.clear();
    report.testReportPath.clear();
    failWithMessage(refusal);
  }
  // A cleaned cache is not refilled from the installation's seed.
  compiler::setCompilerCacheSeedingEnabled(!commandLine.clean);
  // Clean; with nothing to run afterwards, stop here.
  if (commandLine.clean) {
    cleanCurrentVersionCache();
    if (!commandLine.scriptPath && commandLine.runListPath.empty()) return 0;
  }
  // A cache that cannot be written: the run works in a private copy.
  compiler::useTemporaryCacheWhenUnwritable();
  // The collector, before anything compiles or runs. An archive build
  //    runs no program: the collector starts with its first use (a unit that
  //    compiles again), on this thread, so a build from current objects does
  //    without it.
  const bool archive = commandLine.buildZar || commandLine.buildZab;
  if (!archive) services.gcInitialize();
  // The language server.
  if (commandLine.languageServer) {
    runtime.initialize(argc, argv, nullptr);
    runtime.setApplicationArguments({});
    return services.runLanguageServer(commandLine.portGiven ? commandLine.port : 0);
  }
  // The interactive loop, without any argument.
  if (argc == 1) {
    runtime.initialize(argc, argv, nullptr);
    runtime.setApplicationArguments({});
    services.prepareStandardLibraryAfterFirstLaunch(true);
    services.runReplLoop();
    return 0;
  }
  // Settings for a script, a run list or a build; announce a stale cache.
  const char *scriptPath = archive || !commandLine.scriptPath ? nullptr : commandLine.scriptPath->c_str();
  runtime.initialize(argc, argv, scriptPath);
  services.prepareStandardLibraryAfterFirstLaunch(!commandLine.clean && !commandLine.buildZar);
  if (standardLibraryNeedsRebuild()) std::cout << rebuildingStandardLibraryMessage << '\n' << std::flush;
  // Dispatch.
  if (!commandLine.runListPath.empty()) return runList(commandLine, report, services, argc, argv);
  if (commandLine.scriptPath) return runScriptPath(commandLine, report, services);
  failWithMessage(messages::noInputFile);
}

} // namespace

int runMain(int argc, char **argv, ModeServices &services) {
  // Record the executable (outside the error handling: a failure here ends
  //    the process through the terminate handler). The Runtime is the
  //    settings every stage reads.
  compiler::installRuntimeSettings();
  compiler::Runtime &runtime = compiler::Runtime::getInstance();
  const char *argument0 = argc > 0 && argv ? argv[0] : nullptr;
  runtime.setExecutablePath(locateExecutablePath(argument0).string());
  // A command line of just the version option answers at once.
  if (isVersionOnlyCommandLine(argc, argv)) printVersionAndExit();
  // 4 onwards, inside the top-level error report.
  CommandLine commandLine;
  TopLevelReportState report;
  try {
    return runModes(argc, argv, services, commandLine, report);
  } catch (const compiler::CompilerException &error) {
    report.testReportPath = commandLine.testReportPath;
    return reportUncaughtError(error, report, std::cerr);
  } catch (const std::exception &error) {
    report.testReportPath = commandLine.testReportPath;
    return reportUncaughtError(error, report, std::cerr);
  }
}

} // namespace zolv
