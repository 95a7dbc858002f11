// TypeNameIndex: the keys of one type-name table grouped under the name a
// lookup asks by, each group in byte-wise key order. It answers the
// by-simple-name fallbacks of the root tables without scanning them; the
// owning Context keeps it in step with its table at every write.
#pragma once

#include "compiler/sources/SourceHashing.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zolv::compiler {

class TypeNameIndex {
public:
  using KeySet = std::set<std::string, std::less<>>;

  enum class Grouping : unsigned char {
    // Under the key's simple name (simpleTypeNameView).
    SimpleName,
    // Under every text that follows a '.', '_' or '$' with at least one
    // character before it (the suffixes of the unique-suffix rule).
    SeparatorSuffixes,
  };

  explicit TypeNameIndex(Grouping grouping) : grouping_(grouping) {}

  void insert(std::string_view key);
  void erase(std::string_view key);
  void clear() { groups_.clear(); }
  // The keys grouped under the name, in key order; null when none.
  const KeySet *keysUnder(std::string_view name) const;

private:
  Grouping grouping_;
  std::unordered_map<std::string, KeySet, TransparentStringHash, std::equal_to<>> groups_;
};

} // namespace zolv::compiler
