// The module metadata record: its encodings and flag words, and a whole
// file's record read back by an independent python decoder.
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/module/ModuleMetadata.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"
#include "tests/support/CodegenDoubles.h"
#include "tests/unit/compiler/codegen/ir/LlvmTools.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

using namespace testing;

FunctionParam param(const std::string &name, const std::string &type) {
  FunctionParam p;
  p.name = name;
  p.type = type;
  return p;
}

TEST(ModuleMetadataTest, FieldEncodings) {
  EXPECT_EQ(encodeHexField("a"), "61");
  EXPECT_EQ(encodeHexField(""), "");
  EXPECT_EQ(encodeHexField("\xC3\xA9\x01"), "c3a901");
  EXPECT_EQ(encodeStringList({"a", "b"}), "61|62");
  EXPECT_EQ(encodeHexField(encodeStringList({"a", "b"})), "36317c3632");

  FunctionParam full = param("x", "Int");
  full.typeText = "zolv.Int";
  full.positionalVariadic = true;
  full.readonly = true;
  full.notnull = true;
  full.namedVariadic = true;
  full.passingMode = FunctionParam::Out;
  full.defaultValueTokens = {codegenToken(TokenTypes::INT_VALUE, "1", 2, 9), nullptr,
                             codegenToken(TokenTypes::OPERATOR, "+", 2, 11)};
  EXPECT_EQ(encodeTokenList(full.defaultValueTokens), "494e545f56414c5545,31,0,0,0,9,2;4f50455241544f52,2b,0,0,0,11,2");
  EXPECT_EQ(encodeParameterList({full, param("y", "")}),
            "78:7a6f6c762e496e74:1:" + encodeHexField(encodeTokenList(full.defaultValueTokens)) + ":3:1:1|79::0::0:0:0");
  // A missing first token: the separator still precedes the next one.
  EXPECT_EQ(encodeTokenList({nullptr, codegenToken(TokenTypes::KEYWORD, "null", 1, 1)}),
            ";4b4559574f5244,6e756c6c,0,0,0,1,1");
  GenericTypeParam t;
  t.name = "T";
  t.constraint = "Number";
  t.variadic = true;
  EXPECT_EQ(encodeGenericParameterList({t, GenericTypeParam{"U", "", "Int", false, nullptr}}),
            "54:4e756d626572::1|55::496e74:0");
}

TEST(ModuleMetadataTest, FlagWords) {
  std::vector<FunctionParam> variadicAtTwo = {param("a", "Int"), param("b", "Int"), param("c", "Int"),
                                              param("d", "Int")};
  variadicAtTwo[2].positionalVariadic = true;
  variadicAtTwo[3].positionalVariadic = true;
  EXPECT_EQ(methodFlags({}, variadicAtTwo), 516u);
  EXPECT_EQ(constructorFlags({}, variadicAtTwo), 513u);
  struct Case {
    std::vector<std::string> modifiers;
    std::uint32_t method;
    std::uint32_t constructor;
  };
  const Case cases[] = {
      {{"static", "native", "abstract", "final", "override"}, 1 + 2 + 8 + 16 + 32, 0},
      {{"package", "private"}, 64, 2},
      {{"protected"}, 128, 4},
      {{"package"}, 192, 6},
      {{"privately"}, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(methodFlags(c.modifiers, {}), c.method);
    EXPECT_EQ(constructorFlags(c.modifiers, {}), c.constructor);
  }
  auto field = [](std::vector<std::string> modifiers) {
    return FieldNode("f", "Int", std::move(modifiers), {}, nullptr, nullptr, nullptr);
  };
  EXPECT_EQ(fieldFlags(field({"const"})), 1u + 2 + 16);
  EXPECT_EQ(fieldFlags(field({"static", "protected"})), 1u + 8);
  EXPECT_EQ(fieldFlags(field({"readonly", "package"})), 2u + 12);
  EXPECT_EQ(fieldFlags(field({"private"})), 4u);
  auto annotated = [](const char *name) {
    return std::make_shared<AnnotationNode>(name, AnnotationNode::ValueMap{}, AnnotationNode::KindMap{},
                                            AnnotationNode::TokenMap{}, nullptr, nullptr);
  };
  struct PropertyCase {
    std::vector<std::string> modifiers;
    std::vector<std::shared_ptr<AnnotationNode>> annotations;
    bool getter, setter, automatic;
    std::uint32_t expected;
  };
  const PropertyCase properties[] = {
      {{}, {}, true, false, false, 4},
      {{"static", "readonly"}, {}, true, true, true, 1 + 2 + 4 + 8 + 16},
      {{"native"}, {}, true, false, false, 32 + 4},
      {{"private", "signal"}, {}, false, true, false, 64 + 256 + 8},
      {{"protected", "abstract"}, {annotated("zolv.persistence.OneToMany")}, false, false, false, 128 + 512 + 1024},
      {{"package", "final", "override"}, {annotated("Id"), annotated("ManyToOne")}, false, false, false,
       192 + 512 + 2048 + 4096},
      {{}, {annotated("OneToManyish")}, false, false, false, 0},
  };
  for (const PropertyCase &c : properties) {
    const PropertyNode node("p", "Int", c.modifiers, c.annotations, c.getter, c.setter, c.automatic, nullptr, nullptr,
                            nullptr, nullptr);
    EXPECT_EQ(propertyFlags(node), c.expected) << c.expected;
  }
  for (const char *name : {"", "__zolv_tmp"}) EXPECT_TRUE(isInternalName(name)) << name;
  EXPECT_FALSE(isInternalName("_zolv_"));
}

// The record of a small file, decoded by python3.
TEST(ModuleMetadataTest, AWholeFileReadsBackThroughAnIndependentDecoder) {
  auto file = std::make_shared<Context>(nullptr);
  file->setFileScope(true);
  file->setPackageName("demo");
  for (const char *package : {"zolv.math", "Zed.pkg", "zolv.io"}) file->addImportedPackage(package);
  file->declareAnnotationType("Tag", {"METHOD", "TYPE"});

  std::vector<std::shared_ptr<AbstractNode>> children;
  auto limit = std::make_shared<DeclarationNode>("limit", "Int", file, codegenToken(TokenTypes::IDENTIFIER, "limit"));
  file->markReadonlyVariable("limit");
  file->markConstant("limit");
  file->setConstantValue("limit", codegenToken(TokenTypes::INT_VALUE, "10"));
  children.push_back(limit);
  children.push_back(std::make_shared<DeclarationNode>("__zolv_tmp", "Int", file, codegenToken(TokenTypes::IDENTIFIER, "t")));

  std::vector<FunctionParam> sumParameters = {param("a", "Int"), param("rest", "Int")};
  sumParameters[0].defaultValueTokens = {codegenToken(TokenTypes::INT_VALUE, "1", 5, 14)};
  sumParameters[1].positionalVariadic = true;
  children.push_back(std::make_shared<FunctionNode>("sum", sumParameters, "Int", file,
                                                    codegenToken(TokenTypes::IDENTIFIER, "sum", 5, 5)));
  auto pick = std::make_shared<FunctionNode>("pick", std::vector<FunctionParam>{param("x", "")}, "", file,
                                             codegenToken(TokenTypes::IDENTIFIER, "pick", 7, 5));
  pick->isGeneric = true;
  children.push_back(pick);

  auto method = [&](const char *name, const char *result, std::vector<std::string> modifiers, std::uint64_t index,
                    bool constructor = false) {
    auto node = std::make_shared<MethodNode>(name, result, std::vector<FunctionParam>{}, std::move(modifiers),
                                             std::vector<std::shared_ptr<AnnotationNode>>{}, constructor, file,
                                             codegenToken(TokenTypes::IDENTIFIER, name, 12, 5));
    node->duplicateIndex = index;
    return node;
  };
  auto type = [&](const char *text, const char *simple, bool isInterface, bool isAnnotation, bool isNested,
                  std::vector<std::string> modifiers, std::vector<std::string> interfaces = {},
                  std::vector<GenericTypeParam> generics = {}) {
    return std::make_shared<ClassNode>(text, simple, "demo", isInterface ? "" : "Object", std::move(interfaces),
                                       std::move(generics), isInterface, isAnnotation, isNested, false,
                                       std::move(modifiers), std::vector<std::shared_ptr<AnnotationNode>>{}, file,
                                       codegenToken(TokenTypes::IDENTIFIER, simple));
  };
  auto shape = type("Shape", "Shape", false, false, false, {"abstract"}, {"Printable"},
                    {GenericTypeParam{"T", "Number", "Int", false, nullptr}});
  shape->addChild(std::make_shared<FieldNode>("count", "Int", std::vector<std::string>{"static", "private"},
                                              std::vector<std::shared_ptr<AnnotationNode>>{}, nullptr, file, nullptr));
  shape->addChild(std::make_shared<PropertyNode>(
      "size", "Int", std::vector<std::string>{"native"}, std::vector<std::shared_ptr<AnnotationNode>>{}, true, false,
      false, nullptr, nullptr, file, nullptr));
  shape->addChild(std::make_shared<PropertyNode>(
      "key", "Long", std::vector<std::string>{"private"},
      std::vector<std::shared_ptr<AnnotationNode>>{std::make_shared<AnnotationNode>(
          "Id", AnnotationNode::ValueMap{}, AnnotationNode::KindMap{}, AnnotationNode::TokenMap{}, file, nullptr)},
      true, true, true, nullptr, nullptr, file, nullptr));
  shape->addChild(method("Shape", "", {"private"}, 1, true));
  shape->addChild(method("area", "Double", {"abstract"}, 1));
  shape->addChild(method("area", "Double", {}, 2));
  shape->addChild(type("Shape.Inner", "Inner", false, false, true, {}));
  children.push_back(shape);
  auto readable = type("Readable", "Readable", true, false, false, {});
  readable->addChild(method("read", "String", {}, 1));
  children.push_back(readable);
  children.push_back(type("Tag", "Tag", false, true, false, {}));
  children.push_back(type("__zolv_Hidden", "Hidden", false, false, false, {}));

  const std::string text = writeModuleMetadata("demo_unit", children, file);
  const ToolResult decoded = runTool("'" + std::string(ZOLV_TEST_PYTHON) + "' '" + std::string(ZOLV_MODULE_TEST_DIR) + "/metadata_decoder.py'", text);
  ASSERT_EQ(decoded.exitCode, 0) << decoded.output << text;
  EXPECT_EQ(decoded.output,
            "[\"MOD\", \"demo_unit\"]\n"
            "[\"PKG\", \"demo\"]\n"
            "[\"IMP\", \"Zed.pkg\"]\n"
            "[\"IMP\", \"zolv.io\"]\n"
            "[\"IMP\", \"zolv.math\"]\n"
            "[\"VAR\", \"limit\", \"Int\", 3, \"INT_VALUE\", \"10\"]\n"
            "[\"FUN\", \"sum\", \"Int\", 260, [[\"a\", \"Int\", 0, [[\"INT_VALUE\", \"1\", 0, 0, 0, 14, 5]], 0, 0, 0], "
            "[\"rest\", \"Int\", 1, [], 0, 0, 0]]]\n"
            "[\"GFN\", \"pick\", 7, 0, 1, [[\"x\", \"\", 0, [], 0, 0, 0]]]\n"
            "[\"CLS\", \"Shape\", \"\", 40, [[\"T\", \"Number\", \"Int\", 0]], \"Shape\"]\n"
            "[\"IFC\", \"Shape\", \"Printable\"]\n"
            "[\"FLD\", \"Shape\", \"count\", \"Int\", 5, \"\", \"\"]\n"
            "[\"PRP\", \"Shape\", \"size\", \"Int\", 36]\n"
            "[\"PRP\", \"Shape\", \"key\", \"Long\", 78]\n"
            "[\"EID\", \"Shape\", \"key\", \"Long\"]\n"
            "[\"CTR\", \"Shape\", 1, 2, []]\n"
            "[\"MTH\", \"Shape\", \"area\", \"Double\", 8, 1, []]\n"
            "[\"MTH\", \"Shape\", \"area\", \"Double\", 0, 2, []]\n"
            "[\"CLS\", \"Shape.Inner\", \"\", 0, [], \"Inner\"]\n"
            "[\"CLS\", \"Readable\", \"\", 41, [], \"Readable\"]\n"
            "[\"MTH\", \"Readable\", \"read\", \"String\", 8, 1, []]\n"
            "[\"CLS\", \"Tag\", \"\", 34, [], \"Tag\"]\n"
            "[\"ANN\", \"Tag\", [\"METHOD\", \"TYPE\"]]\n");
}

TEST(ModuleMetadataTest, AFileWithoutContextStillHasItsHeader) {
  EXPECT_EQ(writeModuleMetadata("u", {}, nullptr), "ZOLV_META_V2\nMOD\t75\nPKG\t\n");
}

}  // namespace
}  // namespace zolv::compiler
