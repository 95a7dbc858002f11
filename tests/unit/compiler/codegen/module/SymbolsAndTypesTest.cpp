// IR types of language types and the naming of generated symbols.
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/RuntimeSymbols.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeSpelling.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

// Pins the strings that generated IR is spelled with: the types a value travels as, the symbol a
// name becomes, and the runtime functions whose names are taken. Most tests walk a table of inputs
// and compare the returned text exactly, so a changed spelling shows up here with the row's input.
// The tests share no state; the owner prefix test builds its own context because a registered
// package is looked up there.
TEST(IrTypesTest, LanguageTypesTravelAsFiveIrTypes) {
  struct Case {
    const char *type;
    const char *ir;
    const char *declParameter;
    const char *declReturn;
  };
  // Package prefixes are dropped before the match and case counts: "zolv.Float" is a double, while
  // "boolean" falls through to the object pointer i8*. Only i1 gains an extension attribute, which
  // precedes the type in a return and follows it in a parameter.
  const Case cases[] = {
      {"", "void", "void", "void"},
      {"Void", "void", "void", "void"},
      {"zolv.Float", "double", "double", "double"},
      {"Double", "double", "double", "double"},
      {"Boolean", "i1", "i1 zeroext", "zeroext i1"},
      {"String", "i8*", "i8*", "i8*"},
      {"CodeUnit", "i64", "i64", "i64"},
      {"Char", "i64", "i64", "i64"},
      {"pkg.Int", "i64", "i64", "i64"},
      {"ULong", "i64", "i64", "i64"},
      {"Int[]", "i8*", "i8*", "i8*"},
      {"zolv.collections.ArrayList<zolv.Int>", "i8*", "i8*", "i8*"},
      {"Object", "i8*", "i8*", "i8*"},
      {"boolean", "i8*", "i8*", "i8*"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(irTypeOf(c.type), c.ir) << c.type;
    EXPECT_EQ(irDeclParameterType(c.type), c.declParameter) << c.type;
    EXPECT_EQ(irDeclReturnType(c.type), c.declReturn) << c.type;
  }
  // An out parameter is the address of the variable's storage, and an Int is stored in 32 bits
  // although its value travels as i64.
  EXPECT_EQ(irParameterType("Int", FunctionParam::Out), "i32*");
  EXPECT_EQ(irParameterType("Int", FunctionParam::ByValue), "i64");
  EXPECT_EQ(irParameterType("String", FunctionParam::Out), "i8**");
  FunctionParam x;
  x.name = "x";
  EXPECT_EQ(argumentSlotName(x), "__zolv_arg_x");
  // A leading digit gets an underscore in front, and the two UTF-8 bytes of é become one
  // underscore each, so "2é" turns into "_2__" after the prefix.
  x.name = "2é";
  EXPECT_EQ(argumentSlotName(x), "__zolv_arg__2__");
  EXPECT_EQ(defaultIrValue("double"), "0.0");
  EXPECT_EQ(defaultIrValue("i8*"), "null");
  EXPECT_EQ(defaultIrValue("i1"), "0");
}

TEST(SymbolNamesTest, GlobalsDuplicatesAndOperators) {
  // Colon, backslash and dot each become one underscore, hence the double one after C.
  EXPECT_EQ(globalSymbolName("n", "C:\\src\\a.zv"), "@global_C__src_a_zv_n");
  EXPECT_EQ(globalSymbolName("n", ""), "@global_n");
  // Counts 0 and 1 both leave the name plain; numbering starts with the second definition.
  EXPECT_EQ(duplicateSuffix(0), "");
  EXPECT_EQ(duplicateSuffix(1), "");
  EXPECT_EQ(duplicateSuffix(2), "__dup2");
  EXPECT_EQ(duplicateSuffix(11), "__dup11");
  struct Case {
    const char *name;
    const char *symbol;
  };
  // Characters without a spelled name become underscores, so "operator$$" ends in three: the
  // separator and one for each sign. Names that do not start with the exact word "operator" stay
  // unchanged.
  const Case cases[] = {
      {"operator[]", "operator_index"}, {"operator[]=", "operator_index_eq"}, {"operator+", "operator_plus"},
      {"operator**=", "operator_pow_eq"}, {"operator&", "operator_bitand"},   {"operator<<=", "operator_shl_eq"},
      {"operator=~", "operator_match"},  {"operator", "operator_op"},         {"operatorcall", "operator_call"},
      {"operator_x", "operator__x"},     {"operator$$", "operator___"},       {"Operator+", "Operator+"},
      {"op+", "op+"},                    {"area", "area"},
  };
  for (const Case &c : cases) EXPECT_EQ(operatorMethodName(c.name), c.symbol) << c.name;
}

TEST(SymbolNamesTest, OwnerPrefixesComeFromTheContext) {
  auto context = std::make_shared<Context>(nullptr);
  context->setRegisteredPackageOfType("zolv.io.Path", "zolv.io");
  context->setRegisteredPackageOfType("pkg.Outer.Inner", "pkg");
  EXPECT_EQ(classSymbolPrefix(context, "zolv.io.Path"), "zolv_io_");
  EXPECT_EQ(classSymbolPrefix(context, "pkg.Outer.Inner"), "pkg_Outer_");
  // Without a context the prefix comes from the name alone, all segments but the last.
  EXPECT_EQ(classSymbolPrefix(nullptr, "Foo"), "");
  EXPECT_EQ(classSymbolPrefix(nullptr, "a.b.C"), "a_b_");
}

TEST(RuntimeSymbolsTest, TheHostTableNamesTheRuntime) {
  for (const char *name : {"printf", "puts", "pow", "fflush", "malloc", "atof", "atoll", "Zolv_enterCall"})
    EXPECT_TRUE(isReservedRuntimeSymbol(name)) << name;
  for (const char *name : {"fib", "main", "zolv_test_nothing", ""}) EXPECT_FALSE(isReservedRuntimeSymbol(name)) << name;
  const RuntimeSignature *enter = runtimeSymbolSignature("Zolv_enterCall");
  ASSERT_NE(enter, nullptr);
  EXPECT_EQ(enter->returnType, "zeroext i1");
  EXPECT_EQ(enter->parameterTypes, "i8*, i8*, i64, i64");
}

}  // namespace
}  // namespace zolv::compiler
