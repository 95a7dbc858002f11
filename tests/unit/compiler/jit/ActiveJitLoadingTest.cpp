// Loading into the running program: a bundle's source identities and the
// admission of its objects (weak and strong definitions of real objects), a
// source unit loaded once under ActiveJitScope, a bundle whose third
// registration fails leaving nothing loaded or recorded.
#include "compiler/jit/ActiveJitLoading.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/JitSession.h"
#include "compiler/jit/LoadedObjectRegistry.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

#include <llvm/ExecutionEngine/Orc/LLJIT.h>

#include <map>

namespace {

std::vector<std::string> &loadingTestRegistrations() {
  // A function-local static is built on first use, and it outlives the single test, so tests that
  // count calls depend on it being cleared.
  static std::vector<std::string> calls;
  return calls;
}

} // namespace

// Generated IR calls this function by its plain name. C linkage keeps the name unmangled, and the
// attributes keep the otherwise unreferenced function in the binary with a visible symbol.
extern "C" __attribute__((used, visibility("default"))) void zolvLoadingTestRegistered(const char *name) {
  loadingTestRegistrations().emplace_back(name);
}

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

TEST(BundleIdentities, NormalisedOrRefused) {
  struct Case {
    const char *identity;
    const char *expected; // empty: refused with `message`
    const char *message;
  };
  // A parent step is refused even where the result would stay inside: pkg/../Main.zv would reduce
  // to Main.zv. A path that reduces to the bundle folder itself, such as a single dot, names no
  // source and gets a message of its own.
  const std::vector<Case> cases = {
      {"pkg/./Main.zv", "pkg/Main.zv", ""},
      {"pkg//Main.zv", "pkg/Main.zv", ""},
      {"Main.zv", "Main.zv", ""},
      {"pkg/../Main.zv", "", "Plugin source identity cannot escape its bundle: pkg/../Main.zv"},
      {"../Main.zv", "", "Plugin source identity cannot escape its bundle: ../Main.zv"},
      {".", "", "Invalid plugin source identity: ."},
      {"./", "", "Invalid plugin source identity: ./"},
      {"/x/Main.zv", "", "Plugin source identity must be a non-empty relative path: /x/Main.zv"},
      {"", "", "Plugin source identity must be a non-empty relative path: "},
  };
  for (const Case &c : cases) {
    // An empty expected text selects the refusal branch, where both the exception type and its
    // exact message count.
    if (*c.expected) {
      EXPECT_EQ(normalizeBundleSourceIdentity(c.identity), c.expected) << c.identity;
      continue;
    }
    try {
      normalizeBundleSourceIdentity(c.identity);
      ADD_FAILURE() << c.identity << " was accepted";
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(BundleIdentities, DependencySourcesTheBundleProvides) {
  const std::vector<std::string> identities = {"pkg/Main.zv", "Other.zv"};
  struct Case {
    const char *path;
    bool expected;
  };
  // An identity must match the end of the path in whole components. The path /srv/app/xpkg/Main.zv
  // does end in the characters pkg/Main.zv, but xpkg is another folder; AOther.zv fails against
  // Other.zv in the same way. Dot components are dropped before comparing.
  const std::vector<Case> cases = {
      {"/srv/app/pkg/Main.zv", true}, {"/srv/app/xpkg/Main.zv", false}, {"pkg/Main.zv", true},
      {"/srv/app/pkg/./Main.zv", true}, {"/srv/Other.zv", true},        {"/srv/AOther.zv", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(matchesBundleSourceIdentity(&identities, c.path), c.expected) << c.path;
  // Without a list of identities no path counts as provided by the bundle.
  EXPECT_FALSE(matchesBundleSourceIdentity(nullptr, "/srv/app/pkg/Main.zv"));
}

// Objects with chosen "__zolv_" definitions, weak or strong.
class ActiveJitLoading : public PipelineTree {
protected:
  void SetUp() override {
    // The base class comes first because the steps after it and the tests work in the tree it
    // prepares. The recorded calls are cleared since the list is shared by every test in the
    // process.
    PipelineTree::SetUp();
    initializeNativeTargetOnce();
    loadingTestRegistrations().clear();
  }
  // A unit defining `strong` and `weak` program symbols (each returns 1) and,
  // with a name, a registration function that reports it (calling `missing`
  // first when given, which no library defines).
  fs::path unitObject(const std::string &stem, const std::vector<std::string> &strong,
                      const std::vector<std::string> &weak, const std::string &registration = "",
                      const std::string &missing = "") {
    std::string ir;
    for (const std::string &symbol : strong) ir += "define i32 @" + symbol + "() {\n  ret i32 1\n}\n";
    // Linkage weak_odr in a comdat lets several objects carry the same definition, which is what
    // separates these symbols from the strong ones above.
    for (const std::string &symbol : weak)
      ir += "$" + symbol + " = comdat any\ndefine weak_odr i32 @" + symbol + "() comdat {\n  ret i32 1\n}\n";
    // The array length must count the closing zero byte: the name Answer gives a [7 x i8]
    // constant.
    if (!registration.empty()) {
      ir += "declare void @zolvLoadingTestRegistered(i8*)\n@" + stem + "_name = private constant [" +
            std::to_string(registration.size() + 1) + " x i8] c\"" + registration + "\\00\"\n";
      // The declaration leaves an undefined symbol in the object, so its registration function
      // cannot be linked and the report that follows the call is never made.
      if (!missing.empty()) ir += "declare void @" + missing + "()\n";
      ir += "define void @__zolv_register_types_" + stem + "() {\n";
      if (!missing.empty()) ir += "  call void @" + missing + "()\n";
      ir += "  call void @zolvLoadingTestRegistered(i8* @" + stem + "_name)\n  ret void\n}\n";
    }
    // The unit is written under plugin/, which is why the bundle tests use identities such as
    // plugin/First.zv.
    const fs::path unit = source("plugin/" + stem + ".zv", "class " + stem + "\n");
    sources[stem] = unit.string();
    return objectFor(unit, ir, {});
  }
  // Source path of each unit by its stem, filled by unitObject, for tests that load by source and
  // not by object.
  std::map<std::string, std::string> sources;
  static std::shared_ptr<const ObjectArtifactStore::InspectionData> inspected(const fs::path &object) {
    return ObjectArtifactStore::inspect(object.string());
  }
};

TEST_F(ActiveJitLoading, AdmissionByWeakAndStrongDefinitions) {
  const auto loaded = inspected(unitObject("Loaded", {"__zolv_loaded_a", "__zolv_loaded_b"}, {"__zolv_shared_w"}));
  ASSERT_NE(loaded, nullptr);
  std::unordered_set<std::string> definitions(loaded->definedSymbols.begin(), loaded->definedSymbols.end());
  // Here both sets hold the same symbols. The metadata case at the end passes different ones,
  // which is how the two kinds of overlap are told apart.
  const std::unordered_set<std::string> programSymbols = definitions;
  struct Case {
    const char *name;
    std::vector<std::string> strong;
    std::vector<std::string> weak;
    BundleAdmission::Decision expected;
    const char *duplicate;
  };
  // Strong symbols decide. When all of them are loaded already the object is skipped; when
  // loaded_a comes with the new symbol fresh, neither skipping nor loading is right, so it is an
  // overlap. The weak shared_w is also among the loaded definitions, yet repeating it does not
  // prevent admission.
  const std::vector<Case> cases = {
      {"its unit is loaded already", {"__zolv_loaded_a", "__zolv_loaded_b"}, {}, BundleAdmission::Skip,
       "__zolv_loaded_a"},
      {"a strong program symbol repeated beside new ones",
       {"__zolv_loaded_a", "__zolv_fresh"},
       {},
       BundleAdmission::ProgramOverlap,
       "__zolv_loaded_a"},
      {"only a weak definition of loaded code repeated", {"__zolv_fresh2"}, {"__zolv_shared_w"},
       BundleAdmission::Admit, ""},
      {"nothing loaded before", {"__zolv_new_x"}, {}, BundleAdmission::Admit, ""},
  };
  int index = 0;
  for (const Case &c : cases) {
    // The running index gives each case its own stem, and so its own source and object file.
    const auto object = inspected(unitObject("Case" + std::to_string(index++), c.strong, c.weak));
    ASSERT_NE(object, nullptr) << c.name;
    const BundleAdmission admission =
        admitBundleObject(object->definedSymbols, object->duplicableSymbols, definitions, programSymbols);
    EXPECT_EQ(admission.decision, c.expected) << c.name;
    EXPECT_EQ(admission.duplicateSymbol, c.duplicate) << c.name;
  }
  // A metadata-only object (no program symbol) that repeats a strong
  // definition of another kind only in part is refused as metadata overlap.
  const BundleAdmission metadata =
      admitBundleObject({"__zolv_test_a", "__zolv_test_b"}, {}, {"__zolv_test_a"}, programSymbols);
  // The repeated name is in the loaded definitions but not among the program symbols, so it is
  // reported as duplicateDefinition and not as duplicateSymbol.
  EXPECT_EQ(metadata.decision, BundleAdmission::MetadataOverlap);
  EXPECT_EQ(metadata.duplicateDefinition, "__zolv_test_a");
}

TEST_F(ActiveJitLoading, ASourceIsLoadedOnceAndItsFunctionsRun) {
  const fs::path object = unitObject("Answer", {"__zolv_answer_value"}, {}, "Answer");
  const std::string unit = sources["Answer"];
  // Without a running program nothing happens.
  Compiler::ensureSourceLoadedInActiveJit(unit, nullptr);
  ScriptExecutionSession session;
  {
    // The scope makes this session the one that the static Compiler calls and the symbol lookup
    // below work on. The inner block ends it before the session itself is destroyed.
    const ActiveJitScope active(&session.jit(), nullptr, nullptr);
    Compiler::ensureSourceLoadedInActiveJit(unit, nullptr);
    Compiler::ensureSourceLoadedInActiveJit(unit, nullptr);
    EXPECT_TRUE(isObjectLoadedInSession(&session.jit(), object.string()));
    // Exactly one entry covers three calls: the one before the scope registered nothing, and the
    // second one inside it found the unit loaded.
    EXPECT_EQ(loadingTestRegistrations(), (std::vector<std::string>{"Answer"}));
    void *answer = Zolv_lookupJitSymbol("__zolv_answer_value");
    ASSERT_NE(answer, nullptr);
    // The cast matches the generated definition, which takes no arguments and returns an i32 of 1.
    // The code belongs to the session, so it is called while the session is alive.
    EXPECT_EQ(reinterpret_cast<int (*)()>(answer)(), 1);
  }
  // The session still exists here, so the null pointer shows that the end of the scope cleared it.
  EXPECT_EQ(activeJitSession.load(), nullptr);
}

TEST_F(ActiveJitLoading, ABundleWhoseThirdRegistrationFailsLeavesNothing) {
  const std::vector<std::string> objects = {
      unitObject("First", {"__zolv_first_value"}, {}, "First").string(),
      unitObject("Second", {"__zolv_second_value"}, {}, "Second").string(),
      unitObject("Third", {"__zolv_third_value"}, {}, "Third", "zolvLoadingTestNeverDefined").string()};
  // Identities are matched to objects by position, so both lists must keep the same order.
  const std::vector<std::string> identities = {"plugin/First.zv", "plugin/Second.zv", "plugin/Third.zv"};
  ScriptExecutionSession session;
  const ActiveJitScope active(&session.jit(), nullptr, nullptr);
  EXPECT_THROW(Compiler::ensureObjectBundleLoadedInActiveJit(objects, identities), std::runtime_error);
  // First and Second could load on their own, but a bundle is taken whole or not at all: neither
  // the loaded-object record nor the symbol lookup may still know them.
  for (const std::string &object : objects) EXPECT_FALSE(isObjectLoadedInSession(&session.jit(), object)) << object;
  EXPECT_EQ(Zolv_lookupJitSymbol("__zolv_first_value"), nullptr);
  // A bundle without the failing object loads, registers and is recorded;
  // asked again, nothing more happens.
  const std::vector<std::string> good(objects.begin(), objects.begin() + 2);
  const std::vector<std::string> goodIdentities(identities.begin(), identities.begin() + 2);
  // The failed attempt may have run the first two registrations before it reached the third, so
  // the list starts again from empty.
  loadingTestRegistrations().clear();
  Compiler::ensureObjectBundleLoadedInActiveJit(good, goodIdentities);
  Compiler::ensureObjectBundleLoadedInActiveJit(good, goodIdentities);
  // The order is that of the bundle, and the repeated request adds no second pair.
  EXPECT_EQ(loadingTestRegistrations(), (std::vector<std::string>{"First", "Second"}));
  for (const std::string &object : good) EXPECT_TRUE(isObjectLoadedInSession(&session.jit(), object)) << object;
  EXPECT_NE(Zolv_lookupJitSymbol("__zolv_second_value"), nullptr);
}

TEST_F(ActiveJitLoading, BundleRequestsRefusedBeforeAnythingLoads) {
  // No ActiveJitScope exists yet at this point, and only the exception type is checked.
  EXPECT_THROW(Compiler::ensureObjectBundleLoadedInActiveJit({"a.o"}, {"a.zv"}), std::runtime_error);
  ScriptExecutionSession session;
  const ActiveJitScope active(&session.jit(), nullptr, nullptr);
  struct Case {
    std::vector<std::string> objects;
    std::vector<std::string> identities;
    std::string message;
  };
  // An empty bundle breaks the same rule as two objects with one identity. The last case has
  // matching counts, so it gets past that rule and is refused for the absent file.
  const std::vector<Case> cases = {
      {{}, {}, "Plugin object bundle requires one stable source identity per object"},
      {{"a.o", "b.o"}, {"a.zv"}, "Plugin object bundle requires one stable source identity per object"},
      {{(app / "gone.o").string()}, {"gone.zv"}, "Plugin object file does not exist: " + (app / "gone.o").string()},
  };
  for (const Case &c : cases) {
    try {
      Compiler::ensureObjectBundleLoadedInActiveJit(c.objects, c.identities);
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

} // namespace
} // namespace zolv::compiler
