// Assertions and test failures: a language `assert` raises a catchable
// AssertionError object at the statement's position; the generated test
// runner records failed tests in the structured test report, raises the run's
// summary error and ends the process when its set-up is broken.
#pragma once

#include <cstdint>
#include <string_view>

extern "C" {
void Zolv_raiseAssertionAt(const char *message, const char *sourcePath, std::int64_t line, std::int64_t column);
void Zolv_recordTestFailureWithLastError(const char *message);
void Zolv_raiseTestRunFailure(std::int64_t failedCount);
[[noreturn]] void Zolv_assertFail(const char *message);
[[noreturn]] void Zolv_assertFailWithLastError(const char *message);
}

namespace zolv::runtime {

inline constexpr const char *kAssertionFailedText = "Assertion failed";

// Writes a trace to standard error, ending it with a line feed; nothing for
// an empty text.
void writeTraceToStderr(std::string_view text);

} // namespace zolv::runtime
