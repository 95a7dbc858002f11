// The parse of a document's IR text answered from what earlier parses of it
// showed: after every edit of a table, the same outcome (the same error text,
// or none) as a fresh parse of the whole text.
#include "compiler/jit/JitSession.h"
#include "compiler/jit/ToolCompile.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// "ok", or the error text the parse threw.
std::string outcome(const std::string &irText, IrCheckMemory *memory) {
  // With a null memory nothing is remembered, so the answer is the reference that a check with
  // memory has to match.
  try {
    checkIrText(irText, memory);
    return "ok";
  } catch (const std::exception &error) {
    // The wording is kept, not just the fact of a failure: an answer drawn from memory must carry
    // exactly the message a whole parse gives.
    return error.what();
  }
}

const std::string header = "target triple = \"x86_64-pc-linux-gnu\"\n\n";
const std::string counter = "@counter = global i64 0\n";
const std::string text = "@.str0 = private constant [3 x i8] c\"hi\\00\"\n";
const std::string allocate = "declare i8* @allocate(i64)\n";

// The step is spliced in as operand text, so it can be a number or a value name. "%nope" leaves
// the signature as it was and breaks only the body.
std::string increment(const std::string &name, const std::string &step) {
  return "define i64 @" + name + "(i64 %x) nounwind {\nentry:\n    %r = add i64 %x, " + step +
         "\n    ret i64 %r\n}\n";
}

// The callee's name is part of this definition's text, so renaming the callee edits two
// definitions at once.
std::string caller(const std::string &callee) {
  return "define i64 @twice(i64 %x) nounwind {\nentry:\n    %a = call i64 @" + callee +
         "(i64 %x)\n    %b = call i64 @" + callee + "(i64 %a)\n    ret i64 %b\n}\n";
}

// It reads both @counter and @.str0, so dropping a global can break this definition although its
// own text is unchanged.
const std::string reader =
    "define i64 @current() nounwind {\nentry:\n    %v = load i64, i64* @counter\n"
    "    %p = getelementptr [3 x i8], [3 x i8]* @.str0, i32 0, i32 0\n    ret i64 %v\n}\n";

struct Edit {
  const char *what;
  std::string text;
  bool reduced;  // answered without parsing the whole text
};

TEST(IrCheckMemory, EveryEditHasTheOutcomeOfAWholeParse) {
  initializeNativeTargetOnce();
  const std::string globals = header + counter + text + allocate;
  // The rows run in order against one memory, so a flag depends on the rows above it. "The global
  // is back" is reduced only because the definitions learned before the failed row are still
  // known; moving or removing a row can change the flags of later ones.
  const std::vector<Edit> edits = {
      {"the first text", globals + increment("step", "1") + caller("step") + reader, false},
      {"a body edit", globals + increment("step", "2") + caller("step") + reader, true},
      {"nothing changed", globals + increment("step", "2") + caller("step") + reader, true},
      {"a body that uses an undefined value",
       globals + increment("step", "%nope") + caller("step") + reader, false},
      {"the body mended", globals + increment("step", "3") + caller("step") + reader, true},
      {"a signature edit",
       globals + "define i64 @step(i64 %x, i64 %y) nounwind {\nentry:\n    %r = add i64 %x, %y\n    ret i64 %r\n}\n" +
           caller("step") + reader,
       true},
      {"a global that a known definition reads is removed", header + text + allocate + increment("step", "3") +
                                                                  caller("step") + reader,
       false},
      // What the last parsed text showed still holds after a failed one.
      {"the global is back", globals + increment("step", "3") + caller("step") + reader, true},
      {"a rename with its caller", globals + increment("next", "3") + caller("next") + reader, true},
      {"a known definition's callee is removed", globals + caller("next") + reader, false},
      {"the callee is back, the definitions reordered", globals + reader + caller("next") + increment("next", "4"),
       true},
      {"a definition defined twice", globals + reader + caller("next") + increment("next", "4") + increment("next", "5"),
       false},
      {"a named type: the whole text", globals + "%pair = type { i64, i64 }\n" + reader + caller("next") +
                                           increment("next", "4"),
       false},
      {"a fault among the globals", globals + "@broken = global i64 @\n" + reader + caller("next") +
                                        increment("next", "4"),
       false},
      {"a definition without its end", globals + reader + caller("next") + "define i64 @next(i64 %x) {\nentry:\n",
       false},
  };
  IrCheckMemory memory;
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.what);
    // The reference comes from a separate parse without the memory, so it can't teach the memory
    // anything about this row's text.
    const std::string whole = outcome(edit.text, nullptr);
    // The counter runs on through the whole table, so only its growth during this row tells
    // whether the row took the reduced path.
    const std::uint64_t before = memory.reducedChecks;
    EXPECT_EQ(outcome(edit.text, &memory), whole);
    EXPECT_EQ(memory.reducedChecks > before, edit.reduced);
  }
  // The table has both outcomes.
  EXPECT_EQ(outcome(edits[1].text, nullptr), "ok");
  // Rows are addressed by position, counted from 0: 3 uses the undefined value, 6 lacks @counter,
  // 9 lacks the callee. A row inserted above them shifts these numbers.
  EXPECT_NE(outcome(edits[3].text, nullptr), "ok");
  EXPECT_NE(outcome(edits[6].text, nullptr), "ok");
  EXPECT_NE(outcome(edits[9].text, nullptr), "ok");
}

TEST(IrCheckMemory, ForgetsWhatAFailedTextCannotVouchFor) {
  initializeNativeTargetOnce();
  const std::string globals = header + counter + text + allocate;
  IrCheckMemory memory;
  EXPECT_EQ(outcome(globals + increment("step", "1") + reader, &memory), "ok");
  // The two are @step and @current; the globals and the declaration of @allocate are not counted.
  EXPECT_EQ(memory.knownDefinitions(), 2U);
  memory.forget();
  EXPECT_EQ(memory.knownDefinitions(), 0U);
  // With nothing known the text is parsed whole.
  EXPECT_EQ(outcome(globals + increment("step", "2") + reader, &memory), "ok");
  // Both checks were whole ones, the first before forget() and the second after it. The total of 2
  // also shows that forget() drops the definitions but leaves the counters running.
  EXPECT_EQ(memory.reducedChecks, 0U);
  EXPECT_EQ(memory.wholeChecks, 2U);
}

} // namespace
} // namespace zolv::compiler
