// The IR value type a for loop gives its variables, by the variable's type.
#include "compiler/codegen/statements/ForNode.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

TEST(ForLoopTypes, VariableTypesByTheirSimpleName) {
  struct Case {
    const char *type;
    const char *ir;
  };
  const Case cases[] = {
      {"", "void"},
      {"Void", "void"},
      {"Double", "double"},
      {"zolv.Float", "double"},
      {"Boolean", "i1"},
      {"String", "i8*"},
      {"zolv.String", "i8*"},
      {"Char", "i64"},
      {"CodeUnit", "i64"},
      {"Int", "i64"},
      {"UInt", "i64"},
      {"Long", "i64"},
      {"ULong", "i64"},
      {"Short", "i64"},
      {"UShort", "i64"},
      {"Byte", "i64"},
      {"SByte", "i64"},
      // Generic arguments are cut off before the simple name is taken.
      {"zolv.collections.ArrayList<Int>", "i8*"},
      {"Box<zolv.Double>", "i8*"},
      {"Object", "i8*"},
      {"Point", "i8*"},
  };
  for (const Case &c : cases) EXPECT_EQ(forLoopIrType(c.type), c.ir) << c.type;
}

}  // namespace
}  // namespace zolv::compiler
