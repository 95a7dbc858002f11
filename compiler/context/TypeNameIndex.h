// TypeNameIndex: the keys of one type-name table grouped under the name a
// lookup asks by, each group in byte-wise key order. It answers the
// by-simple-name fallbacks of the root tables without scanning them; the
// owning Context keeps it in step with its table at every write.
//
// Memory stays linear in the keys: each key is stored once, and the group
// names and group members are views into the stored keys.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zolv::compiler {

class TypeNameIndex {
public:
  // Views into the keys the index holds, valid while the key is indexed.
  using KeySet = std::set<std::string_view>;

  enum class Grouping : unsigned char {
    // Under the key's simple name (simpleTypeNameView).
    SimpleName,
    // Under every text without '.' that follows a '.', '_' or '$' with at
    // least one character before it (the suffixes of the unique-suffix rule,
    // which asks only by names without '.').
    SeparatorSuffixes,
  };

  explicit TypeNameIndex(Grouping grouping) : grouping_(grouping) {}
  TypeNameIndex(const TypeNameIndex &other);
  TypeNameIndex &operator=(const TypeNameIndex &other);
  // Moves keep the stored keys in place, so the views stay valid.
  TypeNameIndex(TypeNameIndex &&) noexcept = default;
  TypeNameIndex &operator=(TypeNameIndex &&) noexcept = default;

  void insert(std::string_view key);
  void erase(std::string_view key);
  void clear();
  // The keys grouped under the name, in key order; null when none.
  const KeySet *keysUnder(std::string_view name) const;

private:
  // A group name with its hash, computed once for all suffixes of a key.
  struct GroupName {
    std::string_view text;
    std::size_t hash;
  };
  struct GroupNameHash {
    using is_transparent = void;
    std::size_t operator()(const GroupName &name) const noexcept { return name.hash; }
    std::size_t operator()(std::string_view text) const noexcept;
  };
  struct GroupNameEqual {
    using is_transparent = void;
    static std::string_view textOf(const GroupName &name) { return name.text; }
    static std::string_view textOf(std::string_view text) { return text; }
    template <class A, class B> bool operator()(const A &a, const B &b) const noexcept {
      return textOf(a) == textOf(b);
    }
  };

  template <class Visit> void forEachGroupName(std::string_view key, Visit visit) const;

  Grouping grouping_;
  std::set<std::string, std::less<>> keys_;
  std::unordered_map<GroupName, KeySet, GroupNameHash, GroupNameEqual> groups_;
};

} // namespace zolv::compiler
