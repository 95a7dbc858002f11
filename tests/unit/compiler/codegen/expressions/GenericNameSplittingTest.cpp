// The splitting of callee and method names written with explicit generic
// arguments, the splitting of declared types (the type context's
// splitBaseAndGenericArguments serves it), and the compile-time removal of
// logging calls by level.
#include "compiler/codegen/expressions/GenericNameSplitting.h"
#include "compiler/codegen/expressions/LogCalls.h"
#include "compiler/base/LogCompileOptions.h"
#include "compiler/context/TypeNameGrammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// Checks two splitters of generic names and the filter for logging calls, each with a table of
// names and expected results. The splitter for callee names reports refusal by its return value
// and leaves its outputs alone, while the one for declared types fills in the base even when
// nothing is split. The logging test works on a process-wide minimum level, which it changes and
// must put back before it ends.
TEST(GenericNameSplitting, CalleeNamesSplitAtTheirFinalArgumentList) {
  struct Case {
    const char *name;
    bool qualified;
    bool splits;
    const char *base;
    std::vector<std::string> arguments;
  };
  // Blanks around an argument are trimmed, and a comma inside nested angle brackets does not
  // separate: Map<String, List<Int>> has two arguments. With the qualified flag set, a base
  // without a dot is refused, so ArrayList<Int> does not split but zolv.collections.ArrayList<Int>
  // does.
  const Case cases[] = {
      {"Map<String, List<Int>>", false, true, "Map", {"String", "List<Int>"}},
      // An empty argument before the end is kept; one after the last comma only when written.
      {"Map<String, >", false, true, "Map", {"String", ""}},
      {"Map<String,>", false, true, "Map", {"String"}},
      {"first<String>", false, true, "first", {"String"}},
      {" pair <  A ,\tB > ", false, false, "", {}},
      {"pair< A ,\tB >", false, true, "pair", {"A", "B"}},
      {"Map<>", false, false, "", {}},
      {"Int", false, false, "", {}},
      {"<Int>", false, false, "", {}},
      {"Box<Int", false, false, "", {}},
      // Casts are never generic names.
      {"__zolv_cast__List<Int>", false, false, "", {}},
      // The qualified-base flag.
      {"ArrayList<Int>", true, false, "", {}},
      {"zolv.collections.ArrayList<Int>", true, true, "zolv.collections.ArrayList", {"Int"}},
  };
  for (const Case &c : cases) {
    // Both outputs start with a marker value, so the refusing rows can prove that a failed split
    // wrote to neither of them.
    std::string base = "untouched";
    std::vector<std::string> arguments = {"untouched"};
    EXPECT_EQ(splitGenericTypeName(c.name, base, arguments, c.qualified), c.splits) << c.name;
    if (c.splits) {
      EXPECT_EQ(base, c.base) << c.name;
      EXPECT_EQ(arguments, c.arguments) << c.name;
    } else {
      EXPECT_EQ(base, "untouched") << c.name;
      EXPECT_EQ(arguments, std::vector<std::string>{"untouched"}) << c.name;
    }
  }
}

TEST(GenericNameSplitting, DeclaredTypesKeepArrowsAndIgnoreArraySuffixes) {
  struct Case {
    const char *name;
    bool splits;
    const char *base;
    std::vector<std::string> arguments;
  };
  // The > of an arrow does not close the argument list, so (Int) -> Int stays one argument.
  // Unbalanced brackets, as in List<Int)>, make the split fail.
  const Case cases[] = {
      {"Map<String, (Int) -> Int>", true, "Map", {"String", "(Int) -> Int"}},
      {"Array<Int>[]", true, "Array", {"Int"}},
      {"List<Int)>", false, "List<Int)>", {}},
      {"Int", false, "Int", {}},
  };
  for (const Case &c : cases) {
    std::string base;
    std::vector<std::string> arguments;
    EXPECT_EQ(splitBaseAndGenericArguments(c.name, base, arguments), c.splits) << c.name;
    // Checked on failure too: an unsplit name comes back whole as the base, so callers can use the
    // base without looking at the result.
    EXPECT_EQ(base, c.base) << c.name;
    if (c.splits) EXPECT_EQ(arguments, c.arguments) << c.name;
  }
}

TEST(LoggingLevels, MethodNamesAndTheCompileTimeMinimum) {
  struct Case {
    const char *method;
    int level;
  };
  // Names match exactly, with their case, and -1 stands for a name that is no level: neither Info
  // nor the short form warn counts.
  const Case levels[] = {{"trace", 0}, {"debug", 1}, {"info", 2}, {"warning", 3}, {"error", 4},
                         {"fatal", 5}, {"Info", -1}, {"warn", -1}, {"", -1}};
  for (const Case &c : levels) EXPECT_EQ(logLevelOfMethod(c.method), c.level) << c.method;

  // The minimum is shared by the whole process. The checks below are expectations, not assertions,
  // so a failing one still reaches the line that restores the saved value.
  const std::int32_t saved = LogCompileOptions::minimumLevel.load();
  LogCompileOptions::minimumLevel = unsetLogLevel;
  EXPECT_FALSE(isLogLevelSuppressed("trace"));
  // Level 3 is warning. Levels below it are dropped, such as info at 2, while warning itself
  // stays. A method that is no level, such as print, must not be taken for one below the minimum.
  LogCompileOptions::minimumLevel = 3;
  EXPECT_TRUE(isLogLevelSuppressed("info"));
  EXPECT_TRUE(isLogLevelSuppressed("debug"));
  EXPECT_FALSE(isLogLevelSuppressed("warning"));
  EXPECT_FALSE(isLogLevelSuppressed("error"));
  EXPECT_FALSE(isLogLevelSuppressed("print"));
  LogCompileOptions::minimumLevel = saved;
}

}  // namespace
}  // namespace zolv::compiler
