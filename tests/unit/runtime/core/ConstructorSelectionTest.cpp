// Constructor selection by argument values: the numeric table and widening
// scores (integer range containment checked by python3 on exact integers),
// exact and array type matches, inheritance distances, and the choice among
// registered constructors with its ties and misses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/invocation/ConstructorSelection.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"
#include "tests/unit/runtime/core/ValuesTestSupport.h"

namespace zolv::runtime::testing {
namespace {

TEST(ConstructorSelectionTest, NumericTypeTable) {
  // The true maxima 2^63 - 1 and 2^64 - 1 need more than the 53 significant bits of a double and
  // round up to these powers of two. A value equal to the table's maximum for Long or ULong is
  // therefore already one past the real range.
  constexpr double two63 = 9223372036854775808.0;
  constexpr double two64 = 18446744073709551616.0;
  struct Row {
    const char *name;
    bool numeric, integer, floating;
    double minimum, maximum;
    int bits;
  };
  // A zolv. prefix is dropped before the lookup, yet AbstractInt stays non-numeric: ending in a
  // numeric name is not enough. For Float and Double the bits are the significand widths 24 and
  // 53, not the storage sizes, and both bounds are 0.
  const Row rows[] = {
      {"SByte", true, true, false, -128, 127, 8},
      {"Byte", true, true, false, 0, 255, 8},
      {"Short", true, true, false, -32768, 32767, 16},
      {"UShort", true, true, false, 0, 65535, 16},
      {"Int", true, true, false, -2147483648.0, 2147483647.0, 32},
      {"UInt", true, true, false, 0, 4294967295.0, 32},
      {"Long", true, true, false, -two63, two63, 64},
      {"ULong", true, true, false, 0, two64, 64},
      {"Float", true, false, true, 0, 0, 24},
      {"Double", true, false, true, 0, 0, 53},
      {"zolv.Int", true, true, false, -2147483648.0, 2147483647.0, 32},
      {"Char", false, false, false, 0, 0, 0},
      {"String", false, false, false, 0, 0, 0},
      {"AbstractInt", false, false, false, 0, 0, 0},
  };
  for (const Row &row : rows) {
    const NumericTypeInfo info = numericTypeInfo(row.name);
    EXPECT_EQ(info.numeric, row.numeric) << row.name;
    EXPECT_EQ(info.integer, row.integer) << row.name;
    EXPECT_EQ(info.floating, row.floating) << row.name;
    EXPECT_EQ(info.minimum, row.minimum) << row.name;
    EXPECT_EQ(info.maximum, row.maximum) << row.name;
    EXPECT_EQ(info.bits, row.bits) << row.name;
  }
}

// Every pair of integer types: the widening score when the argument's range
// lies inside the parameter's, else -1; the ranges are python3's integers.
TEST(ConstructorSelectionTest, IntegerWideningAgainstPython) {
  // A narrower parameter scores higher, so the closest fit wins: Byte to Short gives 80 + (64 -
  // 16) // 8 = 86, Byte to Int 84, Byte to Long 80. Equal widths of different sign never fit: UInt
  // reaches past the maximum of Int, and Int has a negative half that UInt lacks.
  const char *kOracle = R"PY(
import sys
ranges = {"SByte": (-2**7, 2**7 - 1, 8), "Byte": (0, 2**8 - 1, 8), "Short": (-2**15, 2**15 - 1, 16),
          "UShort": (0, 2**16 - 1, 16), "Int": (-2**31, 2**31 - 1, 32), "UInt": (0, 2**32 - 1, 32),
          "Long": (-2**63, 2**63 - 1, 64), "ULong": (0, 2**64 - 1, 64)}
for p in ranges:
    for a in ranges:
        plo, phi, bits = ranges[p]
        alo, ahi, _ = ranges[a]
        score = 100 if p == a else (80 + (64 - bits) // 8 if plo <= alo and ahi <= phi else -1)
        print(p, a, score)
)PY";
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string stem = "zolv_selection_oracle_" + std::to_string(::getpid());
  const std::filesystem::path script = dir / (stem + ".py");
  const std::filesystem::path output = dir / (stem + ".out");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python reads it. A named stream could still hold the text in its buffer when the
  // command runs.
  std::ofstream(script) << kOracle;
  const std::string command = std::string(ZOLV_TEST_PYTHON) + " " + script.string() + " > " + output.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream results(output);
  std::string parameter, argument;
  int expected = 0;
  int lines = 0;
  while (results >> parameter >> argument >> expected) {
    EXPECT_EQ(numericConversionScore(parameter, argument), expected) << parameter << " <- " << argument;
    ++lines;
  }
  // Eight parameter types times eight argument types. Without this count an empty or cut-off
  // output would pass, since the loop would compare little or nothing.
  EXPECT_EQ(lines, 64);
  std::filesystem::remove(script);
  std::filesystem::remove(output);
}

TEST(ConstructorSelectionTest, FloatingConversions) {
  struct Case {
    const char *parameter, *argument;
    int expected;
  };
  // Integers go into Double at a flat 78, even Long and ULong, whose large values it cannot hold
  // exactly. Float takes the 8 and 16 bit integers here at 79 and refuses Int and Long. Narrowing
  // Double to Float, or turning a floating type into an integer one, gives -1.
  const Case cases[] = {
      {"Double", "Float", 80}, {"Float", "Double", -1}, {"Float", "Float", 100}, {"Double", "Int", 78},
      {"Double", "Long", 78},  {"Double", "ULong", 78}, {"Float", "Byte", 79},   {"Float", "Short", 79},
      {"Float", "UShort", 79}, {"Float", "Int", -1},    {"Float", "Long", -1},   {"Int", "Double", -1},
      {"Long", "Float", -1},   {"String", "Int", -1},   {"Int", "String", -1},   {"zolv.Double", "zolv.Int", 78},
  };
  for (const Case &c : cases)
    EXPECT_EQ(numericConversionScore(c.parameter, c.argument), c.expected) << c.parameter << " <- " << c.argument;
}

TEST(ConstructorSelectionTest, ExactMatchesAndArrays) {
  struct Case {
    const char *parameter, *argument;
    bool expected;
  };
  // Bool and Boolean are one type, and a zolv. prefix makes no difference on either side. Other
  // namespaces count: app.Logger and zolv.logging.Logger share their last part but do not match.
  // Array<Int> and Int[] are two spellings of one array type, and the rank has to agree.
  const Case cases[] = {
      {"Int", "Int", true},
      {"Bool", "Boolean", true},
      {"zolv.Int", "Int", true},
      {"Int", "zolv.Int", true},
      {"app.Logger", "zolv.logging.Logger", false},
      {"Int[]", "Int[]", true},
      {"Int[]", "zolv.Int[]", true},
      {"Array<Int>", "Int[]", true},
      {"Int[]", "Int", false},
      {"Int", "Int[]", false},
      {"Int[][]", "Int[]", false},
      {"String", "Int", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isExactTypeMatch(c.parameter, c.argument), c.expected) << c.parameter << " ~ " << c.argument;

  struct Element {
    const char *type;
    bool isArray;
    const char *element;
  };
  // Surrounding blanks are ignored, and a bare [] is no array because it names no element.
  // Array<A, B> is refused since its brackets hold two types.
  const Element elements[] = {
      {"Int[]", true, "Int"},       {" Char[] ", true, "Char"}, {"[]", false, ""},
      {"Array<String>", true, "String"}, {"Array<A, B>", false, ""}, {"List<Int>", false, ""},
      {"Int", false, ""},
  };
  for (const Element &e : elements) {
    std::string element;
    EXPECT_EQ(arrayElementTypeName(e.type, element), e.isArray) << e.type;
    if (e.isArray) EXPECT_EQ(element, e.element) << e.type;
  }

  // Looser than arrayElementTypeName: this takes the trimmed text between the outer angle
  // brackets, whatever name stands before them and even with a comma inside. Object[] gives Object
  // because it has no angle brackets, not because of its element, and brackets in the wrong order
  // fall back to Object as well.
  EXPECT_EQ(variadicElementTypeName("Array< Int >"), "Int");
  EXPECT_EQ(variadicElementTypeName("Map<String, List<Int>>"), "String, List<Int>");
  EXPECT_EQ(variadicElementTypeName("Object[]"), "Object");
  EXPECT_EQ(variadicElementTypeName("A>B<"), "Object");
  EXPECT_EQ(trimmedString(" \t\r\nab c\n "), "ab c");
  EXPECT_EQ(trimmedString(" \t "), "");
}

// A three-level hierarchy with an interface, and a super-type cycle.
struct SelectionHierarchy {
  // Nothing here takes a registration back, so new names per instance keep the hierarchies of
  // different tests apart.
  std::string base = uniqueName("sel.Base");
  std::string middle = uniqueName("sel.Middle");
  std::string leaf = uniqueName("sel.Leaf");
  std::string shape = uniqueName("sel.SelectionShape");
  std::string cycleA = uniqueName("sel.CycleA");
  std::string cycleB = uniqueName("sel.CycleB");
  SelectionHierarchy() {
    Reflection_registerType(base.c_str(), base.c_str(), 0, nullptr);
    Reflection_registerType(middle.c_str(), middle.c_str(), 0, base.c_str());
    Reflection_registerType(leaf.c_str(), leaf.c_str(), 0, middle.c_str());
    Reflection_registerType(shape.c_str(), shape.c_str(), 0, nullptr);
    // An interface is not passed as a super type: it is attached to the class as an annotation,
    // whose text is this prefix followed by the interface's name.
    const std::string implements = std::string("__implements__:") + shape;
    Reflection_registerAnnotation("type", middle.c_str(), middle.c_str(), implements.c_str());
    // cycleB is named as a super type before it is registered itself; the next call closes the
    // loop.
    Reflection_registerType(cycleA.c_str(), cycleA.c_str(), 0, cycleB.c_str());
    Reflection_registerType(cycleB.c_str(), cycleB.c_str(), 0, cycleA.c_str());
  }
};

TEST(ConstructorSelectionTest, InheritanceDistances) {
  const SelectionHierarchy h;
  // A distance counts steps up through super types and interfaces alike: leaf to shape is one step
  // to middle and one more to its interface. The walk does not go down, so base to leaf is -1, as
  // is an unregistered start.
  EXPECT_EQ(inheritanceDistance(h.leaf, h.leaf), 0);
  EXPECT_EQ(inheritanceDistance(h.leaf, h.middle), 1);
  EXPECT_EQ(inheritanceDistance(h.leaf, h.base), 2);
  EXPECT_EQ(inheritanceDistance(h.leaf, h.shape), 2);
  EXPECT_EQ(inheritanceDistance(h.middle, h.shape), 1);
  EXPECT_EQ(inheritanceDistance(h.base, h.leaf), -1);
  EXPECT_EQ(inheritanceDistance("NoSuchTypeAnywhere", h.base), -1);
  // A cycle of super types ends the walk.
  EXPECT_EQ(inheritanceDistance(h.cycleA, h.base), -1);
  EXPECT_EQ(inheritanceDistance(h.cycleA, h.cycleB), 1);

  void *leaf = Zolv_allocObject(h.leaf.c_str());
  // The exact type gives 100 and an ancestor 70 minus its distance, so middle gets 69 and base 68.
  // Object and an empty parameter type accept the value at 10, which leaves them as a last resort.
  EXPECT_EQ(scoreArgumentForParameter(leaf, h.leaf), 100);
  EXPECT_EQ(scoreArgumentForParameter(leaf, h.middle), 69);
  EXPECT_EQ(scoreArgumentForParameter(leaf, h.base), 68);
  EXPECT_EQ(scoreArgumentForParameter(leaf, "Object"), 10);
  EXPECT_EQ(scoreArgumentForParameter(leaf, ""), 10);
  EXPECT_EQ(scoreArgumentForParameter(leaf, "String"), -1);
}

TEST(ConstructorSelectionTest, NullArguments) {
  struct Case {
    const char *parameter;
    int expected;
  };
  // Null gives 2 for a named reference type and 1 for Object or an empty name, so the more
  // specific parameter wins. Value types refuse it with -1, and a zolv. prefix does not hide that
  // ULong is one.
  const Case cases[] = {{"Object", 1},  {"", 1},         {"String", 2},     {"zolv.collections.List<Int>", 2},
                        {"Int", -1},    {"Double", -1},  {"Boolean", -1},   {"Char", -1},
                        {"CodeUnit", -1}, {"ValueType", -1}, {"zolv.ULong", -1}};
  for (const Case &c : cases) EXPECT_EQ(scoreArgumentForParameter(nullptr, c.parameter), c.expected) << c.parameter;
}

// One registered type per case: constructors given as parameter type lists
// with their arities.
struct SelectionShape {
  // Plain pointers, not copies: a c_str() stored here needs its std::string kept alive until
  // selectionTypeWith has run.
  std::vector<const char *> parameters;
  // With both at -1 a call has to pass exactly as many arguments as there are parameters. A
  // minimum of 0 or more with a maximum of -1 makes the constructor variadic.
  std::int32_t minArity = -1;
  std::int32_t maxArity = -1;
};

// Registers a new type and returns a Type object that names it. Constructors are numbered in the
// order of registration, so a position in `constructors` is the index that selection reports.
// `nameOut` hands back the generated name, which the error messages contain.
void *selectionTypeWith(const std::vector<SelectionShape> &constructors, std::string *nameOut = nullptr) {
  const std::string name = uniqueName("sel.Target");
  Reflection_registerType(name.c_str(), name.c_str(), 0, nullptr);
  for (std::size_t k = 0; k < constructors.size(); ++k) {
    const auto index = static_cast<std::int32_t>(k);
    Reflection_registerConstructor(name.c_str(), 1);
    for (std::size_t p = 0; p < constructors[k].parameters.size(); ++p)
      Reflection_registerConstructorParameter(name.c_str(), index, ("p" + std::to_string(p)).c_str(),
                                              constructors[k].parameters[p]);
    Reflection_registerConstructorArity(name.c_str(), index, constructors[k].minArity, constructors[k].maxArity);
  }
  void *type = Zolv_allocObject("Type");
  // Selection finds the constructors through this name, so writing the field later changes the set
  // it searches.
  Zolv_setField_ptr(type, "_name", text(name.c_str()));
  if (nameOut != nullptr) *nameOut = name;
  return type;
}

// Folds both outcomes into one string that a table can hold: the index in decimal, or the error as
// type and message. It also checks that an error comes with -1.
std::string chosenConstructor(void *type, void *arguments) {
  // Selection gives up with -1 while an error is pending, so one left over from earlier would be
  // taken for this call's outcome.
  clearPendingError();
  const std::int64_t index = zolv_Type__resolveConstructorIndex(type, arguments);
  if (hasPendingError()) {
    std::string outcome = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
    EXPECT_EQ(index, -1);
    clearPendingError();
    return outcome;
  }
  return std::to_string(index);
}

TEST(ConstructorSelectionTest, ChoosesTheBestConstructor) {
  const SelectionHierarchy h;
  void *leaf = Zolv_allocObject(h.leaf.c_str());
  void *intArgument = list("ArrayList", {boxed("Int", 7)});
  struct Case {
    const char *label;
    std::vector<SelectionShape> constructors;
    void *arguments;
    std::string expected;  // an index, or a message with a %s for the type name
  };
  // A constructor's score is the sum over its arguments, plus 4 when their count equals its
  // parameters; one refused argument rules it out. Long gets 80 + 4 = 84 against 78 + 4 = 82 for
  // Double, Short 86 + 4 = 90 against 84 + 4 = 88 for Int. In the tie both orders give 10 + 100 +
  // 4 = 114. In the last case two Objects tie at 14 until Int reaches 104, so ambiguity can be
  // judged only after the last constructor.
  const Case cases[] = {
      {"Long 84 beats Double 82", {{{"Double"}, 1, 1}, {{"Long"}, 1, 1}}, intArgument, "1"},
      {"Short 90 beats Int 88", {{{"Int"}, 1, 1}, {{"Short"}, 1, 1}}, list("ArrayList", {boxed("Byte", 3)}), "1"},
      {"an Int passes to Object, not Float", {{{"Float"}, 1, 1}, {{"Object"}, 1, 1}}, intArgument, "1"},
      {"null prefers String to Object", {{{"Object"}, 1, 1}, {{"String"}, 1, 1}}, list("ArrayList", {nullptr}), "1"},
      {"null never passes to Int", {{{"Int"}, 1, 1}}, list("ArrayList", {nullptr}),
       "TypeError: No constructor found for type '%s' matching argument types (null)"},
      {"a nearer ancestor wins", {{{h.base.c_str()}, 1, 1}, {{h.middle.c_str()}, 1, 1}}, list("ArrayList", {leaf}), "1"},
      {"no parameters scores 4, all defaults 0", {{{"Int"}, 0, 1}, {{}, 0, 0}}, nullptr, "1"},
      {"an exact count adds 4", {{{"Int", "Int"}, 1, 2}, {{"Int"}, 1, 1}}, intArgument, "1"},
      {"too few arguments", {{{"Int", "Int"}, 2, 2}}, intArgument,
       "TypeError: No constructor found for type '%s' matching argument types (Int)"},
      {"both arities negative: exactly the parameters", {{{"Int", "Int"}, -1, -1}}, intArgument,
       "TypeError: No constructor found for type '%s' matching argument types (Int)"},
      {"both arities negative, a second argument refused", {{{"Int"}, -1, -1}},
       list("ArrayList", {boxed("Int", 1), boxed("Int", 2)}),
       "TypeError: No constructor found for type '%s' matching argument types (Int, Int)"},
      {"no constructors at all", {}, nullptr, "TypeError: No constructor found for type '%s' matching argument types ()"},
      {"neither String nor Int", {{{"String"}, 1, 1}, {{"Int"}, 1, 1}}, list("ArrayList", {leaf}),
       std::string("TypeError: No constructor found for type '%s' matching argument types (") + h.leaf + ")"},
      {"a tie", {{{"Object", "String"}, 2, 2}, {{"String", "Object"}, 2, 2}},
       list("ArrayList", {text("a"), text("b")}),
       "TypeError: Ambiguous constructor for type '%s' and argument types (String, String)"},
      {"a tie met later is cleared by a better score", {{{"Object"}, 1, 1}, {{"Object"}, 1, 1}, {{"Int"}, 1, 1}},
       intArgument, "2"},
  };
  for (const Case &c : cases) {
    std::string name;
    void *type = selectionTypeWith(c.constructors, &name);
    std::string expected = c.expected;
    // The type's name is generated while the case runs, so the expected message is completed here.
    // Plain indexes contain no %s and stay as they are.
    if (const std::size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, name);
    EXPECT_EQ(chosenConstructor(type, c.arguments), expected) << c.label;
  }
}

// The same question asked again gets the answer its inputs give now: other
// argument classes, another type, a constructor registered in between.
TEST(ConstructorSelectionTest, RepeatedSelectionsFollowTheirInputs) {
  std::string name;
  void *first = selectionTypeWith({{{"Long"}, 1, 1}, {{"String"}, 1, 1}}, &name);
  // The same two constructors in reverse order: an Int argument gives 0 on `first` and 1 here, so
  // an answer remembered by argument types alone would show.
  void *second = selectionTypeWith({{{"String"}, 1, 1}, {{"Long"}, 1, 1}});
  const SelectionHierarchy h;
  void *leaf = Zolv_allocObject(h.leaf.c_str());
  const auto addIntConstructor = [&] {
    Reflection_registerConstructor(name.c_str(), 1);
    Reflection_registerConstructorParameter(name.c_str(), 2, "p0", "Int");
    Reflection_registerConstructorArity(name.c_str(), 2, 1, 1);
  };
  struct Step {
    void *type;
    void *arguments;
    bool addInt; // (Int) registered on the first type before the step
    std::string expected;
  };
  const std::string noMatch = "TypeError: No constructor found for type '" + name + "' matching argument types (";
  // The steps depend on their order. An Int goes to Long (84) until the (Int) constructor is
  // added, then to index 2 with 100 + 4 = 104. A Byte then prefers Int (84 + 4 = 88) to Long (80 +
  // 4 = 84), and null still goes to String, as Long and Int refuse it. The failing question comes
  // twice because a repeated miss has to raise its error again.
  const Step steps[] = {
      {first, list("ArrayList", {boxed("Int", 7)}), false, "0"},
      {first, list("ArrayList", {text("s")}), false, "1"},
      {first, list("ArrayList", {boxed("Int", 8)}), false, "0"},
      {second, list("ArrayList", {boxed("Int", 7)}), false, "1"},
      {first, list("ArrayList", {leaf}), false, noMatch + h.leaf + ")"},
      {first, list("ArrayList", {leaf}), false, noMatch + h.leaf + ")"},
      {first, list("ArrayList", {boxed("Int", 7)}), true, "2"},
      {first, list("ArrayList", {boxed("Byte", 1)}), false, "2"},
      {first, list("ArrayList", {nullptr}), false, "1"},
      {first, list("ArrayList", {boxed("Int", 7)}), false, "2"},
  };
  for (const Step &step : steps) {
    // Registered inside the loop, since the whole step table, arguments included, is built before
    // the first selection runs.
    if (step.addInt) addIntConstructor();
    EXPECT_EQ(chosenConstructor(step.type, step.arguments), step.expected);
  }
}

// A list literal of Int values takes the path that reads them in place and
// remembers the Type's name: the answer still follows the list's form, its
// length and every write to the Type's name fields.
TEST(ConstructorSelectionTest, PackedIntArgumentsFollowTheTypesNames) {
  std::string firstName;
  std::string secondName;
  // One Type object serves all the steps, which later point it at the second name. The Type object
  // of the next call is dropped, as only its registrations and its name are needed.
  void *type = selectionTypeWith({{{"Long"}, 1, 1}, {{"String"}, 1, 1}}, &firstName);
  (void)selectionTypeWith({{{"String"}, 1, 1}, {{"Int", "Int"}, 2, 2}, {{"Long"}, 1, 1}}, &secondName);
  const std::string noMatch = "TypeError: No constructor found for type '";
  struct Step {
    const char *label;
    const char *field;  // written with `value` before the step; "register" with none: an (Int) constructor
    const std::string *value;
    void *arguments;
    std::string expected;
  };
  // After _name is changed, the second type's Long at index 2 answers for one Int, and its (Int,
  // Int) at index 1 for two. Once _fullName is set it takes precedence, so the first type answers
  // again although _name still holds the second. The new (Int) constructor then has to replace the
  // earlier answer 0, and the last step does the same for a rewritten _fullName.
  const Step steps[] = {
      {"one Int", nullptr, nullptr, packedList("ArrayList", "Int", {7}), "0"},
      {"again", nullptr, nullptr, packedList("ArrayList", "Int", {8}), "0"},
      {"two Ints", nullptr, nullptr, packedList("ArrayList", "Int", {7, 8}),
       noMatch + firstName + "' matching argument types (Int, Int)"},
      {"a synchronised list", nullptr, nullptr, packedList("ArrayListSync", "Int", {7}), "0"},
      {"renamed", "_name", &secondName, packedList("ArrayList", "Int", {7}), "2"},
      {"renamed, two Ints", nullptr, nullptr, packedList("ArrayList", "Int", {7, 8}), "1"},
      {"a full name added", "_fullName", &firstName, packedList("ArrayList", "Int", {7}), "0"},
      {"an (Int) constructor registered", "register", nullptr, packedList("ArrayList", "Int", {7}), "2"},
      {"and asked again", nullptr, nullptr, packedList("ArrayList", "Int", {9}), "2"},
      {"nine Ints, past the unboxed arguments", nullptr, nullptr,
       packedList("ArrayList", "Int", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
       noMatch + firstName + "' matching argument types (Int, Int, Int, Int, Int, Int, Int, Int, Int)"},
      {"the full name rewritten", "_fullName", &secondName, packedList("ArrayList", "Int", {7, 8}), "1"},
  };
  for (const Step &step : steps) {
    if (step.value != nullptr) {
      Zolv_setField_ptr(type, step.field, text(step.value->c_str()));
    } else if (step.field != nullptr) {
      // The constructor goes to the first type, which _fullName selects by the time this step
      // runs. Index 2 follows its two existing constructors.
      Reflection_registerConstructor(firstName.c_str(), 1);
      Reflection_registerConstructorParameter(firstName.c_str(), 2, "p0", "Int");
      Reflection_registerConstructorArity(firstName.c_str(), 2, 1, 1);
    }
    EXPECT_EQ(chosenConstructor(type, step.arguments), step.expected) << step.label;
  }
}

TEST(ConstructorSelectionTest, VariadicConstructors) {
  // (Int, Array<String>) with a minimum of 1 and an unbounded maximum.
  const std::vector<SelectionShape> variadicOnly = {{{"Int", "Array<String>"}, 1, -1}};
  // The fixed parameter takes the Int, and the three texts are matched one by one against the
  // element type String.
  void *four = list("ArrayList", {boxed("Int", 1), text("a"), text("b"), text("c")});
  EXPECT_EQ(chosenConstructor(selectionTypeWith(variadicOnly), four), "0");
  EXPECT_EQ(chosenConstructor(selectionTypeWith(variadicOnly), list("ArrayList", {boxed("Int", 1)})), "0");
  std::string name;
  void *type = selectionTypeWith(variadicOnly, &name);
  // One variadic element of the wrong type, here the Int in third place, rules the constructor
  // out.
  EXPECT_EQ(chosenConstructor(type, list("ArrayList", {boxed("Int", 1), text("a"), boxed("Int", 2)})),
            "TypeError: No constructor found for type '" + name + "' matching argument types (Int, String, Int)");
  // Without angle brackets the variadic elements are Objects.
  EXPECT_EQ(chosenConstructor(selectionTypeWith({{{"Int", "Object[]"}, 1, -1}}),
                   list("ArrayList", {boxed("Int", 1), boxed("Int", 2)})),
            "0");
  // The variadic one loses a point against an equal fixed one:
  // (Int, String) scores 4 + 100 + 100, the variadic 100 + 100 - 1.
  EXPECT_EQ(chosenConstructor(selectionTypeWith({{{"Int", "Array<String>"}, 1, -1}, {{"Int", "String"}, 2, 2}}),
                   list("ArrayList", {boxed("Int", 1), text("a")})),
            "1");
  // Against (Int, String, Int) taking two arguments (100 + 100, no exact
  // count) only the lost point keeps the variadic one (199) from a tie.
  EXPECT_EQ(chosenConstructor(selectionTypeWith({{{"Int", "Array<String>"}, 1, -1}, {{"Int", "String", "Int"}, 2, 3}}),
                   list("ArrayList", {boxed("Int", 1), text("a")})),
            "1");
  // A variadic constructor without parameters takes nothing.
  EXPECT_EQ(chosenConstructor(selectionTypeWith({{{}, 0, -1}, {{}, 0, 0}}), nullptr), "1");
}

TEST(ConstructorSelectionTest, FailuresBeforeScoring) {
  // The null type is what gets reported, although the arguments are null too; null arguments on
  // their own mean an empty call.
  EXPECT_EQ(chosenConstructor(nullptr, nullptr), "TypeError: Cannot resolve a constructor on a null Type descriptor");
  void *type = selectionTypeWith({{{}, 0, 0}});
  EXPECT_EQ(chosenConstructor(type, text("x")), "TypeError: Invocable arguments must be provided as Object[] (got String)");
  // An error already pending is left as it is.
  clearPendingError();
  Zolv_raise("ValueError", "earlier");
  // Called directly, because chosenConstructor would clear the pending error first. The type has a
  // constructor for an empty call, so the -1 comes from the error and not from a miss.
  EXPECT_EQ(zolv_Type__resolveConstructorIndex(type, nullptr), -1);
  EXPECT_STREQ(Zolv_lastErrorMessage(), "earlier");
  clearPendingError();
  // A type with neither name is looked up under the empty name.
  void *nameless = Zolv_allocObject("Type");
  EXPECT_EQ(chosenConstructor(nameless, nullptr), "TypeError: No constructor found for type '' matching argument types ()");
}

} // namespace
} // namespace zolv::runtime::testing
