// Typed native calls: every argument-kind pattern of both call forms, for
// every result kind, reaches a recording C function of exactly that signature,
// with expectations computed by python3; then the argument conversions and the
// arity limits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// What the last recording function received, one token per parameter.
std::string shapeLog;

// One overload for each machine type a parameter can have. The prefix letter is part of the
// record, so an argument passed as the wrong kind differs in the log even if its bits happen to
// agree. Addresses are written in hexadecimal without leading zeros, as the Python side prints
// them.
void recordOne(void *value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, " p:%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(value)));
  shapeLog += buffer;
}
void recordOne(std::int64_t value) { shapeLog += " i:" + std::to_string(value); }
// Logs the bit pattern and not a decimal text, so the comparison is exact and no rounding in
// printing can hide a difference.
void recordOne(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, " d:%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  shapeLog += buffer;
}
// Truths travel as 32-bit integers. That makes them a type of their own for overload choice, apart
// from the 64-bit integers.
void recordOne(std::int32_t value) { shapeLog += " b:" + std::to_string(value); }

// Picks out what counts toward an integral result: integers and truths as they are, pointers and
// doubles as 0. This lets the recorder add up a mixed parameter list in a single fold.
std::int64_t integerPart(void *) { return 0; }
std::int64_t integerPart(std::int64_t value) { return value; }
std::int64_t integerPart(double) { return 0; }
std::int64_t integerPart(std::int32_t value) { return value; }
// The counterpart for floating results, where doubles alone count.
double realPart(void *) { return 0.0; }
double realPart(std::int64_t) { return 0.0; }
double realPart(double value) { return value; }
double realPart(std::int32_t) { return 0.0; }

// The recording function of one signature. Results: integral count * 1000 +
// the integers and truths; floating the doubles + count + 0.5; Boolean
// (count + truths) mod 2, returned with garbage above the low byte as compiled
// i1 results may be; object the address 0x6000 + 16 * count.
template <typename R, typename... A> R recorder(A... values) {
  // Starts a new record, so the log holds the parameters of the latest call and nothing from
  // earlier ones.
  shapeLog.clear();
  (recordOne(values), ...);
  // Counts the receiver too when there is one, since it is an ordinary parameter here. A receiver
  // and one integer of -3000000000123 give 2 * 1000 - 3000000000123 = -2999999998123.
  const std::int64_t count = sizeof...(A);
  if constexpr (std::is_same_v<R, std::int64_t>) {
    return count * 1000 + (std::int64_t{0} + ... + integerPart(values));
  } else if constexpr (std::is_same_v<R, double>) {
    // The doubles passed in are multiples of 0.25, so the sum is exact in binary and does not
    // depend on the order of adding.
    return (0.0 + ... + realPart(values)) + static_cast<double>(count) + 0.5;
  } else if constexpr (std::is_same_v<R, std::uint32_t>) {
    // With the low bit 0 the returned word is still nonzero, so a caller that tested the whole
    // word instead of the low byte would read true. Taking the lowest bit also gives the right
    // parity for negative sums, and Python's & agrees with it.
    return 0xABCD00u | static_cast<std::uint32_t>((count + (std::int64_t{0} + ... + integerPart(values))) & 1);
  } else if constexpr (std::is_same_v<R, void *>) {
    // A made-up address that differs by argument count. It is compared as a number and must not be
    // dereferenced.
    return reinterpret_cast<void *>(0x6000 + 16 * count);
  } else {
    return;
  }
}

// Machine type of an argument kind.
template <int Kind>
using MachineType = std::tuple_element_t<Kind, std::tuple<void *, std::int64_t, double, std::int32_t>>;

// A pattern packs one kind into two bits for each position, lowest position first. Pattern 6,
// binary 0110, gives kind 2 (double) at position 0 and kind 1 (integer) at position 1.
constexpr int kindAt(int pattern, int position) { return (pattern >> (2 * position)) & 3; }

// Turns a pattern into the address of the recorder with just those parameter types. The kinds are
// computed while compiling, because each signature is a separate function. With Receiver set, a
// leading pointer parameter comes on top of Count.
template <typename R, bool Receiver, int Count, int Pattern, std::size_t... Positions>
void *entryOf(std::index_sequence<Positions...>) {
  if constexpr (Receiver) return reinterpret_cast<void *>(&recorder<R, void *, MachineType<kindAt(Pattern, Positions)>...>);
  else return reinterpret_cast<void *>(&recorder<R, MachineType<kindAt(Pattern, Positions)>...>);
}

// An entry with the numbers that describe its signature. Neither count nor pattern includes the
// receiver, so the same pair means one parameter more in the receiver form.
struct Shape {
  int count;
  int pattern;
  void *entry;
};

template <typename R, bool Receiver, int Count, std::size_t... Patterns>
void addShapes(std::vector<Shape> &shapes, std::index_sequence<Patterns...>) {
  (shapes.push_back(Shape{Count, static_cast<int>(Patterns),
                          entryOf<R, Receiver, Count, static_cast<int>(Patterns)>(std::make_index_sequence<Count>())}),
   ...);
}

// Four kinds give 4 to the power of count patterns, so each index sequence is four times as long
// as the one before: 1 + 4 + 16 + 64 = 85 shapes.
template <typename R, bool Receiver> std::vector<Shape> shapesOf() {
  std::vector<Shape> shapes;
  addShapes<R, Receiver, 0>(shapes, std::make_index_sequence<1>());
  addShapes<R, Receiver, 1>(shapes, std::make_index_sequence<4>());
  addShapes<R, Receiver, 2>(shapes, std::make_index_sequence<16>());
  addShapes<R, Receiver, 3>(shapes, std::make_index_sequence<64>());
  // Callbacks accept one argument more than the receiver form, which adds 256 shapes and brings
  // them to 341. ArityLimitsCallNothing checks the far side of both limits.
  if constexpr (!Receiver) addShapes<R, Receiver, 4>(shapes, std::make_index_sequence<256>());
  return shapes;
}

// The argument of a kind at a position: values that need all 64 bits.
ReflectedArgument argumentAt(int kind, int position) {
  ReflectedArgument argument;
  // The kind says which of the other members is in use, so the switch fills in that one alone.
  argument.kind = kind;
  switch (kind) {
  // Position 0 gives 0x7100 and position 1 gives 0x7200. These addresses serve as recognisable
  // numbers and are not read through.
  case 0: argument.pointer = reinterpret_cast<void *>(0x7000 + 0x100 * (position + 1)); break;
  case 1: argument.integer = -(position + 1) * 3000000000123LL; break;
  // Position 0 gives -5.75, position 1 gives -4.5. These values are exact in binary, so Python and
  // C++ arrive at the same bits. A change to any of these formulas has to be made in the Python
  // script as well.
  case 2: argument.real = (position + 1) * 1.25 - 7.0; break;
  default: argument.truth = position % 2 == 0 ? 1 : 0; break;
  }
  return argument;
}

// The oracle: for each line "form result count pattern" the log and result
// text the call must produce.
constexpr const char *kShapeOracle = R"PY(
import struct, sys
def arg(kind, pos):
    if kind == 0: return ("p", 0x7000 + 0x100 * (pos + 1))
    if kind == 1: return ("i", -(pos + 1) * 3000000000123)
    if kind == 2: return ("d", (pos + 1) * 1.25 - 7.0)
    return ("b", 1 if pos % 2 == 0 else 0)
def bits(x): return "%016x" % struct.unpack("<Q", struct.pack("<d", x))[0]
for line in sys.stdin:
    form, result, count, pattern = line.split()
    count, pattern = int(count), int(pattern)
    args = [arg((pattern >> (2 * j)) & 3, j) for j in range(count)]
    tokens = (["p:5000"] if form == "r" else []) + [
        "p:%x" % v if k == "p" else "i:%d" % v if k == "i" else "d:" + bits(v) if k == "d" else "b:%d" % v
        for k, v in args]
    n = len(tokens)
    ints = sum(v for k, v in args if k in "ib")
    reals = sum(v for k, v in args if k == "d")
    out = {"void": "null", "Long": "I:%d" % (n * 1000 + ints), "Double": "F:" + bits(reals + n + 0.5),
           "Boolean": "B:%d" % ((n + ints) & 1), "Object": "O:%x" % (0x6000 + 16 * n)}[result]
    print("".join(" " + t for t in tokens) + "|" + out)
)PY";

// Writes the result in the oracle's notation. The kind has to be passed in, because an Object
// result here is a made-up address and asking it for its class would read invalid memory.
std::string resultText(void *result, const std::string &kind) {
  if (result == nullptr) return "null";
  char buffer[64];
  if (kind == "Long") return "I:" + std::to_string(Zolv_getField_i64(result, "_value"));
  if (kind == "Double") {
    std::snprintf(buffer, sizeof buffer, "F:%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(Zolv_getField_double(result, "_value"))));
    return buffer;
  }
  if (kind == "Boolean") return "B:" + std::to_string(Zolv_getField_i1(result, "_value"));
  std::snprintf(buffer, sizeof buffer, "O:%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(result)));
  return buffer;
}

// One call to make: form "r" is the receiver form and "c" the callback form, and result is the
// kind name used by both the oracle and resultText.
struct ShapeRun {
  std::string form;
  std::string result;
  Shape shape;
};

// Writes one input line for each call, lets Python compute the expected lines in one go, then
// makes the calls and compares. With five result kinds that is 5 * 85 + 5 * 341 = 2130 calls.
TEST(NativeCallShapesTest, EveryShapeOfBothFormsReachesItsSignature) {
  std::vector<ShapeRun> runs;
  const std::pair<const char *, std::vector<Shape>> receiverKinds[] = {
      {"void", shapesOf<void, true>()},
      {"Long", shapesOf<std::int64_t, true>()},
      {"Double", shapesOf<double, true>()},
      {"Boolean", shapesOf<std::uint32_t, true>()},
      {"Object", shapesOf<void *, true>()}};
  const std::pair<const char *, std::vector<Shape>> callbackKinds[] = {
      {"void", shapesOf<void, false>()},
      {"Long", shapesOf<std::int64_t, false>()},
      {"Double", shapesOf<double, false>()},
      {"Boolean", shapesOf<std::uint32_t, false>()},
      {"Object", shapesOf<void *, false>()}};
  for (const auto &[kind, shapes] : receiverKinds) {
    // Guards the table itself: a lost pattern would otherwise just make the test shorter without
    // failing.
    ASSERT_EQ(shapes.size(), 85u);
    for (const Shape &shape : shapes) runs.push_back({"r", kind, shape});
  }
  for (const auto &[kind, shapes] : callbackKinds) {
    ASSERT_EQ(shapes.size(), 341u);
    for (const Shape &shape : shapes) runs.push_back({"c", kind, shape});
  }

  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The process id keeps test processes that run at the same time from overwriting each other's
  // files.
  const std::string stem = "zolv_shape_oracle_" + std::to_string(::getpid());
  // The stream is a temporary, so the script is written out and closed by the end of this
  // statement, before Python is started.
  std::ofstream(dir / (stem + ".py")) << kShapeOracle;
  {
    // The enclosing block closes this file before the command runs. Otherwise the last lines could
    // still sit in the buffer and Python would answer fewer lines than there are calls.
    std::ofstream input(dir / (stem + ".in"));
    for (const ShapeRun &run : runs)
      input << run.form << " " << run.result << " " << run.shape.count << " " << run.shape.pattern << "\n";
  }
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + (dir / (stem + ".py")).string() + " < " +
                              (dir / (stem + ".in")).string() + " > " + (dir / (stem + ".out")).string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream output(dir / (stem + ".out"));
  // The pairing is by position: line n of the output answers run n, so this loop has to go through
  // the runs in the order in which they were written.
  for (const ShapeRun &run : runs) {
    std::string expected;
    ASSERT_TRUE(std::getline(output, expected));
    std::vector<ReflectedArgument> arguments;
    for (int j = 0; j < run.shape.count; ++j) arguments.push_back(argumentAt(kindAt(run.shape.pattern, j), j));
    RuntimeMethodRecord method;
    method.name = "shape";
    // The oracle's short names become declared return types. Object is given with its prefix, so a
    // qualified name passes through the call as well.
    method.returnType = run.result == "void" ? "Void" : run.result == "Object" ? "zolv.Object" : run.result;
    void *result = nullptr;
    std::string message;
    // Replaced by the recorder as soon as it is entered, so a call that reports success without
    // reaching the function is caught.
    shapeLog = "<not called>";
    // The receiver 0x5000 is what the oracle expects as the first token "p:5000" in the receiver
    // form. The callback form has no receiver and takes the return type directly, not a method
    // record.
    const bool called = run.form == "r"
                            ? callReflectedNative(run.shape.entry, reinterpret_cast<void *>(0x5000), method, arguments,
                                                  result, message)
                            : callCallbackNative(run.shape.entry, method.returnType, arguments, result, message);
    ASSERT_TRUE(called) << message;
    EXPECT_EQ(shapeLog + "|" + resultText(result, run.result), expected)
        << run.form << " " << run.result << " count " << run.shape.count << " pattern " << run.shape.pattern;
  }
  for (const char *suffix : {".py", ".in", ".out"}) std::filesystem::remove(dir / (stem + suffix));
}

TEST(NativeCallShapesTest, ArityLimitsCallNothing) {
  RuntimeMethodRecord method;
  method.name = "wide";
  // Four arguments are one too many for the receiver form, which ends at three. The callback form
  // takes four, so the check below needs five.
  std::vector<ReflectedArgument> four(4, argumentAt(1, 0));
  void *result = reinterpret_cast<void *>(1);
  std::string message;
  shapeLog = "<not called>";
  // The recorder's signature does not fit four arguments, which is harmless only because the limit
  // is checked before the call.
  EXPECT_FALSE(callReflectedNative(reinterpret_cast<void *>(&recorder<void, void *>), nullptr, method, four, result,
                                   message));
  EXPECT_EQ(message, "Unsupported reflected native method arity for wide");
  std::vector<ReflectedArgument> five(5, argumentAt(1, 0));
  EXPECT_FALSE(callCallbackNative(reinterpret_cast<void *>(&recorder<void>), "Void", five, result, message));
  EXPECT_EQ(message, "Unsupported callback function arity");
  // Still the initial text after both refusals, so neither function was entered.
  EXPECT_EQ(shapeLog, "<not called>");
}

// A static native receives its arguments alone; an instance native gets the
// receiver before them.
TEST(NativeCallShapesTest, StaticNativesTakeNoReceiver) {
  struct Case {
    std::int32_t flags;
    std::string log;
  };
  // Logged as i:-3000000000123 and p:7200. The two kinds differ, so an argument shifted by a
  // wrongly added receiver would not go unnoticed.
  const std::vector<ReflectedArgument> arguments{argumentAt(1, 0), argumentAt(0, 1)};
  for (const Case &c : std::vector<Case>{{kDeclarationStaticFlag, " i:-3000000000123 p:7200"},
                                         {0, " p:5000 i:-3000000000123 p:7200"}}) {
    RuntimeMethodRecord method;
    method.name = "both";
    method.flags = c.flags;
    method.returnType = "Void";
    // Starts as a non-null value so that the null seen after the call must have been written by
    // it, as a void result requires.
    void *result = reinterpret_cast<void *>(1);
    std::string message;
    shapeLog = "<not called>";
    // The entry must have exactly the parameters that the flags imply, since calling a function
    // through another signature is undefined.
    void *entry = c.flags != 0 ? reinterpret_cast<void *>(&recorder<void, std::int64_t, void *>)
                               : reinterpret_cast<void *>(&recorder<void, void *, std::int64_t, void *>);
    // The receiver is handed over in both rows; the static flag alone decides whether it reaches
    // the function.
    ASSERT_TRUE(callReflectedNative(entry, reinterpret_cast<void *>(0x5000), method, arguments, result, message));
    EXPECT_EQ(shapeLog, c.log) << c.flags;
    EXPECT_EQ(result, nullptr);
  }
}

// A native declared to return a narrower numeric type gives a box of that
// type; an empty result type is void.
TEST(NativeCallShapesTest, ResultsAreReboxedAsDeclared) {
  struct Case {
    const char *returnType;
    const char *expectedClass;
  };
  // An empty expected class marks the void row, where the result must be null.
  const Case cases[] = {{"Float", "Float"}, {"Char", "Char"}, {"zolv.UShort", "UShort"}, {"", ""}};
  for (const Case &c : cases) {
    RuntimeMethodRecord method;
    method.name = "narrow";
    method.returnType = c.returnType;
    void *result = nullptr;
    std::string message;
    const bool floating = std::string_view(c.returnType) == "Float";
    // Each entry receives just the null receiver, so the count is 1. The floating one returns 0 +
    // 1 + 0.5 = 1.5 and the integral one 1 * 1000 = 1000, the two values checked at the end. A
    // Float is returned by the native as a double and becomes a Float in the box.
    void *entry = floating ? reinterpret_cast<void *>(&recorder<double, void *>)
                           : reinterpret_cast<void *>(&recorder<std::int64_t, void *>);
    ASSERT_TRUE(callReflectedNative(entry, nullptr, method, {}, result, message)) << c.returnType;
    if (*c.expectedClass == '\0') {
      EXPECT_EQ(result, nullptr);
      continue;
    }
    ASSERT_NE(result, nullptr) << c.returnType;
    EXPECT_EQ(objectSimpleTypeName(result), c.expectedClass);
    if (floating) EXPECT_EQ(Zolv_getField_double(result, "_value"), 1.5);
    else EXPECT_EQ(Zolv_getField_i64(result, "_value"), 1000);
  }
}

TEST(NativeCallShapesTest, ArgumentConversionsByDeclaredType) {
  // kind names the member that must be filled and so which column counts: integer for kinds 1 and
  // 3, real for kind 2, and the original pointer for kind 0.
  struct Case {
    void *value;
    const char *type;
    bool converts;
    int kind;
    std::int64_t integer;
    double real;
    const char *message; // nullptr: a ClassCastException is pending instead
  };
  void *boolTrue = Zolv_boxBool(1);
  // The limit rows come in pairs. 255.9 is cut to 255 and fits a Byte, while 256.0 does not; -0.5
  // is cut to 0 and fits a UInt, while -1.0 does not. For Long, -2^63 is the smallest value and is
  // accepted, but 2^63 is one past the largest and is refused. Char accepts a Char box but not an
  // Int box of the same number.
  const Case cases[] = {
      {real(3.9), "Long", true, 1, 3, 0, ""},
      {real(-3.9), "Long", true, 1, -3, 0, ""},
      // A Double cut toward zero must stand for a value of the integer type.
      {real(255.9), "Byte", true, 1, 255, 0, ""},
      {real(256.0), "Byte", false, 0, 0, 0, "argument 1 of m must be a Byte"},
      {real(-0.5), "UInt", true, 1, 0, 0, ""},
      {real(-1.0), "UInt", false, 0, 0, 0, "argument 1 of m must be a UInt"},
      {real(1e300), "Long", false, 0, 0, 0, "argument 1 of m must be a Long"},
      {real(-9223372036854775808.0), "Long", true, 1, std::numeric_limits<std::int64_t>::min(), 0, ""},
      {real(9223372036854775808.0), "Long", false, 0, 0, 0, "argument 1 of m must be a Long"},
      {real(std::nan("")), "Int", false, 0, 0, 0, "argument 1 of m must be a Int"},
      // A Float parameter takes the number rounded to single precision.
      {real(0.1), "Float", true, 2, 0, static_cast<double>(0.1f), ""},
      {real(0.1), "Double", true, 2, 0, 0.1, ""},
      {boolTrue, "Double", true, 2, 0, 1.0, ""},
      {boolTrue, "Int", true, 1, 1, 0, ""},
      {boxed("Int", 7), "Double", true, 2, 0, 7.0, ""},
      {boxed("Long", 9), "zolv.Int", true, 1, 9, 0, ""},
      {boxed("Char", 65), "Char", true, 1, 65, 0, ""},
      {boxed("Int", 65), "Char", false, 0, 0, 0, "argument 1 of m must be a Char"},
      {nullptr, "Int", false, 0, 0, 0, "argument 1 of m must be a Int"},
      {text("x"), "Double", false, 0, 0, 0, "argument 1 of m must be a Double"},
      {nullptr, "Boolean", false, 0, 0, 0, "argument 1 of m must be a Boolean"},
      {real(2.0), "Boolean", false, 0, 0, 0, nullptr},
      {boolTrue, "Boolean", true, 3, 1, 0, ""},
      {nullptr, "Object", true, 0, 0, 0, ""},
      {text("s"), "String", true, 0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    clearPendingError();
    ReflectedArgument argument;
    // Starts as a text that no case expects, so the empty message of the ClassCastException row
    // must have been set by the conversion.
    std::string message = "unset";
    const bool converted = convertReflectedArgument(c.value, c.type, "m", 0, argument, message);
    ASSERT_EQ(converted, c.converts) << c.type;
    if (!c.converts) {
      // A failure is reported in one of two ways, never both: a message with nothing pending, or a
      // pending ClassCastException with an empty message.
      if (c.message == nullptr) {
        EXPECT_TRUE(message.empty());
        EXPECT_STREQ(Zolv_lastErrorTypeName(), "ClassCastException");
      } else {
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(hasPendingError());
      }
      continue;
    }
    EXPECT_EQ(argument.kind, c.kind) << c.type;
    if (c.kind == 0) EXPECT_EQ(argument.pointer, c.value);
    if (c.kind == 1) EXPECT_EQ(argument.integer, c.integer) << c.type;
    if (c.kind == 2) EXPECT_EQ(argument.real, c.real) << c.type;
    // A truth is checked against the integer column, which holds 1 for the Boolean row.
    if (c.kind == 3) EXPECT_EQ(argument.truth, c.integer);
  }
  clearPendingError();
  // The position counts from 1 in the message.
  ReflectedArgument argument;
  std::string message;
  // Index 2 is reported as "argument 3".
  EXPECT_FALSE(convertReflectedArgument(nullptr, "Int", "m", 2, argument, message));
  EXPECT_EQ(message, "argument 3 of m must be a Int");
}

// A thunk's number parameter takes a boxed number or Boolean of any kind as
// it is; anything else goes through the checked cast to the declared type.
TEST(NativeCallShapesTest, ThunkNumberArgumentsTakeAnyNumber) {
  // One value offered to a declared number type; passes tells whether it comes back or is refused.
  struct Case {
    void *value;
    const char *type;
    bool passes; // false: null with a ClassCastException pending
  };
  // The declared type does not narrow or convert here: 3.9 passes for a Long parameter and stays
  // 3.9. A Char box is refused for Int although it holds the number 65, and so are a string of
  // digits and null.
  const Case cases[] = {
      {boxed("Int", 65536), "Long", true},     {boxed("Int", 7), "Double", true},
      {boxed("Long", 9), "Int", true},         {real(3.9), "Long", true},
      {Zolv_boxBool(1), "Double", true},       {boxed("Short", 3), "zolv.Long", true},
      {text("7"), "Long", false},              {nullptr, "Double", false},
      {boxed("Char", 65), "Int", false},
  };
  for (const Case &c : cases) {
    clearPendingError();
    void *result = Zolv_reflectedNumberArgument(c.value, c.type);
    if (c.passes) {
      // Compares addresses, so the very same box must come back and not an equal one of the
      // declared type.
      EXPECT_EQ(result, c.value) << c.type;
      EXPECT_FALSE(hasPendingError()) << c.type;
    } else {
      EXPECT_EQ(result, nullptr) << c.type;
      EXPECT_STREQ(Zolv_lastErrorTypeName(), "ClassCastException") << c.type;
    }
  }
  clearPendingError();
}

// The collection natives take their element boxed: add (the second of two
// parameters), remove, count, indexOf, lastIndexOf and operatorin of ArrayList,
// HashSet, Array and ImmutableList, their Sync subclasses and generic instances.
TEST(CollectionElementParameter, NamesTheBoxedParameter) {
  // element is the zero-based index of the boxed parameter, or -1 when the call has none.
  struct Case {
    const char *className;
    const char *method;
    std::size_t parameters;
    std::int32_t element;
  };
  // With one parameter "add" names index 0, with two it names index 1, and with none it gives -1.
  // Generic instances are recognised in both spellings, "<Int>" and "__T_Int__" with its suffix.
  // ArrayListView begins with a known class name and MyArrayList ends with one, yet both give -1,
  // so the whole class name has to match.
  const Case cases[] = {
      {"zolv.collections.ArrayList", "add", 1, 0},
      {"zolv.collections.ArrayList<Int>", "add", 2, 1},
      {"zolv.collections.ArrayList__T_Double__0123456789abcdef", "indexOf", 1, 0},
      {"zolv.collections.ArrayListSync__T_Int__0123456789abcdef", "add", 1, 0},
      {"zolv.collections.HashSet<String>", "operatorin", 1, 0},
      {"zolv.collections.HashSetSync", "remove", 1, 0},
      {"zolv.collections.Array<Int>", "lastIndexOf", 1, 0},
      {"zolv.collections.ImmutableList<Int>", "count", 1, 0},
      {"zolv.collections.HashMap<String, Int>", "add", 1, -1},
      {"zolv.collections.ArrayListView", "add", 1, -1},
      {"app.MyArrayList", "add", 1, -1},
      {"zolv.collections.ArrayList<Int>", "insert", 2, -1},
      {"zolv.collections.ArrayList<Int>", "add", 0, -1},
  };
  for (const Case &row : cases) {
    // Adds the class and method to a failure report, since the compared numbers alone would not
    // tell which row failed.
    SCOPED_TRACE(std::string(row.className) + "." + row.method);
    EXPECT_EQ(collectionNativeElementParameter(row.className, row.method, row.parameters), row.element);
  }
}

// The element read of the same classes returns the element as a runtime
// value; no other method or class does.
TEST(CollectionElementResult, NamesTheElementRead) {
  struct Case {
    const char *className;
    const char *method;
    bool element;
  };
  // Being a listed collection is not enough, as "operatorin" and "indexOf" give false, and neither
  // is the method name, as "operator[]" of HashMap gives false. Class and method must both match.
  const Case cases[] = {
      {"zolv.collections.ArrayList", "operator[]", true},
      {"zolv.collections.ArrayList__T_Int__0123456789abcdef", "operator[]", true},
      {"zolv.collections.ArrayListSync<Double>", "operator[]", true},
      {"zolv.collections.Array__T_Int__0123456789abcdef", "operator[]", true},
      {"zolv.collections.ImmutableList<String>", "operator[]", true},
      {"zolv.collections.ArrayList__T_Int__0123456789abcdef", "operatorin", false},
      {"zolv.collections.ArrayList<Int>", "indexOf", false},
      {"zolv.collections.HashMap<String, Int>", "operator[]", false},
      {"zolv.collections.ArrayListView", "operator[]", false},
      {"app.MyArrayList", "operator[]", false},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(std::string(row.className) + "." + row.method);
    EXPECT_EQ(collectionNativeReturnsElement(row.className, row.method), row.element);
  }
}

} // namespace
} // namespace zolv::runtime::testing
