// The declaration checks over files that name types of other files: the real
// class loader finds those types beside the file being parsed, and the checks
// follow them (inheritance cycles, interfaces to implement, annotation types).
#include "compiler/base/CompilerException.h"
#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace zolv::compiler;

// Writes the files into a fresh directory and parses "main.zv" there as the
// compile pipeline parses a unit: "" when it parses, else
// "ErrorType line:column: message".
std::string parseMain(const std::map<std::string, std::string> &files) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  zolv::testing::TempTree directory;
  for (const auto &[name, text] : files) directory.file(name, text);
  const std::string path = (directory / "main.zv").string();
  try {
    TreeGenerator parser(path, makeTokenizerFromText(std::make_shared<const std::string>(files.at("main.zv")), path));
    parser.generateTree();
    return {};
  } catch (const CompilerException &error) {
    return error.reportedTypeName() + " " + std::to_string(error.line()) + ":" + std::to_string(error.column()) +
           ": " + error.message();
  } catch (const std::exception &error) {
    return error.what();
  }
}

struct CrossFileCase {
  const char *what;
  std::map<std::string, std::string> files;
  const char *outcome;
};

TEST(CrossFileChecksTest, InheritanceCyclesThroughOtherFiles) {
  const CrossFileCase cases[] = {
      {"two files",
       {{"main.zv", "abstract package class Alpha extends Beta:\n    pass\n"},
        {"Beta.zv", "abstract package class Beta extends Alpha:\n    pass\n"}},
       "SyntaxError 1:24: Cyclic inheritance involving Alpha"},
      {"a cycle of two other files, met on the way up",
       {{"main.zv", "abstract package class Gamma extends Delta:\n    pass\n"},
        {"Delta.zv", "abstract package class Delta extends Epsilon:\n    pass\n"},
        {"Epsilon.zv", "abstract package class Epsilon extends Delta:\n    pass\n"}},
       "SyntaxError 1:24: Cyclic inheritance involving Delta"},
      {"interfaces of three files",
       {{"main.zv", "abstract package interface Iota extends Kappa:\n    pass\n"},
        {"Kappa.zv", "abstract package interface Kappa extends Lambda:\n    pass\n"},
        {"Lambda.zv", "abstract package interface Lambda extends Iota:\n    pass\n"}},
       "SyntaxError 1:28: Cyclic inheritance involving Iota"},
      {"through an interface list, the second class of the file",
       {{"main.zv", "abstract package class Base:\n    pass\n\n"
                    "abstract package interface Mu extends Nu:\n    pass\n"},
        {"Nu.zv", "abstract package interface Nu extends Mu:\n    pass\n"}},
       "SyntaxError 4:28: Cyclic inheritance involving Mu"},
      {"a chain through two other files",
       {{"main.zv", "abstract package class Omega extends Sigma:\n    pass\n"},
        {"Sigma.zv", "abstract package class Sigma extends Tau:\n    pass\n"},
        {"Tau.zv", "abstract package class Tau:\n    pass\n"}},
       ""},
      {"two classes of the file sharing a base of another file",
       {{"main.zv", "abstract package class Left extends Root:\n    pass\n\n"
                    "abstract package class Right extends Root:\n    pass\n"},
        {"Root.zv", "abstract package class Root:\n    pass\n"}},
       ""},
  };
  for (const CrossFileCase &c : cases) EXPECT_EQ(parseMain(c.files), c.outcome) << c.what;
}

// A class that a later stage loads, outside any parse, is checked as its
// file is read: the cycle is reported at its declaration, with the frame of
// the load; what the failed load left declared answers later questions
// without a walk around the cycle.
TEST(CrossFileChecksTest, ACycleIsReportedWhereALoadReadsIt) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  zolv::testing::TempTree directory;
  directory.file("Alpha.zv", "abstract package class Alpha extends Beta:\n    pass\n");
  directory.file("Beta.zv", "\nabstract package class Beta extends Alpha:\n    pass\n");
  auto context = std::make_shared<Context>(nullptr);
  TokenPtr token = makeToken(nullptr, TokenTypes::IDENTIFIER, "Beta", 5, 2);
  token->setSourceName((directory / "main.zv").string());
  try {
    ClassLoader::ensureClassLoaded("Beta", context, token);
    ADD_FAILURE() << "no cycle reported";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Cyclic inheritance involving Beta");
    EXPECT_EQ(error.reportedTypeName(), "SyntaxError");
    EXPECT_EQ(error.line(), 2);
    EXPECT_EQ(error.column(), 24);
    EXPECT_TRUE(error.displayPath().ends_with("Beta.zv")) << error.displayPath();
    bool loadFrame = false;
    for (const CompilerException::Frame &frame : error.frames()) loadFrame |= frame.description == "load class Beta";
    EXPECT_TRUE(loadFrame) << error.what();
  }
  ClassLoader::ensureClassLoaded("Beta", context, token);
  EXPECT_FALSE(context->isSameOrSubclassOf("Beta", "Object"));
}

TEST(CrossFileChecksTest, InterfacesAndAnnotationTypesOfOtherFiles) {
  const std::string shape = "abstract package interface Shape:\n    area() as Double\n";
  const std::string column = "abstract package annotation Column(name as String, size as Int = 255)\n";
  const CrossFileCase cases[] = {
      {"an interface method left unimplemented",
       {{"main.zv", "final package class Square implements Shape:\n    side as Double = 1.0\n"}, {"Shape.zv", shape}},
       "SyntaxError 1:21: Class Square must implement method Shape.area"},
      {"an interface method implemented",
       {{"main.zv", "final package class Square implements Shape:\n    side as Double = 1.0\n\n"
                    "    area() as Double:\n        return side * side\n"},
        {"Shape.zv", shape}},
       ""},
      {"an annotation argument of the wrong type",
       {{"main.zv", "final package class A:\n    @Column(name = 1)\n    f():\n        pass\n"}, {"Column.zv", column}},
       "TypeError 2:5: Annotation argument 'name' must be String (not Int)"},
      {"annotation arguments that fit",
       {{"main.zv", "final package class A:\n    @Column(name = \"id\", size = 12)\n    f():\n        pass\n"},
        {"Column.zv", column}},
       ""},
  };
  for (const CrossFileCase &c : cases) EXPECT_EQ(parseMain(c.files), c.outcome) << c.what;
}

// A generic base of another file: its T-typed requirement reaches the
// instance the class extends, and is met by a method of the bound type.
TEST(CrossFileChecksTest, GenericBasesOfOtherFiles) {
  const std::string holder = "abstract package class Holder<T>:\n    abstract value() as T\n";
  EXPECT_EQ(parseMain({{"main.zv", "final package class IntHolder extends Holder<Int>:\n    value() as Int:\n"
                                   "        return 1\n"},
                       {"Holder.zv", holder}}),
            "");
  EXPECT_EQ(parseMain({{"main.zv", "final package class TextHolder extends Holder<Int>:\n    value() as String:\n"
                                   "        return \"x\"\n"},
                       {"Holder.zv", holder}}),
            "SyntaxError 2:5: Method TextHolder.value has an incompatible override return type");
  // The requirement names the instance's class as the class loader made it.
  const std::string unmet = parseMain({{"main.zv", "final package class EmptyHolder extends Holder<Int>:\n"
                                                   "    other() as Int:\n        return 1\n"},
                                       {"Holder.zv", holder}});
  EXPECT_EQ(unmet.rfind("SyntaxError 1:21: Class EmptyHolder must implement method Holder__T_Int", 0), 0u) << unmet;
  EXPECT_TRUE(unmet.ends_with(".value")) << unmet;
}

// Programs in directories of their own, parsed one after another in one
// process, may name their classes alike: each sees the files beside it.
TEST(CrossFileChecksTest, ProgramsOfOtherDirectoriesMayShareClassNames) {
  const std::map<std::string, std::string> classes = {
      {"main.zv", "abstract package class Alpha extends Beta:\n    pass\n"},
      {"Beta.zv", "abstract package class Beta:\n    pass\n"}};
  const std::map<std::string, std::string> interfaces = {
      {"main.zv", "abstract package interface Alpha extends Beta:\n    pass\n"},
      {"Beta.zv", "abstract package interface Beta:\n    pass\n"}};
  const std::map<std::string, std::string> mixed = {
      {"main.zv", "abstract package interface Alpha extends Beta:\n    pass\n"},
      {"Beta.zv", "abstract package class Beta:\n    pass\n"}};
  EXPECT_EQ(parseMain(classes), "");
  EXPECT_EQ(parseMain(interfaces), "");
  EXPECT_EQ(parseMain(classes), "");
  EXPECT_EQ(parseMain(mixed), "TypeError 1:42: Interface Alpha cannot extend concrete class Beta");
  EXPECT_EQ(parseMain(interfaces), "");
}

}  // namespace
