// Generic method bundle units in the pipeline: a bundle is known by its text,
// its cached object is stale when missing, older than a source or lacking a
// declared specialisation, and compiling one does not parse it but rebuilds
// its specialisations (failing here with the materialisation's message).
#include "compiler/jit/CachedObjectCurrency.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/GenericUnits.h"
#include "compiler/semantic/generics/GenericMethodBundleFormat.h"
#include "tests/unit/compiler/jit/PipelineTestSupport.h"

namespace zolv::compiler {
namespace {

using pipeline_test::PipelineTree;
namespace fs = std::filesystem;

constexpr const char *declaredSymbol = "__zolv_m_app_Box_ident__T_1a2b";

std::string bundleText() {
  SpecializedGenericMethod record;
  record.declaration.name = "ident";
  record.spec.symbolName = declaredSymbol;
  record.spec.parameterTypes = {"String"};
  record.spec.returnType = "String";
  const std::vector<SpecializedGenericMethod> records{record};
  return writeGenericMethodBundleHeader("app.Box", {"String"}, {"String"}, "", &records);
}

std::string definingIr(const std::string &symbol) { return "define i32 @" + symbol + "() {\n  ret i32 1\n}\n"; }

class GenericBundleUnitsTest : public PipelineTree {};

TEST_F(GenericBundleUnitsTest, ABundleObjectMustDefineEveryDeclaredSpecialisation) {
  struct Case {
    const char *label;
    const char *definedSymbol;  // nullptr: no object
    bool stale;
  };
  const Case cases[] = {
      {"complete", declaredSymbol, false},
      {"lacks the declared symbol", "__zolv_m_app_Box_other__T_1", true},
      {"no object", nullptr, true},
  };
  int index = 0;
  for (const Case &c : cases) {
    const fs::path bundle = source("app/Box__GM_" + std::to_string(index++) + ".zv", bundleText(), 900);
    ASSERT_TRUE(isGenericMethodBundleFile(bundle)) << c.label;
    const fs::path object = objectPathForSourcePath(bundle);
    if (c.definedSymbol) objectFor(bundle, definingIr(c.definedSymbol), {}, 300);
    EXPECT_EQ(isGenericMethodBundleStale(bundle, object), c.stale) << c.label;
    EXPECT_EQ(isCachedObjectStale(bundle, object, false).stale, c.stale) << c.label;
  }
  const fs::path plain = source("app/Plain__GM_9.zv", "def main():\n    pass\n");
  EXPECT_FALSE(isGenericMethodBundleFile(plain));
  objectFor(plain, definingIr("__zolv_m_Plain_x"), {}, 300);
  EXPECT_FALSE(isGenericMethodBundleStale(plain, objectPathForSourcePath(plain)));
}

TEST_F(GenericBundleUnitsTest, ABundleUnitIsMaterialisedNotParsed) {
  const fs::path bundle = source("app/Box__GM_unit.zv", bundleText());
  try {
    const Compiler compiler(bundle.string(), true, false, true);
    ADD_FAILURE() << "a bundle whose owner is unknown compiled";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "Generic method bundle has no declared specialization: " + bundle.string());
  }
}

}  // namespace
}  // namespace zolv::compiler
