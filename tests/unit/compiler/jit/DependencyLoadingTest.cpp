// Loading compiled units into JIT sessions: the loaded-object registry, the
// registration functions, the dependency loader's order and modes, and the
// run of a unit in a session. Units are IR fixtures compiled into objects
// with chosen manifests.
#include "compiler/jit/DependencyLoading.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/RegistrationFunctions.h"
#include "compiler/jit/UnitNaming.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>

#include <mutex>

namespace {

// What the fixtures' registration functions reported, with the reflection
// batch depth at the time of each call.
struct RegistrationCall {
  std::string name;
  int batchDepth;
};
std::vector<RegistrationCall> &registrationCalls() {
  static std::vector<RegistrationCall> calls;
  return calls;
}

} // namespace

extern "C" __attribute__((used, visibility("default"))) void zolvTestRegistered(const char *name) {
  registrationCalls().push_back({name, zolv::runtime::registrationBatchDepth().load()});
}

namespace zolv::compiler {
namespace {

using pipeline_test::ManifestLists;
using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

// A unit class NAME: its registration function reports NAME; its member
// value() returns `own` plus the values of the callee classes.
std::string memberUnitIr(const std::string &name, int own, const std::vector<std::string> &callees) {
  std::string ir = "declare void @zolvTestRegistered(i8*)\n@name = private constant [" +
                   std::to_string(name.size() + 1) + " x i8] c\"" + name + "\\00\"\n";
  for (const std::string &callee : callees) ir += "declare i32 @__zolv_m_" + callee + "_value()\n";
  ir += "define void @__zolv_register_types_" + name + "() {\n  call void @zolvTestRegistered(i8* @name)\n"
        "  ret void\n}\n";
  ir += "define i32 @__zolv_m_" + name + "_value() {\n  %v0 = add i32 0, " + std::to_string(own) + "\n";
  int index = 0;
  for (const std::string &callee : callees) {
    ir += "  %c" + std::to_string(index) + " = call i32 @__zolv_m_" + callee + "_value()\n";
    ir += "  %v" + std::to_string(index + 1) + " = add i32 %v" + std::to_string(index) + ", %c" +
          std::to_string(index) + "\n";
    ++index;
  }
  ir += "  ret i32 %v" + std::to_string(index) + "\n}\n";
  return ir;
}

// A script unit whose entry runs its own registration (as generated entries
// do), then returns result plus the callee's value when there is one.
std::string scriptUnitIr(const fs::path &source, const std::string &callee, int result) {
  std::string ir = "declare void @zolvTestRegistered(i8*)\n@name = private constant [5 x i8] c\"main\\00\"\n";
  if (!callee.empty()) ir += "declare i32 @__zolv_m_" + callee + "_value()\n";
  ir += "define void @__zolv_register_types_main() {\n  call void @zolvTestRegistered(i8* @name)\n  ret void\n}\n";
  ir += "define i32 @" + entrySymbolName(source.string()) + "() {\n  call void @__zolv_register_types_main()\n";
  if (callee.empty()) return ir + "  ret i32 " + std::to_string(result) + "\n}\n";
  return ir + "  %v = call i32 @__zolv_m_" + callee + "_value()\n  %r = add i32 %v, " + std::to_string(result) +
         "\n  ret i32 %r\n}\n";
}

std::vector<std::string> names(const std::vector<RegistrationCall> &calls) {
  std::vector<std::string> result;
  for (const RegistrationCall &call : calls) result.push_back(call.name);
  return result;
}

class DependencyLoading : public PipelineTree {
protected:
  void SetUp() override {
    PipelineTree::SetUp();
    initializeNativeTargetOnce();
    registrationCalls().clear();
    // C <- B <- A: each needs the next through a member symbol (manifest E).
    c = source("app/C.zv", "class C\n");
    b = source("app/B.zv", "class B\n");
    a = source("app/A.zv", "class A\n");
    cObject = objectFor(c, memberUnitIr("C", 1, {}), {});
    bObject = objectFor(b, memberUnitIr("B", 10, {"C"}), pipeline_test::symbolDependency(c));
    aObject = objectFor(a, memberUnitIr("A", 100, {"B"}), pipeline_test::symbolDependency(b));
    unit = source("app/main.zv", "print(1)\n");
  }

  std::vector<std::string> load(ScriptExecutionSession &session, const std::vector<std::string> &dependencies,
                                DependencyLoadMode mode, const ObjectPathPredicate &skip = {}) {
    llvm::orc::LLJIT *jit = &session.jit();
    return compileAndLoadDependencies(
        unit.string(), dependencies, [jit](const std::string &o) { return isObjectLoadedInSession(jit, o); },
        [jit](const std::string &o) { return addObjectToMainDylib(*jit, o); },
        [jit](const std::string &o) { recordLoadedObject(jit, o); }, nullptr, mode, skip);
  }

  fs::path a, b, c, unit;
  fs::path aObject, bObject, cObject;
};

TEST_F(DependencyLoading, RequirementsLoadBeforeTheObjectsThatNeedThem) {
  ScriptExecutionSession session;
  const std::vector<std::string> loaded = load(session, {a.string()}, DependencyLoadMode::Transitive);
  EXPECT_EQ(loaded, (std::vector<std::string>{cObject.string(), bObject.string(), aObject.string()}));
  // One batch for all of them, in load order.
  runObjectRegistrationFunctions(session.jit(), loaded, nullptr);
  EXPECT_EQ(names(registrationCalls()), (std::vector<std::string>{"C", "B", "A"}));
  for (const RegistrationCall &call : registrationCalls()) EXPECT_EQ(call.batchDepth, 1) << call.name;
  EXPECT_EQ(runtime::registrationBatchDepth().load(), 0);
  auto value = session.jit().lookup("__zolv_m_A_value");
  ASSERT_TRUE(bool(value)) << llvm::toString(value.takeError());
  EXPECT_EQ(value->toPtr<int (*)()>()(), 111);
}

TEST_F(DependencyLoading, ModeZeroLoadsOnlyTheGivenList) {
  ScriptExecutionSession session;
  EXPECT_EQ(load(session, {a.string()}, DependencyLoadMode::GivenOnly),
            (std::vector<std::string>{aObject.string()}));
}

TEST_F(DependencyLoading, WhatIsLeftOut) {
  ScriptExecutionSession session;
  // The unit itself, REPL chunks and empty names; a skipped source and what
  // only it requires.
  EXPECT_EQ(load(session, {unit.string(), (tree / "app/repl_chunk_12").string(), "", a.string()},
                 DependencyLoadMode::Transitive, [this](const std::string &path) { return path == b.string(); }),
            (std::vector<std::string>{aObject.string()}));
  // Already loaded: not loaded again and not in the result, but its
  // requirements are still visited.
  EXPECT_EQ(load(session, {a.string()}, DependencyLoadMode::Transitive),
            (std::vector<std::string>{cObject.string(), bObject.string()}));
  EXPECT_TRUE(load(session, {a.string(), b.string(), c.string()}, DependencyLoadMode::Transitive).empty());
  EXPECT_TRUE(load(session, {}, DependencyLoadMode::Transitive).empty());
}

TEST_F(DependencyLoading, RequiredSourcesComeFromTheManifest) {
  EXPECT_EQ(*requiredSourcesOfObject(aObject.string()), (std::unordered_set<std::string>{b.string()}));
  EXPECT_TRUE(requiredSourcesOfObject(cObject.string())->empty());
  EXPECT_TRUE(requiredSourcesOfObject((tree / "missing.o").string())->empty());
  EXPECT_EQ(dependencyLoadFailureMessage("Failed to add dependency object file: ", "/x.o"),
            "Failed to add dependency object file: /x.o");
}

TEST_F(DependencyLoading, ARunLoadsDependenciesAndCallsTheEntry) {
  const fs::path object = objectFor(unit, scriptUnitIr(unit, "A", 1000), pipeline_test::symbolDependency(a));
  ScriptExecutionSession session;
  EXPECT_EQ(session.run(unit.string(), object.string(), nullptr), 1111);
  // The unit's own registration ran once, from its entry, after the batch.
  EXPECT_EQ(names(registrationCalls()), (std::vector<std::string>{"C", "B", "A", "main"}));
  EXPECT_EQ(activeJitSession.load(), nullptr);
  // A second unit of the session: its own dylib, nothing loaded again.
  const fs::path other = source("app/other.zv", "print(2)\n");
  const fs::path otherObject = objectFor(other, scriptUnitIr(other, "B", 3), pipeline_test::symbolDependency(b));
  registrationCalls().clear();
  EXPECT_EQ(session.run(other.string(), otherObject.string(), nullptr), 14);
  EXPECT_EQ(names(registrationCalls()), (std::vector<std::string>{"main"}));
  EXPECT_EQ(session.nextUnitIndex, 2u);
}

TEST_F(DependencyLoading, RunFailures) {
  ScriptExecutionSession session;
  const fs::path empty = tree.file("app/empty.o", "");
  for (const fs::path &object : {tree / "app/none.o", empty}) {
    try {
      (void)session.run(unit.string(), object.string(), nullptr);
      ADD_FAILURE() << object;
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(error.what(), "Failed to read object file: " + object.string());
    }
  }
  // An object without the unit's entry.
  const fs::path noEntry = objectFor(unit, memberUnitIr("Z", 1, {}), {});
  try {
    (void)session.run(unit.string(), noEntry.string(), nullptr);
    ADD_FAILURE() << "no entry";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(error.what(), "Entry point not found: " + entrySymbolName(unit.string()));
  }
  // A failing entry's result comes back as it is.
  const fs::path failing = source("app/failing.zv", "x\n");
  const fs::path failingObject = objectFor(failing, scriptUnitIr(failing, "", 3), {});
  EXPECT_EQ(session.run(failing.string(), failingObject.string(), nullptr), 3);
}

TEST_F(DependencyLoading, RegistrationFunctionsByManifestAndByLookup) {
  ScriptExecutionSession session;
  // Two objects listing one (weak) function: called once.
  const std::string shared = "declare void @zolvTestRegistered(i8*)\n@n = private constant [7 x i8] c\"shared\\00\"\n"
                             "define weak void @__zolv_register_types_Shared() {\n"
                             "  call void @zolvTestRegistered(i8* @n)\n  ret void\n}\n";
  const fs::path first = source("app/S1.zv", "x\n");
  const fs::path second = source("app/S2.zv", "x\n");
  const fs::path firstObject = objectFor(first, shared, {});
  const fs::path secondObject = objectFor(second, shared, {});
  for (const fs::path &object : {firstObject, secondObject}) {
    ASSERT_TRUE(addObjectToMainDylib(session.jit(), object.string())) << lastObjectLoadError();
  }
  runObjectRegistrationFunctions(session.jit(), {firstObject.string(), secondObject.string()}, nullptr);
  EXPECT_EQ(names(registrationCalls()), (std::vector<std::string>{"shared"}));

  // A valid manifest that lists none: none is called, though the symbol exists.
  registrationCalls().clear();
  const fs::path silent = source("app/Silent.zv", "x\n");
  const fs::path silentObject = objectFor(silent, memberUnitIr("Silent", 1, {}), {});
  const ArtifactManifest withoutG = writeArtifactManifestText("", silent.string(), {}, {}, {}, {}, {}, false);
  compileUnitIrToObject(memberUnitIr("Silent", 1, {}), withoutG.symbolName, withoutG.text, false, silent.string(),
                        silentObject.string());
  EXPECT_TRUE(registrationFunctionNamesOf(silentObject.string()).empty());
  ASSERT_TRUE(addObjectToMainDylib(session.jit(), silentObject.string()));
  runObjectRegistrationFunctions(session.jit(), {silentObject.string()}, nullptr);
  resolveRegistrationFunction(session.jit(), silentObject.string(), nullptr);
  EXPECT_TRUE(registrationCalls().empty());

  // A listed function that the object does not define.
  const fs::path ghost = source("app/Ghost.zv", "x\n");
  const fs::path ghostObject = objectPathForSourcePath(ghost);
  const ArtifactManifest lying = writeArtifactManifestText("define void @__zolv_register_types_Ghost() {\n",
                                                           ghost.string(), {}, {}, {}, {}, {}, false);
  compileUnitIrToObject(memberUnitIr("Real", 1, {}), lying.symbolName, lying.text, false, ghost.string(),
                        ghostObject.string());
  ASSERT_TRUE(addObjectToMainDylib(session.jit(), ghostObject.string()));
  try {
    runObjectRegistrationFunctions(session.jit(), {ghostObject.string(), firstObject.string()}, nullptr);
    ADD_FAILURE() << "batch";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()).rfind("Failed to resolve object registration functions: ", 0), 0u)
        << error.what();
    // The unit whose object did not link is named, the one that linked is not.
    EXPECT_NE(std::string(error.what()).find("the compiled object of "), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("Ghost.zv does not link"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("S1.zv"), std::string::npos) << error.what();
  }
  // The object that did not link left the cache; the one that did stays.
  EXPECT_FALSE(fs::exists(ghostObject));
  EXPECT_TRUE(fs::exists(firstObject));
  compileUnitIrToObject(memberUnitIr("Real", 1, {}), lying.symbolName, lying.text, false, ghost.string(),
                        ghostObject.string());
  forget(ghostObject);
  try {
    resolveRegistrationFunction(session.jit(), ghostObject.string(), nullptr);
    ADD_FAILURE() << "single";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()).rfind("Failed to resolve object registration function "
                                              "'__zolv_register_types_Ghost' from " + ghostObject.string() + ": ",
                                              0),
              0u)
        << error.what();
  }
  EXPECT_FALSE(fs::exists(ghostObject));
  EXPECT_EQ(runtime::registrationBatchDepth().load(), 0);
}

TEST_F(DependencyLoading, RegistryKeepsEachSessionsObjects) {
  ScriptExecutionSession first;
  auto second = std::make_unique<ScriptExecutionSession>();
  llvm::orc::LLJIT *one = &first.jit();
  llvm::orc::LLJIT *two = &second->jit();
  recordLoadedObject(one, aObject.string());
  const std::string respelled = (tree / "app/./x/.." / fs::relative(aObject, tree / "app")).string();
  EXPECT_TRUE(isObjectLoadedInSession(one, respelled));
  EXPECT_FALSE(isObjectLoadedInSession(two, aObject.string()));
  recordLoadedObject(two, bObject.string());
  second.reset();
  EXPECT_TRUE(isObjectLoadedInSession(one, aObject.string()));
  // Rebuilt ordinary objects are never loaded twice.
  objectFor(a, memberUnitIr("A", 200, {"B"}), pipeline_test::symbolDependency(b), 10);
  EXPECT_TRUE(isObjectLoadedInSession(one, aObject.string()));
  EXPECT_FALSE(isObjectLoadedInSession(nullptr, aObject.string()));
  EXPECT_FALSE(isObjectLoadedInSession(one, ""));
  EXPECT_FALSE(addObjectToMainDylib(first.jit(), (tree / "missing.o").string()));
  EXPECT_EQ(lastObjectLoadError(), "unable to read object file");
}

// A host runtime name is the host's: an object that defines it strongly is
// refused, whether or not a program looked the name up before; a weak
// definition gives way to the host's function.
TEST_F(DependencyLoading, ObjectsDefiningAHostRuntimeName) {
  const std::string strong = "define void @Zolv_traceTest(i8* %p) {\n  ret void\n}\n";
  const std::string weak = "declare void @Zolv_traceTest(i8*)\n"
                           "define weak i32 @Zolv_gcIsAvailable() {\n  ret i32 7\n}\n"
                           "define i32 @__zolv_m_W_value() {\n  %r = call i32 @Zolv_gcIsAvailable()\n"
                           "  ret i32 %r\n}\n";
  const fs::path strongSource = source("app/Strong.zv", "x\n");
  const fs::path strongObject = objectFor(strongSource, strong, {});
  for (const bool lookedUpFirst : {false, true}) {
    ScriptExecutionSession session;
    if (lookedUpFirst) ASSERT_TRUE(bool(session.jit().lookup("Zolv_traceTest")));
    EXPECT_FALSE(addObjectToMainDylib(session.jit(), strongObject.string())) << lookedUpFirst;
    EXPECT_EQ(lastObjectLoadError(), "In " + strongObject.string() + ", duplicate definition of symbol 'Zolv_traceTest'")
        << lookedUpFirst;
  }
  // The unit's own library refuses it too.
  const fs::path script = source("app/script.zv", "x\n");
  const fs::path scriptObject = objectFor(script, scriptUnitIr(script, "", 0) + strong, {});
  ScriptExecutionSession session;
  try {
    (void)session.run(script.string(), scriptObject.string(), nullptr);
    ADD_FAILURE() << "the unit defines a host runtime name";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(error.what(), "Failed to add object file: In " + scriptObject.string() +
                                ", duplicate definition of symbol 'Zolv_traceTest'");
  }
  const fs::path weakSource = source("app/W.zv", "x\n");
  ASSERT_TRUE(addObjectToMainDylib(session.jit(), objectFor(weakSource, weak, {}).string())) << lastObjectLoadError();
  auto value = session.jit().lookup("__zolv_m_W_value");
  ASSERT_TRUE(bool(value)) << llvm::toString(value.takeError());
  EXPECT_EQ(value->toPtr<int (*)()>()(), 1);
}

// A rebuilt generic-method object may come back with new weak definitions,
// never with a new strong one.
TEST_F(DependencyLoading, RebuiltGenericMethodObjects) {
  ScriptExecutionSession session;
  llvm::orc::LLJIT *jit = &session.jit();
  const fs::path object = tree / "gm/List__GM_sort.o";
  fs::create_directories(object.parent_path());
  const auto build = [&](const std::string &ir) {
    compileUnitIrToObject(ir, "", "", false, "gm.zv", object.string());
  };
  const std::string strongA = "define i32 @__zolv_m_L_a() {\n  ret i32 1\n}\n";
  const std::string weakB = "define weak i32 @__zolv_m_L_b() {\n  ret i32 2\n}\n";
  build(strongA);
  recordLoadedObject(jit, object.string());
  EXPECT_TRUE(isObjectLoadedInSession(jit, object.string()));
  build(strongA + weakB);
  EXPECT_FALSE(isObjectLoadedInSession(jit, object.string())); // load the new version
  recordLoadedObject(jit, object.string());
  build(weakB + strongA);
  EXPECT_TRUE(isObjectLoadedInSession(jit, object.string())); // nothing new
  build(strongA + "define i32 @__zolv_m_L_c() {\n  ret i32 3\n}\n");
  try {
    (void)isObjectLoadedInSession(jit, object.string());
    ADD_FAILURE() << "a new strong definition";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()),
              "Loaded object changed by adding a strong definition: " + object.string() + " (__zolv_m_L_c)");
  }
}

} // namespace
} // namespace zolv::compiler
