// StringConstantPool: the calling thread's numbering of the distinct string
// literals of one compilation unit; constant i is the module's "@.str" + i.
// One pool per thread, cleared by the compile drivers before each unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::compiler {

class StringConstantPool {
public:
  // Indices run from 0 to kMaxEntries - 1.
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 31;

  StringConstantPool();
  StringConstantPool(const StringConstantPool &) = delete;
  StringConstantPool &operator=(const StringConstantPool &) = delete;

  // The text's index; a new text gets the next one. Throws std::length_error
  // "Too many constants in one compilation unit" when the pool is full.
  std::int32_t intern(std::string_view text);
  // Removes every entry; the next new text gets index 0.
  void clear();
  // The texts in index order (position = index), for the module writer.
  const std::vector<const std::string *> &entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  // The module's virtual call sites: each takes a pointer word of its own
  // ("@.zolv_vsite" + index, compiler/base/VirtualSiteLayout.h), which the
  // module writer defines beside the texts.
  std::int32_t newVirtualSite() { return virtualSites_++; }
  std::int32_t virtualSiteCount() const { return virtualSites_; }
  // The module's construction sites: each takes a pointer word of its own
  // ("@.zolv_asite" + index) in which the runtime keeps the interned name of
  // the class the site makes (Zolv_allocObjectAtSite).
  std::int32_t newAllocationSite() { return allocationSites_++; }
  std::int32_t allocationSiteCount() const { return allocationSites_; }

  // Lowers the capacity so tests can reach the limit (kMaxEntries by default).
  void setCapacityForTesting(std::size_t capacity) { capacity_ = capacity; }

private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>> indexByText_;
  std::vector<const std::string *> entries_;
  std::size_t capacity_ = kMaxEntries;
  std::int32_t virtualSites_ = 0;
  std::int32_t allocationSites_ = 0;
};

// The calling thread's pool, created on first use.
StringConstantPool &currentStringConstantPool();
// A new virtual call site's word of the current pool's module
// ("@.zolv_vsite" + index).
std::string newVirtualSiteWord();

// The body of an IR character-array constant (between c" and the closing
// quote) for the given bytes: 0x20-0x7E stay, except '"' and '\', which like
// every other byte become '\' and two upper-case hexadecimal digits.
std::string escapeIrString(std::string_view bytes);

// The bytes of such a body: "\XX" with two hexadecimal digits is one byte,
// '\' and any other character is that character; a zero byte ends the text.
std::string decodeIrStringLiteral(std::string_view body);

}  // namespace zolv::compiler
