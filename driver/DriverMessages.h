// The fixed texts of the main routine: error messages (thrown as
// std::runtime_error and printed by the top-level error report) and tool
// lines. Texts that end in ": " or similar are followed by a value.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zolv::messages {

// Option reading.
inline constexpr std::string_view unknownOption = "Unknown option: ";
inline constexpr std::string_view missingLevel = "Missing level after --log-min-level";
inline constexpr std::string_view invalidLevelPrefix = "Invalid --log-min-level value '";
inline constexpr std::string_view invalidLevelSuffix = "'; expected TRACE, DEBUG, INFO, WARNING, ERROR, FATAL or OFF";
inline constexpr std::string_view missingPathList = "Missing path list after ";
inline constexpr std::string_view missingOutputPath = "Missing output path after ";
inline constexpr std::string_view invalidPort = "Invalid language server port: ";
inline constexpr std::string_view portOutOfRange = "Language server port must be between 1 and 65535";

// Checks after reading, in their order.
inline constexpr std::string_view missingListFile = "Missing list file after --run-list";
inline constexpr std::string_view missingReportFile = "Missing JSON filename after --test-report";
inline constexpr std::string_view portWithoutServer = "--port is only valid with --language-server";
inline constexpr std::string_view stdioWithoutServer = "--stdio is only valid with --language-server";
inline constexpr std::string_view stdioAndPort = "--stdio and --port select different language-server transports";
inline constexpr std::string_view serverCombined =
    "--language-server cannot be combined with script execution, --clean, --rebuild, --executable, "
    "--compile-object, --build-zar or --build-zab";
inline constexpr std::string_view outputModesConflict =
    "--executable, --compile-object, --build-zar and --build-zab select different output modes";
inline constexpr std::string_view outputWithoutMode =
    "--output is only valid with --compile-object, --build-zar or --build-zab";
inline constexpr std::string_view reportWithoutExecution =
    "--test-report is only valid when executing Zolv source files";
inline constexpr std::string_view rebuildWithZar = "--rebuild is only meaningful with --build-zab";
inline constexpr std::string_view debugWithoutExecutable = "--debug is only valid with --executable";
// The report never replaces what the run reads, nor a directory.
inline constexpr std::string_view reportNamesInput =
    "--test-report must not name the script, the run list or a script of the list: ";
inline constexpr std::string_view reportIsDirectory = "--test-report names a directory: ";

// Dispatch.
inline constexpr std::string_view outputModesWithRunList = "Output modes cannot be combined with --run-list";
inline constexpr std::string_view unreadableRunList = "Unable to read run-list file: ";
inline constexpr std::string_view unwritableReport = "Unable to write structured test report: ";
inline constexpr std::string_view executableWithArguments = "Executable generation does not accept script arguments";
inline constexpr std::string_view objectWithArguments = "Object generation does not accept script arguments";
inline constexpr std::string_view archiveWithArguments =
    "Zolv archive generation does not accept arguments after the source directory";
inline constexpr std::string_view noInputFile = "No input file provided";

// Tool lines on standard output.
inline constexpr std::string_view objectWritten = "[zolv] object written: ";
inline constexpr std::string_view zarWritten = "[zolv] ZAR written: ";
inline constexpr std::string_view zabWritten = "[zolv] ZAB written: ";

} // namespace zolv::messages

namespace zolv {

// Throws the message followed by the value as a std::runtime_error, for the
// top-level error report to print.
[[noreturn]] inline void failWithMessage(std::string_view message, std::string_view value = {}) {
  std::string text(message);
  text.append(value);
  throw std::runtime_error(text);
}

} // namespace zolv
