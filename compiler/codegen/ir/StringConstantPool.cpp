/*
 * Gives the string texts of a unit their numbers and translates between raw bytes and the escaped
 * body of an IR constant. The pool pairs a map from text to index with a vector of pointers to the
 * map's own keys, so both have to gain and lose entries together. Virtual site words draw on a
 * counter of the same pool, which clear() resets with the texts.
 */
#include "compiler/codegen/ir/StringConstantPool.h"

#include <stdexcept>

namespace zolv::compiler {

namespace stringpool {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace stringpool

StringConstantPool::StringConstantPool() {
  indexByText_.reserve(128);
  entries_.reserve(128);
}

std::int32_t StringConstantPool::intern(std::string_view text) {
  if (auto it = indexByText_.find(text); it != indexByText_.end()) return it->second;
  if (entries_.size() >= capacity_) throw std::length_error("Too many constants in one compilation unit");
  const auto index = static_cast<std::int32_t>(entries_.size());
  auto [it, inserted] = indexByText_.emplace(std::string(text), index);
  try {
    // The pointer stays good because an unordered_map does not move its keys when it rehashes. If
    // the append fails, the map entry goes too, or the text would keep an index with no entry
    // behind it.
    entries_.push_back(&it->first);
  } catch (...) {
    indexByText_.erase(it);
    throw;
  }
  return index;
}

void StringConstantPool::clear() {
  entries_.clear();
  indexByText_.clear();
  virtualSites_ = 0;
  allocationSites_ = 0;
}

StringConstantPool &currentStringConstantPool() {
  thread_local StringConstantPool pool;
  return pool;
}

std::string newVirtualSiteWord() {
  return "@.zolv_vsite" + std::to_string(currentStringConstantPool().newVirtualSite());
}

std::string escapeIrString(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
      escaped.push_back(c);
    } else {
      escaped.push_back('\\');
      // High half first: a newline, 0x0A, becomes "\0A".
      escaped.push_back(kHex[byte >> 4]);
      escaped.push_back(kHex[byte & 15]);
    }
  }
  return escaped;
}

std::string decodeIrStringLiteral(std::string_view body) {
  std::string text;
  text.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      text.push_back(body[i]);
      continue;
    }
    if (i + 2 < body.size() && stringpool::hexValue(body[i + 1]) >= 0 &&
        stringpool::hexValue(body[i + 2]) >= 0) {
      // "\41" gives 4 * 16 + 1 = 65, the letter A. A lone '\' at the very end adds nothing.
      const int value = stringpool::hexValue(body[i + 1]) * 16 + stringpool::hexValue(body[i + 2]);
      if (value == 0) break;
      text.push_back(static_cast<char>(value));
      i += 2;
    } else if (i + 1 < body.size()) {
      text.push_back(body[i + 1]);
      ++i;
    }
  }
  return text;
}

}  // namespace zolv::compiler
