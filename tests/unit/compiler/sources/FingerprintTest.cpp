// The declaration fingerprint: which edits keep it and which change it.
#include <gtest/gtest.h>

#include <string>

#include "compiler/sources/DeclarationFingerprint.h"
#include "compiler/sources/SourceContents.h"
#include "tests/unit/compiler/sources/SourcesTestSupport.h"

namespace zolv::compiler {
namespace {

// Hashes the text as lines in memory, so a case needs no file on disk. The path is still an input
// of the hash: further down, a path with a generated instance name goes with different visibility
// rules.
std::string fingerprintOf(const std::string &path, const std::string &text) {
  const auto contents = makeSourceContents(text);
  return computeSourceApiHashOfLines(contents->lines, path);
}

// Each row applies one edit to the same base text and states whether the hash must survive it. The
// base holds one sample of each kind the rows need, such as a public and a private property, a
// generic function (wrap), one with an untyped parameter (twice) and a fully typed one (plain).
TEST(FingerprintTest, EditsThatKeepOrChangeTheFingerprint) {
  const std::string base =
      "package app\n"
      "public class Main:\n"
      "    def run(a as Int, b as Int) as Int:\n"
      "        return a + b\n"
      "    private def helper():\n"
      "        pass\n"
      "    property size as Int:\n"
      "        get:\n"
      "            return 1\n"
      "    private property hidden as Int:\n"
      "        get:\n"
      "            return 2\n"
      "    def label(s as String = \"a b\"):\n"
      "        pass\n"
      "COUNT = 0\n"
      "def wrap<V>(v as V) as V:\n"
      "    # kept\n"
      "    return v\n"
      "def twice(x, n as Int = 2):\n"
      "    return x + x\n"
      "def plain(a as Int, f as (Int) -> Int) as Int:\n"
      "    return f(a)\n";
  struct Case {
    const char *name;
    std::string from;
    std::string to;
    bool same;
  };
  // Replaces the first occurrence only, so "a as Int, b" hits the header of run. The searched text
  // has to occur in base: otherwise find gives npos and replace throws std::out_of_range.
  auto edit = [&](const std::string &from, const std::string &to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Several rows work as pairs. A new setter keeps the hash on the private property but changes it
  // on the public one. Extra blanks after a comma keep it, while dropping the only blank changes
  // it. A new body keeps it for plain, yet changes it for wrap<V> and twice(x, ...), whose bodies
  // count as part of the declaration.
  const Case cases[] = {
      {"body", "return a + b", "return b + a", true},
      {"comment", "package app\n", "package app # the app\n# note\n", true},
      {"private member", "def helper():", "def helper(x as Int):", true},
      {"accessor of a private property", "return 2\n", "return 3\n        set:\n            pass\n", true},
      {"more blanks after a comma", "a as Int, b", "a as Int,    b", true},
      {"blanks at the end of the line", "as Int:\n        return", "as Int:  \t\n        return", true},
      {"no blank after a comma", "a as Int, b", "a as Int,b", false},
      {"parameter type", "b as Int) as Int", "b as Long) as Int", false},
      {"blank inside a string default", "\"a b\"", "\"a  b\"", false},
      {"accessor of a public property", "        get:\n            return 1\n",
       "        get:\n            return 1\n        set:\n            pass\n", false},
      {"package", "package app\n", "package app2\n", false},
      {"class header", "public class Main:", "public final class Main:", false},
      {"body of a plain top-level function", "return f(a)", "return f(a + 1)", true},
      {"comment in a generic function's body", "# kept\n", "# kept too\n", true},
      {"body of a generic function", "return v\n", "return v\n    return v\n", false},
      {"body of a function with an untyped parameter", "return x + x", "return x", false},
      {"value of a module variable beside a generic function", "COUNT = 0\n", "COUNT = 0.5\n", false},
  };
  const std::string baseHash = fingerprintOf("/src/app/Main.zv", base);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string edited = edit(c.from, c.to);
    // An edit that left the text unchanged would let every row marked true pass without testing
    // anything.
    ASSERT_NE(edited, base);
    EXPECT_EQ(fingerprintOf("/src/app/Main.zv", edited) == baseHash, c.same);
  }
}

// Counterpart of the COUNT row above: the same edit from 0 to 0.5 keeps the hash here, because the
// only function is fully typed and not generic. That its body reads COUNT makes no difference.
TEST(FingerprintTest, ModuleVariableValuesCountOnlyBesideTemplateFunctions) {
  const std::string plain = "COUNT = 0\ndef plain(a as Int) as Int:\n    return a + COUNT\n";
  const std::string edited = "COUNT = 0.5\ndef plain(a as Int) as Int:\n    return a + COUNT\n";
  EXPECT_EQ(fingerprintOf("/src/Tally.zv", plain), fingerprintOf("/src/Tally.zv", edited));
}

TEST(FingerprintTest, VisibilityOfTypesAndFunctions) {
  struct Case {
    const char *name;
    const char *path;
    std::string text;
    std::string variant;
    bool same;
  };
  // In the last row the second parameter line moves from ten blanks to four, the indentation of a
  // class member. The hash stays the same because the open parenthesis makes that line part of the
  // header of f.
  const Case cases[] = {
      {"a file-private class contributes nothing", "/src/Main.zv", "class Main:\n", "class Main:\nclass Helper:\n    def f():\n",
       true},
      {"the same class declared public contributes", "/src/Main.zv", "class Main:\n",
       "class Main:\npublic class Helper:\n", false},
      {"every type of a generated source is visible", "/cache/Box__T_Int__1.zv", "class Box__T_Int__1:\n",
       "class Box__T_Int__1:\nclass Helper:\n", false},
      {"a nested class without visibility and its members are hidden", "/src/Main.zv", "class Main:\n",
       "class Main:\n    class Inner:\n        def f(a as Int):\n", true},
      {"a header without result type or prefix is filtered", "/src/Main.zv", "class Main:\n", "class Main:\nrun():\n",
       true},
      {"the same header with a result type counts", "/src/Main.zv", "class Main:\n",
       "class Main:\nrun() as Int:\n", false},
      {"continuation lines are not lines of their own", "/src/Main.zv",
       "public class Main:\n    def f(a as Int,\n          b as Int):\n",
       "public class Main:\n    def f(a as Int,\n    b as Int):\n", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both texts are hashed under the same path, so a difference can only come from the text.
    EXPECT_EQ(fingerprintOf(c.path, c.text) == fingerprintOf(c.path, c.variant), c.same);
  }
}

TEST(FingerprintTest, EmptyCommentOnlyAndMissingFiles) {
  // Pins the exact hash of a text that declares nothing. The comment-only text has to give the
  // same value, also when a block comment spans lines.
  EXPECT_EQ(fingerprintOf("/src/A.zv", ""), "14650fb0739d0383");
  EXPECT_EQ(fingerprintOf("/src/A.zv", "# only\n/* a\n comment */\n"), "14650fb0739d0383");
  testing::ScratchDirectory scratch;
  // A missing file gives an empty string, which differs from the hash of an empty file.
  EXPECT_EQ(computeSourceApiHash(scratch / "Missing.zv"), "");
  testing::writeFile(scratch / "A.zv", "public class A:\n");
  // Reading from disk and hashing given lines must agree; the same path is passed to both because
  // it takes part in the result.
  EXPECT_EQ(computeSourceApiHash(scratch / "A.zv"), fingerprintOf((scratch / "A.zv").string(), "public class A:\n"));
  // The hex text has no leading zeros: 0x0abc gives three digits, and zero still gives one.
  EXPECT_EQ(lowerHexText(0), "0");
  EXPECT_EQ(lowerHexText(0x0abcULL), "abc");
}

} // namespace
} // namespace zolv::compiler
