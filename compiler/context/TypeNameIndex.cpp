// The grouping names of a key and the maintenance of the groups.
#include "compiler/context/TypeNameIndex.h"

#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

namespace {

bool isSuffixSeparator(char c) { return c == '.' || c == '_' || c == '$'; }

// Calls visit with each name the key is grouped under.
template <class Visit>
void forEachGroupName(TypeNameIndex::Grouping grouping, std::string_view key, Visit visit) {
  if (grouping == TypeNameIndex::Grouping::SimpleName) {
    visit(simpleTypeNameView(key));
    return;
  }
  for (std::size_t i = 1; i + 1 < key.size(); ++i)
    if (isSuffixSeparator(key[i])) visit(key.substr(i + 1));
}

} // namespace

void TypeNameIndex::insert(std::string_view key) {
  forEachGroupName(grouping_, key, [&](std::string_view name) {
    auto group = groups_.find(name);
    if (group == groups_.end()) group = groups_.emplace(std::string(name), KeySet()).first;
    if (group->second.find(key) == group->second.end()) group->second.emplace(key);
  });
}

void TypeNameIndex::erase(std::string_view key) {
  forEachGroupName(grouping_, key, [&](std::string_view name) {
    auto group = groups_.find(name);
    if (group == groups_.end()) return;
    if (auto found = group->second.find(key); found != group->second.end()) group->second.erase(found);
    if (group->second.empty()) groups_.erase(group);
  });
}

const TypeNameIndex::KeySet *TypeNameIndex::keysUnder(std::string_view name) const {
  auto group = groups_.find(name);
  return group == groups_.end() ? nullptr : &group->second;
}

} // namespace zolv::compiler
