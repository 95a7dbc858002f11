// The collection and primitive type-name tests of operator and call
// lowering: the families by resolution and by their synchronised and
// generated forms, the arrays of one element type, the reductions of a type
// name to its collection class, the scalar names, the generic class and
// method tests, and the native collection element call.
#include "compiler/codegen/expressions/CollectionFamilyTests.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace collection_family_tests_test {

using namespace zolv::compiler;

// Checks the predicates that classify type names, mostly by running tables of spellings through
// them and comparing each answer with an expected column. Some predicates work on the text alone,
// some get a null Context to pin what they answer without class loading, and the rest get the one
// shared Context that libraryScope parses on first use. Tests on that scope assert it is non-null
// first, then turn written types into instance names with ClassLoader::instantiateTypeName where
// the "__T_" form matters. The last test combines receiver, declaring class, symbol, overload and
// method name into one call record.
TokenPtr positionToken() { return makeToken(nullptr, TokenTypes::IDENTIFIER, "x", 1, 1); }

// The file Context of a program, the library of this tree loadable.
std::shared_ptr<Context> parsedScope(const std::string &source) {
  // Static, so one directory serves every call. The file name is fixed too, so a second program
  // parsed through here would share main.zv with the first.
  static zolv::testing::TempTree directory;
  zolv::testing::useThisTreesLibrary(ZOLV_SOURCE_ROOT "/lib");
  const std::string path = directory.file("main.zv", source).string();
  TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(source), path));
  parser.generateTree();
  // The parser is local and ends with this return; the shared pointer handed back is what keeps
  // the Context alive for the caller.
  return parser.root->context;
}

// A program that imports the collections, parsed once for the tests of
// this file.
const std::shared_ptr<Context> &libraryScope() {
  // The lambda runs once, on the first call from any test, and later calls get the same pointer.
  // Whatever a test loads or instantiates in this Context stays there for the tests that run after
  // it, so no row should rely on a class being absent.
  static const std::shared_ptr<Context> scope = [] {
    // Plain declares an add method but has no collection base, which lets the native call test
    // show that a method name alone does not make a collection element call.
    auto parsed = parsedScope("import zolv.collections\n"
                              "class Bag extends ArrayList<Int>:\n"
                              "    total() as Int:\n"
                              "        return 0\n"
                              "class Plain:\n"
                              "    add(item as Object):\n"
                              "        pass\n");
    // The classes the tests ask about, known to the file's Context.
    for (const char *name : {"zolv.collections.List", "zolv.collections.Map", "zolv.collections.HashMap"}) {
      ClassLoader::ensureClassLoaded(name, parsed, positionToken());
    }
    return parsed;
  }();
  return scope;
}

// Four predicates run over every row, so a row also proves which of them must refuse the name. The
// String test is looser than the text test: it drops type arguments and qualifiers, so
// "my.text.String<Int>" passes it, while the text test takes just the bare name.
TEST(CollectionFamilyTests, ScalarNamesAreExact) {
  struct Case {
    const char *name;
    bool exactInteger;
    bool text;
    bool string;
    bool path;
  };
  // Case and qualification matter here: "int" and "zolv.Int" are not exact integers. The path test
  // accepts the bare names and the zolv.io ones, but not "zolv.Path". "List<String>" is no string,
  // because the name outside the brackets decides.
  const Case cases[] = {
      {"Byte", true, false, false, false},         {"SByte", true, false, false, false},
      {"Short", true, false, false, false},        {"UShort", true, false, false, false},
      {"Int", true, false, false, false},          {"UInt", true, false, false, false},
      {"Long", true, false, false, false},         {"ULong", true, false, false, false},
      {"int", false, false, false, false},         {"Int32", false, false, false, false},
      {"zolv.Int", false, false, false, false},    {"Char", false, true, false, false},
      {"CodeUnit", false, true, false, false},     {"Boolean", false, false, false, false},
      {"Double", false, false, false, false},      {"String", false, true, true, false},
      {"zolv.String", false, false, true, false},  {"my.text.String<Int>", false, false, true, false},
      {"string", false, false, false, false},      {"Strings", false, false, false, false},
      {"List<String>", false, false, false, false}, {"Path", false, false, false, true},
      {"FilePath", false, false, false, true},     {"FolderPath", false, false, false, true},
      {"zolv.io.Path", false, false, false, true}, {"zolv.io.FilePath", false, false, false, true},
      {"zolv.io.FolderPath", false, false, false, true}, {"zolv.Path", false, false, false, false},
      {"path", false, false, false, false},        {"", false, false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isExactIntegerTypeName(c.name), c.exactInteger) << c.name;
    EXPECT_EQ(isTextTypeName(c.name), c.text) << c.name;
    EXPECT_EQ(isStringTypeName(std::string(c.name)), c.string) << c.name;
    EXPECT_EQ(isPathTypeName(c.name), c.path) << c.name;
  }
  struct IrCase {
    const char *type;
    bool primitive;
  };
  // Of these IR types double, i64 and i1 count as primitive; float and i32 do not. The match is
  // exact: "i64 " with its trailing blank fails, which is why the failure message puts the type in
  // quotes.
  const IrCase irCases[] = {{"double", true}, {"i64", true}, {"i1", true},    {"i8*", false},   {"float", false},
                            {"i32", false},   {"ptr", false}, {"void", false}, {"i64 ", false}, {"", false}};
  for (const IrCase &c : irCases) EXPECT_EQ(isPrimitiveIRType(c.type), c.primitive) << "'" << c.type << "'";
}

// The arguments are what lies between the first "<" and the last ">", trimmed. For "Map<String,
// List<Int>>" that keeps the inner brackets and gives "String, List<Int>".
TEST(CollectionFamilyTests, GenericArgumentText) {
  struct Case {
    const char *name;
    const char *arguments;
  };
  // Unbalanced text gives an empty result, not an error. In "Int>List<Int" the last ">" stands
  // before the first "<", so there is nothing between them. An empty result therefore does not
  // tell "List<>" from "Int".
  const Case cases[] = {
      {"Map<String, List<Int>>", "String, List<Int>"},
      {"List<Int>", "Int"},
      {"  List<  Int  >  ", "Int"},
      {"List<Int", ""},
      {"Int>List<", ""},
      {"Int>List<Int", ""},
      {"List<>", ""},
      {"Int", ""},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(genericArgumentText(c.name), c.arguments) << "'" << c.name << "'";
}

// The name is cut at "<" or at "__T_" and trimmed, then a known collection gets its package. Both
// functions take the text alone, with no Context or token, so an instance name such as
// "HashSet__T_Int" reduces like a written one.
TEST(CollectionFamilyTests, BuiltinCollectionQualifiedNames) {
  struct Case {
    const char *name;
    const char *qualified;
    bool mapFamily;
  };
  // NDArray maps to zolv.math, not zolv.collections, and a name that is already qualified is not
  // prefixed twice. An unknown class such as Box comes back bare, so a result without a package
  // means "not built in". "__T_" has nothing before the cut and yields the empty name.
  const Case cases[] = {
      {"Map<String, Int>", "zolv.collections.Map", true},
      {"  HashMap<K,V>  ", "zolv.collections.HashMap", true},
      {"HashMap <K, V>", "zolv.collections.HashMap", true},
      {"HashSet__T_Int", "zolv.collections.HashSet", false},
      {"SortedMapSync__T_String__Int", "zolv.collections.SortedMapSync", true},
      {"zolv.collections.ArrayList<Int>", "zolv.collections.ArrayList", false},
      {"NDArray<Double>", "zolv.math.NDArray", false},
      {"Box<Int>", "Box", false},
      {"Box__T_Int", "Box", false},
      {"Tuple<Int, String>", "zolv.collections.Tuple", false},
      {"__T_", "", false},
      {"", "", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(builtinCollectionQualifiedName(c.name), c.qualified) << "'" << c.name << "'";
    EXPECT_EQ(isMapFamilyDescriptorName(c.name), c.mapFamily) << "'" << c.name << "'";
  }
}

// Every call passes a null Context, so these answers come from the spelling. They fix what
// lowering gets when no scope is at hand.
TEST(CollectionFamilyTests, FamiliesWithoutAContext) {
  const TokenPtr token = positionToken();
  struct Case {
    const char *name;
    bool arrayListLike;
    bool hashSetLike;
    bool array;
  };
  // The base name must match as a whole: "MyArrayListSync" has the right ending and
  // "ArrayListSyncs" the right beginning, and both are refused. A package in front, or "<" or
  // "__T_" behind, does not hinder the match, even with nothing after "__T_".
  const Case cases[] = {
      {"ArrayListSync__T_", true, false, false},
      {"zolv.collections.ArrayListSync", true, false, false},
      {"ArrayListSync__T_Int", true, false, false},
      {"LinkedList<Int>", true, false, false},
      {"MyArrayListSync", false, false, false},
      {"ArrayListSyncs", false, false, false},
      {"HashSetSync__T_Int", false, true, false},
      {"zolv.collections.HashSetSync<Int>", false, true, false},
      {"HashSetSyncX", false, false, false},
      {"Array<Int>", false, false, true},
      {"ArraySync", false, false, true},
      {"Map<String, Int>", false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isArrayListLikeType(nullptr, token, c.name), c.arrayListLike) << c.name;
    EXPECT_EQ(isHashSetLikeType(nullptr, token, c.name), c.hashSetLike) << c.name;
    EXPECT_EQ(lambdaIsArrayType(nullptr, token, c.name), c.array) << c.name;
  }
  // The tests whose rule needs the class loader answer false; the table's
  // Map test answers all the same.
  EXPECT_FALSE(lambdaIsImmutableListType(nullptr, token, "zolv.collections.ImmutableList"));
  EXPECT_FALSE(isMapFamilyTypeName(nullptr, token, "zolv.collections.Map"));
  EXPECT_TRUE(isMapFamilyDescriptorName("zolv.collections.Map"));
  EXPECT_FALSE(isArrayOfElementType(nullptr, token, "Char[]", "CodeUnit"));
  // The bracket form can be answered from its text, so this holds without a Context, and the false
  // for "Char[]" above comes from the differing element type.
  EXPECT_TRUE(isArrayOfElementType(nullptr, token, "CodeUnit[]", "CodeUnit"));
  EXPECT_FALSE(isConcreteGenericClassType(nullptr, token, "ArrayList<Int>"));
  EXPECT_FALSE(hasGenericMethodResolved(nullptr, token, "wrap", "Box"));
}

// The same families, now with a Context in which the names resolve. No row is true in more than
// one column, so each also checks that the families do not overlap.
TEST(CollectionFamilyTests, FamiliesByResolution) {
  const auto &scope = libraryScope();
  ASSERT_TRUE(scope);
  const TokenPtr token = positionToken();
  struct Case {
    const char *name;
    bool arrayList;
    bool hashSet;
    bool immutableList;
    bool map;
  };
  // The families are not symmetric about their general types: Map<String, Int> counts as a map,
  // yet List<Int> does not count as an array list, and ImmutableList has a column of its own.
  // LinkedListSync belongs with ArrayList.
  const Case cases[] = {
      {"ArrayList<Int>", true, false, false, false},
      {"LinkedListSync<String>", true, false, false, false},
      {"HashSet<Int>", false, true, false, false},
      {"ImmutableList<Int>", false, false, true, false},
      {"zolv.collections.ImmutableList", false, false, true, false},
      {"HashMap<String, Int>", false, false, false, true},
      {"SortedMapSync<String, Int>", false, false, false, true},
      {"Map<String, Int>", false, false, false, true},
      {"List<Int>", false, false, false, false},
      {"Plain", false, false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(lambdaIsArrayListType(scope, token, c.name), c.arrayList) << c.name;
    EXPECT_EQ(lambdaIsHashSetType(scope, token, c.name), c.hashSet) << c.name;
    EXPECT_EQ(lambdaIsImmutableListType(scope, token, c.name), c.immutableList) << c.name;
    EXPECT_EQ(lambdaIsMapType(scope, token, c.name), c.map) << c.name;
  }
}

TEST(CollectionFamilyTests, ArraysOfOneElementType) {
  const auto &scope = libraryScope();
  ASSERT_TRUE(scope);
  const TokenPtr token = positionToken();
  // Instance names are taken from the class loader and not typed in, so the rows follow its naming
  // scheme if that changes.
  const std::string codeUnits = ClassLoader::instantiateTypeName("Array<CodeUnit>", scope, token);
  const std::string chars = ClassLoader::instantiateTypeName("Array<Char>", scope, token);
  const std::string list = ClassLoader::instantiateTypeName("ArrayList<CodeUnit>", scope, token);
  // Fatal on purpose: if the loader returned the written form, the instance rows below would test
  // a different spelling from the one they are meant for.
  ASSERT_NE(codeUnits.find("__T_"), std::string::npos) << codeUnits;
  struct Case {
    std::string name;
    bool codeUnitArray;
  };
  // Both the class and the element must fit. The Array<Char> instance has the wrong element, the
  // ArrayList<CodeUnit> instance the wrong class. The generic spelling
  // "zolv.collections.Array<CodeUnit>" is refused as well: the forms accepted here are the
  // brackets and the instance name.
  const Case cases[] = {
      {"CodeUnit[]", true}, {"zolv.CodeUnit[]", true}, {"Char[]", false},   {"CodeUnit", false},
      {codeUnits, true},    {chars, false},            {list, false},       {"zolv.collections.Array<CodeUnit>", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isArrayOfElementType(scope, token, c.name, "CodeUnit"), c.codeUnitArray) << c.name;
  // The name refused above is accepted for its own element type, so that refusal was about the
  // element and not about a failure to read the instance name.
  EXPECT_TRUE(isArrayOfElementType(scope, token, chars, "Char"));
}

// Several classes reduce to one family name, so callers can compare a single string. The Context
// is needed to resolve the name before it is reduced.
TEST(CollectionFamilyTests, CanonicalCollectionTypeNames) {
  const auto &scope = libraryScope();
  ASSERT_TRUE(scope);
  const TokenPtr token = positionToken();
  struct Case {
    std::string name;
    const char *canonical;
  };
  // HashMap and SortedMapSync become Map, LinkedList becomes ArrayList and the Sync forms lose
  // their suffix, while Set and HashSet stay apart. The two instance names must give the same
  // result as their written spellings.
  const Case cases[] = {
      {"Map<String, Int>", "zolv.collections.Map"},
      {"HashMap<zolv.String, Int>", "zolv.collections.Map"},
      {"SortedMapSync<String, Int>", "zolv.collections.Map"},
      {"Int[]", "zolv.collections.Array"},
      {"Map<String, Int>[]", "zolv.collections.Array"},  // an array of maps, not a map
      {"ArraySync<Int>", "zolv.collections.Array"},
      {"Tuple<Int, String>", "zolv.collections.Tuple"},
      {"HashSetSync<Int>", "zolv.collections.HashSet"},
      {"Set<Int>", "zolv.collections.Set"},
      {"LinkedList<Int>", "zolv.collections.ArrayList"},
      {"ImmutableList<Int>", "zolv.collections.ImmutableList"},
      {ClassLoader::instantiateTypeName("HashMap<String, Int>", scope, token), "zolv.collections.Map"},
      {ClassLoader::instantiateTypeName("Array<Double>", scope, token), "zolv.collections.Array"},
      {"Nowhere.Thing", "Nowhere.Thing"},  // not resolved: reduced as written
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(canonicalCollectionTypeName(scope, token, c.name), c.canonical) << c.name;
}

TEST(CollectionFamilyTests, GenericClassesAndMethods) {
  const auto &scope = libraryScope();
  ASSERT_TRUE(scope);
  const TokenPtr token = positionToken();
  struct Case {
    const char *name;
    bool concrete;
  };
  // Type arguments and a concrete class are both required: "ArrayList" lacks the arguments, and
  // List<Int> and Map<String, Int> have them but name no concrete class.
  const Case cases[] = {
      {"ArrayList<Int>", true},           {"HashMap<String, Int>", true}, {"List<Int>", false},
      {"Map<String, Int>", false},        {"ArrayList", false},           {"Int", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isConcreteGenericClassType(scope, token, c.name), c.concrete) << c.name;

  // A Context filled by hand, so the answers depend on these two declarations and not on the
  // library. The class is declared before the method that belongs to it.
  auto box = std::make_shared<Context>(nullptr);
  box->declareClass("Box", "", false, false, false);
  box->declareGenericMethod("Box", "wrap", "box.zv", 1, {GenericParameterEntry{"T", "", "", false}}, {"value"}, {"T"},
                            {}, "Box", true, false, false, -1, 0, {false}, false, -1, {'v'});
  EXPECT_TRUE(hasGenericMethodResolved(box, token, "wrap", "Box"));
  EXPECT_FALSE(hasGenericMethodResolved(box, token, "unwrap", "Box"));
  // The method name alone finds nothing; without a class name the lookup fails although wrap is
  // declared in this Context.
  EXPECT_FALSE(hasGenericMethodResolved(box, token, "wrap", ""));
}

// A call must pass a gate and then match a family. The gate opens for a native overload, a generic
// collection instance or a fitting native symbol; after that the family must be array list or hash
// set and the method one that takes part.
TEST(CollectionFamilyTests, NativeCollectionElementCalls) {
  const auto &scope = libraryScope();
  ASSERT_TRUE(scope);
  const TokenPtr token = positionToken();
  // Differs from compiled in isNative alone, so a pair of rows that swaps the two overloads
  // isolates the effect of that flag.
  MethodOverload native;
  native.isNative = true;
  const MethodOverload compiled;
  const std::string listOfInt = ClassLoader::instantiateTypeName("ArrayList<Int>", scope, token);
  ASSERT_NE(listOfInt.find("__T_"), std::string::npos) << listOfInt;
  // The text in what is printed on failure, and it gives the reason for the row. The overload is a
  // plain pointer because null is a case of its own; the two it may point to live to the end of
  // the test.
  struct Case {
    const char *what;
    std::shared_ptr<Context> context;
    std::string symbol;
    const MethodOverload *overload;
    std::string receiver;
    std::string owner;
    std::string method;
    bool element;
  };
  const std::string list = "zolv.collections.ArrayList";
  const std::string set = "zolv.collections.HashSet";
  // Compare the two add rows on list: with native the answer is true, with a null overload false,
  // since the uninstantiated name does not open the gate itself. The listOfInt rows put the
  // instance first in the receiver and then in the declaring class, and either place is enough.
  // Plain with the ArrayList symbol is true because the symbol supplies both gate and family.
  const Case cases[] = {
      {"remove, neither native nor generic: the gate fails", scope, "", &compiled, list, list, "remove", false},
      {"add of a native overload", scope, "", &native, list, list, "add", true},
      {"count of a native overload", scope, "", &native, list, list, "count", true},
      {"operatorin on a HashSet", scope, "", &native, set, set, "operatorin", true},
      {"remove on a HashSetSync", scope, "", &native, "zolv.collections.HashSetSync", set, "remove", true},
      {"indexOf takes no element here", scope, "", &native, list, list, "indexOf", false},
      {"an Array is neither family", scope, "", &native, "zolv.collections.Array", "zolv.collections.Array", "count",
       false},
      {"a class of the program", scope, "", &native, "Plain", "Plain", "add", false},
      {"the ArrayList symbol opens the gate and names the family", scope, "zolv_collections_ArrayList_remove",
       &compiled, "Plain", "Plain", "remove", true},
      {"the HashSet symbol likewise", scope, "zolv_collections_HashSet_add", &compiled, "Plain", "Plain", "add", true},
      {"a symbol of another family opens nothing", scope, "zolv_collections_Array_count", &compiled, list, list, "count",
       false},
      {"a generic instance with native methods", scope, "", &compiled, listOfInt, "zolv.collections.List", "add", true},
      {"the declaring class is the instance", scope, "", &compiled, "zolv.collections.List", listOfInt, "remove", true},
      {"no overload counts as not native", scope, "", nullptr, list, list, "add", false},
      {"the synchronised instance name without a Context", nullptr, "", &native, "ArrayListSync__T_Int", "", "add",
       true},
  };
  for (const Case &c : cases) {
    // A fresh record for each row, so no field carries over from the row before.
    NativeCollectionElementCall call;
    call.context = c.context;
    call.token = token;
    call.nativeSymbol = c.symbol;
    call.overload = c.overload;
    call.receiverType = c.receiver;
    call.declaringClass = c.owner;
    call.methodName = c.method;
    EXPECT_EQ(isNativeCollectionElementCall(call), c.element) << c.what;
  }
}

} // namespace collection_family_tests_test
