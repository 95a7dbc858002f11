// SourceContents: one source text with its lines, immutable and shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The text exactly as given (for a file, its bytes as stored) and its lines as
// views into it. Every '\n' ends a line; a final line without '\n' is a line;
// a '\r' before '\n' stays part of its line. Never copied or moved, because
// the views point into the object's own text.
struct SourceContents {
  explicit SourceContents(std::string text);
  SourceContents(const SourceContents &) = delete;
  SourceContents &operator=(const SourceContents &) = delete;

  const std::string text;
  std::vector<std::string_view> lines;
};

// The three bytes that some editors write before a UTF-8 text.
inline constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// Takes the text over, without a leading UTF-8 byte order mark, and splits it
// into lines.
std::shared_ptr<const SourceContents> makeSourceContents(std::string text);

// Copies the lines of the contents, each into a string of its own and in
// order (a '\r' before a line's '\n' stays), replacing the list, and the whole
// text, with one '\n' appended to a non-empty text that does not end in one.
void copySourceLines(const SourceContents &contents, std::vector<std::string> &lines, std::string &text);

// The process-wide generation of source texts. It moves whenever a text the
// source services may already have handed out can read differently from now
// on: an in-memory text replaced by another or removed, a file's cached text
// dropped, the source caches cleared. Results derived from texts (typing
// answers about generic calls, which re-read their templates) stamp it and
// are recomputed once it moved. Any thread may read or advance it.
std::uint64_t sourceTextGeneration();
void advanceSourceTextGeneration();

} // namespace zolv::compiler
