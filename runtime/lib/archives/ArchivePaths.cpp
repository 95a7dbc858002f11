// Entry names and paths.
#include "runtime/lib/archives/ArchivePaths.h"

#include "compiler/base/Utf8.h"
#include "runtime/lib/io/PathText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

fs::path pathFromUtf8Bytes(const char *text, std::size_t length) {
  // Copies the bytes because a view's data need not end in NUL, while the next call takes a
  // terminated text. A null text gives an empty one, whatever the length says.
  const std::string bytes(text == nullptr ? "" : text, text == nullptr ? 0 : length);
  return pathFromUtf8(bytes.c_str());
}

std::string pathToSlashUtf8(const fs::path &path) { return path.native(); }

bool isPortableArchiveName(std::string_view name) {
  return name.find_first_of("\\:") == std::string_view::npos && !hasControlCharacter(name) &&
         utf8::isWellFormed(name);
}

bool hasControlCharacter(std::string_view name) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // pass for a control character. DEL (0x7F) is not counted here, although displayEntryName
  // escapes it.
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// For messages only: a backslash already in the name is copied as it is, so the result cannot be
// turned back into the name.
std::string displayEntryName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    // Length 0 marks a byte to be escaped, either a control byte or one that starts no well-formed
    // character.
    const std::size_t length = byte >= 0x20 && byte != 0x7F ? utf8::wellFormedLengthAt(name, at) : 0;
    if (length > 0) {
      shown.append(name.substr(at, length));
      at += length;
      continue;
    }
    shown += "\\x";
    // High half first, then low: 0x1B gives 1 and 11, shown as "\x1b".
    shown.push_back(kHex[byte >> 4]);
    shown.push_back(kHex[byte & 0xF]);
    // Moves on by a single byte, so a character that starts right after a broken one is still
    // shown normally.
    ++at;
  }
  return shown;
}

bool archiveEntryNameLess(std::string_view a, std::string_view b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shorter; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    const auto left = static_cast<unsigned char>(a[i]);
    const auto right = static_cast<unsigned char>(b[i]);
    if (left != right) return left < right;
  }
  // Reached when one name begins with the other or both are equal. Equal names give false, as a
  // sort's ordering requires.
  return a.size() < b.size();
}

namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

} // namespace

// Bytes below 0x80 are kept unchanged, control characters included, so callers still have to check
// the result. The reserved size is only an estimate, since box-drawing characters take three bytes
// each in UTF-8.
std::string decodeCp437Name(std::string_view raw) {
  std::string text;
  text.reserve(raw.size() * 2);
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
      continue;
    }
    // The table starts at 0x80: byte 0x82 reads index 2, which is U+00E9.
    utf8::appendUtf8(text, kCp437High[byte - 0x80]);
  }
  return text;
}

// "Docs/README.TXT" becomes "docs/readme.txt". Letters outside ASCII keep their case, so names
// differing only in such a letter get different keys.
std::string destinationKey(const fs::path &relativePath) {
  std::string key = pathToSlashUtf8(relativePath);
  for (char &c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// The output path is assigned only on success; after false it still holds what the caller had in
// it.
bool entryNameToRelativePath(std::string_view name, fs::path &relativePath) {
  if (name.empty() || name.front() == '/') return false;
  // The explicit length 3 keeps the NUL in the set; without it the view would end before that
  // character.
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (name.empty()) return false;
  fs::path normal;
  try {
    // Normalising resolves inner steps first: "a/../b" becomes "b" and is accepted, while
    // "a/../../b" becomes "../b" and fails in the loop below.
    normal = pathFromUtf8Bytes(name.data(), name.size()).lexically_normal();
  } catch (const std::system_error &) {
    return false;
  }
  // A name that cancels itself out, such as "a/..", normalises to "." and is refused, since it
  // would stand for the destination folder itself.
  if (normal.empty() || normal == "." || normal.has_root_name() || normal.has_root_directory()) return false;
  // A normalised path ending in a separator has an empty last element, so "a/b/..", which becomes
  // "a/", is refused too.
  for (const fs::path &element : normal)
    if (element.empty() || element == "." || element == "..") return false;
  relativePath = normal;
  return true;
}

} // namespace zolv::runtime::archives
