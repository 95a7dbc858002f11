/*
 * Covers the support code behind evaluated snippets: tidying a snippet's indentation, deriving a
 * stable unit name from its call site and text, finding the user code that asked for the
 * evaluation, and calling or looking up the resulting functions. The text tests are tables of
 * input and expected output, with a Python script as a second opinion on the name hash. The caller
 * tests push frames onto the thread's call stack through a fixture that empties it again. Registry
 * entries are looked up by name, and a later registration replaces an earlier one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/core/eval/EvalSupport.h"
#include "runtime/core/frames/CallFrames.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeObject.h"

namespace zolv::runtime {
namespace {

namespace fs = std::filesystem;

// A text of one line comes back untouched. With several lines, the first is not counted when the
// common indentation is worked out.
TEST(EvalSnippetText, IndentationAsTheSnippetRulesSay) {
  struct Case {
    const char *name;
    std::string text;
    std::string expected;
  };
  // After a plain first line the common count goes: 4 and 6 spaces become 0 and 2. After a line
  // ending in a colon, the first body line keeps four: 8 and 8 become 4 and 4, 8 and 4 become 4
  // and 0, and a lone 4 stays. Blank lines do not lower the count, but a line starting with a tab
  // counts as having no spaces, so nothing is removed.
  const std::vector<Case> cases = {
      {"empty text", "", ""},
      {"one line unchanged", "    x + 1", "    x + 1"},
      {"one line keeps its carriage return", "x + 1\r", "x + 1\r"},
      {"no common spaces", "a = 1\nb = 2", "a = 1\nb = 2"},
      {"block opener keeps four of eight", "if x:\n        a = 1\n        b = 2", "if x:\n    a = 1\n    b = 2"},
      {"block opener with trailing blanks", "if x:  \n        a = 1", "if x:  \n    a = 1"},
      {"plain first line: four and six become zero and two", "x = 1\n    a = 1\n      b = 2", "x = 1\na = 1\n  b = 2"},
      {"blank lines stay and lose at most the common count", "x = 1\n    a = 1\n  \n\n    b = 2",
       "x = 1\na = 1\n\n\nb = 2"},
      {"a tab is not indentation", "x = 1\n\ta = 1\n    b = 2", "x = 1\n\ta = 1\n    b = 2"},
      {"ending in a line feed: an empty last line, no line feed after it", "x = 1\n    a = 1\n", "x = 1\na = 1\n"},
      {"carriage returns go from every line", "x = 1\r\n    a = 1\r\n    b = 2", "x = 1\na = 1\nb = 2"},
      {"opener whose body is less indented than its first counted line", "if x:\n        a = 1\n    b = 2",
       "if x:\n    a = 1\nb = 2"},
      {"opener with only four spaces keeps them", "if x:\n    a = 1", "if x:\n    a = 1"},
  };
  for (const Case &c : cases) EXPECT_EQ(normalizeSnippetIndentation(c.text), c.expected) << c.name;
}

TEST(EvalSnippetText, UnitNamesHashThePrefixThePathTheLineAndTheText) {
  // Expected names computed outside the code: 64-bit FNV-1a with the basis
  // 0xcbf29ce484222325 over prefix, '\n', path, '\n', line, '\n', text.
  struct Case {
    std::string prefix;
    SourceLocation site;
    std::string text;
    std::string expected;
  };
  // The first two rows differ only in column and function name and share one unit name, so neither
  // takes part in the hash. The prefix appears in the file name and is hashed as well, which is
  // why the zolv_compile row has different digits.
  const std::vector<Case> cases = {
      {"zolv_eval", {"/srv/app.zv", 3, 9, "main"}, "x + 1", "/tmp/zolv_eval_785d909efcd7d67e.zv"},
      {"zolv_eval", {"/srv/app.zv", 3, 1, "other"}, "x + 1", "/tmp/zolv_eval_785d909efcd7d67e.zv"},
      {"zolv_eval", {"/srv/app.zv", 4, 9, "main"}, "x + 1", "/tmp/zolv_eval_e059338f73d6bd2b.zv"},
      {"zolv_eval", {"/srv/other.zv", 3, 9, "main"}, "x + 1", "/tmp/zolv_eval_cb004fa9d76ed7a5.zv"},
      {"zolv_compile", {"/srv/app.zv", 3, 9, "main"}, "x + 1", "/tmp/zolv_compile_43620752d1ca495f.zv"},
      {"zolv_eval", {}, "", "/tmp/zolv_eval_15e9322837668785.zv"},
  };
  for (const Case &c : cases) EXPECT_EQ(evalUnitName(c.prefix, c.text, c.site), c.expected) << c.expected;
}

TEST(EvalSnippetText, UnitNameHashAgreesWithPythonOnManyTexts) {
  const fs::path dir = fs::temp_directory_path() / ("zolv_eval_hash_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    std::string text = "line " + std::to_string(i * 7919);
    // The remainder is at most 0x5d, which keeps characters between 0x20 and 0x7d. No text can
    // then contain the NUL that separates texts in the input file.
    for (int j = 0; j < i; ++j) text += static_cast<char>(0x20 + (i * 31 + j * 17) % 0x5e);
    // Every fifth text gets a line feed and two bytes above 0x7f, which must be hashed as unsigned
    // values.
    if (i % 5 == 0) text += "\n    \xc3\xa9";
    texts.push_back(text);
  }
  {
    std::ofstream script(dir / "fnv.py");
    // Each text is followed by a NUL, so splitting yields an empty last piece, which [:-1] drops.
    // Splitting on line feeds would not work, since some texts contain them.
    script << "import sys\n"
              "data = open(sys.argv[1], 'rb').read().split(b'\\0')[:-1]\n"
              "for text in data:\n"
              "    h = 0xcbf29ce484222325\n"
              "    for c in b'zolv_eval\\n/srv/x.zv\\n12\\n' + text:\n"
              "        h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF\n"
              "    print('/tmp/zolv_eval_%x.zv' % h)\n";
    std::ofstream input(dir / "texts.bin", std::ios::binary);
    for (const std::string &text : texts) input << text << '\0';
  }
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + (dir / "fnv.py").string() + " " +
                              (dir / "texts.bin").string() + " > " + (dir / "out.txt").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream output(dir / "out.txt");
  for (const std::string &text : texts) {
    std::string expected;
    ASSERT_TRUE(std::getline(output, expected));
    // Path, line and prefix must match the bytes written out in the script: zolv_eval, /srv/x.zv
    // and 12.
    EXPECT_EQ(evalUnitName("zolv_eval", text, {"/srv/x.zv", 12, 1, ""}), expected);
  }
  fs::remove_all(dir);
}

TEST(EvalSnippetText, PathStartsWithRootByElements) {
  struct Case {
    const char *candidate;
    const char *root;
    bool expected;
  };
  // Whole path elements are compared: /usr/libx shares the characters of /usr/lib but lies outside
  // it. A trailing slash on the root makes no difference.
  const std::vector<Case> cases = {
      {"/usr/lib/zolv/Application.zv", "/usr/lib", true},
      {"/usr/lib", "/usr/lib", true},
      {"/usr/libx/a.zv", "/usr/lib", false},
      {"/usr", "/usr/lib", false},
      {"relative/a.zv", "/usr/lib", false},
      {"/srv/app/a.zv", "/srv/app/", true},
  };
  for (const Case &c : cases) EXPECT_EQ(pathStartsWithRoot(c.candidate, c.root), c.expected) << c.candidate;
}

// Frames on the thread's stack for one test; the stack and the call-site
// stack are empty again afterwards.
class EvalCallerTest : public ::testing::Test {
protected:
  // The user file has to exist on disk, because the caller lookup passes over frames whose file is
  // gone.
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("zolv_eval_caller_" + std::to_string(::getpid()));
    fs::create_directories(scratch_);
    user_ = (scratch_ / "app.zv").string();
    std::ofstream(user_) << "x = 1\n";
  }
  // Runs after a failed test too, so frames left on the stacks cannot appear as callers in the
  // next one.
  void TearDown() override {
    while (callDepth() > 0) Zolv_exitCall();
    while (!callSiteStackEmpty()) popCallSite();
    Zolv_clearLastErrorState();
    fs::remove_all(scratch_);
  }
  fs::path scratch_;
  std::string user_;
};

TEST_F(EvalCallerTest, TheFirstUserFileBelowEvalMachinery) {
  Zolv_enterCall("main", user_.c_str(), 1, 1);
  Zolv_enterCall("compute", user_.c_str(), 7, 5);
  const std::string missing = (scratch_ / "gone.zv").string();
  Zolv_enterCall("gone", missing.c_str(), 2, 2);          // a file that no longer exists
  Zolv_enterCall("main", "<REPL>.zv", 1, 1);               // a pseudo unit
  Zolv_enterCall("f", "/tmp/zolv_eval_abc.zv", 1, 1);      // an eval unit
  Zolv_enterCall("invoke", "/x/lib/zolv/reflection/InvocationSupport.zv", 3, 3); // eval support
  const SourceLocation site = currentCallerLocation();
  // The temporary directory may be reached through a symbolic link, so the expected path is
  // resolved as well.
  EXPECT_EQ(site.path, fs::weakly_canonical(user_).string());
  EXPECT_EQ(site.line, 7);
  EXPECT_EQ(site.column, 5);
  EXPECT_EQ(site.functionName, "compute");

  // Inside an eval function call, the call's site.
  pushCallSite({"/srv/caller.zv", 12, 3, "run"});
  // A pushed call site takes precedence over the frames, which are all still there, and its path
  // is returned as it was pushed.
  EXPECT_EQ(currentCallerLocation().path, "/srv/caller.zv");
  EXPECT_EQ(currentCallerLocation().line, 12);
}

// With only pseudo and eval units on the stack there is no caller to name, and the result is an
// empty record rather than a guess.
TEST_F(EvalCallerTest, NoUserFileGivesTheEmptyRecord) {
  Zolv_enterCall("main", "<REPL>.zv", 1, 1);
  Zolv_enterCall("f", "/tmp/zolv_eval_abc.zv", 1, 1);
  const SourceLocation site = currentCallerLocation();
  EXPECT_TRUE(site.path.empty());
  EXPECT_EQ(site.line, 0);
  EXPECT_TRUE(callingScriptPath().empty());
}

TEST_F(EvalCallerTest, FunctionWrapperFailures) {
  struct Case {
    const char *name;
    void *wrapper;
    const char *type;
    const char *message;
  };
  void *unbound = Zolv_allocObject("Object");
  const std::vector<Case> cases = {
      {"null wrapper", nullptr, "TypeError", "Invalid eval function wrapper"},
      {"no function object", unbound, "Exception", "Eval function wrapper is not bound to a runtime function"},
  };
  for (const Case &c : cases) {
    // Clears the error of the previous row, so the type and message checked below come from this
    // call.
    Zolv_clearLastErrorState();
    // Failure shows in two ways: a null result and an error record left for the caller.
    EXPECT_EQ(zolv_reflection_InvocationSupport_invokeEvalFunction(c.wrapper, nullptr), nullptr) << c.name;
    EXPECT_STREQ(Zolv_lastErrorTypeName(), c.type) << c.name;
    EXPECT_STREQ(Zolv_lastErrorMessage(), c.message) << c.name;
  }
}

TEST(EvalFunctionRegistry, InsertedOverwrittenAndLookedUp) {
  // Only the addresses of these two variables matter, as distinct values to store and find again.
  int first = 0;
  int second = 0;
  EXPECT_EQ(lookupEvalFunction(nullptr), nullptr);
  EXPECT_EQ(lookupEvalFunction(""), nullptr);
  EXPECT_EQ(lookupEvalFunction("registryTestFunction"), nullptr);
  registerEvalFunction("registryTestFunction", &first);
  EXPECT_EQ(lookupEvalFunction("registryTestFunction"), &first);
  registerEvalFunction("registryTestFunction", &second);
  EXPECT_EQ(lookupEvalFunction("registryTestFunction"), &second);
}

} // namespace
} // namespace zolv::runtime
