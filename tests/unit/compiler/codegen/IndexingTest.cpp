// Indexing and indexed assignment: the raw storage of array elements, the
// inline array read's range test, the type-name parsers and target tests of
// indexed stores, the index conversion and the checks an indexed assignment
// makes before it writes anything. Expected texts are typed from the
// behaviour they pin down, not taken from the lowering's own tables.
#include "compiler/base/CompilerException.h"
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/declarations/IndexedTargets.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "NodeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

using testing::tokenOf;

// The lines a writer adds after the entry label, without indentation; the
// context is the thread's current one while the writer runs.
std::vector<std::string> indexLinesWrittenBy(const std::function<void(ILGenContext &)> &write) {
  // The stream is declared before the context that is given its address, and locals are destroyed
  // in reverse order, so the stream outlives the context.
  std::ostringstream out;
  ILGenContext context(&out);
  setCurrentILGenContext(&context);
  context.emitLabel("entry");
  // The label gives the writer an open block to write into, but it is not the writer's own output.
  // Taking the length after it lets substr(before) return just what the writer added.
  const std::size_t before = out.str().size();
  write(context);
  // The context is a local of this function, so the thread's pointer to it has to be cleared
  // before the return, or later code would reach a destroyed object.
  setCurrentILGenContext(nullptr);
  std::vector<std::string> lines;
  std::istringstream written(out.str().substr(before));
  for (std::string line; std::getline(written, line);) {
    // Leading spaces are cut so that expected texts need no indentation. A line that is blank or
    // holds spaces alone is dropped, so an empty result means the writer added no visible text.
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) lines.push_back(line.substr(start));
  }
  return lines;
}

// The text is looked for inside one line at a time, anywhere in it. Expected texts can therefore
// be fragments such as "icmp ult i64 3, ", which leave out register names the test can't know.
bool containsLine(const std::vector<std::string> &lines, const std::string &text) {
  for (const std::string &line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Indexing, RawElementStorageByExactName) {
  // An empty storage text means the element type has no raw form. The rows for zolv.Int and int
  // show that neither a package prefix nor another letter case is accepted. Boolean is stored as
  // i8, although a Boolean value is an i1 elsewhere in these tests.
  struct Case {
    const char *element;
    const char *storage;
  };
  const Case cases[] = {
      {"Byte", "i8"},    {"SByte", "i8"},      {"Boolean", "i8"}, {"Short", "i16"}, {"UShort", "i16"},
      {"CodeUnit", "i16"}, {"Char", "i32"},    {"Int", "i32"},    {"UInt", "i32"},  {"Long", "i64"},
      {"ULong", "i64"},  {"Float", "float"},   {"Double", "double"}, {"String", ""}, {"zolv.Int", ""},
      {"int", ""},       {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(rawElementIRType(c.element), c.storage) << c.element;
}

TEST(Indexing, IntegerLikeNamesAreExact) {
  // Char and CodeUnit count as integer-like here, while isNumericSimpleTypeName, tested further
  // down, refuses both. The two tests can't be swapped for each other.
  for (const char *name : {"Byte", "SByte", "Short", "UShort", "Int", "UInt", "Long", "ULong", "CodeUnit", "Char"}) {
    EXPECT_TRUE(isIntegerLikeTypeName(name)) << name;
  }
  for (const char *name : {"Boolean", "Double", "Float", "zolv.Int", "String", ""}) {
    EXPECT_FALSE(isIntegerLikeTypeName(name)) << name;
  }
}

TEST(Indexing, CanonicalCollectionClassByKind) {
  // Variants collapse to one class per kind: a HashMap or SortedMapSync becomes Map, and a
  // LinkedList or Generator becomes ArrayList. HashSet stays apart from Set and loses just its
  // Sync ending. A name outside the collection package, such as my.Grid, comes back unchanged.
  struct Case {
    const char *resolved;
    const char *canonical;
  };
  const Case cases[] = {
      {"zolv.collections.HashMap", "zolv.collections.Map"},
      {"zolv.collections.SortedMapSync", "zolv.collections.Map"},
      {"zolv.collections.Set", "zolv.collections.Set"},
      {"zolv.collections.HashSetSync", "zolv.collections.HashSet"},
      {"zolv.collections.LinkedList", "zolv.collections.ArrayList"},
      {"zolv.collections.Generator", "zolv.collections.ArrayList"},
      {"zolv.collections.List", "zolv.collections.List"},
      {"zolv.collections.IList", "zolv.collections.IList"},
      {"zolv.collections.ImmutableList", "zolv.collections.ImmutableList"},
      {"zolv.collections.ArraySync", "zolv.collections.Array"},
      {"zolv.collections.Tuple", "zolv.collections.Tuple"},
      {"my.Grid", "my.Grid"},
  };
  for (const Case &c : cases) EXPECT_EQ(defaultCollectionClassFor(c.resolved), c.canonical) << c.resolved;
  // The Sync ending is recognised even when type arguments follow it, so callers can pass the full
  // type text.
  EXPECT_TRUE(isFlaggedBuiltinCollectionType("zolv.collections.ArraySync<Int>"));
  EXPECT_FALSE(isFlaggedBuiltinCollectionType("zolv.collections.Array<Int>"));
}

TEST(Indexing, GenericArgumentsSplitAtTopLevelCommas) {
  // Commas split only outside nested angle brackets, so in "Map<String, List<Int>>" the first
  // comma separates two arguments and "List<Int>" stays whole. Pieces are trimmed and empty ones
  // dropped, which is why "Map<,Int>" yields one argument. When no argument list is found, base
  // still receives the whole text.
  struct Case {
    const char *type;
    bool found;
    const char *base;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"Map<String, List<Int>>", true, "Map", {"String", "List<Int>"}},
      {"Map<,Int>", true, "Map", {"Int"}},
      {"Array< Map<A, B> , C >", true, "Array", {"Map<A, B>", "C"}},
      {"Int", false, "Int", {}},
      {"Bad>x<", false, "Bad>x<", {}},
  };
  for (const Case &c : cases) {
    std::string base;
    // The vector starts with a leftover entry so that the rows expecting no arguments fail unless
    // the parser clears its output, even when it returns false.
    std::vector<std::string> arguments{"stale"};
    EXPECT_EQ(genericArgumentsOf(c.type, base, arguments), c.found) << c.type;
    EXPECT_EQ(base, c.base) << c.type;
    EXPECT_EQ(arguments, c.arguments) << c.type;
  }
}

TEST(Indexing, TargetTestsWithoutAContextReadTheNameOnly) {
  // The ArrayList__T_1a2b row shows that a name with a __T_ suffix still counts as its base class,
  // while MyArrayList shows that merely ending in ArrayList does not. Both "Int[]" and
  // "Array<Byte>" are arrays.
  struct Case {
    const char *type;
    bool arrayList;
    bool array;
    bool string;
    bool map;
  };
  const Case cases[] = {
      {"ArrayList<Int>", true, false, false, false},
      {"zolv.collections.ArrayList__T_1a2b", true, false, false, false},
      {"Int[]", false, true, false, false},
      {"Array<Byte>", false, true, false, false},
      {"String", false, false, true, false},
      {"zolv.String", false, false, true, false},
      {"MyArrayList", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(targetIsArrayList(c.type, nullptr, nullptr), c.arrayList) << c.type;
    EXPECT_EQ(targetIsArray(c.type, nullptr, nullptr), c.array) << c.type;
    EXPECT_EQ(targetIsString(c.type, nullptr, nullptr), c.string) << c.type;
    // A map needs the Context.
    EXPECT_EQ(targetIsMap(c.type, nullptr, nullptr), c.map) << c.type;
    // No row has a column for this test, because every type in the table, Array<Byte> included,
    // must be refused.
    EXPECT_FALSE(targetIsDoubleNDArray(c.type, nullptr, nullptr)) << c.type;
  }
}

TEST(Indexing, FastReadOfAConstantIndexComparesUnsigned) {
  ArrayFastIndexRequest request;
  request.array = makeILValue("i8*", "%a");
  request.index = makeILValue("i64", "3");
  // This promise from the caller is what lets the signed test and the wrap of negative indexes be
  // left out. With it, one unsigned compare of 3 against the length covers the range. Compare the
  // cached read below, which leaves the flag alone and does get a test against 0.
  request.indexKnownNonNegative = true;
  FastIndexResult result;
  const std::vector<std::string> lines = indexLinesWrittenBy([&](ILGenContext &context) {
    // The context exists only while the writer runs, so the request receives its address here and
    // must not be used for another read afterwards without a new one.
    request.ilContext = &context;
    result = emitArrayFastIndex(request, "Int");
  });
  // A fatal assertion, since the value of an unhandled result has no meaning for the checks that
  // follow.
  ASSERT_TRUE(result.handled);
  EXPECT_EQ(result.value.type, "i64");
  // No normalisation, no signed range test: one unsigned compare, then the
  // null test of the fetched data.
  EXPECT_FALSE(containsLine(lines, "select"));
  EXPECT_FALSE(containsLine(lines, "icmp sge"));
  EXPECT_FALSE(containsLine(lines, "icmp slt"));
  EXPECT_TRUE(containsLine(lines, "icmp ult i64 3, "));
  EXPECT_TRUE(containsLine(lines, "icmp ne i8* "));
  // Int elements are stored as i32 but handled as i64, so the loaded element is sign-extended.
  // Zero extension would turn a stored -1 into 4294967295.
  EXPECT_TRUE(containsLine(lines, "sext i32 "));
}

TEST(Indexing, FastReadOfACachedArrayFetchesNothing) {
  ArrayFastIndexRequest request;
  // With this flag set, the data pointer and length come from cachedArray instead of being read
  // from the array object. That is why neither fetch appears below, and no null test of fetched
  // data either.
  request.hasCachedArray = true;
  request.cachedArray.elementTypeName = "Float";
  request.cachedArray.elementIrType = "float";
  request.cachedArray.dataPointer = "%data";
  request.cachedArray.lengthValue = "%size";
  request.array = makeILValue("i8*", "%a");
  request.index = makeILValue("i64", "%i");
  FastIndexResult result;
  const std::vector<std::string> lines = indexLinesWrittenBy([&](ILGenContext &context) {
    request.ilContext = &context;
    result = emitArrayFastIndex(request, "Float");
  });
  ASSERT_TRUE(result.handled);
  EXPECT_EQ(result.value.type, "double");
  EXPECT_FALSE(containsLine(lines, "rawDataPtr"));
  EXPECT_FALSE(containsLine(lines, "rawSize"));
  EXPECT_FALSE(containsLine(lines, "icmp ne i8* "));
  // The index %i is not marked as known to be non-negative, so its sign has to be tested at run
  // time.
  EXPECT_TRUE(containsLine(lines, "icmp slt i64 %i, 0"));
  // A Float element is stored as float and widened, which is why the result type is double and not
  // the stored type.
  EXPECT_TRUE(containsLine(lines, "fpext float "));
}

TEST(Indexing, FastReadDeclinesObjectElements) {
  ArrayFastIndexRequest request;
  request.array = makeILValue("i8*", "%a");
  request.index = makeILValue("i64", "%i");
  FastIndexResult result;
  const std::vector<std::string> lines = indexLinesWrittenBy([&](ILGenContext &context) {
    request.ilContext = &context;
    // String has no raw element storage, as the first table shows, so the inline read has nothing
    // it could load directly.
    result = emitArrayFastIndex(request, "String");
  });
  EXPECT_FALSE(result.handled);
  // Declining must leave no trace: the caller still has to emit another kind of read, and half of
  // an inline read before it would stay in the output.
  EXPECT_TRUE(lines.empty());
}

TEST(Indexing, IndexConversionRefusesObjects) {
  const TokenPtr token = tokenOf(TokenTypes::OPERATOR, "[]", 4, 2);
  std::vector<std::string> lines = indexLinesWrittenBy([&](ILGenContext &) {
    // A value that is already i64 is handed back under its own name.
    EXPECT_EQ(convertIndexToInt64(makeILValue("i64", "%i"), token).value, "%i");
    // The flag is zero-extended, so true becomes index 1. A sign extension of i1 would make it -1.
    const ILValue flag = convertIndexToInt64(makeILValue("i1", "%b"), token);
    EXPECT_EQ(flag.type, "i64");
    try {
      (void)convertIndexToInt64(makeILValue("i8*", "%s"), token);
      ADD_FAILURE() << "an object index was converted";
    } catch (const CompilerException &error) {
      EXPECT_NE(std::string(error.what()).find("Index expression must be an integer"), std::string::npos);
    }
  });
  EXPECT_TRUE(containsLine(lines, "zext i1 %b to i64"));
  // A Double index is range-checked before its conversion.
  lines = indexLinesWrittenBy([&](ILGenContext &) {
    EXPECT_EQ(convertIndexToInt64(makeILValue("double", "%d"), token).type, "i64");
  });
  // In LLVM, fptosi gives a poison value when the number doesn't fit the target type, so the
  // compare is needed before a large Double can be used as an index.
  EXPECT_TRUE(containsLine(lines, "fcmp"));
  EXPECT_TRUE(containsLine(lines, "fptosi double %d to i64"));
}

TEST(Indexing, AssignmentChecksComeBeforeAnyLine) {
  const TokenPtr token = tokenOf(TokenTypes::OPERATOR, "=", 3, 7);
  const auto name = [](const char *text) {
    return std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, text));
  };
  // Each row holds a function instead of a finished node, so its node is built inside the writer,
  // while a context is current, and is used once.
  struct Case {
    const char *label;
    std::function<std::shared_ptr<IndexedAssignmentNode>()> make;
    const char *message;
    std::int32_t kind;
  };
  const Case cases[] = {
      {"null index", [&] {
         // The value child is added so that the missing index is the one thing wrong. Without it,
         // a failure could also come from the check for a value.
         auto node = std::make_shared<IndexedAssignmentNode>(name("xs"), nullptr, "=", nullptr, token);
         node->addChild(name("v"));
         return node;
       }, "Invalid indexed assignment", CompilerException::SyntaxErrorKind},
      {"no value", [&] { return std::make_shared<IndexedAssignmentNode>(name("xs"), name("i"), "=", nullptr, token); },
       "Indexed assignment requires a value", CompilerException::SyntaxErrorKind},
      {"compound", [&] {
         // Target, index and value are all present, so only the operator "+=" can be refused. This
         // is the one row whose error kind is a type error; the others are syntax errors.
         auto node = std::make_shared<IndexedAssignmentNode>(name("xs"), name("i"), "+=", nullptr, token);
         node->addChild(name("v"));
         return node;
       }, "Compound assignment not supported for indexed values", CompilerException::TypeErrorKind},
      {"value not an expression", [&] {
         // A FoldProbe is a node but not an expression, so the node does have a child and gets
         // past the check for a missing value before it is refused.
         auto node = std::make_shared<IndexedAssignmentNode>(name("xs"), name("i"), "=", nullptr, token);
         node->addChild(std::make_shared<testing::FoldProbe>("probe"));
         return node;
       }, "Indexed assignment requires an expression", CompilerException::SyntaxErrorKind},
  };
  for (const Case &c : cases) {
    // This stream is the one passed to generateILCode and is separate from the context's own
    // stream, from which the captured lines are taken.
    std::ostringstream out;
    const std::vector<std::string> lines = indexLinesWrittenBy([&](ILGenContext &) {
      try {
        c.make()->generateILCode(out);
        ADD_FAILURE() << c.label;
      } catch (const CompilerException &error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.label << ": " << error.what();
        EXPECT_EQ(error.kind(), c.kind) << c.label;
        // message() has to match exactly, while what() is only searched for the same text.
        EXPECT_EQ(error.message(), c.message) << c.label;
        EXPECT_EQ(error.line(), 7) << c.label;
        EXPECT_EQ(error.column(), 3) << c.label;
      }
    });
    // A refused assignment must leave the context's output untouched, so that no partial store is
    // left behind by a failed check.
    EXPECT_TRUE(lines.empty()) << c.label;
  }
  // A slice node has no index and passes the first check.
  auto slice = std::make_shared<IndexedAssignmentNode>(name("xs"), nullptr, nullptr, nullptr, false, false, "=", nullptr,
                                                       token);
  try {
    std::ostringstream out;
    indexLinesWrittenBy([&](ILGenContext &) { slice->generateILCode(out); });
  } catch (const CompilerException &error) {
    EXPECT_NE(std::string(error.what()).find("Indexed assignment requires a value"), std::string::npos) << error.what();
  }
}

TEST(Indexing, MapValueCastTestsObjectsOnly) {
  const TokenPtr token = tokenOf(TokenTypes::OPERATOR, "get", 2, 9);
  testing::FoldProbe node("get");
  node.token = token;
  // Two things depend on the value type. The first three rows come back as plain values, i1, i64
  // and double. Object and zolv.Object stay references and need no test, because any object
  // qualifies. Point also stays a reference, but the stored object must first be shown to be a
  // Point.
  struct Case {
    const char *valueType;
    const char *irType;
    const char *resultType;
    bool typeTest;
  };
  const Case cases[] = {
      {"Boolean", "i1", "i1", false},
      {"Int", "i64", "i64", false},
      {"Double", "double", "double", false},
      {"Object", "i8*", "i8*", false},
      {"zolv.Object", "i8*", "i8*", false},
      {"Point", "i8*", "i8*", true},
  };
  for (const Case &c : cases) {
    MapCastRequest request;
    request.valueTypeName = c.valueType;
    request.valueIRType = c.irType;
    request.node = &node;
    request.methodName = "get";
    ILValue result;
    const std::vector<std::string> lines = indexLinesWrittenBy(
        [&](ILGenContext &) { result = emitMapGetWithCast(request, makeILValue("i8*", "%found")); });
    EXPECT_EQ(result.type, c.resultType) << c.valueType;
    // Comparing with the flag checks both directions: the test and its failure branch must be
    // there for Point and must be absent in the other five rows.
    EXPECT_EQ(containsLine(lines, "@Zolv_isInstanceOf(i8* %found, "), c.typeTest) << c.valueType;
    EXPECT_EQ(containsLine(lines, "map_get_cast_fail"), c.typeTest) << c.valueType;
    // The map holds objects, so a Boolean has to be read out of the found object through the i1
    // field getter before the result can be an i1.
    if (std::string(c.valueType) == "Boolean") EXPECT_TRUE(containsLine(lines, "@Zolv_getField_i1(i8* %found"));
  }
}

TEST(Indexing, IndexListsFlattenCommasAndTupleLiterals) {
  const auto name = [](const char *text) {
    return std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, text));
  };
  // i, (j, (k, l)) written as a comma operator over a tuple literal.
  auto inner = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "__zolv_tuple_literal__"));
  // The literals are nested two deep, (j, (k, l)) under the comma, so a walker that opened just
  // one level would return the inner literal as a single element.
  inner->addChild(name("k"));
  inner->addChild(name("l"));
  auto tuple = std::make_shared<CallableExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "__zolv_tuple_literal__"));
  tuple->addChild(name("j"));
  tuple->addChild(inner);
  auto comma = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, ","));
  comma->addChild(name("i"));
  comma->addChild(tuple);
  std::vector<std::shared_ptr<ExpressionNode>> elements;
  // The walk goes left to right and opens each list in place: the comma gives i, the outer literal
  // gives j, and the inner one gives k and l. The order matters, because each position is a
  // separate index.
  flattenArgumentExpressions(comma, elements);
  std::vector<std::string> texts;
  for (const auto &element : elements) texts.push_back(element->token->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"i", "j", "k", "l"}));
  // A comma with three operands is one element; a null operand is dropped
  // by the argument walker and kept by the comma walker.
  auto three = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, ","));
  three->addChild(name("a"));
  three->addChild(name("b"));
  three->addChild(name("c"));
  // The same vector serves several calls, so it is cleared before each one to make the size count
  // that call alone.
  elements.clear();
  flattenArgumentExpressions(three, elements);
  EXPECT_EQ(elements.size(), 1u);
  auto withNull = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, ","));
  withNull->addChild(name("a"));
  // The probe is not an expression, so the walkers see this operand as null although a child node
  // is present.
  withNull->addChild(std::make_shared<testing::FoldProbe>("not an expression"));
  elements.clear();
  flattenArgumentExpressions(withNull, elements);
  EXPECT_EQ(elements.size(), 1u);
  elements.clear();
  flattenCommaOperands(withNull, elements);
  // The comma walker keeps a null in the operand's place, so positions still line up with the
  // source, and its callers must expect null entries. The assertion is fatal because the next line
  // reads index 1.
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[1], nullptr);
}

TEST(Indexing, IdentifierTargets) {
  std::string name = "unchanged";
  const auto identifier = std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "grid"));
  const auto literal = std::make_shared<ValueExpressionNode>(nullptr, tokenOf(TokenTypes::INT_VALUE, "3"));
  // The refused literal comes first, while name still holds its starting text. Run after the
  // accepted identifier, the check for an untouched output would compare against "grid".
  EXPECT_FALSE(IndexedAssignmentNode::targetIdentifierName(literal, name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(IndexedAssignmentNode::targetIdentifierName(identifier, name));
  EXPECT_EQ(name, "grid");
  // Without a Context nothing is a constant.
  EXPECT_FALSE(IndexedAssignmentNode::isConstantTarget(identifier));
}

// The small type-name tests of collection lowering. Each table holds both
// sides of the rule it pins down.
TEST(Indexing, ListFamilySimpleNames) {
  // A name belongs to the family when it is ArrayList or LinkedList, with or without Sync, and
  // then either ends or goes on with "__T_". So "ArrayList__T_" passes with nothing after the
  // marker, "ArrayList_T_Int" fails for its single underscore, and a package prefix must be
  // removed by the caller beforehand.
  struct Case {
    const char *name;
    bool family;
  };
  const Case cases[] = {
      {"ArrayList", true},           {"ArrayListSync", true},       {"LinkedList", true},
      {"LinkedListSync", true},      {"ArrayList__T_", true},       {"ArrayList__T_Int__5f2a", true},
      {"LinkedListSync__T_x", true}, {"MyArrayList", false},        {"ArrayListX", false},
      {"ArrayList_T_Int", false},    {"List", false},               {"zolv.collections.ArrayList", false},
      {"arraylist", false},          {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isArrayListOrLinkedListSimpleName(c.name), c.family) << c.name;
}

TEST(Indexing, NumericAndComplexNamesBySimpleName) {
  // The package and the type arguments are ignored, so "zolv.math.Complex<Double>" is judged as
  // Complex. What remains must match in full, which rules out ComplexNumber. No row is both
  // numeric and complex.
  struct Case {
    const char *name;
    bool numeric;
    bool complex;
  };
  const Case cases[] = {
      {"Double", true, false},        {"zolv.Float", true, false}, {"SByte", true, false},
      {"ULong", true, false},         {"Char", false, false},      {"CodeUnit", false, false},
      {"Boolean", false, false},      {"String", false, false},    {"Complex", false, true},
      {"zolv.math.Complex<Double>", false, true},                  {"ComplexNumber", false, false},
      {"", false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isNumericSimpleTypeName(c.name), c.numeric) << c.name;
    EXPECT_EQ(isComplexTypeName(c.name), c.complex) << c.name;
  }
}

TEST(Indexing, CanonicalCollectionClassAndBaseText) {
  // The two functions cut different parts. For "ArrayList__T_Int__ab12" the canonical name loses
  // everything from "__T_" on and gains the collection package, while the base text keeps the
  // whole name. For "my.Grid<Int>" the canonical name keeps the package and the base text drops
  // it. SortedMap stays itself here, whereas defaultCollectionClassFor turns that kind into Map.
  struct Case {
    const char *name;
    const char *canonical;
    const char *baseText;
  };
  const Case cases[] = {
      {"HashSet<Int>", "zolv.collections.HashSet", "HashSet"},
      {"ArrayList__T_Int__ab12", "zolv.collections.ArrayList", "ArrayList__T_Int__ab12"},
      {"SortedMap<String, List<Int>>", "zolv.collections.SortedMap", "SortedMap"},
      {"zolv.collections.Map<String, Int>", "zolv.collections.Map", "Map"},
      {"my.Grid<Int>", "my.Grid", "Grid"},
      {"__T_", "", "__T_"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(canonicalCollectionClassName(c.name), c.canonical) << c.name;
    EXPECT_EQ(genericTypeBaseText(c.name), c.baseText) << c.name;
  }
}

TEST(Indexing, RootPackagePrefix) {
  // The prefix goes only if a simple name follows it: "zolv.String" becomes "String", but
  // "zolv.io.Path" has a further package and "zolv.List<Int>" has type arguments, so both stay
  // whole. A bare "zolv." leaves an empty text, which callers have to expect.
  struct Case {
    const char *name;
    const char *stripped;
  };
  const Case cases[] = {
      {"zolv.String", "String"},   {"zolv.", ""},
      {"zolv.io.Path", "zolv.io.Path"}, {"zolv.List<Int>", "zolv.List<Int>"},
      {"zolvx.String", "zolvx.String"}, {"String", "String"},
      {"my.zolv.String", "my.zolv.String"},
  };
  for (const Case &c : cases) EXPECT_EQ(stripRootPackagePrefix(c.name), c.stripped) << c.name;
}

TEST(Indexing, GenericArgumentPiecesAreTrimmedAndNeverEmpty) {
  struct Case {
    std::string piece;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {" Int ", {"first", "Int"}},
      {"\tMap<A, B>\n", {"first", "Map<A, B>"}},
      {"   ", {"first"}},
      {"", {"first"}},
  };
  for (const Case &c : cases) {
    // The function changes its first argument, so it works on a copy, and c.piece remains
    // available for the failure message.
    std::string piece = c.piece;
    // The entry already present shows that a flush appends and leaves earlier pieces alone.
    std::vector<std::string> pieces{"first"};
    flushGenericArgument(piece, pieces);
    EXPECT_EQ(pieces, c.after) << c.piece;
    // The piece is emptied even when nothing was appended, so a parser can go on collecting the
    // next argument in the same string.
    EXPECT_TRUE(piece.empty()) << c.piece;
  }
}

TEST(Indexing, GenericMethodOwnerAndTypeOperand) {
  auto scope = std::make_shared<Context>(nullptr);
  scope->declareClass("Box", "", false, false, false);
  // The method wrap is declared on Box itself, so the lookup below has to name Box as the owner.
  scope->declareGenericMethod("Box", "wrap", "box.zv", 1, {GenericParameterEntry{"T", "", "", false}}, {"value"},
                              {"T"}, {}, "Box", true, false, false, -1, 0, {false}, false, -1, {'v'});
  const TokenPtr token = tokenOf(TokenTypes::IDENTIFIER, "Box");
  // An empty name asks nothing, with or without a Context.
  EXPECT_EQ(genericMethodOwnerOf(scope, token, "wrap", ""), "");
  EXPECT_EQ(genericMethodOwnerOf(nullptr, token, "wrap", "Box"), "");
  // The one query with a Context and a name both present, and so the one that finds an owner.
  EXPECT_EQ(genericMethodOwnerOf(scope, token, "wrap", "Box"), "Box");
  // Without a token, a Context or a name the operand is no type, and the
  // outputs stay as they were.
  struct Refused {
    TokenPtr token;
    std::shared_ptr<Context> context;
    const char *name;
  };
  // Each row takes away exactly one of the three inputs and leaves the other two valid, so every
  // refusal has a single cause.
  const Refused refused[] = {{nullptr, scope, "Box"}, {token, nullptr, "Box"}, {token, scope, ""}};
  for (const Refused &r : refused) {
    bool found = false;
    // The starting text is one that no lookup of Box would produce, so any write to the output
    // shows.
    std::string resolved = "before";
    EXPECT_FALSE(resolveTypeOperand(r.context, found, resolved, r.token, r.name)) << r.name;
    EXPECT_FALSE(found);
    EXPECT_EQ(resolved, "before");
  }
}

} // namespace
} // namespace zolv::compiler
