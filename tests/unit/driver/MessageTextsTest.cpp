// Every fixed message and tool line of the main routine, against the text
// users are promised (typed here, not taken from the code).
#include "driver/DriverMessages.h"
#include "tests/support/MessageRows.h"

#include <gtest/gtest.h>

namespace zolv {
namespace {

// Pairs each constant with its promised text, so a change of wording fails here until the row is
// changed as well. Spaces and punctuation count: a text that ends in a space is completed by a
// value, as in "Unknown option: " followed by -q, and losing that space would run the two
// together. The level error comes in two halves around the value: for x they give "Invalid
// --log-min-level value 'x'; expected TRACE, DEBUG, INFO, WARNING, ERROR, FATAL or OFF". A new
// message needs a row of its own to be covered.
TEST(DriverMessages, EveryMessageReadsAsSpecified) {
  ::zolv::testing::expectMessagesAsSpecified({
      {messages::unknownOption, "Unknown option: "},
      {messages::missingLevel, "Missing level after --log-min-level"},
      {messages::invalidLevelPrefix, "Invalid --log-min-level value '"},
      {messages::invalidLevelSuffix, "'; expected TRACE, DEBUG, INFO, WARNING, ERROR, FATAL or OFF"},
      {messages::missingPathList, "Missing path list after "},
      {messages::missingOutputPath, "Missing output path after "},
      {messages::invalidPort, "Invalid language server port: "},
      {messages::portOutOfRange, "Language server port must be between 1 and 65535"},
      {messages::missingListFile, "Missing list file after --run-list"},
      {messages::missingReportFile, "Missing JSON filename after --test-report"},
      {messages::portWithoutServer, "--port is only valid with --language-server"},
      {messages::stdioWithoutServer, "--stdio is only valid with --language-server"},
      {messages::stdioAndPort, "--stdio and --port select different language-server transports"},
      {messages::serverCombined, "--language-server cannot be combined with script execution, --clean, --rebuild, --executable, --compile-object, --build-zar or --build-zab"},
      {messages::outputModesConflict, "--executable, --compile-object, --build-zar and --build-zab select different output modes"},
      {messages::outputWithoutMode, "--output is only valid with --compile-object, --build-zar or --build-zab"},
      {messages::reportWithoutExecution, "--test-report is only valid when executing Zolv source files"},
      {messages::rebuildWithZar, "--rebuild is only meaningful with --build-zab"},
      {messages::reportNamesInput, "--test-report must not name the script, the run list or a script of the list: "},
      {messages::reportIsDirectory, "--test-report names a directory: "},
      {messages::outputModesWithRunList, "Output modes cannot be combined with --run-list"},
      {messages::unreadableRunList, "Unable to read run-list file: "},
      {messages::unwritableReport, "Unable to write structured test report: "},
      {messages::executableWithArguments, "Executable generation does not accept script arguments"},
      {messages::objectWithArguments, "Object generation does not accept script arguments"},
      {messages::archiveWithArguments, "Zolv archive generation does not accept arguments after the source directory"},
      {messages::noInputFile, "No input file provided"},
      {messages::objectWritten, "[zolv] object written: "},
      {messages::zarWritten, "[zolv] ZAR written: "},
      {messages::zabWritten, "[zolv] ZAB written: "},
  });
}

} // namespace
} // namespace zolv
