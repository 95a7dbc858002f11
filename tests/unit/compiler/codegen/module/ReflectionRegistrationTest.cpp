// The registration function's derived data, against tables typed by hand:
// flag words, arities, parameter descriptors (parsed back by python3),
// display names, the generic header, member entry points and annotation calls.
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/ReflectionRegistration.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zolv::compiler {
namespace {

using namespace testing;

FunctionParam reflParam(std::string name, std::string type, bool defaulted = false, bool variadic = false,
                    bool named = false) {
  FunctionParam p;
  p.name = std::move(name);
  p.type = type;
  p.typeText = std::move(type);
  p.positionalVariadic = variadic;
  p.namedVariadic = named;
  if (defaulted) p.defaultValueTokens.push_back(codegenToken(TokenTypes::INT_VALUE, "0"));
  return p;
}

std::shared_ptr<ClassNode> reflClass(std::string text, std::string package, std::vector<std::string> modifiers = {},
                                     std::string parent = "Object", bool isInterface = false,
                                     bool isAnnotation = false, std::vector<GenericTypeParam> generics = {}) {
  return std::make_shared<ClassNode>(text, text, std::move(package), std::move(parent), std::vector<std::string>{},
                                     std::move(generics), isInterface, isAnnotation, false, false, std::move(modifiers),
                                     std::vector<std::shared_ptr<AnnotationNode>>{}, std::make_shared<Context>(nullptr),
                                     codegenToken(TokenTypes::IDENTIFIER, text));
}

std::shared_ptr<MethodNode> reflMethod(const std::string &name, std::string returnType, std::vector<FunctionParam> params,
                                   std::vector<std::string> modifiers = {}, bool isConstructor = false) {
  return std::make_shared<MethodNode>(name, std::move(returnType), std::move(params), std::move(modifiers),
                                      std::vector<std::shared_ptr<AnnotationNode>>{}, isConstructor,
                                      std::make_shared<Context>(nullptr), codegenToken(TokenTypes::IDENTIFIER, name));
}

std::shared_ptr<PropertyNode> reflProperty(const std::string &name, std::string type, std::vector<std::string> modifiers,
                                       bool autoImplemented, bool getter = true, bool setter = true) {
  return std::make_shared<PropertyNode>(name, std::move(type), std::move(modifiers),
                                        std::vector<std::shared_ptr<AnnotationNode>>{}, getter, setter,
                                        autoImplemented, nullptr, nullptr, nullptr,
                                        codegenToken(TokenTypes::IDENTIFIER, name));
}

TEST(ReflectionFlagsTest, ModifierAndTypeAndPropertyWords) {
  struct Case {
    std::vector<std::string> modifiers;
    std::int32_t flags;
  };
  const Case modifiers[] = {
      {{"public"}, 0x1},      {{"private"}, 0x2},     {{"protected"}, 0x4},  {{"static"}, 0x8},
      {{"abstract"}, 0x10},   {{"final"}, 0x20},      {{"readonly"}, 0x40},  {{"native"}, 0x80},
      {{"override"}, 0x100},  {{"const"}, 0x20008},   {{"writeonly"}, 0x40000},
      {{"static", "readonly"}, 0x48},                 {{"Static", "signal", "package"}, 0},
  };
  for (const Case &c : modifiers) EXPECT_EQ(modifierFlags(c.modifiers), c.flags) << ::testing::PrintToString(c.modifiers);

  auto context = std::make_shared<Context>(nullptr);
  EXPECT_EQ(typeReflectionFlags(context, reflClass("A", "").get()), 0x2);
  EXPECT_EQ(typeReflectionFlags(context, reflClass("A", "", {"package"}).get()), 0);
  EXPECT_EQ(typeReflectionFlags(context, reflClass("A", "", {"public"}).get()), 0);
  const auto enumClass = reflClass("Color", "", {"public"}, "Enum");
  EXPECT_EQ(modifierFlags(enumClass->modifiers) | typeReflectionFlags(context, enumClass.get()), 0x801);
  EXPECT_EQ(typeReflectionFlags(context, reflClass("I", "", {"public"}, "", true).get()), 0x200);
  EXPECT_EQ(typeReflectionFlags(context, reflClass("N", "", {"public"}, "Object", false, true).get()), 0x400);
  EXPECT_EQ(typeReflectionFlags(context, reflClass("E", "", {"public"}, "zolv.Enum").get()), 0x800);
  EXPECT_EQ(typeReflectionFlags(context, nullptr), 0);

  EXPECT_EQ(propertyReflectionFlags(reflProperty("p", "Int", {}, true).get()), 0x1000 | 0x2000 | 0x4000);
  EXPECT_EQ(propertyReflectionFlags(reflProperty("p", "Int", {"native"}, false, true, false).get()), 0x2000 | 0x8000);
  EXPECT_EQ(propertyReflectionFlags(reflProperty("p", "Int", {"signal"}, false, false, true).get()), 0x4000 | 0x10000);
  EXPECT_EQ(propertyReflectionFlags(nullptr), 0);
}

TEST(ReflectionFlagsTest, Arities) {
  struct Case {
    std::vector<FunctionParam> parameters;
    std::int32_t minimum;
    std::int32_t maximum;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{reflParam("a", "Int"), reflParam("b", "Int", true)}, 1, 2},
      {{reflParam("a", "Int"), reflParam("rest", "Int", false, true)}, 1, -1},
      {{reflParam("a", "Int"), reflParam("named", "Map<String, Int>", false, false, true)}, 1, 1},
      {{reflParam("a", "Int", true), reflParam("b", "Int", true)}, 0, 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(minimumArity(c.parameters), c.minimum);
    EXPECT_EQ(maximumArity(c.parameters), c.maximum);
  }
}

TEST(ReflectionFlagsTest, ParameterDescriptorsParseBack) {
  const std::vector<std::vector<FunctionParam>> lists = {
      {},
      {reflParam("count", "Int")},
      {reflParam("a", "Int"), reflParam("items", "List<String>")},
      {reflParam("x:y", "Map<String, Int>"), reflParam("\xc3\xa9t\xc3\xa9", "String")},
      {reflParam("untyped", "")},
  };
  EXPECT_EQ(parameterDescriptorText(lists[1], nullptr), "5:count3:Int");
  EXPECT_EQ(parameterDescriptorText(lists[2], nullptr), "1:a3:Int5:items12:List<String>");
  std::string input;
  std::string expected;
  for (const auto &list : lists) {
    const std::string text = parameterDescriptorText(list, nullptr);
    static const char *const kHex = "0123456789abcdef";
    for (const unsigned char c : text) {
      input += kHex[c >> 4];
      input += kHex[c & 15];
    }
    input += "\n";
    for (const FunctionParam &p : list) expected += p.name + "|" + p.type + "\n";
    expected += "\n";
  }
  const ToolResult decoded = runTool("'" + std::string(ZOLV_TEST_PYTHON) + "' '" +
                                         std::string(ZOLV_MODULE_TEST_DIR) + "/descriptor_decoder.py'",
                                     input);
  ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
  // The empty descriptor writes an empty hex line, which the decoder skips.
  EXPECT_EQ(decoded.output, expected.substr(1));
}

TEST(ReflectionNamesTest, DisplayNamesAndGenericHeader) {
  struct Case {
    const char *name;
    const char *shortName;
  };
  const Case cases[] = {
      {"zolv.collections.Map<zolv.String, zolv.collections.List<zolv.Int>>[]", "Map<String, List<Int>>[]"},
      {"zolv.Boolean", "Bool"},
      {"Point", "Point"},
      {"geo.Point[][]", "Point[][]"},
      {"Outer.Inner", "Inner"},
  };
  for (const Case &c : cases) EXPECT_EQ(shortDisplayName(c.name), c.shortName) << c.name;
  EXPECT_EQ(simpleDisplayName("zolv.Boolean"), "Bool");
  EXPECT_EQ(simpleDisplayName("Int"), "Int");

  const UnitGenericHeader header = parseUnitGenericHeader(
      "package zolv.collections\n"
      "# @zolv-generic-base zolv.collections.Box\n"
      "# @zolv-generic-param    T  \n"
      "# @zolv-generic-param \n"
      "  # @zolv-generic-arg Int\n"
      "# another comment\n"
      "\n"
      "import zolv\n"
      "# @zolv-generic-arg String\n"
      "class Box__T_Int:\n"
      "# @zolv-generic-arg Ignored\n");
  EXPECT_EQ(header.baseName, "zolv.collections.Box");
  EXPECT_EQ(header.parameterNames, (std::vector<std::string>{"T"}));
  EXPECT_EQ(header.argumentNames, (std::vector<std::string>{"Int", "String"}));
  EXPECT_TRUE(parseUnitGenericHeader("x = 1\n# @zolv-generic-base B\n").baseName.empty());
}

TEST(ReflectionEntryPointsTest, WhoGetsWhichAddress) {
  const auto calc = reflClass("Calc", "demo");
  // The thunk name of an overload with a generic parameter type.
  auto add = reflMethod("add", "Int", {reflParam("a", "Int"), reflParam("b", "List<String>")});
  add->setDuplicateIndex(2);
  EXPECT_EQ(methodReflectionSymbol(*calc, *add), "__zolv_dyninvoke_demo_Calc_add__dup2__sig_Int_List_String_");
  auto untypedThird = reflMethod("add", "Int", {reflParam("a", "Int"), reflParam("b", "List<String>"), reflParam("c", "")});
  untypedThird->setDuplicateIndex(2);
  EXPECT_EQ(methodReflectionSymbol(*calc, *untypedThird),
            "__zolv_dyninvoke_demo_Calc_add__dup2__sig_Int_List_String__Void");
  EXPECT_TRUE(hasInvokeThunk(calc.get(), add.get()));
  EXPECT_EQ(methodDirectAddress(calc.get(), add.get()),
            "bitcast (i64 (i8*, i64, i8*)* @__zolv_m_demo_Calc_add__dup2 to i8*)");
  EXPECT_EQ(invokeThunkAddress("S"), "bitcast (i8* (i8*, i8*)* @S to i8*)");

  // Abstract: the symbol text, no addresses.
  auto abstractMethod = reflMethod("area", "Double", {}, {"abstract"});
  EXPECT_EQ(methodReflectionSymbol(*calc, *abstractMethod), "__zolv_dyninvoke_demo_Calc_area__sig");
  EXPECT_FALSE(hasInvokeThunk(calc.get(), abstractMethod.get()));
  EXPECT_FALSE(hasDirectMethodAddress(calc.get(), abstractMethod.get()));
  // An out parameter: a direct address, no thunk.
  auto outParameter = reflMethod("swap", "Void", {reflParam("x", "Int")});
  outParameter->parameters[0].passingMode = FunctionParam::Out;
  EXPECT_FALSE(hasInvokeThunk(calc.get(), outParameter.get()));
  EXPECT_TRUE(hasDirectMethodAddress(calc.get(), outParameter.get()));
  EXPECT_EQ(methodDirectAddress(calc.get(), outParameter.get()),
            "bitcast (void (i8*, i32*)* @__zolv_m_demo_Calc_swap to i8*)");
  // Native: the native symbol, no addresses.
  auto native = reflMethod("sum", "Long", {reflParam("v", "Object")}, {"static", "native"});
  EXPECT_EQ(methodReflectionSymbol(*calc, *native), "demo_Calc_sum");
  EXPECT_FALSE(hasInvokeThunk(calc.get(), native.get()));
  EXPECT_FALSE(hasDirectMethodAddress(calc.get(), native.get()));
  // Static without parameters, Void.
  auto reset = reflMethod("reset", "Void", {}, {"static"});
  EXPECT_EQ(methodDirectAddress(calc.get(), reset.get()), "bitcast (void ()* @__zolv_m_demo_Calc_reset to i8*)");
  // A map parameter in the signature suffix; none at all.
  EXPECT_EQ(methodReflectionSymbol(*calc, *reflMethod("put", "Void", {reflParam("m", "Map<String, Int>")})),
            "__zolv_dyninvoke_demo_Calc_put__sig_Map_String__Int_");
  // A generic method of its own, and members of a generic declaration.
  auto generic = reflMethod("map", "Int", {reflParam("x", "T")});
  generic->isGeneric = true;
  EXPECT_FALSE(hasInvokeThunk(calc.get(), generic.get()));
  EXPECT_FALSE(hasDirectMethodAddress(calc.get(), generic.get()));
  GenericTypeParam t;
  t.name = "T";
  const auto box = reflClass("Box", "demo", {}, "Object", false, false, {t});
  auto put = reflMethod("put", "Void", {reflParam("x", "Int")});
  EXPECT_FALSE(hasInvokeThunk(box.get(), put.get()));
  const auto instance = reflClass("Box__T_Int", "demo", {}, "Object", false, false, {t});
  EXPECT_TRUE(hasInvokeThunk(instance.get(), put.get()));
  // Constructors: the thunk, a native constructor its own symbol.
  auto constructor = reflMethod("Calc", "Void", {reflParam("x", "Int")}, {}, true);
  constructor->setDuplicateIndex(2);
  EXPECT_EQ(constructorReflectionSymbol(*calc, *constructor), "__zolv_dyninvoke_demo_Calc_Calc__dup2__sig_Int");
  EXPECT_FALSE(hasDirectMethodAddress(calc.get(), constructor.get()));
  auto nativeConstructor = reflMethod("Calc", "Void", {}, {"native"}, true);
  EXPECT_EQ(constructorReflectionSymbol(*calc, *nativeConstructor), "__zolv_ctor_demo_Calc");

  // Properties.
  const auto plainAuto = reflProperty("x", "Int", {}, true);
  EXPECT_FALSE(hasPropertyAccessorAddress(calc.get(), plainAuto.get(), 0));
  const auto signal = reflProperty("x", "Int", {"signal"}, true);
  EXPECT_TRUE(hasPropertyAccessorAddress(calc.get(), signal.get(), 1));
  EXPECT_EQ(propertyAccessorAddress(*calc, *signal, 0), "bitcast (i64 (i8*)* @__zolv_propget_demo_Calc_x to i8*)");
  EXPECT_EQ(propertyAccessorAddress(*calc, *signal, 1),
            "bitcast (void (i8*, i64)* @__zolv_propset_demo_Calc_x to i8*)");
  const auto written = reflProperty("y", "Double", {}, false, true, false);
  EXPECT_TRUE(hasPropertyAccessorAddress(calc.get(), written.get(), 0));
  EXPECT_FALSE(hasPropertyAccessorAddress(calc.get(), written.get(), 1));
  EXPECT_FALSE(hasPropertyAccessorAddress(calc.get(), reflProperty("s", "Int", {"static"}, false).get(), 0));
  EXPECT_FALSE(hasPropertyAccessorAddress(reflClass("I", "demo", {}, "", true).get(), written.get(), 0));
  // A class of primitive values: the dynamic property thunks.
  EXPECT_EQ(propertyAccessorAddress(*reflClass("Int", "zolv"), *written, 0),
            "bitcast (double (i8*)* @__zolv_dynpropget_zolv_Int_y to i8*)");
}

TEST(ReflectionAnnotationsTest, ArgumentsInNameOrderWithTheirTokenKinds) {
  currentStringConstantPool().clear();
  std::ostringstream out;
  ILGenContext generation(&out);
  setCurrentILGenContext(&generation);
  auto annotation = std::make_shared<AnnotationNode>(
      "Column", AnnotationNode::ValueMap{{"z", "name"}, {"a", "5"}, {"m", "size"}},
      AnnotationNode::KindMap{{"z", TokenTypes::STRING}, {"a", TokenTypes::INT_VALUE}, {"m", TokenTypes::IDENTIFIER}},
      AnnotationNode::TokenMap{}, nullptr, nullptr);
  emitAnnotationRegistration(generation, "field", "%type", "%member", annotation);
  emitAnnotationRegistration(generation, "field", "%type", "%member", nullptr);
  emitConstructorAnnotationRegistration(generation, "%type", 1,
                                        std::make_shared<AnnotationNode>("Inject", AnnotationNode::ValueMap{},
                                                                         AnnotationNode::KindMap{},
                                                                         AnnotationNode::TokenMap{}, nullptr, nullptr));
  setCurrentILGenContext(nullptr);
  const std::string text = out.str();
  std::vector<std::string> calls;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("call void") != std::string::npos) calls.push_back(line.substr(line.find("call void")));
  ASSERT_EQ(calls.size(), 5u) << text;
  EXPECT_EQ(calls[0].rfind("call void @Reflection_registerAnnotation(i8* %t0, i8* %type, i8* %member, i8* %t1)", 0),
            0u);
  EXPECT_EQ(calls[1].rfind("call void @Reflection_registerAnnotationArgument(i8* %t0, i8* %type, i8* %member, i8* %t1, "
                           "i8* %t2, i8* %t3, i8* %t4)",
                           0),
            0u);
  EXPECT_EQ(calls[4], "call void @Reflection_registerConstructorAnnotation(i8* %type, i32 1, i8* %t11)");
  // The pool holds the argument names in order a, m, z with their kinds.
  std::vector<std::string> texts;
  for (const std::string *entry : currentStringConstantPool().entries()) texts.push_back(*entry);
  EXPECT_EQ(texts, (std::vector<std::string>{"field", "Column", "a", "5", "INT_VALUE", "m", "size", "IDENTIFIER", "z",
                                             "name", "STRING", "Inject"}));
}

} // namespace
} // namespace zolv::compiler
