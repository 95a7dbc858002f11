// The IR of moving values between forms: register conversions, primitive
// element storage, the run-time range checks of narrowing conversions,
// boxing and argument coercion, and the small pieces of call emission.
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/ir/StringConstantPool.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zolv::compiler {
namespace {

// An emission context made current for one test, writing into a string.
class Emission {
public:
  // The string pool is shared between emissions, so it is emptied first; otherwise the expected
  // @.str0 and [n x i8] texts would depend on the tests run before. The label opens a block, which
  // is why each first take() starts with "entry:".
  Emission() : context(&out) {
    currentStringConstantPool().clear();
    setCurrentILGenContext(&context);
    context.emitLabel("entry");
  }
  ~Emission() { setCurrentILGenContext(nullptr); }
  // The lines written since the last call, without indentation.
  std::string take() {
    // Copying the text and then emptying the stream makes each call return only what is new. The
    // context is not reset, so register and label numbers run on from one take to the next.
    std::string text = out.str();
    out.str("");
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      const std::size_t start = line.find_first_not_of(' ');
      // Each line gets a newline, even a last one that had none, so expected texts end in "\n"
      // throughout.
      lines += (start == std::string::npos ? line : line.substr(start)) + "\n";
    }
    return lines;
  }

  // Declared before the context that holds its address, so it is constructed first and destroyed
  // last.
  std::ostringstream out;
  ILGenContext context;
};

// Takes line before column, while makeToken wants column before line. The source name has 12
// characters and a terminating zero, hence the [13 x i8] in the expected texts.
TokenPtr tokenAt(std::int32_t line, std::int32_t column) {
  auto token = makeToken(nullptr, TokenTypes::OPERATOR, "+", column, line);
  token->setSourceName("/src/calc.zv");
  return token;
}

// Runs the call and returns the message of the CompilerException it throws, or an empty string
// when it returns normally. A missing error therefore shows up as a mismatch with the expected
// message.
std::string compilerError(const std::function<void()> &call) {
  try {
    call();
  } catch (const CompilerException &error) {
    return error.message();
  }
  return {};
}

TEST(ValueConversions, RegisterConversions) {
  struct Case {
    const char *note;
    std::function<ILValue()> convert;
    const char *lines;
    const char *result;
  };
  // The conversions are wrapped in lambdas because they write to the current context, which exists
  // only once the loop has built an Emission. The register type is looked at before the type name:
  // a double stays as it is even when it is called "Int". The Float row goes through a 32-bit
  // float and back, which drops the extra precision while the register stays a double: 16777217
  // comes out as 16777216.
  const Case cases[] = {
      {"UInt widens unsigned", [] { return emitConversionToDouble(makeILValue("i64", "%x"), "UInt"); },
       "entry:\n%t0 = uitofp i64 %x to double\n", "%t0"},
      {"Char widens unsigned", [] { return emitConversionToDouble(makeILValue("i64", "%x"), "zolv.Char"); },
       "entry:\n%t0 = uitofp i64 %x to double\n", "%t0"},
      {"SByte widens signed", [] { return emitConversionToDouble(makeILValue("i64", "%x"), "SByte"); },
       "entry:\n%t0 = sitofp i64 %x to double\n", "%t0"},
      {"a Boolean is 0.0 or 1.0", [] { return emitConversionToDouble(makeILValue("i1", "%b"), ""); },
       "entry:\n%t0 = uitofp i1 %b to double\n", "%t0"},
      {"a double stays", [] { return emitConversionToDouble(makeILValue("double", "%d"), "Int"); }, "entry:\n", "%d"},
      {"a Boolean is 0 or 1", [] { return emitConversionToInt64(makeILValue("i1", "%b")); },
       "entry:\n%t0 = zext i1 %b to i64\n", "%t0"},
      {"Float precision", [] { return emitFloatDoubleConversion(makeILValue("i64", "%x")); },
       "entry:\n%t0 = sitofp i64 %x to double\n%t1 = fptrunc double %t0 to float\n%t2 = fpext float %t1 to double\n",
       "%t2"},
  };
  for (const Case &c : cases) {
    // A new Emission for each row restarts the numbering, so every row can expect %t0.
    Emission emission;
    const ILValue value = c.convert();
    EXPECT_EQ(emission.take(), c.lines) << c.note;
    EXPECT_EQ(value.value, c.result) << c.note;
  }
}

// A value held as an object: an integer or floating box of the wanted kind
// is read in place, anything else is checked by the runtime (a box of the
// other kind converted; null or a value that is no number refused), never
// read as 0 by the field getter.
TEST(ValueConversions, ObjectsAreReadAsCheckedNumbers) {
  // The expected texts are prefixes, since the name of the string operand and the incoming values
  // of the phi are not fixed here. The result has to be the phi itself, because it joins the value
  // read in place with the one the runtime returned.
  const struct {
    bool integer;
    const char *checked;
    const char *joined;
  } cases[] = {
      {true, "call i64 @Zolv_checkedUnbox_i64(i8* %o, i8* %", "phi i64 ["},
      {false, "call double @Zolv_checkedUnbox_double(i8* %o, i8* %", "phi double ["},
  };
  for (const auto &c : cases) {
    Emission emission;
    const ILValue value = c.integer ? emitConversionToInt64(makeILValue("i8*", "%o"))
                                    : emitConversionToDouble(makeILValue("i8*", "%o"), "Object");
    const std::string lines = emission.take();
    EXPECT_NE(lines.find(c.checked), std::string::npos) << lines;
    EXPECT_NE(lines.find(value.value + " = " + c.joined), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Zolv_getField_"), std::string::npos) << lines;
    EXPECT_EQ(value.type, c.integer ? "i64" : "double");
  }
}

// A double reaches an integer only through the range check of a Long:
// fptosi of a value out of range would be poison.
TEST(ValueConversions, DoubleToIntegerIsRangeChecked) {
  Emission emission;
  // The error target names the block a raised error jumps to; it appears as the "br label %fail"
  // after the raise.
  emission.context.setErrorTarget("fail");
  const ILValue value = emitConversionToInt64(makeILValue("double", "%d"));
  // Both compares are ordered, so they are false for NaN and it takes the error branch like any
  // value out of range. The upper bound is exclusive because the largest Long, 2^63 - 1, has no
  // exact double; the next one up is 2^63. The fptosi stands in the ok block, reached only after
  // both compares held.
  EXPECT_EQ(emission.take(),
            "entry:\n"
            "%t0 = fcmp oge double %d, 0xC3E0000000000000\n"
            "%t1 = fcmp olt double %d, 0x43E0000000000000\n"
            "%t2 = and i1 %t0, %t1\n"
            "br i1 %t2, label %floating_integer_conversion_ok0, label %floating_integer_conversion_error1\n"
            "floating_integer_conversion_error1:\n"
            "%t3 = getelementptr [15 x i8], [15 x i8]* @.str0, i32 0, i32 0\n"
            "%t4 = getelementptr [19 x i8], [19 x i8]* @.str1, i32 0, i32 0\n"
            "call void @Zolv_raise(i8* %t3, i8* %t4)\n"
            "br label %fail\n"
            "floating_integer_conversion_ok0:\n"
            "%t5 = fptosi double %d to i64\n");
  EXPECT_EQ(value.value, "%t5");
  // The second pool entry is the message: 18 characters and the terminating zero make the [19 x
  // i8] above.
  EXPECT_EQ(*currentStringConstantPool().entries().at(1), "Invalid Long value");
}

TEST(ValueConversions, RangeChecksByKindAndSource) {
  struct Case {
    int kind;
    bool sourceIsUnsigned;
    const char *compares;  // the icmp lines, joined by '|'
  };
  // One unsigned compare can cover both ends: -1 read as unsigned is far above 255, so "ule 255"
  // refuses negatives too. A signed target needs two compares for a signed source, but only the
  // upper one for an unsigned source. No compare is expected where every source value fits, as for
  // kind 6 from signed and kind 7 from unsigned.
  const Case cases[] = {
      {0, false, "ule 255"},
      {1, false, "sge -128|sle 127"},
      {1, true, "ule 127"},
      {4, false, "sge -2147483648|sle 2147483647"},
      {5, false, "ule 4294967295"},
      {6, false, ""},
      {6, true, "ule 9223372036854775807"},
      {7, false, "sge 0"},
      {7, true, ""},
  };
  for (const Case &c : cases) {
    Emission emission;
    (void)emitIntegerConversionCheck(emission.context, tokenAt(3, 9), "T", c.kind, makeILValue("i64", "%v"),
                                     c.sourceIsUnsigned);
    std::string compares;
    std::istringstream lines(emission.take());
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find("icmp ");
      if (at == std::string::npos) continue;
      // From "icmp sge i64 %v, -128" this takes "sge", the word after "icmp ", and the next line
      // adds the operand after the last comma, giving "sge -128".
      std::string predicate = line.substr(at + 5, line.find(' ', at + 5) - at - 5);
      if (!compares.empty()) compares += "|";
      compares += predicate + " " + line.substr(line.rfind(", ") + 2);
    }
    EXPECT_EQ(compares, c.compares) << "kind " << c.kind << (c.sourceIsUnsigned ? " unsigned" : " signed");
  }
  // The floating bounds: inclusive for 8 and 16 bits, exclusive above.
  Emission byteCheck;
  (void)emitFloatingIntegerConversionCheck(byteCheck.context, tokenAt(1, 1), "Byte", 0, makeILValue("double", "%d"));
  EXPECT_NE(byteCheck.take().find("fcmp ole double %d, 255.0"), std::string::npos);
  Emission ulongCheck;
  const ILValue converted =
      emitFloatingIntegerConversionCheck(ulongCheck.context, tokenAt(1, 1), "ULong", 7, makeILValue("double", "%d"));
  const std::string text = ulongCheck.take();
  EXPECT_NE(text.find("fcmp olt double %d, 0x43F0000000000000"), std::string::npos);
  // The conversion must be unsigned: values from 2^63 upward are valid for a ULong but do not fit
  // the signed result of fptosi.
  EXPECT_NE(text.find(converted.value + " = fptoui double %d to i64"), std::string::npos);
}

TEST(ValueConversions, PrimitiveStorage) {
  Emission emission;
  // Byte storage is already an i8*, so the buffer comes back under its own name and no instruction
  // is written. That is why the Int cast gets %t0.
  EXPECT_EQ(emitBitcast("%buf", "Byte"), "%buf");
  EXPECT_EQ(emitBitcast("%buf", "Int"), "%t0");
  (void)emitPrimitiveStorageLoad("%p", "%i", "Boolean", "i1", tokenAt(1, 1));
  (void)emitPrimitiveStorageLoad("%p", "%i", "UInt", "i64", tokenAt(1, 1));
  (void)emitPrimitiveStorageLoad("%p", "%i", "Float", "double", tokenAt(1, 1));
  emitPrimitiveStorageStore("%p", "%i", "Byte", makeILValue("i64", "%v"), tokenAt(1, 1));
  // Storage is narrower than the registers: a Boolean is a byte compared with 0, a UInt is widened
  // with zeros so that large values stay positive, a Float is extended to double. A store does the
  // reverse and narrows the value before it computes the address, which fixes the order of %t10
  // and %t11.
  EXPECT_EQ(emission.take(),
            "entry:\n"
            "%t0 = bitcast i8* %buf to i32*\n"
            "%t1 = getelementptr i8, i8* %p, i64 %i\n%t2 = load i8, i8* %t1\n%t3 = icmp ne i8 %t2, 0\n"
            "%t4 = getelementptr i32, i32* %p, i64 %i\n%t5 = load i32, i32* %t4\n%t6 = zext i32 %t5 to i64\n"
            "%t7 = getelementptr float, float* %p, i64 %i\n%t8 = load float, float* %t7\n"
            "%t9 = fpext float %t8 to double\n"
            "%t10 = trunc i64 %v to i8\n%t11 = getelementptr i8, i8* %p, i64 %i\nstore i8 %t10, i8* %t11\n");
  // The remaining calls must throw. They still need the Emission above as the current context, so
  // it has to live to the end of the test.
  EXPECT_EQ(compilerError([] { (void)emitPrimitiveStorageLoad("%p", "%i", "Double", "i64", tokenAt(1, 1)); }),
            "Integer primitive storage mismatch");
  EXPECT_EQ(compilerError([] { emitPrimitiveStorageStore("%p", "%i", "Int", makeILValue("i1", "%b"), tokenAt(1, 1)); }),
            "Primitive storage store type mismatch");
  EXPECT_EQ(compilerError([] {
              (void)convertForPrimitiveStore(currentILGenContext(), "i32", makeILValue("i1", "%b"), tokenAt(1, 1), "");
            }),
            "Primitive list scalar replacement type mismatch");
}

TEST(ValueConversions, BoxingAndCoercion) {
  Emission emission;
  // A value that is already an object is returned unchanged, whatever type name comes with it.
  EXPECT_EQ(emitBoxPrimitive(emission.context, makeILValue("i8*", "%o"), "Int").value, "%o");
  (void)emitBoxPrimitive(emission.context, makeILValue("i64", "%n"), "");
  (void)emitBoxPrimitive(emission.context, makeILValue("i1", "%b"), "Boolean");
  (void)coerceArgument(emission.context, makeILValue("i64", "%u"), "i8*", tokenAt(2, 5), "zolv.Object", "f", 0, "UInt");
  // The result register is taken before the string address, so %t0 is defined after %t1. The type
  // name travels with the number, so a UInt is boxed as a UInt and not as a plain integer; its
  // four letters and the terminating zero give [5 x i8].
  EXPECT_EQ(emission.take(),
            "entry:\n"
            "%t1 = getelementptr [4 x i8], [4 x i8]* @.str0, i32 0, i32 0\n"
            "%t0 = call i8* @Zolv_boxIntegerAs(i64 %n, i8* %t1)\n"
            "%t2 = call i8* @Zolv_boxBool(i1 %b)\n"
            "%t4 = getelementptr [5 x i8], [5 x i8]* @.str1, i32 0, i32 0\n"
            "%t3 = call i8* @Zolv_boxIntegerAs(i64 %u, i8* %t4)\n");
  // The index is zero-based and the message counts from one, so index 1 is reported as argument 2.
  EXPECT_EQ(compilerError([&] {
              (void)coerceArgument(emission.context, makeILValue("double", "%d"), "i64", tokenAt(2, 5), "Int", "f", 1,
                                   "Double");
            }),
            "argument 2 of f must be Int (not a Double)");
  // With an empty parameter type name, a parameter passed as i8* is reported as a String.
  EXPECT_EQ(compilerError([&] {
              (void)coerceArgument(emission.context, makeILValue("i64", "%d"), "i8*", tokenAt(2, 5), "", "g", 0, "Int");
            }),
            "argument 1 of g must be String (not a Int)");
  // A CodeUnit for a Char is checked at run time, after the call site is set.
  Emission checked;
  // The conversion can leave a pending error, and the test of the flag needs a block to branch to.
  checked.context.setErrorTarget("fail");
  (void)coerceArgument(checked.context, makeILValue("i64", "%c"), "i64", tokenAt(2, 5), "Char", "f", 0, "CodeUnit");
  const std::string text = checked.take();
  const std::size_t site = text.find("call void @Zolv_updateCurrentCallSite(i8* %t0, i64 2, i64 5)");
  const std::size_t convert = text.find("= call i64 @Zolv_intToChar(i64 %c)");
  const std::size_t test = text.find("@Zolv_pendingErrorFlagAddress()");
  EXPECT_TRUE(site != std::string::npos && convert > site && test > convert) << text;
}

TEST(CallEmission, CallSitesAssertionFramesAndComparisonResults) {
  Emission emission;
  emitUpdateCurrentCallSite(tokenAt(7, 3));
  // Three calls are made and one is expected to write: a null token has no position to record, and
  // with callTracking off nothing is written either.
  emitUpdateCurrentCallSite(nullptr);
  emission.context.callTracking = false;
  emitUpdateCurrentCallSite(tokenAt(8, 3));
  EXPECT_EQ(emission.take(),
            "entry:\n%t0 = getelementptr [13 x i8], [13 x i8]* @.str0, i32 0, i32 0\n"
            "call void @Zolv_updateCurrentCallSite(i8* %t0, i64 7, i64 3)\n");
  // The frame of a failed assertion is left only when it was entered.
  emitAssertionFailure(tokenAt(4, 2), "check", "boom");
  // Call tracking is still off at this point, yet the failure is expected to enter a frame for
  // "check". %t0 is the path pointer from the earlier call, used again because the code is still
  // in the same block.
  const std::string failure = emission.take();
  EXPECT_NE(failure.find("%t2 = call i1 @Zolv_enterCall(i8* %t1, i8* %t0, i64 4, i64 2)"), std::string::npos) << failure;
  EXPECT_NE(failure.find("br i1 %t2, label %assert_frame_exit0, label %assert_frame_done1\n"
                         "assert_frame_exit0:\ncall void @Zolv_exitCall()\nbr label %assert_frame_done1\n"
                         "assert_frame_done1:\nunreachable\n"),
            std::string::npos)
      << failure;
  struct Case {
    const char *op;
    const char *lines;
  };
  // The compare result is tested for exactly -1, 0 and 1 instead of by sign. With -1, "<=" gives
  // false or true, hence true. A result outside these three satisfies none of the operators but
  // "!=".
  const Case cases[] = {
      {"==", "%tA = icmp eq i32 %c, 0\n"},
      {"!=", "%tA = icmp ne i32 %c, 0\n"},
      {"<", "%tA = icmp eq i32 %c, -1\n"},
      {">", "%tA = icmp eq i32 %c, 1\n"},
      {"<=", "%tA = icmp eq i32 %c, 0\n%tB = icmp eq i32 %c, -1\n%tC = or i1 %tA, %tB\n"},
      {">=", "%tA = icmp eq i32 %c, 0\n%tB = icmp eq i32 %c, 1\n%tC = or i1 %tA, %tB\n"},
  };
  for (const Case &c : cases) {
    Emission compare;
    const ILValue result = emitCompareResultTest(compare.context, "%c", c.op);
    std::string text = compare.take();
    for (const auto &[from, to] : {std::pair{"%t0", "%tA"}, std::pair{"%t1", "%tB"}, std::pair{"%t2", "%tC"}}) {
      // Register names are replaced by the letters the table uses. Three characters are swapped
      // for three, which works while there are fewer than ten registers, as "%t1" would also match
      // the start of "%t10". The loop ends because the new name never contains the old one.
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, 3, to);
    }
    EXPECT_EQ(text, std::string("entry:\n") + c.lines) << c.op;
    EXPECT_EQ(result.type, "i1");
  }
}

TEST(CallEmission, FramePositionStoresAndLazyFrames) {
  Emission emission;
  // A function holding its own frame stores the position there: the path as
  // a word at byte 8, line and column side by side at byte 16; a column that
  // is not positive leaves the frame's as it was.
  emission.context.framePointer = "%frame";
  emitUpdateCurrentCallSite(tokenAt(9, 4));
  // With column 0 the shared helper is not used, since it would write the column as well. The path
  // word and the line are stored separately, and the four bytes after the line, at byte 20, keep
  // their value. The path pointer %t0 from the first site is used again.
  emitUpdateCurrentCallSite(tokenAt(10, 0));
  EXPECT_EQ(emission.take(),
            "entry:\n"
            "%t0 = getelementptr [13 x i8], [13 x i8]* @.str0, i32 0, i32 0\n"
            // Path, line and column: the shared position helper.
            "call void @zolv.shared.frame_position(i8* %frame, i8* %t0, i64 9, i64 4)\n"
            "%t1 = ptrtoint i8* %t0 to i64\n"
            "%t2 = getelementptr inbounds i8, i8* %frame, i64 8\n"
            "%t3 = bitcast i8* %t2 to i64*\n"
            "store i64 %t1, i64* %t3" + std::string(kFramePositionTag) + "\n"
            "%t4 = getelementptr inbounds i8, i8* %frame, i64 16\n"
            "%t5 = bitcast i8* %t4 to i32*\n"
            "store i32 10, i32* %t5" + std::string(kFramePositionTag) + "\n");
  // A leaf without a frame enters the frame it would have had at its first
  // site (recording that it did) and moves its position at a later one.
  emission.context.framePointer.clear();
  // The frame pointer was cleared first, so the next site has no frame of its own to store into.
  // The slot is just a name here: no alloca is needed, because the text is compared and never
  // assembled.
  emission.context.lazyFrameName = "leaf";
  emission.context.lazyFramePath = "/src/calc.zv";
  emission.context.lazyFrameSlot = "%entered";
  emitUpdateCurrentCallSite(tokenAt(5, 6));
  // The slot receives the result of enterCall, not a constant true, so a frame the runtime refused
  // is not left later. Each arm computes the path pointer for itself, because a register defined
  // in one arm does not dominate the other.
  EXPECT_EQ(emission.take(),
            "%t6 = load i1, i1* %entered\n"
            "br i1 %t6, label %lazy_frame_move1, label %lazy_frame_enter0\n"
            "lazy_frame_enter0:\n"
            "%t7 = getelementptr [5 x i8], [5 x i8]* @.str1, i32 0, i32 0\n"
            "%t8 = getelementptr [13 x i8], [13 x i8]* @.str0, i32 0, i32 0\n"
            "%t9 = call i1 @Zolv_enterCall(i8* %t7, i8* %t8, i64 5, i64 6)\n"
            "store i1 %t9, i1* %entered\n"
            "br label %lazy_frame_entered2\n"
            "lazy_frame_move1:\n"
            "%t10 = getelementptr [13 x i8], [13 x i8]* @.str0, i32 0, i32 0\n"
            "call void @Zolv_updateCurrentCallSite(i8* %t10, i64 5, i64 6)\n"
            "br label %lazy_frame_entered2\n"
            "lazy_frame_entered2:\n");
  // Every exit of such a leaf leaves the frame when a site entered it.
  emitLazyFrameExit(emission.context);
  // The exit reads the same slot at run time, so a path that passed no site skips exitCall and the
  // calls stay balanced. Labels go on at 3 and 4 because the context is the one used above.
  EXPECT_EQ(emission.take(),
            "%t11 = load i1, i1* %entered\n"
            "br i1 %t11, label %lazy_frame_exit3, label %lazy_frame_done4\n"
            "lazy_frame_exit3:\n"
            "call void @Zolv_exitCall()\n"
            "br label %lazy_frame_done4\n"
            "lazy_frame_done4:\n");
}

TEST(DispatchClassification, FirstRuleDecides) {
  struct Case {
    DispatchInput input;
    MethodOverload overload;
    DispatchKind kind;
    const char *reason;
  };
  // Each variant differs from the plain overload in one property, except finalNative, which has
  // two so that the table can show final being decided before native.
  MethodOverload plain;
  MethodOverload isStatic = plain;
  isStatic.isStatic = true;
  MethodOverload isPrivate = plain;
  isPrivate.visibility = VisibilityPrivate;
  MethodOverload isFinal = plain;
  isFinal.isFinal = true;
  MethodOverload isNative = plain;
  isNative.isNative = true;
  MethodOverload finalNative = isNative;
  finalNative.isFinal = true;
  // Five flags in a fixed order, named here because the rows pass bare true and false. The first
  // one is false in every row, so the static call is recognised by its overload.
  const auto input = [](bool throughType, bool base, bool reference, bool interface, bool finalType) {
    DispatchInput in;
    in.calledThroughType = throughType;
    in.explicitBase = base;
    in.referenceReceiver = reference;
    in.ownerIsInterface = interface;
    in.finalType = finalType;
    return in;
  };
  const auto overridable = [](DispatchInput in) {
    in.overridableNative = true;
    return in;
  };
  // Several rows satisfy more than one rule on purpose. The "final receiver type" row also has an
  // interface as owner and still becomes Direct, so swapping those two rules would make it fail.
  Case cases[] = {
      {input(false, false, true, false, false), isStatic, DispatchKind::Static, "static call"},
      {input(false, true, true, false, false), plain, DispatchKind::Super, "explicit base/super dispatch"},
      {input(false, false, false, false, false), plain, DispatchKind::Direct, "non-reference receiver"},
      {input(false, false, true, false, false), isPrivate, DispatchKind::Direct, "private method"},
      {input(false, false, true, false, false), finalNative, DispatchKind::Direct, "final method"},
      {input(false, false, true, true, true), plain, DispatchKind::Direct, "final receiver type"},
      {input(false, false, true, false, false), isNative, DispatchKind::Native, "native method"},
      {input(false, false, true, true, false), plain, DispatchKind::Interface, "interface method"},
      {input(false, false, true, false, false), plain, DispatchKind::Virtual, "virtual instance method"},
      // A native of Object a class may declare again: dispatched on the
      // receiver's class, unless an earlier rule holds.
      {overridable(input(false, false, true, false, false)), isNative, DispatchKind::Virtual,
       "virtual instance method"},
      {overridable(input(false, false, true, false, true)), isNative, DispatchKind::Direct, "final receiver type"},
      {overridable(input(false, true, true, false, false)), isNative, DispatchKind::Super,
       "explicit base/super dispatch"},
      {overridable(input(false, false, false, false, false)), isNative, DispatchKind::Direct,
       "non-reference receiver"},
  };
  for (Case &c : cases) {
    // The pointer is set here, when the row has its final place in the array; set while the table
    // was being built, it would point at a variant or a temporary instead of the row's own copy.
    c.input.overload = &c.overload;
    const DispatchDecision decision = classifyDispatch(c.input);
    EXPECT_EQ(decision.kind, c.kind) << c.reason;
    EXPECT_EQ(decision.reason, c.reason);
  }
  FieldInfo member;
  // Private visibility does not change the label; the Const flag set below does.
  member.visibility = VisibilityPrivate;
  EXPECT_EQ(memberKindLabel(member), "member");
  member.setFlag(FieldInfo::Const, true);
  EXPECT_EQ(memberKindLabel(member), "constant");
  EXPECT_EQ(withoutLeadingUnderscore("_size"), "size");
  EXPECT_EQ(visibilityName(4), "public");
  EXPECT_EQ(typeNameOrUnknown(""), "Unknown");
}

} // namespace
} // namespace zolv::compiler
