// What the class loader knows of an instance without generating it: the
// "# @zolv-generic-" header of its source, the instance record of its cached
// object, its name; the registries that keep those descriptions; the generic
// signature cache; and the freshness of instances made from a template that
// lives in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoaderState.h"
#include "compiler/sources/GenericInstanceHeaders.h"
#include "compiler/sources/GenericInstanceRegistry.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/base/Token.h"
#include "tests/unit/compiler/sources/classloader/ClassLoaderTestSupport.h"
#include "tests/unit/compiler/sources/classloader/ObjectFixtures.h"

namespace zolv::compiler {
namespace {

namespace fs = std::filesystem;
using testing::hexText;
using testing::LoaderFixtureTree;
using testing::MetaText;
using testing::requesterContext;

void writeHeaderLibrary(const LoaderFixtureTree &tree) {
  tree.write("home/lib/zolv/Object.zv", "package zolv\npublic class Object:\n    pass\n");
  tree.write("home/lib/zolv/collections/Cell.zv", "package zolv.collections\npublic class Cell<T>:\n    value as T\n");
  tree.write("home/lib/zolv/collections/Pair.zv",
             "package zolv.collections\npublic class Pair<A, B = String>:\n    first as A\n    second as B\n");
  tree.write("home/lib/zolv/collections/Opt.zv",
             "package zolv.collections\npublic class Opt<A = Int, B = String>:\n    first as A\n");
  tree.write("home/lib/zolv/collections/Pack.zv", "package zolv.collections\npublic class Pack<...T>:\n    items as T\n");
}

// ---- Header directives -------------------------------------------------------------------------

TEST(GenericInstanceHeaderTest, DirectivesAreReadUpToTheFirstLineOfCode) {
  LoaderFixtureTree tree;
  tree.configure({});
  struct Case {
    const char *name;
    const char *text;
    const char *base;     // readGenericBaseHeader
    const char *caller;   // readGenericCallerSourceUnit
    bool current;         // readGenericSourceVersion
  } cases[] = {
      {"package and imports first",
       "package p\nimport q\n# @zolv-generic-version 72\n# @zolv-generic-base zolv.collections.ArrayList\n"
       "# @zolv-generic-caller-source-unit /src/app/Main.zv\nclass A:\n    pass\n",
       "ArrayList", "/src/app/Main.zv", true},
      {"comments and blank lines skipped", "\n# a comment\n\n# @zolv-generic-base Box\n\n# @zolv-generic-version 072\n",
       "Box", "", true},
      {"blanks and CR trimmed", "\t# @zolv-generic-base  p.Box \r\n# @zolv-generic-version 72   \r\n", "Box", "", true},
      {"sign and trailing text", "# @zolv-generic-version +72 rest\n", "", "", true},
      {"code ends the scan", "class A:\n# @zolv-generic-base Box\n# @zolv-generic-version 72\n", "", "", false},
      {"older generator", "# @zolv-generic-version 71\n# @zolv-generic-base Box\n", "Box", "", false},
      {"not a number", "# @zolv-generic-version x72\n", "", "", false},
      {"too large", "# @zolv-generic-version 99999999999\n", "", "", false},
      {"no version line", "# @zolv-generic-base Box\n", "Box", "", false},
      {"directive needs its blank", "#@zolv-generic-base Box\n# @zolv-generic-versio 72\n", "", "", false},
      {"empty text", "", "", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tree.write("gen/Header.zv", c.text);
    testing::LoaderFixtureTree::resetLoader();
    clearSourceCaches();
    EXPECT_EQ(readGenericBaseHeader(tree / "gen/Header.zv"), c.base);
    EXPECT_EQ(readGenericBaseHeader(tree.text("gen/Header.zv")), c.base);
    EXPECT_EQ(readGenericCallerSourceUnit(tree / "gen/Header.zv"), c.caller);
    EXPECT_EQ(readGenericSourceVersion(c.text), c.current);
  }
  // The text of a path read as it stands in memory, before the file on disk;
  // no text, no base.
  const std::string memory = tree.text("gen/Unsaved.zv");
  registerInMemorySourceText(memory, "# @zolv-generic-base q.Pair\nclass Pair:\n    pass\n");
  EXPECT_EQ(readGenericBaseHeader(memory), "Pair");
  EXPECT_EQ(readGenericBaseHeader(fs::path(memory)), "Pair");
  removeInMemorySource(memory);
  EXPECT_EQ(readGenericBaseHeader(memory), "");
  EXPECT_EQ(readGenericBaseHeader(std::string()), "");
}

// readGenericInstanceHeader: the header, the current object's record, the
// object's section as it stands, and last the name against the class header.
TEST(GenericInstanceHeaderTest, InstanceDescriptionsComeFromHeaderObjectOrName) {
  LoaderFixtureTree tree;
  writeHeaderLibrary(tree);
  tree.configure({"src"});
  const MetaText record = MetaText()
                              .record("PKG", {hexText("p")})
                              .record("CGI", {hexText("Gen__T_Int__1"), hexText("p.Gen"),
                                              testing::stringListField({"T"}), testing::stringListField({"Int"})});
  enum class Object { None, Current, Older, NoMagic };
  struct Case {
    const char *name;
    const char *instance;
    std::string text;
    Object object;
    bool found;
    const char *base;
    std::vector<std::string> params;
    std::vector<std::string> args;
  } cases[] = {
      {"header with every directive", "Cell__T_Int__1",
       "# @zolv-generic-version 72\n# @zolv-generic-base zolv.collections.Cell\n# @zolv-generic-param T\n"
       "# @zolv-generic-arg Int\nclass Cell__T_Int__1:\n    pass\n",
       Object::None, true, "zolv.collections.Cell", {"T"}, {"Int"}},
      {"package line gives the base, the class header the parameters", "Cell__T_Int__1",
       "package zolv.collections\n# @zolv-generic-arg Int\n# @zolv-generic-arg\nclass Cell__T_Int__1:\n    pass\n",
       Object::None, true, "zolv.collections.Cell", {"T"}, {"Int"}},
      {"arguments decoded from the name", "Pair__T_Int_Long__1", "# @zolv-generic-base zolv.collections.Pair\n",
       Object::None, true, "zolv.collections.Pair", {}, {"Int", "Long"}},
      {"decoding needs the parameter count", "Pair__T_Int__1", "# @zolv-generic-base zolv.collections.Pair\n",
       Object::None, false, "zolv.collections.Pair", {}, {}},
      {"a variadic class is not decoded", "Pack__T_Int_Long__1", "# @zolv-generic-base zolv.collections.Pack\n",
       Object::None, false, "zolv.collections.Pack", {}, {}},
      {"no class file: base alone", "Gone__T_Int__1", "# @zolv-generic-base q.Gone\n", Object::None, true, "q.Gone",
       {}, {}},
      {"not an instance name", "Cell", "# @zolv-generic-base zolv.collections.Cell\n", Object::None, false, "", {},
       {}},
      {"the current object's record", "Gen__T_Int__1", "# @zolv-generic-version 72\nclass Gen__T_Int__1:\n    pass\n",
       Object::Current, true, "p.Gen", {"T"}, {"Int"}},
      {"an old object's section is read as it stands", "Gen__T_Int__1",
       "# @zolv-generic-version 72\nclass Gen__T_Int__1:\n    pass\n", Object::Older, true, "p.Gen", {"T"}, {"Int"}},
      {"a section without its magic line is passed", "Gen__T_Int__1", "class Gen__T_Int__1:\n    pass\n",
       Object::NoMagic, true, "Gen", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = tree / "src/p" / (std::string(c.instance) + ".zv");
    fs::remove(testing::objectPathFor(source));
    tree.write(fs::relative(source, tree.path()).string(), c.text);
    switch (c.object) {
    case Object::None: break;
    case Object::Current: ASSERT_TRUE(testing::writeSourceObject(source, record.text())); break;
    case Object::Older:
      ASSERT_TRUE(testing::writeSourceObject(source, record.text()));
      testing::setWriteTimeRelativeTo(testing::objectPathFor(source), source, -std::chrono::seconds(10));
      break;
    case Object::NoMagic:
      ASSERT_TRUE(testing::writeSourceObject(source, record.text().substr(record.text().find('\n') + 1)));
      break;
    }
    testing::LoaderFixtureTree::resetLoader();
    std::string base = "stale";
    std::vector<std::string> params = {"stale"};
    std::vector<std::string> args = {"stale"};
    EXPECT_EQ(readGenericInstanceHeader(c.instance, source.string(), nullptr, base, params, args), c.found);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(params, c.params);
    EXPECT_EQ(args, c.args);
    fs::remove(source);
  }
  std::string base;
  std::vector<std::string> params, args;
  EXPECT_FALSE(readGenericInstanceHeader("Cell__T_Int__1", "", nullptr, base, params, args));
}

// ---- Registries ------------------------------------------------------------------------------

TEST(GenericInstanceRegistryTest, RecordsAreMergedAndAnsweredUnderEveryName) {
  LoaderFixtureTree tree;
  tree.configure({});
  auto shared = [](const std::string &name) {
    SharedClassLoaderMaps &maps = sharedClassLoaderMaps();
    std::shared_lock lock(maps.lock);
    const auto found = maps.genericInstanceRegistry.find(name);
    return found == maps.genericInstanceRegistry.end() ? GenericInstanceInfo{} : found->second;
  };
  // A base first, the rest later: the base stays, the first value of each part wins.
  registerGenericInstanceInfo("Reg__T_Int__1", {"r.Reg", {}, {}}, "r");
  EXPECT_EQ(shared("Reg__T_Int__1"), GenericInstanceInfo{});  // incomplete records stay with the thread
  registerGenericInstanceInfo("Reg__T_Int__1", {"other.Reg", {"T"}, {"Int"}}, "r");
  const GenericInstanceInfo complete{"r.Reg", {"T"}, {"Int"}};
  for (const char *name : {"Reg__T_Int__1", "r.Reg__T_Int__1"}) {
    ASSERT_NE(findGenericInstanceInfo(name), nullptr) << name;
    EXPECT_EQ(*findGenericInstanceInfo(name), complete) << name;
  }
  EXPECT_EQ(shared("Reg__T_Int__1"), (GenericInstanceInfo{"other.Reg", {"T"}, {"Int"}}));

  // The questions: the base is the generic class's name, arguments need a record that has them.
  std::string base;
  std::vector<std::string> args = {"untouched"};
  EXPECT_TRUE(ClassLoader::genericInstanceBaseName("r.Reg__T_Int__1[][]", base));
  EXPECT_EQ(base, "r.Reg");
  EXPECT_TRUE(ClassLoader::genericInstanceArguments("Reg__T_Int__1", args));
  EXPECT_EQ(args, (std::vector<std::string>{"Int"}));
  registerGenericInstanceInfo("Bare__T_Int__1", {"r.Bare", {"T"}, {}}, "");
  args = {"untouched"};
  EXPECT_FALSE(ClassLoader::genericInstanceArguments("Bare__T_Int__1", args));
  EXPECT_EQ(args, (std::vector<std::string>{"untouched"}));
  EXPECT_TRUE(ClassLoader::genericInstanceBaseName("Bare__T_Int__1", base));
  EXPECT_EQ(base, "r.Bare");
  // An instance whose arguments still name a parameter is never described.
  registerGenericInstanceInfo("Open__T_Int__1<K>", {"r.Open", {"T"}, {"Int"}}, "");
  EXPECT_FALSE(ClassLoader::genericInstanceArguments("Open__T_Int__1<K>", args));
  EXPECT_FALSE(ClassLoader::genericInstanceBaseName("Open__T_Int__1<K>", base));
  EXPECT_FALSE(ClassLoader::loadGenericInstanceInfo("Reg__T_Int__1<Map<K, V>>", nullptr));
  EXPECT_FALSE(ClassLoader::loadGenericInstanceInfo("Plain", nullptr));

  // Another thread's complete record is copied, not derived again.
  std::thread([] { registerGenericInstanceInfo("Far__T_Int__1", {"r.Far", {"T"}, {"Int"}}, "r"); }).join();
  EXPECT_EQ(findGenericInstanceInfo("Far__T_Int__1"), nullptr);
  EXPECT_TRUE(ClassLoader::loadGenericInstanceInfo("r.Far__T_Int__1", nullptr));
  ASSERT_NE(findGenericInstanceInfo("r.Far__T_Int__1"), nullptr);
  EXPECT_EQ(findGenericInstanceInfo("r.Far__T_Int__1")->base, "r.Far");
}

// ---- Generic signature cache -------------------------------------------------------------------

TEST(GenericSignatureCacheTest, PositiveAnswersStayNegativeOnesOnlyForTheirRevision) {
  LoaderFixtureTree tree;
  writeHeaderLibrary(tree);
  tree.write("src/app/Main.zv", "package app\nimport zolv.collections\npublic class Main:\n    pass\n");
  tree.write("src/app/Other.zv", "package app\nimport zolv.collections\npublic class Other:\n    pass\n");
  tree.configure({"src"});
  auto context = requesterContext(tree.text("src/app/Main.zv"), "app", {"zolv.collections"});
  const std::uint64_t revision = context->revision();
  LoaderMap<GenericSignatureEntry> &cache = classLoaderState().genericSignatureCache;
  std::vector<std::string> params, args;
  auto ask = [&](const std::string &type, const std::shared_ptr<Context> &scope) {
    return ClassLoader::genericSignatureOf(type, scope, nullptr, params, args);
  };

  EXPECT_FALSE(ask("", context));
  EXPECT_TRUE(cache.empty());
  // An array is described by its element, under a key that keeps the suffixes.
  EXPECT_TRUE(ask("zolv.collections.Pair<Int>[]", context));
  EXPECT_TRUE(cache.contains("zolv.collections.Pair<Int>[]"));
  // Too many arguments: false, kept for this revision.
  EXPECT_FALSE(ask("zolv.collections.Cell<Int, Long>", context));
  ASSERT_TRUE(cache.contains("zolv.collections.Cell<Int, Long>"));
  EXPECT_EQ(cache.at("zolv.collections.Cell<Int, Long>").revision, revision);

  struct Case {
    const char *name;
    const char *type;
    GenericSignatureEntry entry;
    bool found;
    std::vector<std::string> params;
  } cases[] = {
      {"a positive answer stays", "zolv.collections.Pair<Long>", {true, revision + 7, {"X"}, {"Y"}}, true, {"X"}},
      {"a negative answer of this revision stays", "zolv.collections.Pair<Byte>", {false, revision, {}, {}}, false, {}},
      {"a negative answer of another revision goes", "zolv.collections.Pair<Char>", {false, revision + 1, {}, {}}, true,
       {"A", "B"}},
      {"a negative answer for an instance name is asked again", "Gone__T_Long__0", {false, revision, {"X"}, {}}, false,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cache[c.type] = c.entry;
    EXPECT_EQ(ask(c.type, context), c.found);
    EXPECT_EQ(params, c.params);
  }
  EXPECT_FALSE(cache.contains("Gone__T_Long__0"));

  // The same short name from two sources of one root: one entry each.
  auto other = std::make_shared<Context>(context->parent());
  other->setSourcePath(tree.text("src/app/Other.zv"));
  other->setPackageName("app");
  other->addImportedPackage("zolv.collections");
  EXPECT_TRUE(ask("zolv.collections.Opt", context));
  EXPECT_TRUE(ask("zolv.collections.Opt", other));
  EXPECT_EQ(args, (std::vector<std::string>{"Int", "String"}));
  std::size_t entries = 0;
  for (const auto &[key, entry] : cache) entries += key.starts_with("zolv.collections.Opt|") ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

// ---- Freshness of generated instances ----------------------------------------------------------

// The generics cache file of an instance, found by its name.
fs::path instanceFile(const LoaderFixtureTree &tree, const std::string &name) {
  for (const auto &entry : fs::recursive_directory_iterator(tree / "cache")) {
    if (entry.path().stem() == name) return entry.path();
  }
  return {};
}

// A request regenerated an instance when it rewrote a template body (the
// per-thread occurrence cache of the body rewriting fills).
bool regenerates(const std::function<std::string()> &request) {
  testing::LoaderFixtureTree::resetLoader();
  request();
  return !classLoaderState().templateOccurrenceCache.empty();
}

// A script held in memory that declares Holder<T>; each call asks for
// Holder<Int> as a new compilation of the script does.
std::function<std::string()> holderRequest(const LoaderFixtureTree &tree) {
  const std::string script = tree.text("src/script.zv");
  registerInMemorySourceText(script, "class Holder<T>:\n    value as T\n\nprint(1)\n");
  TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, "Holder", 1, 7);
  token->setSourceName(script);
  return [script, token] {
    auto context = requesterContext(script, "", {});
    context->root().declareTypeName("Holder");
    return ClassLoader::instantiateTypeName("Holder<Int>", context, token);
  };
}

// An instance file left by an earlier process, older than its template (or
// than the process, for a template held in memory), is generated again; the
// same text is not written again, and the next request of the process finds
// it current instead of generating it once more.
TEST(GenericFreshnessTest, AnInstanceFoundUnchangedIsCurrentForTheRestOfTheProcess) {
  LoaderFixtureTree tree;
  writeHeaderLibrary(tree);
  tree.configure({"src"});
  struct Case {
    const char *name;
    std::function<std::string()> request;
    std::function<void()> touchTemplate;
  } cases[] = {
      {"a script's class (template held in memory)", holderRequest(tree), [] {}},
      // (Below the class: a line added above it moves the class, and the
      // instance records the line its frames name.)
      {"a library class whose file changed outside the class",
       [] { return ClassLoader::instantiateTypeName("zolv.collections.Cell<Int>", nullptr, nullptr); },
       [&] {
         tree.write("home/lib/zolv/collections/Cell.zv",
                    "package zolv.collections\npublic class Cell<T>:\n    value as T\n# edited\n");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::LoaderFixtureTree::resetLoader();
    const std::string name = c.request();
    const fs::path file = instanceFile(tree, name);
    ASSERT_FALSE(file.empty());
    const std::string text = testing::fileText(file);
    const auto earlier = fs::last_write_time(file) - std::chrono::hours(1);
    fs::last_write_time(file, earlier);
    c.touchTemplate();
    // File stamps can be finer than the tick of the clock "now" is read from:
    // a template edited within the tick looks newer than a confirmation in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(regenerates(c.request));
    EXPECT_EQ(testing::fileText(file), text);
    EXPECT_EQ(fs::last_write_time(file), earlier);
    EXPECT_FALSE(regenerates(c.request));
    EXPECT_FALSE(regenerates(c.request));
    EXPECT_EQ(fs::last_write_time(file), earlier);
  }
}

// Nothing may take the process's reference time later than its first
// generated file: an instance of a template held in memory is current on the
// next request. Run in a new process, where nothing asked for that time yet.
TEST(GenericFreshnessTest, AnInstanceOfAnInMemoryTemplateIsCurrentOnTheNextRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int status = 3;
        {
          LoaderFixtureTree tree;
          writeHeaderLibrary(tree);
          tree.configure({"src"});
          const std::function<std::string()> request = holderRequest(tree);
          if (regenerates(request)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the file clock moves on
            status = regenerates(request) ? 1 : 0;
          }
        }
        std::exit(status);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zolv::compiler
