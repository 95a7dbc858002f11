// The structured test report: one JSON document describing the test classes,
// test methods and infrastructure failures of a script run or a run list.
//
// Ownership: one process-wide TestReportState, created on first use. Lock: one
// mutex, held by every operation below for its whole duration (rendering and
// writing the file included); it is not held between operations, so the
// current class and method are shared by all threads of the running script.
// Text parameters of the natives may be null, which reads as the empty text.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zolv {

inline constexpr std::string_view infrastructureFailureMessage = "Test infrastructure failure";
inline constexpr std::string_view unableToExecuteTestClassMessage = "Unable to execute test class";

// Replaces the whole state with a fresh one for `reportPath` (active when the
// path is non-empty) and records the start time.
void beginTestReport(std::string_view reportPath, std::string_view source);

bool isTestReportActive();
std::size_t testReportClassCount();
// Active and at least one class recorded.
bool testReportHasClasses();

// Appends a failure to the current method, else the current class, else the
// infrastructure errors.
void recordTestFailure(std::string_view failureMessage, std::string_view errorType, std::string_view message,
                       std::string_view stackTrace);

// Records that a test class could not be run (the run-list driver's failing file).
void recordTestClassRun(std::string_view packageName, std::string_view name, std::string_view source,
                        std::string_view errorType, std::string_view message, std::string_view stackTrace);

// Appends {"Test infrastructure failure", type, message, trace} to the
// infrastructure errors.
void recordInfrastructureError(std::string_view errorType, std::string_view message, std::string_view stackTrace);

// True when the report already tells of this failure: a recorded failure has
// the same error type and message, or the failure is the run summary
// AssertionError "N test(s) failed" and the classes hold exactly N failures.
bool testReportHoldsFailure(std::string_view errorType, std::string_view message);

// Stores captured output of the last class (run lists).
void recordRunListFileResult(std::string_view output, std::string_view errorOutput);

// Ends the report: closes the current class and writes the file when active
// with a path; the state is then fresh and inactive. False when nothing was
// written or the write failed.
bool writeTestReport();

// Closes the current class and writes the file, keeping the state.
bool writeTestReportIncrementally();

// The compact JSON document of the current state.
std::string renderTestReportJson();

// Writes `text` as a JSON string; bytes that are not well-formed UTF-8 become
// U+FFFD, one per maximal ill-formed subsequence.
void writeJsonString(std::ostream &out, std::string_view text);

// Writes the document to the report path + ".tmp" and moves it over the
// report path. False on any failure.
bool writeTestReportFile();

} // namespace zolv

// Natives called by generated test code on the threads of the running script.
extern "C" {
void Zolv_testClassStarted(const char *packageName, const char *name, const char *source);
void Zolv_testClassFinished();
void Zolv_testMethodStarted(const char *name);
void Zolv_testMethodFinished();
}
