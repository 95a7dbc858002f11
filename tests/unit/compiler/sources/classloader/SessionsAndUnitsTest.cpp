// Loading sessions, source units, the generic-instance registry and the
// qualification of type text through source units.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/ClassSourceMaps.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/sources/LoadingSessions.h"
#include "compiler/sources/SourcePathServices.h"
#include "compiler/sources/SourceUnits.h"
#include "compiler/sources/UnitQualification.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::LoaderFixtureTree;

// Turns a session's answer into a set, so the checks depend on neither the order of the sources
// nor repeated entries.
std::set<std::string> asSet(const std::vector<std::string> &keys) { return {keys.begin(), keys.end()}; }

TEST(LoadingSessionTest, SessionsCollectTheSourcesTheyUsed) {
  LoaderFixtureTree tree;
  tree.write("src/a/Thing.zv", "package a\npublic class Thing:\n    pass\n");
  tree.write("src/b/Thing.zv", "package b\npublic class Thing:\n    pass\n");
  tree.write("src/Other.zv", "public class Other:\n    pass\n");
  tree.configure({"src"});
  const std::string a = tree.canonical("src/a/Thing.zv");
  const std::string b = tree.canonical("src/b/Thing.zv");
  const std::string other = tree.canonical("src/Other.zv");

  // Ids count from 1 and restart after resetAllThreadCaches.
  const std::int64_t first = ClassLoader::beginLoadingSession();
  const std::int64_t second = ClassLoader::beginLoadingSession();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  // Both sessions are open at this point, so this one use has to appear in each of them.
  recordSourceUseString(a);
  // A suspended use reaches no session but is still noted.
  ClassLoader::suspendSessionRecording();
  recordSourceUseString(other);
  ClassLoader::resumeSessionRecording();
  EXPECT_EQ(usedSourceQualifiedName("Other"), "Other");
  // Ending the first session leaves the second intact.
  EXPECT_EQ(asSet(ClassLoader::endLoadingSession(first)), (std::set<std::string>{a}));
  recordSourceUseString(b);
  // The second session holds a from the time when both were open and b from after the first ended.
  // Other is missing because it was used while recording was suspended.
  EXPECT_EQ(asSet(ClassLoader::endLoadingSession(second)), (std::set<std::string>{a, b}));
  // A session can be ended once; an id that has already ended or was never given out answers an
  // empty list, not an error.
  EXPECT_TRUE(ClassLoader::endLoadingSession(second).empty());
  EXPECT_TRUE(ClassLoader::endLoadingSession(77).empty());
  // Two stems with different packages stay ambiguous until the thread reset.
  EXPECT_EQ(usedSourceQualifiedName("Thing"), "");
  // Using one of the two again does not settle the question: once two packages were seen for a
  // stem, the later use of a does not win.
  recordSourceUseString(a);
  EXPECT_EQ(usedSourceQualifiedName("Thing"), "");
  // An ambiguous name is returned as it was written, with its array suffix. Other[] also comes
  // back unchanged, but because that class has no package.
  EXPECT_EQ(qualifyThroughUsedSources("Thing[]"), "Thing[]");
  EXPECT_EQ(qualifyThroughUsedSources("Other[]"), "Other[]");
  // Drops the noted uses, both Thing sources included. With only a used afterwards, the stem has a
  // single owner again and is qualified.
  ClassLoader::resetThreadCaches();
  recordSourceUseString(a);
  EXPECT_EQ(usedSourceQualifiedName("Thing"), "a.Thing");
  EXPECT_EQ(qualifyThroughUsedSources("Thing[]"), "a.Thing[]");
  EXPECT_EQ(usedSourceQualifiedName("T"), "");
  EXPECT_EQ(usedSourceQualifiedName("Int"), "");
  // Resume at depth 0 stays at 0; the reset restarts ids.
  ClassLoader::resumeSessionRecording();
  // If the depth went to -1, the next suspend would only bring it back to 0, the value at which
  // recording is on.
  EXPECT_EQ(classLoaderState().nestedLoadDepth, 0);
  ClassLoader::beginLoadingSession();
  ClassLoader::resetAllThreadCaches();
  EXPECT_EQ(ClassLoader::beginLoadingSession(), 1);
  // Ends the state of the session begun just above, so later tests on this thread start without
  // it.
  ClassLoader::resetAllThreadCaches();
}

// Each thread keeps its own twin of the shared maps together with the generation it last saw. A
// shared reset moves the generation on, and another thread drops its twin only at its own next
// reset. The two threads are kept in step by two waiting loops, without a lock in the test.
TEST(LoadingSessionTest, SharedSourceMapsResetReachesOtherThreadsAtTheirNextReset) {
  LoaderFixtureTree tree;
  tree.write("src/a/Thing.zv", "package a\npublic class Thing:\n    pass\n");
  tree.configure({"src"});
  registerClassSourcePath("a", "Thing", tree.text("src/a/Thing.zv"));
  EXPECT_EQ(registeredClassSourcePath("a_Thing"), tree.canonical("src/a/Thing.zv"));
  std::string beforeReset;
  std::string afterOwnReset;
  std::thread other([&] {
    // Must come before the loop below. If this thread had not taken over the current generation,
    // the two numbers could differ from the start and the loop would end before the main thread's
    // reset.
    ClassLoader::resetAllThreadCaches();  // this thread has seen the current generation
    registerClassSourcePath("b", "Other", tree.text("src/a/Thing.zv"));
    // Reset on the main thread meanwhile (below): this thread keeps its twin.
    while (sharedClassLoaderMaps().generation.load() == classLoaderState().seenSharedSourceMapsGeneration) {
      std::this_thread::yield();
    }
    // The shared maps are already reset here, so this answer can only come from the thread's own
    // twin.
    beforeReset = registeredClassSourcePath("b_Other");
    ClassLoader::resetAllThreadCaches();
    afterOwnReset = registeredClassSourcePath("b_Other");
  });
  // Wait until the other thread registered, then reset the shared maps.
  while (sharedRegisteredClassSourcePath("b_Other").empty()) std::this_thread::yield();
  ClassLoader::resetSharedSourceMaps();
  // The two strings are written by the other thread, so they may be read only after the join.
  other.join();
  EXPECT_EQ(beforeReset, tree.canonical("src/a/Thing.zv"));
  EXPECT_EQ(afterOwnReset, "");
  // The thread that calls resetSharedSourceMaps loses its own entries at once and needs no further
  // reset.
  EXPECT_EQ(registeredClassSourcePath("a_Thing"), "");
  // Dots and the joint between package and class all become underscores. An empty package adds no
  // leading underscore, and an empty class name gives an empty key.
  EXPECT_EQ(classSourceKey("a.b", "C.D"), "a_b_C_D");
  EXPECT_EQ(classSourceKey("", "C"), "C");
  EXPECT_EQ(classSourceKey("a", ""), "");
}

TEST(SourceUnitTest, GeneratedSourcesAnswerTheUnitThatAskedForThem) {
  LoaderFixtureTree tree;
  tree.write("src/app/Caller.zv", "package app\nimport util\npublic class Caller:\n    pass\n");
  // Carries both headers with different targets. The expected answer is Caller, so the caller
  // header wins over the source-unit header.
  tree.write("src/app/Both.zv",
             "# @zolv-generic-source-unit " + tree.text("src/app/Other.zv") + "\n# @zolv-generic-caller-source-unit " +
                 tree.text("src/app/Caller.zv") + "\nclass Both:\n");
  // Points to Both, which points on to Caller: the headers are followed through more than one
  // file. The header stands below a package line here and still counts.
  tree.write("src/app/Chained.zv", "package app\n# @zolv-generic-source-unit " + tree.text("src/app/Both.zv") +
                                       "\nclass Chained:\n");
  // Two files that name each other. Following them must end, and the answer is then the file that
  // was asked about.
  tree.write("src/app/CycleA.zv", "# @zolv-generic-source-unit " + tree.text("src/app/CycleB.zv") + "\nclass A:\n");
  tree.write("src/app/CycleB.zv", "# @zolv-generic-source-unit " + tree.text("src/app/CycleA.zv") + "\nclass B:\n");
  tree.write("src/app/Lost.zv", "# @zolv-generic-source-unit " + tree.text("src/app/Gone.zv") + "\nclass Lost:\n");
  // The header stands after the class line and is not read, so Late is its own unit.
  tree.write("src/app/Late.zv", "class Late:\n# @zolv-generic-source-unit " + tree.text("src/app/Caller.zv") + "\n");
  tree.write("src/app/Pseudo.zv", "# @zolv-generic-caller-source-unit <REPL>\nclass Pseudo:\n");
  tree.configure({"src"});
  struct Case {
    std::string text;
    std::string unit;
  };
  // Two forms of path are expected. A unit taken from a header is answered as the header spells
  // it, even if that file does not exist, as with Gone. A source that is its own unit is answered
  // in canonical form. Texts starting with "<" pass through unchanged.
  const Case cases[] = {
      {"", ""},
      {"<REPL>", "<REPL>"},
      {"<weird> name", "<weird> name"},
      {tree.text("src/app/Caller.zv"), tree.canonical("src/app/Caller.zv")},
      {tree.text("src/app/Both.zv"), tree.text("src/app/Caller.zv")},
      {tree.text("src/app/Chained.zv"), tree.text("src/app/Caller.zv")},
      {tree.text("src/app/CycleA.zv"), tree.canonical("src/app/CycleA.zv")},
      {tree.text("src/app/Lost.zv"), tree.text("src/app/Gone.zv")},
      {tree.text("src/app/Late.zv"), tree.canonical("src/app/Late.zv")},
      {tree.text("src/app/Pseudo.zv"), "<REPL>"},
      {tree.text("src/app/Missing.zv"), tree.canonical("src/app/Missing.zv")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClassLoader::sourceUnitOf(c.text), c.unit);
  }
  // Both has no package line of its own; "app" comes from Caller, the unit that it leads to.
  EXPECT_EQ(ClassLoader::packageOfClassSource(tree.text("src/app/Both.zv")), "app");
  EXPECT_EQ(ClassLoader::packageOfClassSource(""), "");
  // An in-memory source is its own unit and is read again on each call.
  const std::string memory = tree.text("src/app/Memory.zv");
  registerInMemorySourceText(memory, "# @zolv-generic-source-unit " + tree.text("src/app/Caller.zv") + "\n");
  // No file exists at this path, so the header must have been read from the registered text.
  EXPECT_EQ(ClassLoader::sourceUnitOf(memory), tree.text("src/app/Caller.zv"));
  removeInMemorySource(memory);
}

// An ordinary source's unit is kept for its write time only: the same loader,
// asked again after the file gained a header on disk, answers the new unit.
TEST(SourceUnitTest, AnOrdinarySourceChangedOnDiskAnswersItsNewUnit) {
  LoaderFixtureTree tree;
  tree.write("src/app/Caller.zv", "package app\npublic class Caller:\n    pass\n");
  tree.write("src/app/Plain.zv", "class Plain:\n    pass\n");
  tree.configure({"src"});
  const std::string plain = tree.text("src/app/Plain.zv");
  EXPECT_EQ(ClassLoader::sourceUnitOf(plain), tree.canonical("src/app/Plain.zv"));
  // Asked twice on purpose: the second call may use a kept answer and has to agree with the first.
  EXPECT_EQ(ClassLoader::sourceUnitOf(plain), tree.canonical("src/app/Plain.zv"));
  tree.write("src/app/Plain.zv",
             "# @zolv-generic-source-unit " + tree.text("src/app/Caller.zv") + "\nclass Plain:\n    pass\n");
  // Moves the write time clearly forward. Two writes in quick succession could otherwise carry the
  // same time, and the old unit would still look valid.
  fs::last_write_time(tree / "src/app/Plain.zv", fs::last_write_time(tree / "src/app/Plain.zv") + std::chrono::seconds(5));
  // Only the source caches are cleared. The loader is not reset, so it must notice by itself that
  // its kept unit is out of date.
  clearSourceCaches();
  EXPECT_EQ(ClassLoader::sourceUnitOf(plain), tree.text("src/app/Caller.zv"));
  // Removed: the path itself.
  fs::remove(tree / "src/app/Plain.zv");
  clearSourceCaches();
  EXPECT_EQ(ClassLoader::sourceUnitOf(plain), tree.canonical("src/app/Plain.zv"));
}

TEST(SourceUnitTest, FilesReachedFromAUnit) {
  LoaderFixtureTree tree;
  tree.write("src/a/b/U.zv", "package a.b\nimport c\npublic class U:\n    pass\npublic class Extra:\n    pass\n");
  tree.write("src/a/b/Near.zv", "package a.b\npublic class Near:\n    pass\n");
  tree.write("src/c/D.zv", "package c\npublic class D:\n    pass\n");
  tree.write("flat/F.zv", "public class F:\n    pass\n");
  tree.configure({"src"});
  const std::string unit = tree.text("src/a/b/U.zv");
  // The package a.b takes two directories off src/a/b, which leaves src. A file without a package
  // has its own directory as root, and a pseudo unit such as <REPL> has none.
  EXPECT_EQ(sourceRootOfUnit(unit), tree / "src");
  EXPECT_EQ(sourceRootOfUnit(tree.text("flat/F.zv")), tree / "flat");
  EXPECT_EQ(sourceRootOfUnit("<REPL>"), fs::path());
  EXPECT_EQ(unitRelativeSourceFile("c/D", unit), tree / "src/c/D.zv");
  EXPECT_EQ(unitRelativeSourceFile("c/E", unit), fs::path());
  tree.write("src/c/E.zv", "package c\npublic class E:\n    pass\n");
  EXPECT_EQ(unitRelativeSourceFile("c/E", unit), fs::path());  // remembered until a reset
  struct Case {
    const char *type;
    std::string expected;
  };
  // Shows the ways from a unit to a file: Extra is declared in the unit's own file, Near lies
  // beside it in the same package, and D is reached through the import of c. An array suffix is
  // ignored, while a generic type or an unknown name gives an empty path.
  const Case cases[] = {
      {"a.b.Extra[]", unit}, {"Extra", unit}, {"Near", tree.text("src/a/b/Near.zv")},
      {"D", tree.text("src/c/D.zv")}, {"List<Int>", ""}, {"Nope", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(referencedSourceFile(c.type, unit).string(), c.expected);
  }
  EXPECT_TRUE(isSiblingSourceType("Near", unit));
  // D can be reached from the unit, but only through an import; a sibling has to share the unit's
  // package.
  EXPECT_FALSE(isSiblingSourceType("D", unit));
  const std::string inMemory = tree.text("src/a/b/Ghost.zv");
  registerInMemorySourceText(inMemory, "package a.b\npublic class Ghost:\n    pass\n");
  EXPECT_TRUE(isSiblingSourceType("Ghost", unit));
  // An in-memory source makes the name a sibling, yet there is no file on disk that could be
  // returned for it.
  EXPECT_EQ(referencedSourceFile("Ghost", unit), fs::path());
  removeInMemorySource(inMemory);
}

TEST(GenericInstanceRegistryTest, RecordsMergeAndAnswerQueries) {
  LoaderFixtureTree tree;
  tree.configure({});
  struct NameCase {
    const char *name;
    bool parameterLike;
    bool mentions;
  };
  // One capital letter passes alone or when a digit or underscore follows it, as in T2 and K_V. A
  // second letter right after it fails, as in TK and AB_1. The third column also looks into type
  // arguments at any depth shown here, so Map<Int, List<T>> mentions a parameter without being
  // one.
  const NameCase names[] = {
      {"T", true, true},          {"T2", true, true},     {"K_V", true, true},     {"E_", true, true},
      {"TK", false, false},       {"Tk", false, false},   {"AB_1", false, false},  {"a.T", false, false},
      {"Int", false, false},      {"_", false, false},    {"Map<K, V>", false, true}, {"Map<Int, List<T>>", false, true},
      {"Map<Int, String>", false, false}, {"T[]", false, false},
  };
  for (const NameCase &c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isParameterLikeName(c.name), c.parameterLike);
    EXPECT_EQ(mentionsParameterLikeName(c.name), c.mentions);
  }

  // A record with a base only is completed later without losing its base.
  registerGenericInstanceInfo("Box__T_Int__1", {"app.Box", {}, {}}, "");
  std::vector<std::string> arguments;
  std::string base;
  // A record without arguments answers the question for the base but not the one for the
  // arguments.
  EXPECT_FALSE(ClassLoader::genericInstanceArguments("Box__T_Int__1", arguments));
  EXPECT_TRUE(ClassLoader::genericInstanceBaseName("Box__T_Int__1", base));
  EXPECT_EQ(base, "app.Box");
  // Adds the missing arguments to the first record but leaves its base alone, so app.Box stays.
  // The package also files the record under app.Box__T_Int__1, where it is the first one and keeps
  // other.Box.
  registerGenericInstanceInfo("Box__T_Int__1", {"other.Box", {"T"}, {"Int"}}, "app");
  EXPECT_TRUE(ClassLoader::genericInstanceArguments("Box__T_Int__1[]", arguments));
  EXPECT_EQ(arguments, (std::vector<std::string>{"Int"}));
  EXPECT_TRUE(ClassLoader::genericInstanceBaseName("Box__T_Int__1", base));
  EXPECT_EQ(base, "app.Box");
  // Found under package + "." + name too, and by the simple name of a dotted name.
  EXPECT_TRUE(ClassLoader::genericInstanceBaseName("app.Box__T_Int__1", base));
  EXPECT_EQ(base, "other.Box");  // that key's first record was the complete one
  // Nothing is filed under zz, so the answer comes from the part after the last dot.
  EXPECT_TRUE(ClassLoader::genericInstanceArguments("zz.Box__T_Int__1", arguments));
  // Open instances and plain names are never described.
  EXPECT_FALSE(ClassLoader::genericInstanceBaseName("Box", base));
  // The argument is itself the parameter T, so the instance is still open and registering it
  // leaves nothing to find.
  registerGenericInstanceInfo("Open__T_T__1<T>", {"app.Open", {"T"}, {"T"}}, "");
  EXPECT_FALSE(ClassLoader::genericInstanceBaseName("Open__T_T__1<T>", base));
  // Another thread copies complete records from the process-wide registry only.
  std::string seen;
  // Starts as true so that the false expected below has to be set by the thread.
  bool sawBaseOnly = true;
  std::thread([&] {
    ClassLoader::genericInstanceBaseName("Box__T_Int__1", seen);
    sawBaseOnly = ClassLoader::loadGenericInstanceInfo("OnlyBase__T_X__1", nullptr);
  }).join();
  registerGenericInstanceInfo("OnlyBase__T_X__1", {"app.OnlyBase", {}, {}}, "");
  // The main thread answers app.Box for the same name. The base-only record stayed with that
  // thread, so the first one to reach the process-wide registry was the complete one with
  // other.Box.
  EXPECT_EQ(seen, "other.Box");
  EXPECT_FALSE(sawBaseOnly);
  // A null target is allowed when the caller only wants to know whether a record exists.
  EXPECT_TRUE(ClassLoader::loadGenericInstanceInfo("OnlyBase__T_X__1", nullptr));
  EXPECT_FALSE(ClassLoader::loadGenericInstanceInfo("Plain", nullptr));
}

TEST(UnitQualificationTest, TypesQualifiedThroughAUnit) {
  LoaderFixtureTree tree;
  tree.write("src/app/Main.zv", "package app\nimport util\nimport more\npublic class Main:\n    pass\n"
                                "class Helper:\n    pass\n");
  tree.write("src/app/Neighbour.zv", "package app\npublic class Neighbour:\n    pass\n");
  tree.write("src/util/Tool.zv", "package util\npublic class Tool:\n    pass\n");
  tree.write("src/more/Tool.zv", "package more\npublic class Tool:\n    pass\n");
  tree.write("src/more/Gadget.zv", "package more\npublic class Gadget:\n    pass\n");
  tree.write("src/Plain.zv", "public class Plain:\n    pass\n");
  tree.configure({"src"});
  const std::string unit = tree.text("src/app/Main.zv");
  struct Case {
    const char *text;
    const char *declarations;
    const char *imports;
  };
  // The two functions report a miss differently: the one for declarations gives an empty text, the
  // one for imports gives the text back unchanged. With type arguments a partial result is kept,
  // so Main<Neighbour, Main> becomes app.Main<Neighbour, app.Main> through declarations alone.
  // Helper is not public and is named through its file as app.Main$Helper. Tool exists in util and
  // more; util is imported first and wins.
  const Case cases[] = {
      {"Main", "app.Main", "app.Main"},
      {"Helper[]", "app.Main$Helper[]", "app.Main$Helper[]"},
      {"app.Main", "app.Main", "app.Main"},
      {"Main<Neighbour, Main>", "app.Main<Neighbour, app.Main>", "app.Main<app.Neighbour, app.Main>"},
      {"Neighbour", "", "app.Neighbour"},
      {"Tool", "", "util.Tool"},
      {"Gadget[][]", "", "more.Gadget[][]"},
      {"Nope", "", "Nope"},
      {"T", "", "T"},
      {"Int", "", "Int"},
      {"x.Y", "", "x.Y"},
      {"List<Tool>", "", "List<util.Tool>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qualifyThroughUnitDeclarations(c.text, unit), c.declarations);
    EXPECT_EQ(qualifyThroughUnitImports(c.text, unit), c.imports);
  }
  // Without a unit there is nothing to look through, so the text stays as it is. Plain also stays,
  // since its unit has no package to put in front.
  EXPECT_EQ(qualifyThroughUnitImports("Tool", ""), "Tool");
  EXPECT_EQ(qualifyThroughUnitImports("Plain", tree.text("src/Plain.zv")), "Plain");
}

} // namespace
} // namespace zolv::compiler

namespace zolv::compiler {
namespace {

TEST(SymbolSourceTest, SymbolsFindTheSourcesOfTheirOwners) {
  testing::LoaderFixtureTree tree;
  tree.write("src/app/Owner.zv", "package app\npublic class Owner:\n    pass\n");
  tree.write("src/app/Own.zv", "package app\npublic class Own:\n    pass\n");
  tree.configure({"src"});
  testing::writeFile(tree.genericsDirectory() / "app/Box__T_Int__1f.zv", "package app\nclass Box__T_Int__1f:\n");
  // The instance file was written after configure, so the loader is reset to make sure that the
  // new file is seen.
  testing::LoaderFixtureTree::resetLoader();
  registerClassSourcePath("app", "Owner", tree.text("src/app/Owner.zv"));
  // Own is the beginning of Owner, so both are registered to show that names match only up to an
  // underscore: app_Owner_run belongs to Owner, while app_Own_er_size belongs to Own with the
  // member er_size.
  registerClassSourcePath("app", "Own", tree.text("src/app/Own.zv"));
  const std::string owner = tree.canonical("src/app/Owner.zv");
  // This source is never registered under its class name; it has to be found in the generics
  // directory, although the name itself contains underscores.
  const std::string instance = canonicalSourcePath(tree.genericsDirectory() / "app/Box__T_Int__1f.zv");
  struct Case {
    const char *symbol;
    std::string source;
  };
  // Members may contain underscores too, as snake_case_name shows, so the split between owner and
  // member cannot be taken from their number. A symbol without the __zolv_ prefix gives an empty
  // path even if its owner is known.
  const Case cases[] = {
      {"__zolv_ctor_app_Owner", owner},
      {"__zolv_m_app_Owner_run", owner},
      {"__zolv_m_app_Owner_snake_case_name", owner},
      {"__zolv_propget_app_Owner_size", owner},
      {"__zolv_propset_app_Own_er_size", tree.canonical("src/app/Own.zv")},
      {"__zolv_m_app_Box__T_Int__1f_get", instance},
      {"__zolv_m_app_Nobody_run", ""},
      {"app_Owner_run", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.symbol);
    EXPECT_EQ(ClassLoader::sourceFileForSymbol(c.symbol), c.source);
  }
  // A symbol registered on one thread is found on another.
  std::thread([&] { ClassLoader::registerSymbolSource("__zolv_m_special", tree.text("src/app/Own.zv")); }).join();
  EXPECT_EQ(ClassLoader::sourceFileForSymbol("__zolv_m_special"), tree.canonical("src/app/Own.zv"));
}

} // namespace
} // namespace zolv::compiler
