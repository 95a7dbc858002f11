// The class loader's static facade calls the installed implementation; with
// none installed it fails naming its seam. Test doubles compose as layers.
#include "compiler/context/ClassLoaderFacade.h"
#include "tests/support/ClassLoaderDoubleLayer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zolv::compiler {
namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture. Only std::logic_error
// is turned into text; another exception type escapes and fails the test, and a call that returns
// normally shows up as "no error".
std::string facadeLogicError(void (*call)()) {
  try {
    call();
  } catch (const std::logic_error &error) {
    return error.what();
  }
  return "no error";
}

TEST(ClassLoaderFacadeTest, WithoutAnInstalledLoaderEveryOperationNamesTheSeam) {
  // The null entry replaces whatever layers the test program installed at start-up, which would
  // otherwise answer these calls.
  ScopedSeamInstall<ClassLoaderOperations> none(classLoaderSeam(), nullptr);
  const std::string expected = "internal error: the seam 'class loader' is used before anything installed it";
  EXPECT_EQ(facadeLogicError([] { (void)ClassLoader::sourceUnitOf("a.zv"); }), expected);
  EXPECT_EQ(facadeLogicError([] { (void)ClassLoader::resolveTypeName("Point", nullptr, nullptr); }), expected);
  // The free functions beside the ClassLoader members must go through the same seam and give the
  // same message.
  EXPECT_EQ(facadeLogicError([] { resolveImportStatement("app", nullptr, nullptr); }), expected);
  EXPECT_EQ(facadeLogicError([] { (void)isPackageVisible("app", nullptr, nullptr); }), expected);
}

// Overrides a single operation, so a name resolved through the stack must come from the other
// layer.
class FacadeUnitLayer final : public testing::ClassLoaderDoubleLayer {
public:
  std::string sourceUnitOf(const std::string &sourcePath) override { return "unit of " + sourcePath; }
};

class FacadeNameLayer final : public testing::ClassLoaderDoubleLayer {
public:
  std::string resolveTypeName(const std::string &typeName, const std::shared_ptr<Context> &,
                              const std::shared_ptr<Token> &) override {
    return "app." + typeName;
  }
};

TEST(ClassLoaderFacadeTest, LayersAnswerTheirOwnOperationsAndHandTheRestBelow) {
  // Starting from an empty seam leaves the two layers below with nothing but each other to hand
  // calls to.
  ScopedSeamInstall<ClassLoaderOperations> none(classLoaderSeam(), nullptr);
  FacadeUnitLayer units;
  FacadeNameLayer names;
  units.installOverBelow();
  // Installed second, so this layer is on top. resolveTypeName is answered here at once, while
  // sourceUnitOf is passed down to the units layer and comes back as "unit of a.zv".
  names.installOverBelow();
  EXPECT_EQ(&classLoaderSeam().get(), &names);
  EXPECT_EQ(ClassLoader::resolveTypeName("Point", nullptr, nullptr), "app.Point");
  EXPECT_EQ(ClassLoader::sourceUnitOf("a.zv"), "unit of a.zv");
  // The display name of an instance is the facade's own, over two operations.
  EXPECT_EQ(facadeLogicError([] { std::string s; (void)ClassLoader::genericInstanceDisplayName("Box__1", s); }),
            "the class loader double does not answer genericInstanceBaseName");
  // Neither layer overrides this operation, so the call falls through both and ends in a logic
  // error that names it.
  EXPECT_EQ(facadeLogicError([] { (void)ClassLoader::beginLoadingSession(); }),
            "the class loader double does not answer beginLoadingSession");
}

} // namespace
} // namespace zolv::compiler
