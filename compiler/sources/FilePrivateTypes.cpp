/*
 * Works out whether a top-level type belongs to its file alone and builds the name it is
 * registered under. The file stem drives both answers, and an empty stem turns the rule off in
 * each. Before the stem is joined to a type name with '$' it is encoded into identifier
 * characters, and decoding reverses that step.
 */
#include "compiler/sources/FilePrivateTypes.h"

#include "compiler/base/FileKeyDisplay.h"

namespace zolv::compiler {

std::string declaringFileStem(std::string_view pathText) {
  if (pathText.empty() || pathText.front() == '<') return {};
  // The file name after the last '/'; ':' is an ordinary byte of a name here.
  const std::size_t slash = pathText.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? pathText : pathText.substr(slash + 1);
  std::string_view stem = name;
  if (name != "." && name != "..") {
    // The last dot counts, so "dir/a.b.c" gives the stem "a.b", while ".conf" keeps its whole name
    // because its only dot is at position 0.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) stem = name.substr(0, dot);
  }
  if (stem.empty() || stem.front() == '<') return {};
  if (stem.find("__T_") != std::string_view::npos || stem.find("__GM_") != std::string_view::npos) return {};
  if (stem.starts_with("__zolv_")) return {};
  return std::string(stem);
}

bool declaredNameDiffers(std::string_view name, bool hasExplicitVisibility, bool isExplicitlyPrivate,
                         std::string_view pathText) {
  if (name.empty()) return false;
  if (hasExplicitVisibility) return isExplicitlyPrivate;
  const std::string stem = declaringFileStem(pathText);
  return !stem.empty() && stem != name;
}

namespace {

constexpr std::string_view encodedKeyMark = "_f_";

bool isKeyLetterOrDigit(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

} // namespace

std::string encodeFileKey(std::string_view stem) {
  // A stem that itself begins with the mark is not plain and gets encoded, so decodeFileKey can
  // take the mark as proof of encoding: "_f_x" becomes "_f__5ff_5fx".
  bool plain = !stem.empty() && !stem.starts_with(encodedKeyMark) && !(stem.front() >= '0' && stem.front() <= '9');
  for (std::size_t i = 0; plain && i < stem.size(); ++i) {
    plain = isKeyLetterOrDigit(static_cast<unsigned char>(stem[i])) || stem[i] == '_';
  }
  if (plain) return std::string(stem);
  static constexpr char digits[] = "0123456789abcdef";
  std::string key(encodedKeyMark);
  for (const char c : stem) {
    // The unsigned value keeps bytes of 128 and above from turning into negative indexes into
    // digits.
    const auto byte = static_cast<unsigned char>(c);
    if (isKeyLetterOrDigit(byte)) {
      key += c;
      continue;
    }
    key += '_';
    key += digits[byte >> 4];
    key += digits[byte & 15];
  }
  return key;
}

std::string decodeFileKey(std::string_view key) {
  if (!key.starts_with(encodedKeyMark)) return std::string(key);
  std::string stem;
  for (std::size_t i = encodedKeyMark.size(); i < key.size(); ++i) {
    if (key[i] != '_') {
      stem += key[i];
      continue;
    }
    // Both digits must lie inside the key. In "_f_a_2" the '_' at index 4 has only one character
    // after it, so the whole key comes back unchanged.
    const int high = i + 2 < key.size() ? hexValue(key[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexValue(key[i + 2]);
    if (low < 0) return std::string(key);  // not a key this encoding wrote
    stem += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return stem;
}

std::string combineGeneratedTypeName(const std::string &name, bool isFilePrivate, std::string_view pathText) {
  // A name that already holds '$' passes through, so combining twice adds no second prefix.
  if (name.empty() || !isFilePrivate || name.find('$') != std::string::npos) return name;
  const std::string stem = declaringFileStem(pathText);
  if (stem.empty() || stem == name) return name;
  std::string key = encodeFileKey(stem);
  noteFileKey(key);
  return key + "$" + name;
}

} // namespace zolv::compiler
