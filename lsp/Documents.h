// The server's copies of the client's documents: UTF-16 positions resolved
// to byte offsets, ranged edits, and file URIs turned into paths and back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zolv::lsp {

// One document as the server holds it.
struct OpenDocument {
  std::string path;          // uriToPath of the URI (the URI itself when it names no file)
  std::string text;          // UTF-8 bytes, line breaks as received or read
  std::int64_t version = 0;  // the client's number; 0 when none was given
  // The client opened or changed it, and its text is the client's; a
  // document only asked about is its file's text, read again before each
  // analysis.
  bool heldByClient = false;
};

// A client position: lines from 0, characters in UTF-16 code units of the line.
struct TextPosition {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
};

// The byte offset of target, scanning from start (whose byte offset is
// startOffset); false when the target lies beyond its line or the last
// line, between the halves of a surrogate pair, or after invalid UTF-8.
// A line feed ends a line; a carriage return right before it, or as the
// text's last byte, is not part of the line.
bool positionToOffset(std::string_view text, TextPosition target, TextPosition start, std::size_t startOffset,
                      std::size_t &offset);

// Replaces the text between two positions; false (text unchanged) when the
// end comes before the start or either does not resolve.
bool applyRangeEdit(std::string &text, TextPosition start, TextPosition end, std::string_view newText);

// "%" and two hexadecimal digits become their byte; everything else stays.
std::string percentDecode(std::string_view text);
// Letters, digits and "-._~" stay; every other byte becomes "%XX".
std::string percentEncode(std::string_view text);

// Whether the URI names a local file: "file://" with an empty host or "localhost".
bool isLocalFileUri(std::string_view uri);
// The path of a local file URI; any other non-empty URI unchanged; "<LSP>.zv"
// for the empty one.
std::string uriToPath(std::string_view uri);
// The "file://" URI of a path, made absolute and lexically normal.
std::string pathToUri(const std::filesystem::path &path);

// The bytes of a regular file (symbolic links followed); empty text for
// anything else (a missing file, a folder, a device, a pipe) and on a read error.
std::string readFileText(const std::string &path);

} // namespace zolv::lsp
