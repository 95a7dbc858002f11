/*
 * Answers questions about built-in type names from constant tables expanded out of KnownTypes.def.
 * The file is included twice under different macros, once for name rows carrying set bits and once
 * for numeric rows. Name predicates share one binary search and differ in the bit they test and in
 * whether they first reduce the argument to its simple name. The remaining functions work on the
 * text of a name alone.
 */
#include "compiler/context/KnownTypes.h"

#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>
#include <array>

namespace zolv::compiler {

namespace {

// Membership bits of the name sets of KnownTypes.def.
enum BuiltinNameSetBits : unsigned {
  // Each set has its own bit, so one row can belong to several sets at once.
  KNOWN = 1u << 0,
  CORE = 1u << 1,
  PLAIN = 1u << 2,
  QUALIFIED = 1u << 3,
  PRIMITIVE = 1u << 4,
  ABSTRACT = 1u << 5,
};

struct BuiltinNameEntry {
  std::string_view name;
  unsigned sets;
};

constexpr std::array kBuiltinNameRows = {
#define ZOLV_BUILTIN_TYPE_NAME(Name, Sets) BuiltinNameEntry{#Name, Sets},
#include "compiler/context/KnownTypes.def"
};

// The rows sorted by name for binary search.
constexpr auto kSortedBuiltinNames = [] {
  // Sorts a copy, because kKnownNameList still needs the rows in table order.
  auto rows = kBuiltinNameRows;
  std::sort(rows.begin(), rows.end(), [](const BuiltinNameEntry &a, const BuiltinNameEntry &b) { return a.name < b.name; });
  return rows;
}();

// Evaluated at compile time, since the count is the array size of kKnownNameList.
constexpr std::size_t countKnownNames() {
  std::size_t count = 0;
  for (const BuiltinNameEntry &row : kBuiltinNameRows) count += (row.sets & KNOWN) != 0 ? 1 : 0;
  return count;
}

// The KNOWN rows in table order (they are the first rows of the table).
constexpr auto kKnownNameList = [] {
  std::array<std::string_view, countKnownNames()> names{};
  std::size_t next = 0;
  for (const BuiltinNameEntry &row : kBuiltinNameRows) {
    if ((row.sets & KNOWN) != 0) names[next++] = row.name;
  }
  return names;
}();

// Returns the set bits of an exact name, or 0 for an unknown one, which makes every mask test
// false. Only one row is read, so a name must carry all its bits in a single row.
unsigned builtinNameSets(std::string_view name) {
  const auto *row = std::lower_bound(kSortedBuiltinNames.begin(), kSortedBuiltinNames.end(), name,
                                     [](const BuiltinNameEntry &entry, std::string_view key) { return entry.name < key; });
  // lower_bound yields the first row not less than the name, which may be a different name or the
  // end.
  if (row == kSortedBuiltinNames.end() || row->name != name) return 0;
  return row->sets;
}

struct NumericTypeRow {
  std::string_view name;
  NumericTypeInfo info;
};

constexpr std::array kNumericTypeRows = {
#define ZOLV_NUMERIC_TYPE(Name, IsInteger, IsFloat, Minimum, Maximum, Bits) \
  NumericTypeRow{#Name, NumericTypeInfo{true, IsInteger, IsFloat, Minimum, Maximum, Bits}},
#include "compiler/context/KnownTypes.def"
};

}  // namespace

const TypeNameSet &builtinTypeNames() {
  static const TypeNameSet names = [] {
    TypeNameSet set;
    for (std::string_view name : kKnownNameList) set.emplace(name);
    return set;
  }();
  return names;
}

// The span views an array of static storage, so it stays valid for the whole run.
std::span<const std::string_view> builtinTypeNameList() { return kKnownNameList; }

bool isCoreTypeName(std::string_view name) { return (builtinNameSets(name) & CORE) != 0; }

bool isBuiltinPlainTypeName(std::string_view typeName) {
  return (builtinNameSets(simpleTypeNameView(typeName)) & PLAIN) != 0;
}

bool isPrimitiveTypeName(std::string_view typeName) {
  return (builtinNameSets(simpleTypeNameView(typeName)) & PRIMITIVE) != 0;
}

bool isBuiltinQualificationName(std::string_view name) { return (builtinNameSets(name) & QUALIFIED) != 0; }

bool isAbstractNumberTypeName(std::string_view typeName) {
  return (builtinNameSets(simpleTypeNameView(typeName)) & ABSTRACT) != 0;
}

NumericTypeInfo numericTypeInfo(std::string_view typeText) {
  const std::string_view simple = simpleTypeNameView(typeText);
  for (const NumericTypeRow &row : kNumericTypeRows) {
    if (row.name == simple) return row.info;
  }
  // The value-initialized result has isNumeric false, which tells an unknown name from a table
  // row.
  return {};
}

std::string packageOfQualifiedName(std::string_view name) {
  name = withoutArraySuffixes(name);
  // Cutting at '<' before looking for the dot keeps dots inside arguments out of the result:
  // "a.b.List<c.D>[]" becomes "a.b.List" and gives "a.b".
  name = name.substr(0, name.find('<'));
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

bool endsWithSimpleNameSuffix(std::string_view entry, std::string_view simpleName) {
  // The 2 covers the separator and one character before it: for "Map", "a.Map" has the required 5
  // characters, while ".Map" has 4 and fails. It also keeps the index below from wrapping.
  if (entry.size() < simpleName.size() + 2 || !entry.ends_with(simpleName)) return false;
  const char separator = entry[entry.size() - simpleName.size() - 1];
  return separator == '.' || separator == '_' || separator == '$';
}

}  // namespace zolv::compiler
