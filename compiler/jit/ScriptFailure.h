// Script failure reporting: the pending runtime error of a failed run as a
// CompilerException, and a failed script of a run list in the test report.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

class CompilerException;

// Reads and clears the thread's pending runtime error and builds the
// exception: kind 0 for "SyntaxError", 1 for "TypeError", else 2 with the
// type as explicit name unless it is "Exception", "None" or empty; the message
// (fallbackMessage when empty) and the stack trace lose the current
// directory. Must run on the thread that ran the unit's code.
CompilerException makeScriptFailureException(const std::string &fallbackMessage);

// The error type name of an exception (CompilerException::reportedTypeName).
std::string errorTypeNameOf(const CompilerException &exception);

// Records a script of a run list that failed as a test class that could not
// be executed: its package (empty when it cannot be read) and file stem.
void recordScriptFailureInTestReport(const std::string &sourcePath, const std::string &errorTypeName,
                                     const std::string &message, const std::string &details);

// Removes the current directory, written with a trailing '/', from a text
// where it begins a path: at the text's start or after a blank, a line end, a
// quote or '('. The root directory "/" is never removed.
std::string stripCurrentDirectoryPrefix(std::string text);
// The same against a given directory (the current one above).
std::string stripDirectoryPrefix(std::string text, std::string_view directory);

} // namespace zolv::compiler
