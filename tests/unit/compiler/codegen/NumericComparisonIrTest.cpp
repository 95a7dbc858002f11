// The comparison writers of the numeric lowerings: one line each, no label,
// exactly the texts the range checks, the three-way tests and call lines use.
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NumericComparisonIr.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// The lines a writer adds after the entry label, without indentation.
std::vector<std::string> linesWrittenBy(const std::function<void(ILGenContext &)> &write) {
  // Measures the output after the entry label and returns just what the writer added. Leading
  // spaces are cut and blank lines dropped; trailing spaces stay and would fail an exact
  // comparison.
  std::ostringstream out;
  ILGenContext context(&out);
  context.emitLabel("entry");
  // Must be taken after emitLabel, or the label would count as one of the writer's lines.
  const std::size_t before = out.str().size();
  write(context);
  std::vector<std::string> lines;
  std::istringstream written(out.str().substr(before));
  for (std::string line; std::getline(written, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) lines.push_back(line.substr(start));
  }
  return lines;
}

// Each writer puts the name of its new temporary into the string it was given and writes one
// instruction defining that name. Operators and bounds appear in the line exactly as passed, so
// "ole" with "65535.0" gives "fcmp ole double %x, 65535.0".
TEST(NumericComparisonIr, RangeCheckWritersWriteOneLineIntoTheBoundResult) {
  struct Case {
    const char *name;
    std::function<void(const RangeCheckComparison &)> write;
    const char *line; // after "<temporary> = "
  };
  const std::vector<Case> cases = {
      {"double at least", [](const RangeCheckComparison &w) { w.emitDoubleAtLeast("-128.0"); },
       "fcmp oge double %x, -128.0"},
      {"double upper, ole", [](const RangeCheckComparison &w) { w.emitDoubleCompare("ole", "65535.0"); },
       "fcmp ole double %x, 65535.0"},
      {"double upper, olt", [](const RangeCheckComparison &w) { w.emitDoubleCompare("olt", "2147483648.0"); },
       "fcmp olt double %x, 2147483648.0"},
      {"integer signed low", [](const RangeCheckComparison &w) { w.emitIntegerCompare("sge", "-32768"); },
       "icmp sge i64 %x, -32768"},
      {"integer unsigned high", [](const RangeCheckComparison &w) { w.emitIntegerCompare("ule", "255"); },
       "icmp ule i64 %x, 255"},
  };
  for (const Case &c : cases) {
    // Fresh for each case, so a non-empty result shows that this writer filled it in. The
    // comparison object is gone when the checks run, yet the name is still here.
    std::string result;
    // The double rows use this value too: their lines read "double %x" although the operand says
    // i64, so the type comes from the writer and not from the operand.
    const ILValue value = makeILValue("i64", "%x");
    const std::vector<std::string> lines =
        linesWrittenBy([&](ILGenContext &context) { c.write(RangeCheckComparison{result, context, value}); });
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_FALSE(result.empty()) << c.name;
    EXPECT_EQ(lines[0], result + " = " + c.line) << c.name;
  }
}

// The three-way result is compared as an i32, while the returned value is an i1 whose name is the
// temporary the line defines.
TEST(NumericComparisonIr, CompareResultEqualsWritesTheConstantInDecimal) {
  struct Case {
    std::int32_t constant;
    const char *ending;
  };
  // -1 checks that a negative constant keeps its sign in signed decimal.
  for (const Case &c : std::vector<Case>{{-1, "icmp eq i32 %c, -1"}, {0, "icmp eq i32 %c, 0"}, {1, "icmp eq i32 %c, 1"}}) {
    ILValue result;
    const std::vector<std::string> lines =
        linesWrittenBy([&](ILGenContext &context) { result = emitCompareResultEquals(context, "%c", c.constant); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(result.type, "i1");
    EXPECT_EQ(lines[0], result.value + " = " + c.ending);
  }
}

// The list itself carries the state: an empty string gets no separator, and a non-empty one gets
// ", " before the new type and value.
TEST(NumericComparisonIr, TypedArgumentsJoinWithACommaAfterTheFirst) {
  std::string list;
  appendTypedArgument(list, "i64", "%t3");
  EXPECT_EQ(list, "i64 %t3");
  appendTypedArgument(list, "i8*", "%t4");
  EXPECT_EQ(list, "i64 %t3, i8* %t4");
}

} // namespace
} // namespace zolv::compiler
