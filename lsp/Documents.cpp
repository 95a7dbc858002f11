/*
 * Converts between what the client sends and what the server works on: UTF-16 positions to byte
 * offsets, ranged edits to changed text, and URIs to paths. An edit resolves both of its ends
 * through positionToOffset before it touches the text, with the second scan starting where the
 * first ended. The functions keep no state; failures come back as false, an empty text or the
 * input unchanged.
 */
#include "lsp/Documents.h"

#include "compiler/base/SourcePaths.h"
#include "compiler/base/Utf8.h"
#include "platform/FileRead.h"
#include "platform/FileStat.h"

#include <system_error>

namespace zolv::lsp {

namespace {

// Strict order: equal positions are not before one another, so applyRangeEdit accepts an empty
// range as an insertion.
bool positionBefore(TextPosition a, TextPosition b) {
  return a.line < b.line || (a.line == b.line && a.character < b.character);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char hexDigits[] = "0123456789ABCDEF";

// The byte must be unsigned: 0xE9 gives "%E9", while a negative char would index outside the digit
// table.
void appendEscaped(std::string &out, unsigned char byte) {
  out += '%';
  out += hexDigits[byte >> 4];
  out += hexDigits[byte & 0x0F];
}

constexpr std::string_view fileScheme = "file://";

} // namespace

bool positionToOffset(std::string_view text, TextPosition target, TextPosition start, std::size_t startOffset,
                      std::size_t &offset) {
  std::size_t at = startOffset;
  // Down to the target's line.
  for (std::uint32_t line = start.line; line < target.line; ++line) {
    if (at >= text.size()) return false;
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) return false;
    at = feed + 1;
  }
  // The line's end, before a carriage return that ends it.
  std::size_t lineEnd = text.find('\n', at);
  if (lineEnd == std::string_view::npos) lineEnd = text.size();
  if (lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
  // Along the line in UTF-16 units.
  std::uint64_t count = target.line == start.line ? start.character : 0;
  // In "a😀b" the emoji takes 4 bytes and 2 units. Character 3 resolves to byte 5; character 2
  // falls inside the pair, because the count jumps from 1 to 3, and is refused.
  while (at < lineEnd) {
    if (count == target.character) {
      offset = at;
      return true;
    }
    // The view ends at lineEnd, so a truncated sequence cannot borrow bytes from the line break.
    // Offsets into it remain offsets into text.
    const utf8::Character character = utf8::decodeAt(text.substr(0, lineEnd), at);
    if (!character.wellFormed) return false;
    count += utf8::utf16Units(character);
    if (count > target.character) return false;
    at += character.length;
  }
  // The line's end itself.
  if (count != target.character) return false;
  offset = lineEnd;
  return true;
}

bool applyRangeEdit(std::string &text, TextPosition start, TextPosition end, std::string_view newText) {
  if (positionBefore(end, start)) return false;
  std::size_t startOffset = 0;
  if (!positionToOffset(text, start, TextPosition{}, 0, startOffset)) return false;
  std::size_t endOffset = 0;
  if (!positionToOffset(text, end, start, startOffset, endOffset)) return false;
  // In "one\ntwo" the range from (1,0) to (1,3) resolves to bytes 4 and 7, so 3 bytes are
  // replaced.
  text.replace(startOffset, endOffset - startOffset, newText);
  return true;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the sign: "%4" at the end of the text stays as written, and so
    // does "%zz".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      appendEscaped(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

bool isLocalFileUri(std::string_view uri) {
  if (uri.substr(0, fileScheme.size()) != fileScheme) return false;
  const std::string_view rest = uri.substr(fileScheme.size());
  if (rest.empty() || rest.front() == '/') return true;
  // The host is compared after decoding, as uriToPath does, so both agree on which URIs are local.
  const std::string decoded = percentDecode(rest);
  return std::string_view(decoded).substr(0, 10) == "localhost/";
}

std::string uriToPath(std::string_view uri) {
  if (uri.empty()) return "<LSP>.zv";
  // A URI of another scheme, or naming a file of another host, stays as it is.
  if (!isLocalFileUri(uri)) return std::string(uri);
  std::string path = percentDecode(uri.substr(fileScheme.size()));
  // Removes the 9 letters of the host and keeps the slash: "localhost/srv/a.zv" becomes
  // "/srv/a.zv".
  if (path.size() >= 10 && path.compare(0, 10, "localhost/") == 0) path.erase(0, 9);
  // "/C:/a.zv" becomes "C:/a.zv"; pathToUri puts the slash back.
  if (path.size() >= 3 && path[0] == '/' && isAsciiLetter(path[1]) && path[2] == ':') path.erase(0, 1);
  return path;
}

std::string pathToUri(const std::filesystem::path &path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  std::string text = compiler::lexicallyNormal(absolute).generic_string();
  if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') text.insert(0, "/");
  std::string out(fileScheme);
  // Unlike percentEncode, this keeps "/" and ":", which separate the parts of the path.
  for (const char c : text) {
    if (isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_' ||
        c == '~') {
      out += c;
    } else {
      appendEscaped(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string readFileText(const std::string &path) {
  // Only regular files: a device or a pipe could block or never end.
  platform::FileStat status;
  if (path.empty() || !platform::statFile(path, status) || !status.isRegularFile) return {};
  std::string text;
  if (!platform::readFileBytes(path, text)) return {};
  return text;
}

} // namespace zolv::lsp
