// The aliases of one query block, and the per-thread stack through which a
// query nested in a clause expression finds the aliases of the queries
// around it.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler::zql {

struct QueryAliasBinding {
  std::string type;     // the alias's element type, qualified
  std::string rowPath;  // from the query's row to the element (".left.right"); empty without joins
  bool nullable = false;  // an outer join can leave the alias without an element
};

// Alias name -> binding. The order of iteration carries no meaning: at most
// one alias matches a name.
using QueryAliasTable = std::map<std::string, QueryAliasBinding, std::less<>>;
// The aliases a nested query took over from the innermost enclosing table.
using QueryEnclosingAliases = std::set<std::string, std::less<>>;

// Whether the name refers to an alias: it is the alias, or the alias, a "."
// and at least one more character (the member path). False with both
// outputs empty when none matches.
bool splitAliasReference(std::string_view name, const QueryAliasTable &table, std::string &alias,
                         std::string &memberPath);

// The alias tables of the query blocks whose clause expressions this thread
// is reading, innermost last; empty outside clause analysis. Each thread
// has its own (a nested block is parsed on the thread of its enclosing one),
// so no lock guards it.
class QueryAliasScopeStack {
public:
  static void push(QueryAliasTable table);
  static void pop();
  // The innermost table; null when the stack is empty.
  static const QueryAliasTable *innermost();
  static std::size_t depth();
  // Whether any table on the stack has an alias of the name.
  static bool namesAlias(std::string_view name);

  // Puts the stack back at the depth it had when the guard was made, at the
  // end of its scope, also when the scope is left by an exception.
  class DepthGuard {
  public:
    DepthGuard();
    ~DepthGuard();
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

  private:
    std::size_t depthBefore_;
  };

  // Pushes a table for the life of a scope and pops it at its end.
  class Entry {
  public:
    explicit Entry(QueryAliasTable table);
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;

  private:
    DepthGuard guard_;
  };

private:
  static std::vector<QueryAliasTable> &tables();
};

} // namespace zolv::compiler::zql
