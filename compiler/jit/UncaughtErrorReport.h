// Rendering of errors that nobody handled: the head line
// "Exception in thread \"main\" ..." and the frame lines under it. Every
// renderer but writeTraceLines returns the text; the caller decides where it goes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace zolv::compiler {

class CompilerException;

inline constexpr std::string_view uncaughtExceptionPrefix = "Exception in thread \"main\" ";

// One frame line recognised in a stack-trace text; the views point into the line.
struct ParsedTraceFrame {
  std::string_view description;
  std::string_view path;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// "    at D(P [column C, line L])" when line and column are positive, else
// "    while D" with "(P)" when the path is non-empty; no line end. An empty
// description reads "<unknown>"; the path is shown by displaySourcePath.
std::string formatExceptionFrame(std::string_view description, const std::string &path, std::int32_t line,
                                 std::int32_t column);

// The position line, the context frames and the extra text's lines, each
// ending "\n".
std::string formatUncaughtExceptionTrace(const CompilerException &exception);

// Head line (type name by kind) and the trace.
std::string printUncaughtCompilerException(const CompilerException &exception);

// Head line of type Exception only.
std::string printUncaughtException(std::string_view message);

// Head line of the given type ("Exception" when empty) and the trace text's lines.
std::string printReplError(std::string_view typeName, std::string_view message, std::string_view traceText);

// Writes each non-empty line of a stack-trace text: frame lines re-rendered,
// other lines indented by four blanks unless they start with a blank or tab.
void writeTraceLines(std::ostream &out, std::string_view traceText);

// "at D(P [column C, line L])".
std::optional<ParsedTraceFrame> parseBracketFrameLine(std::string_view line);
// "at D(P:L:C)", "at D(P:L)" or "at D(P)".
std::optional<ParsedTraceFrame> parseColonFrameLine(std::string_view line);

} // namespace zolv::compiler
