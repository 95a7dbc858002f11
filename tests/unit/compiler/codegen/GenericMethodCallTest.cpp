// Calls of generic methods: the member call finds the generic method on the
// receiver's class (or the class named for a static call) and calls the
// specialisation made for the call's arguments directly, the receiver first;
// explicit type arguments choose the specialisation, which the calling unit
// defines as a weak definition.
#include "compiler/codegen/ir/Module.h"
#include "compiler/codegen/ir/ModuleOutputStream.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace {

using namespace zolv::compiler;

// The module text of main.zv as far as generation got, and its error ("" when none).
std::string generateMain(const std::string &source, std::string &error) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  zolv::testing::TempTree directory;
  const std::string path = directory.file("main.zv", source).string();
  currentStringConstantPool().clear();
  TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(source), path));
  parser.generateTree();
  const auto file = std::dynamic_pointer_cast<FileNode>(parser.root);
  if (!file) return {};
  zir::Module module;
  {
    zir::ModuleOutputStream stream(module);
    try {
      file->generateILCode(stream);
    } catch (const CompilerException &thrown) {
      error = thrown.message();
    }
    stream.finish();
  }
  return module.render();
}

// The body of one defined function.
std::string functionBody(const std::string &text, const std::string &name) {
  const std::size_t start = text.find("@" + name + "(");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find("\n}", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(GenericMethodCalls, CallTheSpecialisationMadeForTheCall) {
  std::string error;
  const std::string text = generateMain("class Holder:\n"
                                        "    Holder():\n"
                                        "        pass\n"
                                        "    first<T>(item as T) as T:\n"
                                        "        return item\n"
                                        "    static twice<T>(item as T, times as Int = 2) as Int:\n"
                                        "        return times\n"
                                        "\n"
                                        "def instanceCall(h as Holder) as Int:\n"
                                        "    return h.first(5)\n"
                                        "\n"
                                        "def staticCall() as Int:\n"
                                        "    return Holder.twice(\"x\")\n",
                                        error);
  EXPECT_EQ(error, "");
  // The receiver first, the argument as the specialisation's Int; a direct
  // call, never found at run time.
  const std::string instance = functionBody(text, "instanceCall");
  ASSERT_FALSE(instance.empty()) << text;
  const std::regex instanceCall(R"(%t\d+ = call i64 @(__zolv_m_\S*first\S*)\(i8\* %t\d+, i64 5\))");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(instance, match, instanceCall)) << instance;
  EXPECT_EQ(instance.find("Zolv_resolveVirtualMethodLiteralSig"), std::string::npos) << instance;
  EXPECT_NE(instance.find("call void @zolv.shared.frame_position("), std::string::npos) << instance;
  // A static call passes no receiver; the default fills the second parameter.
  const std::string statics = functionBody(text, "staticCall");
  ASSERT_FALSE(statics.empty()) << text;
  const std::regex staticCall(R"(%t\d+ = call i64 @(__zolv_m_\S*twice\S*)\(i8\* %t\d+, i64 2\))");
  ASSERT_TRUE(std::regex_search(statics, match, staticCall)) << statics;
  // Both specialisations are weak definitions of this unit, each in its own
  // comdat; the static one takes no receiver.
  const std::string twice = match[1].str();
  EXPECT_NE(text.find("$" + twice + " = comdat any"), std::string::npos) << text;
  EXPECT_NE(text.find("define weak_odr i64 @" + twice + "(i8* %"), std::string::npos) << text;
  EXPECT_NE(text.find("comdat($" + twice + ") {"), std::string::npos) << text;
  std::smatch firstMatch;
  ASSERT_TRUE(std::regex_search(instance, firstMatch, instanceCall));
  EXPECT_NE(text.find("define weak_odr i64 @" + firstMatch[1].str() + "(i8* %__self, i64 %"), std::string::npos)
      << text;
}

TEST(GenericMethodCalls, ExplicitTypeArgumentsChooseTheSpecialisation) {
  std::string error;
  const std::string text = generateMain("class Holder:\n"
                                        "    Holder():\n"
                                        "        pass\n"
                                        "    first<T>(item as T) as T:\n"
                                        "        return item\n"
                                        "\n"
                                        "h = Holder()\n"
                                        "a = h.first(1)\n"
                                        "b = h.first<Double>(1)\n",
                                        error);
  EXPECT_EQ(error, "");
  const std::regex inferred(R"(call i64 @(__zolv_m_\S*first\S*)\(i8\* %t\d+, i64 1\))");
  const std::regex chosen(R"(call double @(__zolv_m_\S*first\S*)\(i8\* %t\d+, double )");
  std::smatch inferredMatch;
  std::smatch chosenMatch;
  ASSERT_TRUE(std::regex_search(text, inferredMatch, inferred)) << text;
  ASSERT_TRUE(std::regex_search(text, chosenMatch, chosen)) << text;
  EXPECT_NE(inferredMatch[1].str(), chosenMatch[1].str());
}

TEST(GenericMethodCalls, TypeArgumentsOnAnOrdinaryMethodAreRefused) {
  std::string error;
  (void)generateMain("class Holder:\n"
                     "    Holder():\n"
                     "        pass\n"
                     "    pick(x as Int) as Int:\n"
                     "        return x\n"
                     "\n"
                     "def use(h as Holder):\n"
                     "    h.pick<Int>(3)\n",
                     error);
  EXPECT_EQ(error.rfind("Unknown generic method ", 0), 0u) << error;
  EXPECT_NE(error.find("Holder.pick"), std::string::npos) << error;
}

} // namespace
