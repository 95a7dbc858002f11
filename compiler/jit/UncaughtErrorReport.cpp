/*
 * Renders unhandled errors as text: a head line, then the frame lines under it.
 * formatExceptionFrame lays out both the frames an exception carries and those recognised in a raw
 * stack trace, so the two look alike. writeTraceLines cuts such a trace into lines, offers each
 * non-empty one to parseBracketFrameLine and then to parseColonFrameLine, and copies what neither
 * accepts. The parsers keep no state and return views into the text they were given, so that text
 * must outlive the parsed frame.
 */
#include "compiler/jit/UncaughtErrorReport.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/base/CompilerException.h"

#include <ostream>
#include <sstream>

namespace zolv::compiler {

namespace {

constexpr std::string_view traceWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view columnMarker = " [column ";
constexpr std::string_view lineMarker = ", line ";

bool isTraceWhiteSpace(char c) { return traceWhiteSpace.find(c) != std::string_view::npos; }

std::string_view trimTraceWhiteSpace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(traceWhiteSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(traceWhiteSpace);
  return text.substr(first, last - first + 1);
}

// Decimal digits only, at least one, at most 2147483647.
std::optional<std::int32_t> parseFrameNumber(std::string_view text) {
  // Without this test the loop would run zero times and an empty text would read as 0.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value is at most 2147483647 before the next step and the 64-bit
    // product cannot overflow, however long the text is. "2147483648" is refused here.
    if (value > 2147483647) return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The body after "at" and its white space, or nothing when the line does not
// begin that way.
std::optional<std::string_view> frameLineBody(std::string_view line) {
  const std::string_view trimmed = trimTraceWhiteSpace(line);
  // Four characters make the shortest frame line, as in "at f". The white space wanted at index 2
  // keeps a word such as "attach" from passing for a frame.
  if (trimmed.size() < 4 || !trimmed.starts_with("at") || !isTraceWhiteSpace(trimmed[2])) return std::nullopt;
  std::size_t start = 2;
  while (start < trimmed.size() && isTraceWhiteSpace(trimmed[start])) ++start;
  const std::string_view body = trimmed.substr(start);
  if (body.empty()) return std::nullopt;
  return body;
}

// Index of the '(' that opens the parenthesised text ending before `end`,
// skipping balanced parentheses; npos when there is none.
std::size_t openingParenthesis(std::string_view body, std::size_t end) {
  int depth = 0;
  // Walks backwards and counts the ')' it meets, so that parentheses inside a path do not end the
  // search. In "f(a(b).zv:3)" with end 11, the ')' at 5 raises depth to 1, the '(' at 3 lowers it
  // to 0, and the '(' at 1 is returned.
  for (std::size_t i = end; i-- > 0;) {
    if (body[i] == ')') {
      ++depth;
    } else if (body[i] == '(') {
      if (depth == 0) return i;
      --depth;
    }
  }
  return std::string_view::npos;
}

std::string_view typeNameOf(const CompilerException &exception) {
  // The kind decides first; errorTypeName is asked only for the other kinds, and an empty one
  // falls back to "Exception".
  if (exception.kind() == CompilerException::SyntaxErrorKind) return "SyntaxError";
  if (exception.kind() == CompilerException::TypeErrorKind) return "TypeError";
  if (!exception.errorTypeName().empty()) return exception.errorTypeName();
  return "Exception";
}

void writeHeadLine(std::ostream &out, std::string_view typeName, std::string_view message) {
  out << uncaughtExceptionPrefix << typeName;
  if (!message.empty()) out << ": " << message;
  out << '\n';
}

} // namespace

std::string formatExceptionFrame(std::string_view description, const std::string &path, std::int32_t line,
                                 std::int32_t column) {
  std::string out;
  const std::string_view shown = description.empty() ? std::string_view("<unknown>") : description;
  // A description that says "while ..." itself keeps its own word.
  const bool ownWord = shown.starts_with("while ");
  if (line > 0 && column > 0) {
    out.append(ownWord ? "    " : "    at ").append(shown).append("(").append(displaySourcePath(path));
    out.append(columnMarker).append(std::to_string(column)).append(lineMarker).append(std::to_string(line));
    out.append("])");
    return out;
  }
  out.append(ownWord ? "    " : "    while ").append(shown);
  if (!path.empty()) out.append("(").append(displaySourcePath(path)).append(")");
  return out;
}

std::string formatUncaughtExceptionTrace(const CompilerException &exception) {
  std::ostringstream out;
  // The position of the fault, the token standing for the description.
  if (exception.hasPosition())
    out << formatExceptionFrame(exception.shownNearText(), exception.displayPath(), exception.line(), exception.column())
        << '\n';
  // The context frames, oldest first.
  for (const CompilerException::Frame &frame : exception.frames())
    out << formatExceptionFrame(frame.description, frame.displayPath, frame.line, frame.column) << '\n';
  // The runtime stack trace.
  writeTraceLines(out, exception.extraText());
  return out.str();
}

std::string printUncaughtCompilerException(const CompilerException &exception) {
  std::ostringstream out;
  writeHeadLine(out, typeNameOf(exception), exception.message());
  out << formatUncaughtExceptionTrace(exception);
  return out.str();
}

std::string printUncaughtException(std::string_view message) {
  std::ostringstream out;
  writeHeadLine(out, "Exception", message);
  return out.str();
}

std::string printReplError(std::string_view typeName, std::string_view message, std::string_view traceText) {
  std::ostringstream out;
  writeHeadLine(out, typeName.empty() ? std::string_view("Exception") : typeName, message);
  writeTraceLines(out, traceText);
  return out.str();
}

void writeTraceLines(std::ostream &out, std::string_view traceText) {
  std::size_t start = 0;
  // The bound is inclusive so that a last piece without a line end is still taken; start then
  // becomes size + 1 and the loop ends. An empty text gives one empty piece, which is skipped.
  while (start <= traceText.size()) {
    // Next piece; the last one counts without a line end.
    std::size_t end = traceText.find('\n', start);
    if (end == std::string_view::npos) end = traceText.size();
    std::string_view piece = traceText.substr(start, end - start);
    start = end + 1;
    // Stripped before the empty test, so a blank line ending in "\r\n" is dropped too.
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    if (piece.empty()) continue;
    // 2, 3. Frame lines are re-rendered.
    std::optional<ParsedTraceFrame> frame = parseBracketFrameLine(piece);
    if (!frame) frame = parseColonFrameLine(piece);
    if (frame) {
      out << formatExceptionFrame(frame->description, std::string(frame->path), frame->line, frame->column) << '\n';
      continue;
    }
    // Anything else is copied.
    if (piece.front() != ' ' && piece.front() != '\t') out << "    ";
    out << piece << '\n';
  }
}

std::optional<ParsedTraceFrame> parseBracketFrameLine(std::string_view line) {
  const std::optional<std::string_view> parsedBody = frameLineBody(line);
  if (!parsedBody) return std::nullopt;
  const std::string_view body = *parsedBody;
  // The body ends with "])".
  if (body.size() < 10 || !body.ends_with("])")) return std::nullopt;
  // " [column " before the final ')', then ", line " after the column's first digit.
  const std::size_t columnAt = body.substr(0, body.size() - 1).find(columnMarker);
  if (columnAt == std::string_view::npos) return std::nullopt;
  const std::size_t columnStart = columnAt + columnMarker.size();
  const std::size_t lineAt = body.find(lineMarker, columnStart + 1);
  // The second test keeps lineStart at or before the closing "])"; otherwise the unsigned length
  // computed for the line number would wrap round.
  if (lineAt == std::string_view::npos || lineAt + lineMarker.size() > body.size() - 2) return std::nullopt;
  // The '(' that opens the location.
  const std::size_t open = openingParenthesis(body, columnAt);
  // An open of 0 means there is no description, and open + 1 == columnAt means there is no path;
  // neither counts as a frame.
  if (open == std::string_view::npos || open == 0 || open + 1 == columnAt) return std::nullopt;
  // The two numbers.
  const std::optional<std::int32_t> column = parseFrameNumber(body.substr(columnStart, lineAt - columnStart));
  const std::size_t lineStart = lineAt + lineMarker.size();
  const std::optional<std::int32_t> lineNumber = parseFrameNumber(body.substr(lineStart, body.size() - 2 - lineStart));
  if (!column || !lineNumber) return std::nullopt;
  // Description and path.
  return ParsedTraceFrame{body.substr(0, open), body.substr(open + 1, columnAt - open - 1), *lineNumber, *column};
}

std::optional<ParsedTraceFrame> parseColonFrameLine(std::string_view line) {
  const std::optional<std::string_view> parsedBody = frameLineBody(line);
  if (!parsedBody) return std::nullopt;
  const std::string_view body = *parsedBody;
  // The parenthesised location at the end.
  if (!body.ends_with(')')) return std::nullopt;
  const std::size_t close = body.size() - 1;
  const std::size_t open = openingParenthesis(body, close);
  if (open == std::string_view::npos || open == 0 || open + 1 == close) return std::nullopt;
  const std::string_view location = body.substr(open + 1, close - open - 1);
  // Split off ":line:column" or ":line".
  ParsedTraceFrame frame{body.substr(0, open), location, 0, 0};
  const std::size_t lastColon = location.rfind(':');
  if (lastColon != std::string_view::npos) {
    if (const std::optional<std::int32_t> last = parseFrameNumber(location.substr(lastColon + 1))) {
      // With the last colon at index 0, lastColon - 1 would wrap to npos and rfind would find the
      // same colon again.
      const std::size_t previousColon = lastColon == 0 ? std::string_view::npos : location.rfind(':', lastColon - 1);
      const std::optional<std::int32_t> middle =
          previousColon == std::string_view::npos
              ? std::nullopt
              : parseFrameNumber(location.substr(previousColon + 1, lastColon - previousColon - 1));
      if (middle) {
        frame.path = location.substr(0, previousColon);
        frame.line = *middle;
        frame.column = *last;
      } else {
        frame.path = location.substr(0, lastColon);
        frame.line = *last;
      }
    }
  }
  // A location needs a path.
  if (frame.path.empty()) return std::nullopt;
  return frame;
}

} // namespace zolv::compiler
