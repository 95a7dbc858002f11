/*
 * Answers questions about raised error types by exact lookup in a constant table and by following
 * parent names from row to row. The checks made at compile time prove that each parent names a
 * row, that each chain ends and that no spelling occurs twice. The run-time functions lean on
 * this: a lookup has one possible answer, and the ancestor walk needs no step limit.
 */
#include "runtime/core/frames/RaisedErrors.h"

#include <cstddef>

#include "runtime/core/frames/PendingErrors.h"

namespace zolv::runtime {

namespace raised_detail {

constexpr std::string_view kBuiltinPackagePrefix = "zolv.";

// The table is closed: every parent is a row, and every chain reaches the
// root without a loop.
consteval bool rowOf(std::string_view name) {
  for (const RaisedErrorType &row : kRaisedErrorTypes)
    if (row.name == name) return true;
  return false;
}
consteval bool tableIsClosed() {
  for (const RaisedErrorType &row : kRaisedErrorTypes) {
    if (row.parent.empty()) continue;
    if (!rowOf(row.parent)) return false;
    std::string_view current = row.name;
    std::size_t steps = 0;
    while (!current.empty()) {
      // A chain without a loop visits each row at most once, so needing more steps than there are
      // rows proves a loop: with 3 rows, the fourth step fails the build.
      if (++steps > std::size(kRaisedErrorTypes)) return false;
      std::string_view parent;
      for (const RaisedErrorType &other : kRaisedErrorTypes)
        if (other.name == current) parent = other.parent;
      current = parent;
    }
  }
  return true;
}
static_assert(tableIsClosed(), "every raised error's chain must end at the root");

consteval bool spellingsAreUnique() {
  for (std::size_t i = 0; i < std::size(kRaisedErrorTypes); ++i)
    for (std::size_t j = i + 1; j < std::size(kRaisedErrorTypes); ++j)
      if (kRaisedErrorTypes[i].name == kRaisedErrorTypes[j].name) return false;
  return true;
}
static_assert(spellingsAreUnique(), "a raised error has one row");

const RaisedErrorType *exactRow(std::string_view name) {
  for (const RaisedErrorType &row : kRaisedErrorTypes)
    if (row.name == name) return &row;
  return nullptr;
}

} // namespace raised_detail

const RaisedErrorType *findRaisedErrorType(std::string_view typeName) {
  if (const RaisedErrorType *row = raised_detail::exactRow(typeName)) return row;
  // "zolv.ValueException": a built-in row, spelled without its package.
  if (!typeName.starts_with(raised_detail::kBuiltinPackagePrefix)) return nullptr;
  const std::string_view simple = typeName.substr(raised_detail::kBuiltinPackagePrefix.size());
  // "zolv.KeyException" leaves "KeyException" to look up; "zolv." leaves nothing and "zolv.a.B"
  // still holds a dot, so neither can name a built-in row.
  if (simple.empty() || simple.find('.') != std::string_view::npos) return nullptr;
  return raised_detail::exactRow(simple);
}

const RaisedErrorType *findQualifiedRaisedErrorType(std::string_view typeName) {
  const RaisedErrorType *row = raised_detail::exactRow(typeName);
  return row != nullptr && row->qualified() ? row : nullptr;
}

bool raisedErrorTypeExtends(std::string_view typeName, std::string_view ancestor) {
  if (ancestor.empty()) return false;
  // Only the starting name may carry the built-in prefix; parents are table spellings, so the
  // exact lookup serves for them. The type's own row is compared first, so a type extends itself.
  for (const RaisedErrorType *row = findRaisedErrorType(typeName); row != nullptr;
       row = row->parent.empty() ? nullptr : raised_detail::exactRow(row->parent)) {
    if (runtimeTypeNamesMatch(row->name, ancestor)) return true;
  }
  return false;
}

} // namespace zolv::runtime
