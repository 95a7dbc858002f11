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

namespace zolv::compiler {
namespace {

// One expected row, written as literals so that the list stays independent of the table under
// test. Symbols may repeat: the constructors of Array and ArraySync share one, and so do
// ArrayList's operator+= and its addAll with one parameter.
struct Row {
  const char *family;
  // In a constructor row this is the name of the constructed class, which can differ from the
  // family: Generator is listed under ArrayList. Operators are written as one word, including
  // operatorin.
  const char *method;
  const char *symbol;
  // The parameter count without the receiver, so sort has 0. It is part of the key: the two add
  // rows of ArrayList differ only in 1 against 2 and in their symbols.
  int arity;
  bool constructor;
};

// The table as specified, in search order.
constexpr Row kRows[] = {
    {"Array", "Array", "zolv_collections_Array_ctor", 1, true},
    {"Array", "ArraySync", "zolv_collections_Array_ctor", 1, true},
    {"Array", "operator[]", "zolv_collections_Array_operator_index", 1, false},
    {"Array", "operatorin", "zolv_collections_Array_operator_in", 1, false},
    {"Array", "operator==", "zolv_collections_Array_operator_eq", 2, false},
    {"Array", "operator!=", "zolv_collections_Array_operator_ne", 2, false},
    {"Array", "operator+", "zolv_collections_Array_concat", 2, false},
    {"Array", "count", "zolv_collections_Array_count", 1, false},
    {"Array", "indexOf", "zolv_collections_Array_indexOf", 2, false},
    {"Array", "lastIndexOf", "zolv_collections_Array_lastIndexOf", 2, false},
    {"Array", "join", "zolv_collections_Array_join", 1, false},
    {"Array", "sort", "zolv_collections_Array_sort", 0, false},
    {"Array", "sortNew", "zolv_collections_Array_sortNew", 0, false},
    {"Array", "reverse", "zolv_collections_Array_reverse", 0, false},
    {"Array", "reverseNew", "zolv_collections_Array_reverseNew", 0, false},
    {"Array", "toString", "zolv_collections_Array_toString", 0, false},
    {"ArrayList", "add", "zolv_collections_ArrayList_add", 1, false},
    {"ArrayList", "add", "zolv_collections_ArrayList_addAt", 2, false},
    {"ArrayList", "addAll", "zolv_collections_ArrayList_addAll", 1, false},
    {"ArrayList", "addAll", "zolv_collections_ArrayList_addAllAt", 2, false},
    {"ArrayList", "operator+=", "zolv_collections_ArrayList_addAll", 1, false},
    {"ArrayList", "remove", "zolv_collections_ArrayList_remove", 1, false},
    {"ArrayList", "removeAt", "zolv_collections_ArrayList_removeAt", 1, false},
    {"ArrayList", "reserve", "zolv_collections_ArrayList_reserve", 1, false},
    {"ArrayList", "operator[]", "zolv_collections_ArrayList_operator_index", 1, false},
    {"ArrayList", "operatorin", "zolv_collections_ArrayList_operator_in", 1, false},
    {"ArrayList", "count", "zolv_collections_ArrayList_count", 1, false},
    {"ArrayList", "indexOf", "zolv_collections_ArrayList_indexOf", 2, false},
    {"ArrayList", "lastIndexOf", "zolv_collections_ArrayList_lastIndexOf", 2, false},
    {"ArrayList", "clear", "zolv_collections_ArrayList_clear", 0, false},
    {"ArrayList", "join", "zolv_collections_ArrayList_join", 1, false},
    {"ArrayList", "sort", "zolv_collections_ArrayList_sort", 0, false},
    {"ArrayList", "sortNew", "zolv_collections_ArrayList_sortNew", 0, false},
    {"ArrayList", "reverse", "zolv_collections_ArrayList_reverse", 0, false},
    {"ArrayList", "reverseNew", "zolv_collections_ArrayList_reverseNew", 0, false},
    {"ArrayList", "shuffle", "zolv_collections_ArrayList_shuffle", 0, false},
    {"ArrayList", "operator+", "zolv_collections_ArrayList_concat", 2, false},
    {"ArrayList", "toString", "zolv_collections_ArrayList_toString", 0, false},
    {"ArrayList", "Generator", "zolv_collections_Generator_range_ctor", 3, true},
    {"ImmutableList", "ImmutableList", "zolv_collections_ImmutableList_ctor", 1, true},
    {"ImmutableList", "operator[]", "zolv_collections_ImmutableList_operator_index", 1, false},
    {"ImmutableList", "indexOf", "zolv_collections_ImmutableList_indexOf", 2, false},
    {"ImmutableList", "lastIndexOf", "zolv_collections_ImmutableList_lastIndexOf", 2, false},
    {"ImmutableList", "sortNew", "zolv_collections_ImmutableList_sortNew", 0, false},
    {"ImmutableList", "toString", "zolv_collections_ImmutableList_toString", 0, false},
    {"Map", "operator[]", "zolv_collections_Map_operator_index", 1, false},
    {"Map", "_reserve", "zolv_collections_Map_reserve", 1, false},
    {"Map", "_tryGet", "zolv_collections_Map_tryGet", 2, false},
    {"Map", "operatorin", "zolv_collections_Map_operator_in", 1, false},
    {"Map", "containsValue", "zolv_collections_Map_containsValue", 1, false},
    {"Map", "remove", "zolv_collections_Map_remove", 1, false},
    {"Map", "clear", "zolv_collections_Map_clear", 0, false},
    {"Map", "keys", "zolv_collections_Map_keys", 0, false},
    {"Map", "values", "zolv_collections_Map_values", 0, false},
    {"Map", "items", "zolv_collections_Map_items", 0, false},
    {"Map", "toString", "zolv_collections_Map_toString", 0, false},
    {"Tuple", "Tuple", "zolv_collections_Tuple_ctor", 1, true},
    {"Tuple", "operator[]", "zolv_collections_Tuple_operator_index", 1, false},
    {"Tuple", "toString", "zolv_collections_Tuple_toString", 0, false},
    {"HashSet", "count", "zolv_collections_HashSet_count", 1, false},
    {"HashSet", "add", "zolv_collections_HashSet_add", 1, false},
    {"HashSet", "_reserve", "zolv_collections_HashSet_reserve", 1, false},
    {"HashSet", "remove", "zolv_collections_HashSet_remove", 1, false},
    {"HashSet", "clear", "zolv_collections_HashSet_clear", 0, false},
    {"HashSet", "operatorin", "zolv_collections_HashSet_operator_in", 1, false},
    {"HashSet", "_items", "zolv_collections_HashSet_items", 0, false},
    {"HashSet", "toString", "zolv_collections_HashSet_toString", 0, false},
    {"RegExMatcher", "find", "zolv_regex_RegExMatcher_find", 0, false},
    {"RegExMatcher", "group", "zolv_regex_RegExMatcher_group", 1, false},
    {"RegExMatcher", "start", "zolv_regex_RegExMatcher_start", 1, false},
    {"RegExMatcher", "end", "zolv_regex_RegExMatcher_end", 1, false},
    {"RegExMatcher", "reset", "zolv_regex_RegExMatcher_reset", 0, false},
};

// Rows are compared by position, so a row inserted in the middle also reports the rows it shifts.
TEST(BuiltinNativeMethodTable, HoldsTheSpecifiedRowsInOrder) {
  const std::vector<BuiltinNativeMethod> &table = builtinNativeMethodTable();
  // This has to stop the test, because the loop below runs to the table's size and would read past
  // the end of kRows if the table were longer.
  ASSERT_EQ(table.size(), std::size(kRows));
  // Adding a row to both lists keeps the check above content, but still has to be confirmed here.
  ASSERT_EQ(table.size(), 72u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // STREQ compares the characters; a plain EXPECT_EQ on C strings would compare addresses. The
    // row numbers in the messages start at 1.
    EXPECT_STREQ(table[i].familyName, kRows[i].family) << "row " << i + 1;
    EXPECT_STREQ(table[i].methodName, kRows[i].method) << "row " << i + 1;
    EXPECT_STREQ(table[i].symbol, kRows[i].symbol) << "row " << i + 1;
    EXPECT_EQ(table[i].arity, kRows[i].arity) << "row " << i + 1;
    EXPECT_EQ(table[i].isConstructor, kRows[i].constructor) << "row " << i + 1;
  }
}

// The type may be qualified, bare or carry type arguments, and each spelling has to lead to the
// same family. For example, zolv.collections.LinkedList<String> with sort and 0 parameters ends at
// the sort symbol of ArrayList.
TEST(BuiltinNativeMethodTable, FindsByFamilyArityAndConstructorFlag) {
  struct Case {
    const char *type;
    const char *method;
    // Has to match exactly: add exists with 1 and 2 parameters, and asking for 3 finds nothing
    // instead of the nearest overload.
    std::uint64_t arity;
    // Part of the key as well: Tuple with one parameter is found as a constructor and not as a
    // method, while toString is not found as a constructor.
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
    // A failed lookup yields an empty symbol, not an error, so misses and hits share one
    // comparison.
    EXPECT_EQ(findBuiltinNativeMethod(c.type, c.method, c.arity, c.constructor), c.symbol)
        << c.type << "." << c.method << "/" << c.arity << (c.constructor ? " (constructor)" : "");
  }
}

// A call counts as native when the receiver's type or the declaring owner leads to a matching row.
// Inventory has no family of its own, so its add is native only in the case whose owner is
// ArrayList.
TEST(BuiltinNativeMethodTable, ReceiverCallsFindTheReceiversFamilyElseTheOwners) {
  struct Case {
    const char *receiver;
    const char *owner;
    const char *method;
    // Becomes the length of the overload's parameter list, from which the lookup has to take the
    // arity: keys is native with 0 parameters and not with 1.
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
    // A new overload for each case keeps anything left from one row out of the next.
    MethodOverload overload;
    overload.parameterTypes.assign(c.parameters, "Object");
    // The first two arguments are null, so these cases have to be decided from the names and the
    // overload alone.
    EXPECT_EQ(findBuiltinNativeMethodForReceiver(nullptr, nullptr, c.receiver, c.owner, c.method, overload), c.native)
        << c.receiver << " / " << c.owner << "." << c.method;
  }
}

// Every symbol is a name of the host table.
TEST(BuiltinNativeMethodTable, EverySymbolIsAHostSymbol) {
  // Both macros turn an entry of the definition file into its quoted name and a comma, so the
  // include expands to the initialiser list of this set. Aliases are included because a row may
  // name one of them just as well.
  const std::set<std::string> host = {
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) #Name,
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes) #Name,
#include "compiler/base/HostSymbols.def"
  };
  // Checks one direction only: a host symbol that no row uses is not reported.
  for (const BuiltinNativeMethod &row : builtinNativeMethodTable())
    EXPECT_TRUE(host.contains(row.symbol)) << row.symbol;
}

// The parameter counts of every "native name(...)" declaration (static ones
// included) in a library source.
std::set<int> declaredParameterCounts(std::istream &source, const std::string &name) {
  // Overloads add up here: a class that declares add with one and with two parameters gives {1,
  // 2}. The set is empty when the name is not declared at all.
  std::set<int> counts;
  // The opening parenthesis belongs to the search text, so add does not match addAll. It is
  // searched literally, which lets names such as operator[] and operator+ pass without escaping.
  const std::string wanted = "native " + name + "(";
  std::string line;
  while (std::getline(source, line)) {
    const std::size_t at = line.find(wanted);
    if (at == std::string::npos) continue;
    // The search text ends with the parenthesis, so its last character is where the parameter list
    // opens.
    const std::size_t open = at + wanted.size() - 1;
    // Takes the text up to the first closing parenthesis of the same line, so a declaration has to
    // keep its parameters on one line and without parentheses inside them.
    const std::string parameters = line.substr(open + 1, line.find(')', open) - open - 1);
    // A list that is empty or blank has no parameters; any other starts at one, and each
    // separating comma adds one.
    int count = parameters.find_first_not_of(' ') == std::string::npos ? 0 : 1;
    // Commas inside type arguments do not separate parameters. For "a as Map<K, V>, b as Int" the
    // count starts at 1, the comma at depth 1 is skipped, and the one at depth 0 makes it 2.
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

// Membership is tested instead of equality because one name can have several declarations: both
// add rows of ArrayList look into the same set, one for 1 and the other for 2.
TEST(BuiltinNativeMethodTable, ArityMatchesTheLibraryDeclaration) {
  const std::string root = std::string(ZOLV_SOURCE_ROOT) + "/lib/zolv/collections/";
  for (const BuiltinNativeMethod &row : builtinNativeMethodTable()) {
    // Copied into a string so that the comparisons below look at the text and not at the pointer.
    const std::string family = row.familyName;
    if (family == "RegExMatcher") continue;  // the matcher's class is not in the library yet
    // A family's natives are declared by its own class; Map's by HashMap.
    std::string file = row.isConstructor ? row.methodName : (family == "Map" ? "HashMap" : family);
    // A constructor is looked up in the file of the class it names: the Generator row opens
    // Generator.zv although its family is ArrayList, and the ArraySync row opens ArraySync.zv.
    std::ifstream source(root + file + ".zv");
    // An unreadable file would otherwise give an empty set and be reported as a wrong arity.
    ASSERT_TRUE(source.good()) << file;
    // Reads the stream to its end, which is why the file is opened again for each row.
    const std::set<int> counts = declaredParameterCounts(source, row.methodName);
    EXPECT_TRUE(counts.contains(row.arity)) << row.methodName << " of " << file << " with " << row.arity;
  }
}

}  // namespace
}  // namespace zolv::compiler
