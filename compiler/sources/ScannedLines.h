// Line preparation for the declaration scanners, a stream over cached source
// text, and the cleaning of class-to-source maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zolv::compiler {

struct SourceContents;

// The comment and string state that carries from one line to the next while
// a scanner reads one file; fresh for each file.
struct ScannedLineState {
  bool inBlockComment = false;
  bool inTripleQuote = false;
  char tripleQuoteChar = 0;  // the closing quote byte of the open triple-quoted text
  std::string scratch;       // holds the cleaned line when something was cut
};

// The code part of a line: block comments, triple-quoted text and the line
// comment removed; single-line strings are kept with their quotes. The line
// itself when nothing is open and it holds no '#', "/*" or three double
// quotes; otherwise a view of state.scratch.
std::string_view stripLineComments(std::string_view line, ScannedLineState &state);

// '(' count minus ')' count outside double-quoted strings (a backslash inside
// a string escapes the next byte); negative when more close than open.
std::int32_t parenBalance(std::string_view line);

// An input stream over the text of one SourceContents, read in place; it
// keeps the contents alive.
class SharedSourceInputStream : public std::istream {
public:
  explicit SharedSourceInputStream(std::shared_ptr<const SourceContents> contents);
  ~SharedSourceInputStream() override;

  class Buffer : public std::streambuf {
  public:
    explicit Buffer(std::string_view text);
    ~Buffer() override;
  };

private:
  std::shared_ptr<const SourceContents> contents_;
  Buffer buffer_;
};

// Removes the entries whose source path is not an existing regular file;
// returns how many were removed.
std::size_t purgeMissingSourceEntries(std::unordered_map<std::string, std::string> &typeSources);

} // namespace zolv::compiler
