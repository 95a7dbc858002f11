// The grouping names of a key and the maintenance of the groups.
#include "compiler/context/TypeNameIndex.h"

#include "compiler/context/TypeNameGrammar.h"

#include <cstdint>

namespace zolv::compiler {

namespace typenameindex_detail {

constexpr std::uint64_t hashStart = 0xcbf29ce484222325ULL;
constexpr std::uint64_t hashPrime = 0x100000001b3ULL;

bool isSuffixSeparator(char c) { return c == '.' || c == '_' || c == '$'; }

// FNV-1a over the bytes taken from the last to the first, so that the hashes
// of all suffixes of a text come from one pass over it.
std::uint64_t extendBackwards(std::uint64_t hash, char byte) {
  return (hash ^ static_cast<unsigned char>(byte)) * hashPrime;
}

} // namespace typenameindex_detail

std::size_t TypeNameIndex::GroupNameHash::operator()(std::string_view text) const noexcept {
  std::uint64_t hash = typenameindex_detail::hashStart;
  for (std::size_t i = text.size(); i-- > 0;) hash = typenameindex_detail::extendBackwards(hash, text[i]);
  return static_cast<std::size_t>(hash);
}

// Calls visit with each name the key is grouped under, as a view into key.
template <class Visit> void TypeNameIndex::forEachGroupName(std::string_view key, Visit visit) const {
  if (grouping_ == Grouping::SimpleName) {
    const std::string_view name = simpleTypeNameView(key);
    visit(GroupName{name, GroupNameHash{}(name)});
    return;
  }
  // From the end backwards, up to the last '.': every suffix that follows a
  // separator at index 1 or later and is not empty.
  std::uint64_t hash = typenameindex_detail::hashStart;
  for (std::size_t i = key.size(); i-- > 1;) {
    const char c = key[i];
    if (typenameindex_detail::isSuffixSeparator(c) && i + 1 < key.size())
      visit(GroupName{key.substr(i + 1), static_cast<std::size_t>(hash)});
    if (c == '.') return;
    hash = typenameindex_detail::extendBackwards(hash, c);
  }
}

TypeNameIndex::TypeNameIndex(const TypeNameIndex &other) : grouping_(other.grouping_) {
  for (const std::string &key : other.keys_) insert(key);
}

TypeNameIndex &TypeNameIndex::operator=(const TypeNameIndex &other) {
  if (this == &other) return *this;
  clear();
  grouping_ = other.grouping_;
  for (const std::string &key : other.keys_) insert(key);
  return *this;
}

void TypeNameIndex::clear() {
  groups_.clear();
  keys_.clear();
}

void TypeNameIndex::insert(std::string_view key) {
  if (keys_.find(key) != keys_.end()) return;
  const std::string &stored = *keys_.emplace(key).first;
  forEachGroupName(stored, [&](const GroupName &name) { groups_[name].insert(stored); });
}

void TypeNameIndex::erase(std::string_view key) {
  const auto found = keys_.find(key);
  if (found == keys_.end()) return;
  const std::string &stored = *found;
  forEachGroupName(stored, [&](const GroupName &name) {
    auto group = groups_.find(name);
    if (group == groups_.end()) return;
    group->second.erase(stored);
    if (group->second.empty()) {
      groups_.erase(group);
      return;
    }
    // The group's name may be a view into the key going away: re-point it
    // into a key that stays (every member ends with the name).
    const char *begin = stored.data();
    if (group->first.text.data() < begin || group->first.text.data() >= begin + stored.size()) return;
    const std::string_view member = *group->second.begin();
    auto node = groups_.extract(group);
    node.key().text = member.substr(member.size() - name.text.size());
    groups_.insert(std::move(node));
  });
  keys_.erase(found);
}

const TypeNameIndex::KeySet *TypeNameIndex::keysUnder(std::string_view name) const {
  auto group = groups_.find(name);
  return group == groups_.end() ? nullptr : &group->second;
}

} // namespace zolv::compiler
