// The generic method bundles a compiled unit needs: a bundle object is
// complete when it is current and defines every symbol the bundle declares;
// the walk from a unit's object visits the bundles breadth first, byte-wise
// within one object, each once, compiles the incomplete ones and fails on one
// that stays incomplete; the precompilation of dependencies leaves bundles to
// the units that need them. Bundle compilations are doubles that publish IR
// fixture objects with chosen manifests, or the real pipeline, which cannot
// generate specialised methods in this build.
#include "compiler/codegen/module/FileNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/DependencyPrecompilation.h"
#include "compiler/jit/GenericMethodBundleObjects.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace zolv::compiler {
namespace {

using pipeline_test::ManifestLists;
using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

// A bundle source text declaring one specialisation per symbol.
std::string bundleDeclaring(const std::vector<std::string> &symbols, const std::string &caller = "") {
  std::vector<SpecializedGenericMethod> records;
  for (const std::string &symbol : symbols) {
    SpecializedGenericMethod record;
    record.declaration.name = "ident";
    record.spec.symbolName = symbol;
    record.spec.parameterTypes = {"Int"};
    record.spec.returnType = "Int";
    records.push_back(record);
  }
  return writeGenericMethodBundleHeader("app.Box", {"Int"}, {"Int"}, caller, &records);
}

std::string irDefining(const std::vector<std::string> &symbols) {
  std::string ir;
  for (const std::string &symbol : symbols) ir += "define i32 @" + symbol + "() {\n  ret i32 1\n}\n";
  return ir.empty() ? "define i32 @__zolv_fixture_nothing() {\n  ret i32 0\n}\n" : ir;
}

std::string symbolOf(const std::string &name) { return "__zolv_m_app_Box_ident__T_" + name; }

class BundleWalk : public PipelineTree {
protected:
  // One bundle of a walk's graph, named by a short name.
  struct Node {
    bool completeBefore = false;        // a complete object exists before the walk
    std::vector<std::string> needs; // names the bundle's object requires ("plain": an ordinary source)
    int declares = 1;                   // specialisations declared
    bool compiledComplete = true;       // its compilation defines them all, else the first only
    std::string clobbers;               // its compilation leaves this bundle's object without its symbols
  };

  static Node node(std::vector<std::string> needs, std::string clobbers = "", int declares = 1,
                   bool compiledComplete = true, bool completeBefore = false) {
    return {completeBefore, std::move(needs), declares, compiledComplete, std::move(clobbers)};
  }

  void SetUp() override {
    PipelineTree::SetUp();
    setBundleCompilationForTesting([this](const std::string &bundle, const std::shared_ptr<Context> &context) {
      compiled.push_back(nameOf(bundle));
      contexts.push_back(context);
      if (compiled.size() > 20) throw std::runtime_error("the walk does not end");
      const Node &node = nodes.at(nameOf(bundle));
      publish(nameOf(bundle), node.compiledComplete);
      if (!node.clobbers.empty()) publish(node.clobbers, false, {symbolOf("other")});
    });
  }
  void TearDown() override {
    setBundleCompilationForTesting({});
    PipelineTree::TearDown();
  }

  fs::path bundlePath(const std::string &name) const { return folder / (name + "__GM_k.zv"); }
  std::string nameOf(const std::string &path) const {
    const std::string file = fs::path(path).filename().string();
    return file.substr(0, file.find("__GM_"));
  }
  std::vector<std::string> pathsOf(const std::vector<std::string> &names) const {
    std::vector<std::string> paths;
    for (const std::string &name : names) {
      paths.push_back(name == "plain" ? plain.string() : bundlePath(name).string());
    }
    return paths;
  }

  std::vector<std::string> declaredBy(const std::string &name) const {
    const std::vector<std::string> all{symbolOf(name), symbolOf(name + "2")};
    return {all.begin(), all.begin() + nodes.at(name).declares};
  }

  // Publishes the bundle's object as the pipeline does: defining what it
  // declares (or the first of it, or `defined`) and requiring its neighbours.
  void publish(const std::string &name, bool complete, std::vector<std::string> defined = {}) {
    if (defined.empty()) defined = complete ? declaredBy(name) : std::vector{symbolOf(name)};
    ManifestLists lists;
    lists.symbol = pathsOf(nodes.at(name).needs);
    const fs::path object = objectFor(bundlePath(name), irDefining(defined), lists, 100);
    recordFreshObject(bundlePath(name), object);
  }

  // Writes the graph below a folder of its own, the unit's object requiring
  // `unitRequires`; then walks from the unit.
  void walk(const std::map<std::string, Node> &graph, const std::vector<std::string> &unitRequires) {
    folder = tree.directory("app/walk" + std::to_string(walks++));
    nodes = graph;
    compiled.clear();
    contexts.clear();
    plain = source(folder / "Plain.zv", "def plain() as Int:\n    return 1\n");
    (void)objectFor(plain, irDefining({"__zolv_f_plain"}), {});
    for (const auto &[name, node] : nodes) {
      (void)source(bundlePath(name), bundleDeclaring(declaredBy(name)));
      if (node.completeBefore) publish(name, true);
    }
    unit = source(folder / "main.zv", "x = 1\n");
    ManifestLists lists;
    lists.symbol = pathsOf(unitRequires);
    (void)objectFor(unit, irDefining({"__zolv_main_fixture"}), lists);
    compileGenericMethodBundlesOfUnit(unit.string(), context);
  }

  std::shared_ptr<Context> context = std::make_shared<Context>(nullptr);
  fs::path folder, plain, unit;
  std::map<std::string, Node> nodes;
  int walks = 0;
  std::vector<std::string> compiled;
  std::vector<std::shared_ptr<Context>> contexts;
};

TEST_F(BundleWalk, VisitsBundlesBreadthFirstEachOnceInByteOrder) {
  using Graph = std::map<std::string, Node>;
  struct Case {
    const char *label;
    Graph graph;
    std::vector<std::string> unitRequires;
    std::vector<std::string> compiled;
  };
  const Case cases[] = {
      {"none", {}, {"plain"}, {}},
      // 'C' sorts before 'a' byte-wise (not case-folded).
      {"bytes", {{"b", {}}, {"C", {}}, {"a", {}}}, {"b", "C", "a", "plain"}, {"C", "a", "b"}},
      // Depth first would give P R Q S.
      {"breadth", {{"P", node({"R"})}, {"Q", node({"S"})}, {"R", {}}, {"S", {}}}, {"Q", "P"},
       {"P", "Q", "R", "S"}},
      {"diamond", {{"A", node({"C"})}, {"B", node({"C"})}, {"C", {}}}, {"A", "B"}, {"A", "B", "C"}},
      {"unit and bundle", {{"A", node({"C"})}, {"C", {}}}, {"C", "A"}, {"A", "C"}},
      // C is checked once: B's compilation spoils C's object after that.
      {"checked once", {{"A", node({"B", "C"})}, {"B", node({}, "C")}, {"C", {}}}, {"A", "C"},
       {"A", "C", "B"}},
      // Each compilation spoils the other's object: a second look would go on.
      {"cycle", {{"A", node({"B"}, "B")}, {"B", node({"A", "plain"}, "A")}}, {"A"}, {"A", "B"}},
      // A complete bundle is not compiled, but what it requires is walked.
      {"complete", {{"A", node({"B"}, "", 1, true, true)}, {"B", {}}}, {"A"}, {"B"}},
  };
  for (const Case &c : cases) {
    walk(c.graph, c.unitRequires);
    EXPECT_EQ(compiled, c.compiled) << c.label;
    for (const auto &given : contexts) EXPECT_EQ(given, context) << c.label;
  }
}

TEST_F(BundleWalk, ABundleThatStaysIncompleteEndsTheWalk) {
  struct Case {
    const char *label;
    Node failing;
    std::vector<std::string> compiled;
  };
  const Case cases[] = {
      {"declares nothing", node({"Z"}, "", 0), {"A"}},
      {"compiled with one of its two symbols", node({"Z"}, "", 2, false), {"A"}},
  };
  for (const Case &c : cases) {
    try {
      walk({{"A", c.failing}, {"Z", {}}}, {"A"});
      ADD_FAILURE() << c.label << ": the walk went on";
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(std::string(error.what()), "Incomplete generic method bundle object: " + bundlePath("A").string())
          << c.label;
    }
    EXPECT_EQ(compiled, c.compiled) << c.label;
  }
}

TEST_F(BundleWalk, ACompilationThatThrowsEndsTheWalk) {
  setBundleCompilationForTesting([this](const std::string &bundle, const std::shared_ptr<Context> &) {
    compiled.push_back(nameOf(bundle));
    throw std::runtime_error("bundle failed");
  });
  try {
    walk({{"A", {}}, {"B", {}}}, {"A", "B"});
    ADD_FAILURE() << "the walk went on";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "bundle failed");
  }
  EXPECT_EQ(compiled, (std::vector<std::string>{"A"}));
}

TEST_F(BundleWalk, NothingWithoutAPathOrAContext) {
  walk({{"A", {}}}, {"A"});
  ASSERT_EQ(compiled, (std::vector<std::string>{"A"}));
  (void)source(bundlePath("A"), bundleDeclaring(declaredBy("A")), 50); // its object is stale again
  compiled.clear();
  compileGenericMethodBundlesOfUnit("", context);
  compileGenericMethodBundlesOfUnit(unit.string(), nullptr);
  EXPECT_TRUE(compiled.empty());
  compileGenericMethodBundlesOfUnit(unit.string(), context);
  EXPECT_EQ(compiled, (std::vector<std::string>{"A"}));
}

// Complete: current, and every declared symbol defined; a caller unit saved
// after the object makes it stale; the first check reads the file anew.
TEST_F(BundleWalk, WhatMakesABundleObjectComplete) {
  folder = tree.directory("app/complete");
  const fs::path caller = source(folder / "caller.zv", "x = 1\n", 600);
  struct Case {
    const char *label;
    std::vector<std::string> declared;
    std::vector<std::string> defined; // empty: no object
    bool complete;
  };
  const std::string one = symbolOf("one"), two = symbolOf("two");
  const Case cases[] = {
      {"all defined", {one, two}, {two, one}, true},
      {"one missing", {one, two}, {one}, false},
      {"more defined", {one}, {one, two}, true},
      {"no object", {one}, {}, false},
      {"declares nothing", {}, {one}, false},
  };
  int index = 0;
  for (const Case &c : cases) {
    const fs::path bundle = source(folder / ("B" + std::to_string(index++) + "__GM_k.zv"),
                                   bundleDeclaring(c.declared, caller.string()));
    // Published as the pipeline does: the currency memo holds it current.
    if (!c.defined.empty()) recordFreshObject(bundle, objectFor(bundle, irDefining(c.defined), {}));
    EXPECT_EQ(isGenericMethodBundleObjectComplete(bundle.string(), true), c.complete) << c.label;
    EXPECT_EQ(isGenericMethodBundleObjectComplete(bundle.string(), false), c.complete) << c.label;
  }
  // The caller unit saved after the object.
  const fs::path bundle = source(folder / "Late__GM_k.zv", bundleDeclaring({one}, caller.string()));
  (void)objectFor(bundle, irDefining({one}), {}, 300);
  EXPECT_TRUE(isGenericMethodBundleObjectComplete(bundle.string(), true));
  age(caller, 100);
  clearCachedObjectCurrencyMemo();
  EXPECT_FALSE(isGenericMethodBundleObjectComplete(bundle.string(), true));
  age(caller, 600);
  clearCachedObjectCurrencyMemo();
  // The object replaced behind the artifact store's back, same time stamp.
  const fs::path object = objectPathForSourcePath(bundle);
  const fs::path spare = source(folder / "Spare__GM_k.zv", bundleDeclaring({one}));
  const fs::path lacking = objectFor(spare, irDefining({two}), {});
  ASSERT_TRUE(isGenericMethodBundleObjectComplete(bundle.string(), false));
  const fs::file_time_type time = fs::last_write_time(object);
  fs::copy_file(lacking, object, fs::copy_options::overwrite_existing);
  fs::last_write_time(object, time);
  EXPECT_TRUE(isGenericMethodBundleObjectComplete(bundle.string(), false)); // the view it had
  EXPECT_FALSE(isGenericMethodBundleObjectComplete(bundle.string(), true));
}

// The precompilation of a unit's dependencies compiles no bundle on its own:
// a complete one is up to date, any other is left to the unit's compilation.
TEST_F(BundleWalk, PrecompilationLeavesBundlesToTheUnitsThatNeedThem) {
  folder = tree.directory("app/precompiled");
  nodes = {{"Done", {}}, {"Open", {}}};
  for (const auto &[name, node] : nodes) {
    (void)source(folder / name / (name + "__GM_k.zv"), bundleDeclaring(declaredBy(name)));
  }
  const fs::path done = folder / "Done/Done__GM_k.zv", open = folder / "Open/Open__GM_k.zv";
  recordFreshObject(done, objectFor(done, irDefining(declaredBy("Done")), {}));
  unit = source(folder / "main.zv", "x = 1\n");
  std::map<std::string, DependencyCompilationOutcome> outcomes;
  const auto left = precompileIndependentDependencyObjects(
      unit.string(), {done.string(), open.string()}, context, DependencyLoadMode::Transitive, {}, {}, {},
      [&outcomes](const std::string &name, DependencyCompilationOutcome outcome) { outcomes[name] = outcome; });
  EXPECT_EQ(outcomes, (std::map<std::string, DependencyCompilationOutcome>{
                          {done.string(), DependencyCompilationOutcome::UpToDate},
                          {open.string(), DependencyCompilationOutcome::NotCompiled}}));
  EXPECT_EQ(left, (std::unordered_set<std::string>{open.string()}));
  // Not even tried: a compilation would have made the object's directory.
  EXPECT_FALSE(fs::exists(objectPathForSourcePath(open).parent_path()));
}

// The pipeline: after publishing an ordinary unit whose compilation used a
// bundle, the walk compiles that bundle into the unit's Context; a current
// unit is not compiled and starts no walk; a failing bundle leaves the
// unit's object published.
class PipelineBundles : public BundleWalk {
protected:
  void SetUp() override {
    BundleWalk::SetUp();
    setUnitIrWriterForTesting([this](FileNode &, std::ostream &out) {
      for (const std::string &bundle : used) ClassLoader::recordSourceUse(bundle);
      out << irDefining({"__zolv_main_fixture"});
    });
  }
  void TearDown() override {
    setUnitIrWriterForTesting({});
    BundleWalk::TearDown();
  }
  std::vector<std::string> used;
};

TEST_F(PipelineBundles, AnOrdinaryUnitCompilesTheBundlesItUses) {
  folder = tree.directory("app/pipeline");
  nodes = {{"A", node({"B"})}, {"B", {}}};
  for (const auto &[name, node] : nodes) (void)source(bundlePath(name), bundleDeclaring(declaredBy(name)));
  used = {bundlePath("A").string()};
  unit = source(folder / "main.zv", "x = 1\n");
  std::shared_ptr<Context> unitContext;
  {
    const Compiler compiler(unit.string(), false, false, true);
    unitContext = compiler.context;
  }
  EXPECT_EQ(compiled, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(contexts.size(), 2U);
  ASSERT_NE(unitContext, nullptr);
  EXPECT_EQ(contexts[0], unitContext);
  EXPECT_EQ(contexts[1], unitContext);
  // Current now: no compilation, no walk.
  compiled.clear();
  { const Compiler again(unit.string(), false, false, true); }
  EXPECT_TRUE(compiled.empty());
}

TEST_F(PipelineBundles, AFailingBundleLeavesTheUnitPublished) {
  folder = tree.directory("app/failing");
  setBundleCompilationForTesting({}); // the real pipeline
  const fs::path bundle = source(bundlePath("A"), bundleDeclaring({symbolOf("A")}));
  used = {bundle.string()};
  unit = source(folder / "main.zv", "x = 1\n");
  try {
    const Compiler compiler(unit.string(), false, false, true);
    ADD_FAILURE() << "the bundle compiled";
  } catch (const std::runtime_error &error) {
    // The owner app.Box is nowhere: the bundle has nothing to specialise.
    EXPECT_EQ(std::string(error.what()), "Generic method bundle has no declared specialization: " + bundle.string());
  }
  EXPECT_TRUE(fs::exists(objectPathForSourcePath(unit)));
  EXPECT_TRUE(hasCurrentCachedObject(unit.string()));
  EXPECT_FALSE(fs::exists(objectPathForSourcePath(bundle)));
}

// A real call of a generic method: the caller's code generation specialises
// the method into a bundle (the writer stands in for the member call's
// statement); the walk finds that bundle through the caller's object and
// compiles it into an object that defines every symbol the bundle declares.
TEST_F(PipelineBundles, ARealCallOfAGenericMethod) {
  setBundleCompilationForTesting({});
  setUnitIrWriterForTesting([](FileNode &file, std::ostream &out) {
    std::ostringstream discarded;
    try {
      file.generateILCode(discarded);
    } catch (const CompilerException &) {
    }
    out << irDefining({"__zolv_main_fixture"});
  });
  (void)source("app/real/Box.zv", "class Box:\n    static def ident<T>(x as T) as T:\n        return x\n");
  unit = source("app/real/main.zv", "print(Box.ident(3))\n");
  { const Compiler compiler(unit.string(), false, false, true); }
  // The caller's object names the bundle.
  EXPECT_TRUE(hasCurrentCachedObject(unit.string()));
  const auto manifest = ObjectArtifactStore::inspect(objectPathForSourcePath(unit).string());
  ASSERT_NE(manifest, nullptr);
  const auto bundle = std::find_if(manifest->jitDependencies.begin(), manifest->jitDependencies.end(),
                                   [](const std::string &path) { return isGenericMethodBundleFile(path); });
  ASSERT_NE(bundle, manifest->jitDependencies.end());
  EXPECT_NE(fs::path(*bundle).filename().string().find("Box__GM_"), std::string::npos) << *bundle;
  // The bundle's object defines each declared specialisation as a weak symbol.
  const fs::path bundleObject = objectPathForSourcePath(*bundle);
  ASSERT_TRUE(fs::exists(bundleObject)) << bundleObject;
  const GenericMethodBundle declared = readGenericMethodBundle(*bundle);
  ASSERT_TRUE(declared.valid);
  ASSERT_FALSE(declared.specializations.empty());
  const std::string command = "'" + std::string(ZOLV_TEST_LLVM_TOOLS) + "/llvm-nm' --defined-only '" +
                              bundleObject.string() + "'";
  std::string symbols;
  if (FILE *pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) symbols.append(buffer, got);
    ::pclose(pipe);
  }
  for (const auto &specialization : declared.specializations)
    EXPECT_NE(symbols.find(" W " + specialization.symbol + "\n"), std::string::npos) << specialization.symbol << "\n"
                                                                                    << symbols;
}

} // namespace
} // namespace zolv::compiler
