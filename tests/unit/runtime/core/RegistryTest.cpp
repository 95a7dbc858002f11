/*
 * Checks the type registry from registration to query: how records are keyed and found, when
 * cached answers are dropped, and what the query natives hand back. Most tests register types
 * through the natives under fresh names, then look a record up or copy it out under the registry
 * lock and compare its fields. The registry, its generation counter and the batch depth are shared
 * by the tests, so generations are compared with a value read beforehand and each opened batch is
 * closed again. Tests that replace the runtime seams save them first and put them back at the end.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/reflection/QueryNatives.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

using testing::uniqueName;

// Goes through the full lookup, which also tries aliases, generic bases and simple names. The lock
// is held for the search alone.
RuntimeTypeRecord *lookup(const std::string &name) {
  RegistryLock lock;
  return findRuntimeType(name);
}

// Uses the exact name and copies under the lock, so the copy keeps its values when the type is
// registered again later. A missing type gives an empty record, which looks the same as a type
// without members.
RuntimeTypeRecord copyOfRecord(const std::string &name) {
  RegistryLock lock;
  RuntimeTypeRecord *record = findRuntimeTypeByName(name);
  return record == nullptr ? RuntimeTypeRecord{} : *record;
}

TEST(RegistryTest, TypeIdsAreGivenOnceAndKeptAcrossReRegistration) {
  const std::string first = uniqueName("app.First");
  const std::string second = uniqueName("app.Second");
  // A null full name falls back to the name itself, and a null super type is kept as empty text.
  Reflection_registerType(first.c_str(), nullptr, 1, nullptr);
  Reflection_registerType(second.c_str(), nullptr, 2, nullptr);
  const RuntimeTypeRecord a = copyOfRecord(first);
  const RuntimeTypeRecord b = copyOfRecord(second);
  // Ids begin at 1, which leaves 0 free to mean that there is no type.
  EXPECT_GE(a.typeId, 1);
  EXPECT_EQ(b.typeId, a.typeId + 1);
  EXPECT_EQ(a.fullName, first);
  EXPECT_EQ(a.superName, "");

  // Fills the record with parts of both sorts: the display name outlives a new registration, while
  // methods, ancestors and annotations are dropped by it.
  Reflection_registerTypeDisplay(first.c_str(), "Shown", "app.Shown");
  Reflection_registerMethod(first.c_str(), "run", nullptr, 0);
  Reflection_registerTypeAncestor(first.c_str(), "app.Base");
  Reflection_registerAnnotation("type", first.c_str(), nullptr, "Marker");
  Reflection_registerType(first.c_str(), "app.FirstFull", 9, "app.Base");
  const RuntimeTypeRecord again = copyOfRecord(first);
  // The id belongs to the name and not to one registration, so ids handed out earlier stay good.
  EXPECT_EQ(again.typeId, a.typeId);
  EXPECT_EQ(again.fullName, "app.FirstFull");
  EXPECT_EQ(again.superName, "app.Base");
  EXPECT_EQ(again.flags, 9);
  EXPECT_EQ(again.displayName, "Shown");
  EXPECT_TRUE(again.methods.empty());
  EXPECT_TRUE(again.ancestors.empty());
  EXPECT_TRUE(again.annotations.empty());
  // The old full name no longer leads to the record.
  RegistryLock lock;
  // The record itself is still stored under this name; only the alias, which follows the full
  // name, has moved.
  EXPECT_EQ(findRuntimeTypeByAlias(first), nullptr);
  EXPECT_NE(findRuntimeTypeByAlias("app.FirstFull"), nullptr);
}

TEST(RegistryTest, TheAliasOfAFullNameIsTheLaterRecord) {
  const std::string shared = uniqueName("app.Shared");
  const std::string first = uniqueName("First");
  const std::string second = uniqueName("Second");
  Reflection_registerType(first.c_str(), shared.c_str(), 0, nullptr);
  Reflection_registerType(second.c_str(), shared.c_str(), 0, nullptr);
  {
    RegistryLock lock;
    ASSERT_NE(findRuntimeTypeByAlias(shared), nullptr);
    // Two records may share a full name. Both remain, and the alias leads to the one registered
    // last.
    EXPECT_EQ(findRuntimeTypeByAlias(shared)->name, second);
  }
  // Re-registering the first under another full name keeps the second's alias.
  Reflection_registerType(first.c_str(), (shared + "X").c_str(), 0, nullptr);
  RegistryLock lock;
  // Giving up a full name may remove only an alias that still leads to the same record; here it
  // leads to the second one.
  EXPECT_EQ(findRuntimeTypeByAlias(shared)->name, second);
}

TEST(RegistryTest, LookupsCacheMissesUntilARegistration) {
  const std::string name = uniqueName("app.Later");
  // Asked twice so that the second miss can come from the cache. The registration below has to
  // drop that miss, or the type would stay unfound.
  EXPECT_EQ(lookup(name), nullptr);
  EXPECT_EQ(lookup(name), nullptr);
  Reflection_registerType(name.c_str(), nullptr, 0, nullptr);
  ASSERT_NE(lookup(name), nullptr);
  EXPECT_EQ(lookup(name)->name, name);
  EXPECT_EQ(typeIdForName(name), lookup(name)->typeId);
}

TEST(RegistryTest, BatchesDeferTheSnapshotAndInvalidationToTheOutermostEnd) {
  Reflection_endRegistrationBatch();  // at depth 0: nothing
  // An end without a begin must not take the depth below zero, or the next batch would not count
  // as open.
  EXPECT_EQ(registrationBatchDepth().load(), 0);
  const std::uint64_t generation = registryGeneration();
  const std::string name = uniqueName("app.Batched");
  // Opened twice, so that the inner end can be told from the outermost one.
  Reflection_beginRegistrationBatch();
  Reflection_beginRegistrationBatch();
  Reflection_registerType(name.c_str(), nullptr, 0, nullptr);
  // Found during the batch by a full search, but not through the snapshot.
  ASSERT_NE(lookup(name), nullptr);
  // Ids are read through the snapshot, which is not rebuilt while a batch is open, so 0 is the
  // answer although the record exists.
  EXPECT_EQ(typeIdForName(name), 0);
  Reflection_endRegistrationBatch();
  // The inner end only lowers the depth; snapshot and generation stay as they were.
  EXPECT_EQ(typeIdForName(name), 0);
  EXPECT_EQ(registryGeneration(), generation);
  Reflection_endRegistrationBatch();
  EXPECT_NE(typeIdForName(name), 0);
  // The whole batch moves the generation by one step, at its outermost end.
  EXPECT_EQ(registryGeneration(), generation + 1);
  EXPECT_EQ(registrationBatchDepth().load(), 0);
}

TEST(RegistryTest, FullLookupStages) {
  // The bare suffix is made once and put into several names, so that names derived from one
  // another still fit together.
  const std::string suffix = uniqueName("");
  // A fixed name, because the "Bool" query below has to lead to this very type.
  const std::string boolean = "zolv.Boolean";
  Reflection_registerType(boolean.c_str(), nullptr, 0, nullptr);
  const std::string box = "app.Box" + suffix;
  Reflection_registerType(box.c_str(), nullptr, 0, nullptr);
  // A generic instance is stored under an encoded name; the two display forms registered next are
  // what lets it be found as Pair<Int>.
  const std::string instance = "Pair" + suffix + "__T_Int";
  Reflection_registerType(instance.c_str(), nullptr, 0, nullptr);
  Reflection_registerTypeDisplay(instance.c_str(), ("Pair" + suffix + "<Int>").c_str(),
                                 ("app.Pair" + suffix + "<zolv.Int>").c_str());
  struct Case {
    std::string query;
    std::string found;  // empty: none
  };
  // Each row needs another stage. " Bool " is trimmed and read as Boolean, "app.Box<zolv.String>"
  // falls back to its generic base, "Box" is found as a unique simple name, and the two Pair forms
  // match the display texts of the instance.
  const Case cases[] = {
      {" Bool ", boolean},
      {box, box},
      {box + "<zolv.String>", box},
      {"Box" + suffix, box},
      {"app.Pair" + suffix + "<zolv.Int>", instance},
      {"Pair" + suffix + "<Int>", instance},
      {"app.Missing" + suffix, ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    RuntimeTypeRecord *record = lookup(c.query);
    EXPECT_EQ(record == nullptr ? std::string() : record->name, c.found) << c.query;
  }
  RegistryLock lock;
  // Id 0 belongs to no type, and a null name is answered with null instead of being read.
  EXPECT_EQ(findRuntimeTypeById(0), nullptr);
  EXPECT_EQ(findRuntimeTypeByName(static_cast<const char *>(nullptr)), nullptr);
}

TEST(RegistryTest, UniqueSimpleNamesAndAmbiguity) {
  const std::string simple = uniqueName("Twin");
  Reflection_registerType(("a." + simple).c_str(), nullptr, 0, nullptr);
  {
    RegistryLock lock;
    // With one type of this simple name, the name alone is enough to find it.
    ASSERT_NE(findUniqueTypeBySimpleName(simple), nullptr);
  }
  Reflection_registerType(("b." + simple).c_str(), nullptr, 0, nullptr);
  RegistryLock lock;
  // A second package brings in the same simple name. The lookup then answers nothing instead of
  // choosing one of them.
  EXPECT_EQ(findUniqueTypeBySimpleName(simple), nullptr);
  EXPECT_EQ(findUniqueTypeBySimpleName(""), nullptr);
}

TEST(RegistryTest, AScriptClassAndALibraryClassOfOneSimpleNameKeepTheirRecords) {
  // Registered in both orders; each registration runs again afterwards, as a
  // second unit's registration of the same class would.
  for (const bool libraryFirst : {true, false}) {
    SCOPED_TRACE(libraryFirst ? "library first" : "script first");
    const std::string simple = uniqueName("Logger");
    // The simple name of the library class equals the script class's whole name, which is the case
    // where one could take the other's record.
    const std::string library = "zolv.logging." + simple;
    const auto registerLibrary = [&] {
      Reflection_registerType(library.c_str(), library.c_str(), 0, nullptr);
      Reflection_registerField(library.c_str(), "sink", "String", 0);
    };
    const auto registerScript = [&] {
      Reflection_registerType(simple.c_str(), simple.c_str(), 0, nullptr);
      Reflection_registerField(simple.c_str(), "count", "Int", 8);
    };
    // The order matters because the first class registered might otherwise be found under the
    // second one's name and be overwritten.
    if (libraryFirst) {
      registerLibrary();
      registerScript();
    } else {
      registerScript();
      registerLibrary();
    }
    // Registering again starts a type's field list over, so the field counts checked below stay at
    // 1 instead of growing to 2.
    registerLibrary();
    registerScript();
    struct Case {
      std::string query;
      std::string found;
    };
    // The exact key first: the simple name is the script's own class.
    const Case cases[] = {{simple, simple}, {library, library}, {" " + simple + " ", simple}};
    for (const Case &c : cases) {
      RuntimeTypeRecord *record = lookup(c.query);
      EXPECT_EQ(record == nullptr ? std::string() : record->name, c.found) << c.query;
    }
    const RuntimeTypeRecord script = copyOfRecord(simple);
    const RuntimeTypeRecord logging = copyOfRecord(library);
    // One field each, with the right name, shows that neither class's fields ended up in the
    // other's record.
    ASSERT_EQ(script.fields.size(), 1u);
    ASSERT_EQ(logging.fields.size(), 1u);
    EXPECT_EQ(script.fields[0].name, "count");
    EXPECT_EQ(logging.fields[0].name, "sink");
    EXPECT_NE(script.typeId, logging.typeId);
  }
  // Without a class of its own under the simple name, the simple name finds
  // the one class of that name registered under a package.
  const std::string alone = uniqueName("Solo");
  Reflection_registerType(("zolv.logging." + alone).c_str(), nullptr, 0, nullptr);
  RuntimeTypeRecord *record = lookup(alone);
  // The same kind of query that found the script class above now has no exact key and goes on to
  // the simple-name stage.
  EXPECT_EQ(record == nullptr ? std::string() : record->name, "zolv.logging." + alone);
}

TEST(RegistryTest, LookupsNeverLockTheRegistryTwice) {
  const std::string name = uniqueName("Held");
  Reflection_registerType(("app." + name).c_str(), nullptr, 0, nullptr);
  // Held to the end of the test, so the calls below run with the lock already taken by this
  // thread.
  RegistryLock outer;
  // Each of these reaches a registry read that locks when not already held.
  EXPECT_EQ(normalizeRuntimeTypeName(name), "app." + name);
  EXPECT_EQ(packageOfSimpleTypeName(name), "app");
  EXPECT_STREQ(Zolv_objectTypeName(Zolv_allocObject(("app." + name).c_str())), ("app." + name).c_str());
  EXPECT_NE(typeIdForName("app." + name), 0);
  // The nested reads must not release the lock their caller holds.
  EXPECT_TRUE(RegistryLock::heldByThisThread());
}

TEST(RegistryTest, NativeSymbolsResolveHostFirst) {
  RuntimeSeams &seams = runtimeSeams();
  // The seams are shared by the whole process, so this copy is put back at the end of the test.
  const RuntimeSeams saved = seams;
  // Static so that the lambdas can use them without a capture. Their addresses tell which lookup
  // answered.
  static int hostValue = 0;
  static int jitValue = 0;
  seams.lookupHostRuntimeSymbol = [](const char *name) -> void * {
    return std::string_view(name) == "Zolv_shared" ? &hostValue : nullptr;
  };
  seams.lookupJitSymbol = [](const char *name) -> void * {
    const std::string_view text(name);
    return text == "Zolv_shared" || text == "jit_only" ? &jitValue : nullptr;
  };
  EXPECT_EQ(resolveNativeSymbol(""), nullptr);
  EXPECT_EQ(resolveNativeSymbol(nullptr), nullptr);
  // Both lookups know this name; getting the host's address shows that the host is asked first.
  EXPECT_EQ(resolveNativeSymbol("Zolv_shared"), &hostValue);
  // The host lookup returns null for this name, which passes the question on to the other lookup.
  EXPECT_EQ(resolveNativeSymbol("jit_only"), &jitValue);
  // Neither replaced lookup knows this name, so it is found among the runtime's own symbols.
  EXPECT_EQ(resolveNativeSymbol("Zolv_gcAlloc"), reinterpret_cast<void *>(&Zolv_gcAlloc));
  EXPECT_EQ(resolveNativeSymbolThunk("no_such_symbol_anywhere"), nullptr);
  seams = saved;
}

TEST(RegistryTest, DescriptorRowsAreSeventyTwoBytes) {
  // The layout is fixed: seven 8-byte pointers fill bytes 0 to 55, and four 32-bit values follow
  // at 56, 60, 64 and 68, which makes 72. A field added, widened or moved shows up here.
  EXPECT_EQ(sizeof(ReflectionDescriptor), 72u);
  EXPECT_EQ(offsetof(ReflectionDescriptor, flags), 56u);
  EXPECT_EQ(offsetof(ReflectionDescriptor, kind), 68u);
}

TEST(RegistryTest, EncodedParameterLists) {
  struct Case {
    const char *text;
    bool ok;
    std::vector<std::pair<std::string, std::string>> parameters;
  };
  // Names and types alternate, each preceded by its length in bytes and a colon: "1:a3:Int" is the
  // name a and the type Int. Lengths count bytes and not characters, so the two-byte letter needs
  // a 2. In "2:a3:Int" the name swallows "a3" and no length is left before the next colon.
  // "1:a9:Int" asks for nine bytes where three remain, and the last row's length overflows.
  const Case cases[] = {
      {nullptr, true, {}},
      {"", true, {}},
      {"1:a3:Int5:items12:List<String>", true, {{"a", "Int"}, {"items", "List<String>"}}},
      {"0:3:Int", true, {{"", "Int"}}},
      {"1:a0:", true, {{"a", ""}}},
      {"2:\xc3\xa9" "3:Int", true, {{"\xc3\xa9", "Int"}}},
      {"1:a", false, {}},
      {"x:a3:Int", false, {}},
      {":a3:Int", false, {}},
      {"2:a3:Int", false, {}},
      {"1:a9:Int", false, {}},
      {"1:a3:Int1", false, {}},
      {"99999999999999999999:a", false, {}},
  };
  for (const Case &c : cases) {
    // Starts with an old entry, so the rows that expect an empty list also show that the parser
    // clears its output, on failure too.
    std::vector<RuntimeParameterRecord> parsed{RuntimeParameterRecord{"stale", "", {}}};
    EXPECT_EQ(parseEncodedParameterList(c.text, parsed), c.ok) << (c.text ? c.text : "null");
    std::vector<std::pair<std::string, std::string>> got;
    for (const RuntimeParameterRecord &p : parsed) got.emplace_back(p.name, p.type);
    EXPECT_EQ(got, c.parameters) << (c.text ? c.text : "null");
  }
}

TEST(RegistryTest, RegistrationNativesPickTheirTargets) {
  const std::string type = uniqueName("app.Target");
  const char *t = type.c_str();
  Reflection_registerType(t, nullptr, 0, nullptr);
  Reflection_registerMethod(t, "run", nullptr, 0);
  Reflection_registerMethodParameter(t, "run", "a", "Int");
  // A second "run" is added beside the first. From here on, parameters, arity and method
  // annotations given by name go to this later one.
  Reflection_registerMethod(t, "run", "Int", 0);
  Reflection_registerMethodParameter(t, "run", "x", nullptr);
  Reflection_registerMethodArity(t, "run", 1, 2);
  Reflection_registerAnnotation("method", t, "run", "Fast");
  Reflection_registerAnnotationArgument("method", t, "run", "Fast", "level", nullptr, "Int");
  // The exception to that rule: the annotation names a parameter, so it goes to the overload that
  // has an "a", which is the first.
  Reflection_registerMethodParameterAnnotation(t, "run", "a", "NotNull");
  Reflection_registerConstructor(t, 4);
  // One constructor exists, at index 0, so -1 and 1 both miss it and the annotations are dropped
  // without an error.
  Reflection_registerConstructorAnnotation(t, -1, "Ignored");
  Reflection_registerConstructorAnnotation(t, 1, "Ignored");
  Reflection_registerConstructorParameter(t, 0, "size", "Int");
  Reflection_registerConstructorParameterAnnotation(t, 0, "size", "Min");
  Reflection_registerConstructorParameterAnnotationArgument(t, 0, "size", "Min", "value", "1", "Int");
  // Bit 0x2000 marks a getter and 0x8000 a native property; 0x1000 is bit 12, kept under that
  // name. Bit 0x4000, used for the next property, marks a setter.
  Reflection_registerProperty(t, "x", "Double", 0x1000 | 0x2000 | 0x8000);
  static int setter = 0;
  Reflection_registerPropertyDescriptor(t, "y", nullptr, 0x4000, nullptr, &setter);
  Reflection_registerField(t, "count", nullptr, 2);
  Reflection_registerAnnotation("field", t, "count", "Transient");
  // The kind of target is not a known one, so this annotation goes nowhere, although both the type
  // and the field exist.
  Reflection_registerAnnotation("weird", t, "count", "Lost");
  Reflection_registerTypeDisplay(t, nullptr, nullptr);

  const RuntimeTypeRecord record = copyOfRecord(type);
  ASSERT_EQ(record.methods.size(), 2u);
  // A missing return type becomes Void, while a missing parameter or property type stays empty
  // text.
  EXPECT_EQ(record.methods[0].returnType, "Void");
  // The arity call went to the later overload, so this one still holds -1, the mark of an arity
  // that was never given.
  EXPECT_EQ(record.methods[0].minArity, -1);
  EXPECT_EQ(record.methods[1].minArity, 1);
  EXPECT_EQ(record.methods[1].maxArity, 2);
  EXPECT_TRUE(record.methods[0].annotations.empty());
  ASSERT_EQ(record.methods[1].annotations.size(), 1u);
  ASSERT_EQ(record.methods[1].annotations[0].arguments.size(), 1u);
  EXPECT_EQ(record.methods[1].annotations[0].arguments[0].value, "");
  EXPECT_EQ(record.methods[1].parameters[0].type, "");
  // Only the first overload has a parameter a.
  ASSERT_EQ(record.methods[0].parameters[0].annotations.size(), 1u);
  EXPECT_EQ(record.methods[0].parameters[0].annotations[0].name, "NotNull");
  ASSERT_EQ(record.constructors.size(), 1u);
  // The record keeps -1 although a parameter was registered. The arity queries answer with the
  // number of parameters in that case, as QueriesWalkTheRegistry shows.
  EXPECT_EQ(record.constructors[0].minArity, -1);
  EXPECT_EQ(record.constructors[0].maxArity, -1);
  EXPECT_TRUE(record.constructors[0].annotations.empty());
  EXPECT_EQ(record.constructors[0].parameters[0].annotations[0].arguments[0].value, "1");
  ASSERT_EQ(record.properties.size(), 2u);
  EXPECT_EQ(record.properties[0].flagBit12, 1);
  EXPECT_EQ(record.properties[0].hasGetter, 1);
  EXPECT_EQ(record.properties[0].hasSetter, 0);
  EXPECT_EQ(record.properties[0].isNative, 1);
  EXPECT_EQ(record.properties[1].hasSetter, 1);
  EXPECT_EQ(record.properties[1].setterAddress, &setter);
  EXPECT_EQ(record.properties[1].type, "");
  EXPECT_EQ(record.fields[0].annotations.size(), 1u);
  EXPECT_EQ(record.displayName, "");

  // Registration finds types by exact name only: an alias changes nothing.
  const std::string aliased = uniqueName("Short");
  Reflection_registerType(aliased.c_str(), ("app." + aliased).c_str(), 0, nullptr);
  Reflection_registerMethod(("app." + aliased).c_str(), "lost", nullptr, 0);
  EXPECT_TRUE(copyOfRecord(aliased).methods.empty());
}

TEST(RegistryTest, AncestorsAreKeptOnceAndOnlyNewOnesRefresh) {
  const std::string type = uniqueName("app.Child");
  Reflection_registerType(type.c_str(), nullptr, 0, nullptr);
  Reflection_registerTypeAncestor(type.c_str(), "app.Parent");
  // Read after the first ancestor has been added, so the three calls below start from a settled
  // generation.
  const std::uint64_t generation = registryGeneration();
  Reflection_registerTypeAncestor(type.c_str(), "app.Parent");
  Reflection_registerTypeAncestor(type.c_str(), "");
  Reflection_registerTypeAncestor(type.c_str(), nullptr);
  // A repeated, an empty and a null ancestor change nothing, so cached answers are not thrown away
  // for them.
  EXPECT_EQ(registryGeneration(), generation);
  EXPECT_EQ(copyOfRecord(type).ancestors, std::vector<std::string>{"app.Parent"});
  // The type stands in the member argument here, with a null owner, and is still found. Unlike a
  // plain repeat, this annotation moves the generation, and it is also kept in the annotation
  // list.
  Reflection_registerAnnotation("type", nullptr, type.c_str(), "__implements__:app.Iface");
  EXPECT_EQ(registryGeneration(), generation + 1);
  EXPECT_EQ(copyOfRecord(type).annotations.size(), 1u);
}

TEST(RegistryTest, DescriptorBatchesRegisterRowsInOrder) {
  const std::string type = uniqueName("app.Described");
  const char *t = type.c_str();
  Reflection_registerType(t, nullptr, 0, nullptr);
  static int invoker = 0;
  // The second row's parameter list is malformed and the third has a kind that registers nothing.
  // Both are left out without stopping the rows after them.
  const ReflectionDescriptor rows[] = {
      {t, "f", "Int", "sym_f", &invoker, nullptr, "1:a3:Int", 1, 1, 1, kMethodDescriptorKind},
      {t, "bad", "Int", nullptr, nullptr, nullptr, "1:a9:Int", 0, 0, 0, kMethodDescriptorKind},
      {t, "skipped", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 3},
      {t, nullptr, nullptr, "ctor", &invoker, nullptr, "1:n3:Int", 2, 0, 1, kConstructorDescriptorKind},
      {t, "p", "String", nullptr, &invoker, nullptr, nullptr, 0x2000, 0, 0, kPropertyDescriptorKind},
      {t, "g", nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1, -1, kMethodDescriptorKind},
  };
  // A count of 0 reads no row, whatever the pointer is.
  Reflection_registerDescriptorBatch(rows, 0);
  EXPECT_TRUE(copyOfRecord(type).methods.empty());
  // The outer batch holds back the invalidation, so the copy taken inside it still shows the
  // resolved state that the rows set up.
  Reflection_beginRegistrationBatch();
  Reflection_registerDescriptorBatch(rows, std::size(rows));
  const RuntimeTypeRecord record = copyOfRecord(type);
  Reflection_endRegistrationBatch();
  // The end of the batch invalidates every cached resolution.
  EXPECT_FALSE(copyOfRecord(type).methods[0].invokeResolved);
  // Only the resolved state is lost; the address given in the row stays in the record, ready to be
  // resolved again.
  EXPECT_EQ(copyOfRecord(type).methods[0].invokeAddress, &invoker);
  ASSERT_EQ(record.methods.size(), 2u);
  EXPECT_EQ(record.methods[0].name, "f");
  // A row that brings an invoker address counts as resolved at once. "g" has neither an address
  // nor a symbol and stays unresolved.
  EXPECT_TRUE(record.methods[0].invokeResolved);
  EXPECT_EQ(record.methods[0].resolvedInvokeAddress, &invoker);
  // Directly after "f", so the malformed "bad" row left no partly filled method behind.
  EXPECT_EQ(record.methods[1].name, "g");
  EXPECT_TRUE(record.methods[1].parameters.empty());
  EXPECT_FALSE(record.methods[1].invokeResolved);
  ASSERT_EQ(record.constructors.size(), 1u);
  EXPECT_EQ(record.constructors[0].invokeSymbol, "ctor");
  EXPECT_EQ(record.constructors[0].parameters.size(), 1u);
  ASSERT_EQ(record.properties.size(), 1u);
  // The getter comes from the 0x2000 flag in the row together with the invoker address.
  EXPECT_EQ(record.properties[0].hasGetter, 1);
}

TEST(RegistryTest, QueriesWalkTheRegistry) {
  const std::string suffix = uniqueName("");
  const std::string name = "Box" + suffix;
  const std::string full = "app.Box" + suffix;
  const char *t = name.c_str();
  // The super type is not registered in this test; the queries hand its name back as plain text.
  Reflection_registerType(t, full.c_str(), 0x21, "app.Base");
  // Two parameters follow but no arity, so the arity queries have to fall back to the parameter
  // count of 2.
  Reflection_registerConstructor(t, 0);
  Reflection_registerConstructorParameter(t, 0, "a", "Int");
  Reflection_registerConstructorParameter(t, 0, "b", "Int");
  Reflection_registerMethodDescriptor(t, "run", "Int", 0, 1, 1, nullptr, nullptr, nullptr, "1:a3:Int");
  Reflection_registerMethodDescriptor(t, "run", "Int", 0, 2, 2, nullptr, nullptr, nullptr, "1:a3:Int1:b6:String");
  Reflection_registerMethodParameterAnnotation(t, "run", "b", "Checked");
  Reflection_registerAnnotation("type", t, nullptr, "Entity");
  Reflection_registerAnnotationArgument("type", t, nullptr, "Entity", "table", "boxes", "String");

  // The short name is the key and the full name an alias; both have to give the same answers
  // throughout.
  for (const std::string &query : {name, full}) {
    const char *q = query.c_str();
    EXPECT_EQ(TypeLoader_getMethodCount(q), 2) << query;
    EXPECT_EQ(TypeLoader_getConstructorMinArity(q, 0), 2) << query;
    EXPECT_EQ(TypeLoader_getConstructorMaxArity(q, 0), 2) << query;
    // There is one constructor, so index 1 is out of range. The answer is -1, since 0 would be a
    // valid arity.
    EXPECT_EQ(TypeLoader_getConstructorMinArity(q, 1), -1) << query;
    // Asked by name, the first overload answers with its one parameter; the form with an index
    // below reaches the second, which has two.
    EXPECT_EQ(TypeLoader_getMethodParameterCount(q, "run"), 1) << query;
    EXPECT_EQ(TypeLoader_getMethodParameterCountAt(q, 1), 2) << query;
    EXPECT_STREQ(TypeLoader_getMethodParameterTypeAt(q, 1, 1), "String") << query;
    // Asked by method and parameter name, the search goes on to the overload that has a "b".
    EXPECT_EQ(TypeLoader_getMethodParameterAnnotationCount(q, "run", "b"), 1) << query;
    EXPECT_STREQ(TypeLoader_getMethodParameterAnnotationName(q, "run", "b", 0), "Checked") << query;
    // The three indexes are method, parameter and annotation, each counted from 0.
    EXPECT_STREQ(zolv_reflection_TypeLoader_getMethodParameterAnnotationNameAt(q, 1, 1, 0), "Checked") << query;
    EXPECT_STREQ(TypeLoader_getTypeAnnotationArgumentValue(q, 0, 0), "boxes") << query;
    EXPECT_STREQ(TypeLoader_getTypeAnnotationArgumentType(q, 0, 0), "String") << query;
    EXPECT_STREQ(TypeLoader_getTypeAnnotationArgumentName(q, 0, 1), "") << query;
    EXPECT_EQ(TypeLoader_getMethodParameterAnnotationCount(q, "run", nullptr), 0) << query;
  }
  const std::string unknown = uniqueName("NoSuchType");
  // Unknown and null type names give neutral answers: 0 for a count, empty text for a name and -1
  // for an arity.
  EXPECT_EQ(TypeLoader_getMethodCount(unknown.c_str()), 0);
  EXPECT_STREQ(TypeLoader_getMethodName(unknown.c_str(), 0), "");
  EXPECT_EQ(TypeLoader_getConstructorMinArity(unknown.c_str(), 0), -1);
  EXPECT_EQ(TypeLoader_getMethodCount(nullptr), 0);

  // Nothing has been registered since the type above, so its record sits at count - 1.
  const std::int32_t count = TypeLoader_getTypeCount();
  EXPECT_STREQ(TypeLoader_getTypeName(-1), "");
  // An index equal to the count is already out of range, like the negative one.
  EXPECT_STREQ(TypeLoader_getTypeName(count), "");
  EXPECT_EQ(TypeLoader_getTypeFlags(count), 0);
  EXPECT_STREQ(Reflection_getTypeSuperName(count - 1), "app.Base");
  EXPECT_EQ(Reflection_getTypeFlags(count - 1), 0x21);
}

TEST(RegistryTest, QueryTextsStayReadableWhenTheRegistryChanges) {
  const std::string type = uniqueName("app.Rewritten");
  Reflection_registerType(type.c_str(), nullptr, 0, nullptr);
  // Too long for the space inside a string object, so its characters lie in separate memory that
  // goes away with the record's string.
  Reflection_registerMethod(type.c_str(), "original_method_name_long_enough_for_the_heap", nullptr, 0);
  // The pointer is kept over all the changes below, so the text must not be the record's own
  // storage.
  const char *name = TypeLoader_getMethodName(type.c_str(), 0);
  // Registering the type again drops the method the text was read from.
  Reflection_registerType(type.c_str(), nullptr, 0, nullptr);
  Reflection_registerMethod(type.c_str(), "replacement", nullptr, 0);
  // Many new types make the registry grow and use memory again, which would disturb a text that
  // was only borrowed.
  for (int i = 0; i < 50; ++i) Reflection_registerType(uniqueName("app.Filler").c_str(), nullptr, 0, nullptr);
  // The text also has to outlive a collection, although nothing but this local pointer refers to
  // it.
  Zolv_gcCollect();
  EXPECT_STREQ(name, "original_method_name_long_enough_for_the_heap");
}

TEST(RegistryTest, GenericArgumentsFallBackToTheClassLoader) {
  // Registered without generic arguments, so the record has none and the queries have to ask the
  // seams.
  const std::string instance = uniqueName("Holder") + "__T_Int_String";
  Reflection_registerType(instance.c_str(), nullptr, 0, nullptr);
  RuntimeSeams &seams = runtimeSeams();
  const RuntimeSeams saved = seams;
  // Returns false for names it does not know and leaves the output alone, which is how the query
  // tells "no answer" from an empty list.
  seams.genericInstanceArguments = [](const std::string &name, std::vector<std::string> &arguments) {
    if (name.find("__T_Int_String") == std::string::npos) return false;
    arguments = {"Int", "String"};
    return true;
  };
  seams.genericInstanceBaseName = [](const std::string &name, std::string &base) {
    if (name.find("__T_") == std::string::npos) return false;
    base = "app.Holder";
    return true;
  };
  const char *t = instance.c_str();
  // Both arguments come from the seam, and the two spellings of the query have to agree.
  EXPECT_EQ(TypeLoader_getTypeGenericArgumentCount(t), 2);
  EXPECT_EQ(zolv_reflection_TypeLoader_getTypeGenericArgumentCount(t), 2);
  EXPECT_STREQ(TypeLoader_getTypeGenericArgumentName(t, 1), "String");
  // With two arguments, index 2 is one past the end and gives empty text.
  EXPECT_STREQ(zolv_reflection_TypeLoader_getTypeGenericArgumentName(t, 2), "");
  EXPECT_STREQ(TypeLoader_getTypeGenericArgumentName(t, -1), "");
  EXPECT_STREQ(TypeLoader_getTypeGenericDefinition(t), "app.Holder");
  // The seam refuses this name and no such type is registered here, so the count is 0.
  EXPECT_EQ(TypeLoader_getTypeGenericArgumentCount("Plain"), 0);
  Reflection_registerTypeGenericArgument(t, "Long");
  // One registered argument is enough to stop asking the seam: the count falls from 2 to 1, and
  // index 1 gives empty text instead of "String".
  EXPECT_EQ(TypeLoader_getTypeGenericArgumentCount(t), 1);
  EXPECT_STREQ(TypeLoader_getTypeGenericArgumentName(t, 1), "");
  seams = saved;
}

TEST(RegistryTest, EveryQueryAndRegistrationNameIsBound) {
  // The names as the host table lists them.
  const std::vector<std::string> shared = {
      "getTypeCount", "getTypeName", "getTypeFullName", "getTypeSuperName", "getTypeFlags", "getTypeAnnotationCount",
      "getTypeAnnotationName", "getTypeAnnotationArgumentCount", "getTypeAnnotationArgumentName",
      "getTypeAnnotationArgumentValue", "getTypeAnnotationArgumentType", "getTypeGenericParameterCount",
      "getTypeGenericParameterName", "getTypeGenericDefinition", "getTypeGenericArgumentCount",
      "getTypeGenericArgumentName", "getConstructorCount", "getConstructorFlags", "getConstructorMinArity",
      "getConstructorMaxArity", "getConstructorParameterCount", "getConstructorParameterName",
      "getConstructorParameterType", "getConstructorParameterAnnotationCount", "getConstructorParameterAnnotationName",
      "getConstructorParameterAnnotationArgumentCount", "getConstructorParameterAnnotationArgumentName",
      "getConstructorParameterAnnotationArgumentValue", "getConstructorParameterAnnotationArgumentType",
      "getConstructorAnnotationCount", "getConstructorAnnotationName", "getConstructorAnnotationArgumentCount",
      "getConstructorAnnotationArgumentName", "getConstructorAnnotationArgumentValue",
      "getConstructorAnnotationArgumentType", "getMethodCount", "getMethodName", "getMethodReturnType",
      "getMethodFlags", "getMethodAnnotationCount", "getMethodAnnotationName", "getMethodAnnotationArgumentCount",
      "getMethodAnnotationArgumentName", "getMethodAnnotationArgumentValue", "getMethodAnnotationArgumentType",
      "getMethodParameterCount", "getMethodParameterName", "getMethodParameterType", "getMethodParameterCountAt",
      "getMethodParameterNameAt", "getMethodParameterTypeAt", "getMethodParameterAnnotationCount",
      "getMethodParameterAnnotationName", "getMethodParameterAnnotationArgumentCount",
      "getMethodParameterAnnotationArgumentName", "getMethodParameterAnnotationArgumentValue",
      "getMethodParameterAnnotationArgumentType", "getPropertyCount", "getPropertyName", "getPropertyType",
      "getPropertyFlags", "getPropertyAnnotationCount", "getPropertyAnnotationName",
      "getPropertyAnnotationArgumentCount", "getPropertyAnnotationArgumentName", "getPropertyAnnotationArgumentValue",
      "getPropertyAnnotationArgumentType", "getAttributeCount", "getAttributeName", "getAttributeType",
      "getAttributeFlags", "getAttributeAnnotationCount", "getAttributeAnnotationName",
      "getAttributeAnnotationArgumentCount", "getAttributeAnnotationArgumentName",
      "getAttributeAnnotationArgumentValue", "getAttributeAnnotationArgumentType"};
  // These take a method index and exist under the longer prefix alone; the loop below checks that
  // the short one is absent.
  const std::vector<std::string> secondOnly = {
      "getMethodAnnotationCountAt",          "getMethodAnnotationNameAt",
      "getMethodAnnotationArgumentCountAt",  "getMethodAnnotationArgumentNameAt",
      "getMethodAnnotationArgumentValueAt",  "getMethodAnnotationArgumentTypeAt",
      "getMethodParameterAnnotationCountAt", "getMethodParameterAnnotationNameAt",
      "getMethodParameterAnnotationArgumentCountAt", "getMethodParameterAnnotationArgumentNameAt",
      "getMethodParameterAnnotationArgumentValueAt", "getMethodParameterAnnotationArgumentTypeAt"};
  const std::vector<std::string> registration = {
      "beginRegistrationBatch", "endRegistrationBatch", "registerType", "registerTypeDisplay",
      "registerTypeAncestor", "registerTypeGenericParameter", "registerTypeGenericDefinition",
      "registerTypeGenericArgument", "registerMethod", "registerMethodDescriptor", "registerDescriptorBatch",
      "registerMethodArity", "registerMethodParameter", "registerMethodInvokeSymbol", "registerMethodInvokeAddress",
      "registerMethodDirectAddress", "registerMethodParameterAnnotation", "registerConstructor",
      "registerConstructorDescriptor", "registerConstructorArity", "registerConstructorParameter",
      "registerConstructorInvokeSymbol", "registerConstructorInvokeAddress", "registerConstructorAnnotation",
      "registerConstructorParameterAnnotation", "registerProperty", "registerPropertyDescriptor",
      "registerPropertyGetterAddress", "registerPropertySetterAddress", "registerField", "registerAnnotation",
      "registerAnnotationArgument", "registerMethodParameterAnnotationArgument",
      "registerConstructorAnnotationArgument", "registerConstructorParameterAnnotationArgument", "getTypeCount",
      "getTypeName", "getTypeFullName", "getTypeSuperName", "getTypeFlags"};
  // The sizes guard the lists themselves: a name lost from one of them would otherwise go
  // unchecked in silence.
  ASSERT_EQ(shared.size(), 77u);
  ASSERT_EQ(registration.size(), 40u);
  // Searches the symbols the running process exports and gives null when a name is missing, so a
  // function that is defined but not exported fails as well.
  const auto address = [](const std::string &symbol) { return dlsym(RTLD_DEFAULT, symbol.c_str()); };
  for (const std::string &query : shared) {
    void *first = address("TypeLoader_" + query);
    void *second = address("zolv_reflection_TypeLoader_" + query);
    EXPECT_NE(first, nullptr) << query;
    EXPECT_NE(second, nullptr) << query;
    // One function for both names, except the two generic-argument queries.
    if (query != "getTypeGenericArgumentCount" && query != "getTypeGenericArgumentName") {
      // Equal addresses show that the two names are bound to one function, so their answers cannot
      // drift apart.
      EXPECT_EQ(first, second) << query;
    }
  }
  for (const std::string &query : secondOnly) {
    EXPECT_NE(address("zolv_reflection_TypeLoader_" + query), nullptr) << query;
    EXPECT_EQ(address("TypeLoader_" + query), nullptr) << query;
  }
  for (const std::string &native : registration) EXPECT_NE(address("Reflection_" + native), nullptr) << native;
  // The registration prefix also offers some of the type queries; this one has to be the same
  // function as the loader's.
  EXPECT_EQ(address("Reflection_getTypeName"), address("TypeLoader_getTypeName"));
}

} // namespace
} // namespace zolv::runtime
