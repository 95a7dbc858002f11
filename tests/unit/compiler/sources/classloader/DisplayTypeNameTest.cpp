// ClassLoader::displayTypeName, with the generic-instance registry answered
// by the context tests' class-loader double.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/sources/SourceClassLoader.h"
#include "tests/support/ClassLoaderDoubleLayer.h"
#include "tests/unit/compiler/context/ClassLoaderDouble.h"

namespace zolv::compiler {
namespace {

// The real display form over the context tests' double.
class DisplayLoaderLayer final : public testing::ClassLoaderDoubleLayer {
public:
  // The token is dropped and only name and context go on to displayTypeNameOf, so the results
  // depend on those two and on the registry tables.
  std::string displayTypeName(const std::string &typeName, const std::shared_ptr<Context> &context,
                              const std::shared_ptr<Token> &) override {
    return displayTypeNameOf(typeName, context);
  }
};

DisplayLoaderLayer displayLoaderLayer;
// The bool exists so that the layer is installed during static initialization, before a test body
// runs. It has to follow displayLoaderLayer, because objects of one source file are initialized in
// the order of their definition.
const bool displayLoaderLayerInstalled = displayLoaderLayer.installOverBelow();

TEST(DisplayTypeNameTest, RendersTypesAsWritten) {
  testing::ClassLoaderDouble tables;
  // Both maps share their keys: one gives the base of an instance, the other its arguments.
  // Pair__T_x__3 has a base but an empty argument list, and its expected form keeps the instance
  // name instead of angle brackets.
  tables.instanceBases = {{"Array__T_String__1", "zolv.collections.Array"},
                          {"Box__T_Int_Point__2", "app.Box"},
                          {"Pair__T_x__3", "app.Pair"}};
  tables.instanceArguments = {{"Array__T_String__1", {"String"}},
                              {"Box__T_Int_Point__2", {"i64", "Point"}},
                              {"Pair__T_x__3", {}}};
  testing::setClassLoaderDouble(tables);
  auto context = std::make_shared<Context>(nullptr);
  context->setRegisteredPackageOfType("Point", "app");

  struct Case {
    const char *type;
    const char *withoutContext;
    const char *withContext;
  };
  // Array__T_String__1<>[] shows the steps combined: the instance stands for zolv.String[], the
  // empty <> disappears, and the written [] adds a second dimension, giving zolv.String[][].
  const Case cases[] = {
      {"i64", "zolv.Int", "zolv.Int"},
      {"double", "zolv.Double", "zolv.Double"},
      {"i1", "zolv.Bool", "zolv.Bool"},
      {"i8*", "zolv.String", "zolv.String"},
      {"i64[]", "i64[]", "i64[]"},
      {"Int[][]", "zolv.Int[][]", "zolv.Int[][]"},
      {"Boolean", "zolv.Bool", "zolv.Bool"},
      {"zolv.Boolean", "zolv.Bool", "zolv.Bool"},
      {"AbstractInt", "zolv.AbstractInt", "zolv.AbstractInt"},
      {"Point", "Point", "app.Point"},
      {"a.b.C", "a.b.C", "a.b.C"},
      {"  List< Int , Point >  ", "zolv.collections.List<zolv.Int, Point>", "zolv.collections.List<zolv.Int, app.Point>"},
      {"(i64, String) -> Bool", "(zolv.Int, zolv.String) -> zolv.Bool", "(zolv.Int, zolv.String) -> zolv.Bool"},
      {"Array__T_String__1", "zolv.String[]", "zolv.String[]"},
      {"Array__T_String__1<>[]", "zolv.String[][]", "zolv.String[][]"},
      {"Box__T_Int_Point__2", "app.Box<zolv.Int, Point>", "app.Box<zolv.Int, app.Point>"},
      {"Pair__T_x__3", "Pair__T_x__3", "app.Pair__T_x__3"},
      {" ", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(ClassLoader::displayTypeName(c.type, nullptr, nullptr), c.withoutContext);
    EXPECT_EQ(ClassLoader::displayTypeName(c.type, context, nullptr), c.withContext);
  }
  // The double is shared beyond this test, so it is put back. The loop uses EXPECT_EQ, which does
  // not return on a mismatch, so this line is still reached.
  testing::resetClassLoaderDouble();
}

} // namespace
} // namespace zolv::compiler
