/*
 * Turns raw source lines into text that declaration scanners can match, and supplies two helpers
 * for source text and source maps. A scanner passes a file's lines in order with one state object,
 * because an open block comment or triple-quoted text carries over to the next line. The stream
 * reads shared contents in place without copying them. The purge checks map entries against the
 * file system.
 */
#include "compiler/sources/ScannedLines.h"

#include "compiler/sources/SourceContents.h"
#include "platform/FileStat.h"

namespace zolv::compiler {

std::string_view stripLineComments(std::string_view line, ScannedLineState &state) {
  // Nothing open and nothing to cut: the line itself.
  const bool hasHash = line.find('#') != std::string_view::npos;
  const bool hasCommentStart = line.size() >= 2 && line.find("/*") != std::string_view::npos;
  const bool hasTripleQuote = line.size() >= 3 && line.find("\"\"\"") != std::string_view::npos;
  // This result views the caller's buffer, while every later return views state.scratch, which the
  // next call overwrites. Use or copy the result before then.
  if (!state.inBlockComment && !state.inTripleQuote && !hasHash && !hasCommentStart && !hasTripleQuote) return line;
  // A line wholly inside an open comment or triple-quoted text.
  state.scratch.clear();
  if (state.inBlockComment && line.find("*/") == std::string_view::npos) return state.scratch;
  if (state.inTripleQuote && !hasTripleQuote) return state.scratch;
  // Copy the code bytes.
  char stringQuote = 0;
  bool escaped = false;
  // Reads past the end give NUL, so the two- and three-byte lookaheads need no bounds checks.
  auto at = [&](std::size_t i) { return i < line.size() ? line[i] : '\0'; };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (state.inTripleQuote) {
      if (c == state.tripleQuoteChar && at(i + 1) == c && at(i + 2) == c) {
        state.inTripleQuote = false;
        state.tripleQuoteChar = 0;
        i += 2;
      }
      continue;
    }
    if (state.inBlockComment) {
      if (c == '*' && at(i + 1) == '/') {
        state.inBlockComment = false;
        ++i;
      }
      continue;
    }
    // Tested before the quote check, so an escaped quote is copied without ending its string.
    if (escaped) {
      state.scratch.push_back(c);
      escaped = false;
      continue;
    }
    if (stringQuote != 0) {
      state.scratch.push_back(c);
      if (c == '\\') escaped = true;
      else if (c == stringQuote) stringQuote = 0;
      continue;
    }
    if (c == '"' && at(i + 1) == '"' && at(i + 2) == '"') {
      state.inTripleQuote = true;
      state.tripleQuoteChar = '"';
      i += 2;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      state.scratch.push_back(c);
      stringQuote = c;
      continue;
    }
    if (c == '/' && at(i + 1) == '*') {
      state.inBlockComment = true;
      ++i;
      continue;
    }
    if (c == '#') break;
    state.scratch.push_back(c);
  }
  return state.scratch;
}

// For f("(", (a) the quoted parenthesis is ignored, so the count goes 1, 2, 1 and the result is 1.
std::int32_t parenBalance(std::string_view line) {
  std::int32_t balance = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : line) {
    if (escaped) {
      escaped = false;
      continue;
    }
    if (inString && c == '\\') {
      escaped = true;
    } else if (c == '"') {
      inString = !inString;
    } else if (!inString) {
      if (c == '(') ++balance;
      else if (c == ')') --balance;
    }
  }
  return balance;
}

SharedSourceInputStream::Buffer::Buffer(std::string_view text) {
  // setg takes non-const pointers, but only a get area is set, so the shared text is not written.
  char *begin = const_cast<char *>(text.data());
  setg(begin, begin, begin + text.size());
}

SharedSourceInputStream::Buffer::~Buffer() = default;

// contents_ is declared before buffer_, so the buffer can view the text already moved into it and
// is destroyed first. Null contents give an empty stream.
SharedSourceInputStream::SharedSourceInputStream(std::shared_ptr<const SourceContents> contents)
    : std::istream(nullptr), contents_(std::move(contents)),
      buffer_(contents_ ? std::string_view(contents_->text) : std::string_view()) {
  // The base starts without a buffer and therefore in a bad state; attaching one here clears it.
  rdbuf(&buffer_);
}

SharedSourceInputStream::~SharedSourceInputStream() = default;

std::size_t purgeMissingSourceEntries(std::unordered_map<std::string, std::string> &typeSources) {
  std::size_t removed = 0;
  for (auto entry = typeSources.begin(); entry != typeSources.end();) {
    platform::FileStat stat;
    if (platform::statFile(entry->second, stat) && stat.isRegularFile) {
      ++entry;
    } else {
      // erase returns the next entry, so the loop advances only when an entry is kept.
      entry = typeSources.erase(entry);
      ++removed;
    }
  }
  return removed;
}

} // namespace zolv::compiler
