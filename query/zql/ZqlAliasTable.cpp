#include "query/zql/ZqlAliasTable.h"

#include <utility>

namespace zolv::compiler::zql {

bool splitAliasReference(std::string_view name, const QueryAliasTable &table, std::string &alias,
                         std::string &memberPath) {
  alias.clear();
  memberPath.clear();
  for (const auto &[candidate, binding] : table) {
    (void)binding;
    if (name == candidate) {
      alias = candidate;
      return true;
    }
    if (name.size() > candidate.size() + 1 && name.compare(0, candidate.size(), candidate) == 0 &&
        name[candidate.size()] == '.') {
      alias = candidate;
      memberPath.assign(name.substr(candidate.size() + 1));
      return true;
    }
  }
  return false;
}

std::vector<QueryAliasTable> &QueryAliasScopeStack::tables() {
  thread_local std::vector<QueryAliasTable> stack;
  return stack;
}

void QueryAliasScopeStack::push(QueryAliasTable table) { tables().push_back(std::move(table)); }

void QueryAliasScopeStack::pop() {
  if (!tables().empty()) tables().pop_back();
}

const QueryAliasTable *QueryAliasScopeStack::innermost() {
  const std::vector<QueryAliasTable> &stack = tables();
  return stack.empty() ? nullptr : &stack.back();
}

std::size_t QueryAliasScopeStack::depth() { return tables().size(); }

bool QueryAliasScopeStack::namesAlias(std::string_view name) {
  for (const QueryAliasTable &table : tables()) {
    if (table.find(name) != table.end()) return true;
  }
  return false;
}

QueryAliasScopeStack::DepthGuard::DepthGuard() : depthBefore_(depth()) {}

QueryAliasScopeStack::DepthGuard::~DepthGuard() {
  while (depth() > depthBefore_) pop();
}

QueryAliasScopeStack::Entry::Entry(QueryAliasTable table) { push(std::move(table)); }

} // namespace zolv::compiler::zql
