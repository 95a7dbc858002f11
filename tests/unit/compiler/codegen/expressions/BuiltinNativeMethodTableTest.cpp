// The built-in native method table: its 72 rows as written down once here,
// the lookups by family, arity and constructor flag, the receiver step, and
// a cross-check of every row against the host symbol table and against the
// parameter count the standard library declares for the native.
#include "compiler/codegen/expressions/MethodCallSymbols.h"
#include "compiler/context/ContextRecords.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/support/BuiltinNativeMethodRows.h"

namespace zolv::compiler {
namespace {


// The table, in search order.
constexpr const auto &kRows = testing_support::kBuiltinNativeMethodRows;

TEST(BuiltinNativeMethodTable, HoldsTheSpecifiedRowsInOrder) {
  const std::vector<BuiltinNativeMethod> &table = builtinNativeMethodTable();
  ASSERT_EQ(table.size(), std::size(kRows));
  ASSERT_EQ(table.size(), 72u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_STREQ(table[i].familyName, kRows[i].family) << "row " << i + 1;
    EXPECT_STREQ(table[i].methodName, kRows[i].member) << "row " << i + 1;
    EXPECT_STREQ(table[i].symbol, kRows[i].symbol) << "row " << i + 1;
    EXPECT_EQ(table[i].arity, kRows[i].arity) << "row " << i + 1;
    EXPECT_EQ(table[i].isConstructor, kRows[i].isConstructor) << "row " << i + 1;
  }
}

TEST(BuiltinNativeMethodTable, FindsByFamilyArityAndConstructorFlag) {
  struct Case {
    const char *type;
    const char *method;
    std::uint64_t arity;
    bool constructor;
    const char *symbol;  // "" for none
  };
  const Case cases[] = {
      // Overloads told apart by their parameter count.
      {"zolv.collections.ArrayList", "add", 1, false, "zolv_collections_ArrayList_add"},
      {"ArrayList<Int>", "add", 2, false, "zolv_collections_ArrayList_addAt"},
      {"ArrayList", "add", 3, false, ""},
      // Classes served by another family's natives.
      {"zolv.collections.LinkedList<String>", "sort", 0, false, "zolv_collections_ArrayList_sort"},
      {"ArrayListSync", "join", 1, false, "zolv_collections_ArrayList_join"},
      {"zolv.collections.SortedMap<String, Int>", "keys", 0, false, "zolv_collections_Map_keys"},
      {"HashMapSync", "_tryGet", 2, false, "zolv_collections_Map_tryGet"},
      {"zolv.collections.HashSetSync", "_items", 0, false, "zolv_collections_HashSet_items"},
      {"ArraySync", "count", 1, false, "zolv_collections_Array_count"},
      // The interfaces without a family: only Map finds rows.
      {"zolv.collections.Map", "values", 0, false, "zolv_collections_Map_values"},
      {"zolv.collections.IList", "count", 1, false, ""},
      {"Set", "clear", 0, false, ""},
      // Constructors, also under another name of the class.
      {"ArraySync", "ArraySync", 1, true, "zolv_collections_Array_ctor"},
      {"zolv.collections.Generator", "Generator", 3, true, "zolv_collections_Generator_range_ctor"},
      {"Generator", "Generator", 2, true, ""},
      {"zolv.collections.Tuple", "zolv.collections.Tuple", 1, true, "zolv_collections_Tuple_ctor"},
      // count counts occurrences: one parameter.
      {"ArrayList", "count", 0, false, ""},
      // The matcher by its two names only.
      {"zolv.regex.RegExMatcher", "group", 1, false, "zolv_regex_RegExMatcher_group"},
      {"RegExMatcher", "reset", 0, false, "zolv_regex_RegExMatcher_reset"},
      {"regex.RegExMatcher", "reset", 0, false, ""},
      // Never through the wrong constructor flag.
      {"Tuple", "Tuple", 1, false, ""},
      {"Tuple", "toString", 0, true, ""},
      // A type outside the table.
      {"Point", "add", 1, false, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(findBuiltinNativeMethod(c.type, c.method, c.arity, c.constructor), c.symbol)
        << c.type << "." << c.method << "/" << c.arity << (c.constructor ? " (constructor)" : "");
  }
}

TEST(BuiltinNativeMethodTable, ReceiverCallsFindTheReceiversFamilyElseTheOwners) {
  struct Case {
    const char *receiver;
    const char *owner;
    const char *method;
    std::size_t parameters;
    bool native;
  };
  const Case cases[] = {
      {"zolv.collections.LinkedList<Int>", "", "sort", 0, true},
      {"zolv.collections.HashMap<String, Int>", "", "keys", 0, true},
      {"zolv.collections.HashMap<String, Int>", "", "keys", 1, false},
      // A class of the program declared under a built-in owner.
      {"Inventory", "zolv.collections.ArrayList", "add", 1, true},
      {"Inventory", "", "add", 1, false},
      {"Inventory", "Inventory", "add", 1, false},
  };
  for (const Case &c : cases) {
    MethodOverload overload;
    overload.parameterTypes.assign(c.parameters, "Object");
    EXPECT_EQ(findBuiltinNativeMethodForReceiver(nullptr, nullptr, c.receiver, c.owner, c.method, overload), c.native)
        << c.receiver << " / " << c.owner << "." << c.method;
  }
}

// Every symbol is a name of the host table.
TEST(BuiltinNativeMethodTable, EverySymbolIsAHostSymbol) {
  const std::set<std::string> host = {
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) #Name,
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes) #Name,
#include "compiler/base/HostSymbols.def"
  };
  for (const BuiltinNativeMethod &row : builtinNativeMethodTable())
    EXPECT_TRUE(host.contains(row.symbol)) << row.symbol;
}

// The parameter counts of every "native name(...)" declaration (static ones
// included) in a library source.
std::set<int> declaredParameterCounts(std::istream &source, const std::string &name) {
  std::set<int> counts;
  const std::string wanted = "native " + name + "(";
  std::string line;
  while (std::getline(source, line)) {
    const std::size_t at = line.find(wanted);
    if (at == std::string::npos) continue;
    const std::size_t open = at + wanted.size() - 1;
    const std::string parameters = line.substr(open + 1, line.find(')', open) - open - 1);
    int count = parameters.find_first_not_of(' ') == std::string::npos ? 0 : 1;
    int depth = 0;
    for (char c : parameters) {
      if (c == '<') ++depth;
      else if (c == '>') --depth;
      else if (c == ',' && depth == 0) ++count;
    }
    counts.insert(count);
  }
  return counts;
}

TEST(BuiltinNativeMethodTable, ArityMatchesTheLibraryDeclaration) {
  const std::string root = std::string(ZOLV_SOURCE_ROOT) + "/lib/zolv/collections/";
  for (const BuiltinNativeMethod &row : builtinNativeMethodTable()) {
    const std::string family = row.familyName;
    if (family == "RegExMatcher") continue;  // the matcher's class is not in the library yet
    // A family's natives are declared by its own class; Map's by HashMap.
    std::string file = row.isConstructor ? row.methodName : (family == "Map" ? "HashMap" : family);
    std::ifstream source(root + file + ".zv");
    ASSERT_TRUE(source.good()) << file;
    const std::set<int> counts = declaredParameterCounts(source, row.methodName);
    EXPECT_TRUE(counts.contains(row.arity)) << row.methodName << " of " << file << " with " << row.arity;
  }
}

}  // namespace
}  // namespace zolv::compiler
