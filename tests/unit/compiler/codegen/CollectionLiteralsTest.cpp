// Collection literal and primitive-list helpers: the IR travel type of an
// element, the access path a comprehension source takes by its static type,
// the storage of primitive list elements, type-argument reading, the sort
// native of a list type, and the shape errors of the marker families. Expected
// values are typed by hand, not taken from the lowering's own tables.
#include "compiler/codegen/calls/CollectionLiterals.h"
#include "compiler/codegen/declarations/PrimitiveListBuffers.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/base/CompilerException.h"
#include "NodeTestSupport.h"
#include "tests/support/ThisTreesLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zolv::compiler {
namespace {

// The lookup uses the simple name: "zolv.Float" is cut to "Float" and gives double, and
// "zolv.collections.ArrayList<Int>" is cut to "ArrayList" and gives i8*. Integers of every width
// travel as i64. Names are case sensitive, so "int" is treated as an object, as is an empty name.
TEST(CollectionLiterals, PrimitiveStorageIRTypeCutsArgumentsAndPackage) {
  struct Case {
    const char *type;
    const char *expected;
  };
  const Case cases[] = {
      {"Double", "double"},   {"Float", "double"},        {"zolv.Float", "double"}, {"Boolean", "i1"},
      {"Char", "i64"},        {"CodeUnit", "i64"},        {"Int", "i64"},           {"zolv.Int", "i64"},
      {"UInt", "i64"},        {"Long", "i64"},            {"ULong", "i64"},         {"Short", "i64"},
      {"UShort", "i64"},      {"Byte", "i64"},            {"SByte", "i64"},         {"String", "i8*"},
      {"int", "i8*"},         {"zolv.collections.ArrayList<Int>", "i8*"},           {"", "i8*"},
  };
  for (const Case &c : cases) EXPECT_EQ(primitiveStorageIRType(c.type), c.expected) << c.type;
}

// LinkedList and the Sync variants share the path of their plain family. An unknown static type,
// "Object" or empty, falls back to the ArrayList path, while a known type that is no collection,
// such as "Int" or "Exception", gives None.
TEST(CollectionLiterals, AccessPathFollowsTheStaticType) {
  struct Case {
    const char *type;
    CollectionAccessPath expected;
  };
  const Case cases[] = {
      {"zolv.collections.ArrayList<Int>", CollectionAccessPath::ArrayList},
      {"zolv.collections.LinkedList<String>", CollectionAccessPath::ArrayList},
      {"zolv.collections.ArrayListSync<Int>", CollectionAccessPath::ArrayList},
      {"zolv.collections.ImmutableList<Int>", CollectionAccessPath::ImmutableList},
      {"zolv.collections.HashSet<Int>", CollectionAccessPath::Set},
      {"zolv.collections.HashSetSync<Int>", CollectionAccessPath::Set},
      {"zolv.collections.Array<Int>", CollectionAccessPath::Array},
      {"zolv.collections.ArraySync<Int>", CollectionAccessPath::Array},
      {"zolv.collections.Tuple", CollectionAccessPath::Tuple},
      {"String", CollectionAccessPath::String},
      {"zolv.String", CollectionAccessPath::String},
      {"zolv.collections.HashMap<Int, String>", CollectionAccessPath::Map},
      {"zolv.collections.SortedMap<Int, String>", CollectionAccessPath::Map},
      {"Object", CollectionAccessPath::ArrayList},
      {"", CollectionAccessPath::ArrayList},
      {"Exception", CollectionAccessPath::None},
      {"Int", CollectionAccessPath::None},
  };
  for (const Case &c : cases) {
    // Both context arguments are null, so the type text alone decides. The enum values are
    // compared as integers so that a failure prints readable numbers.
    EXPECT_EQ(static_cast<int>(collectionAccessPathOf(c.type, nullptr, nullptr)), static_cast<int>(c.expected))
        << c.type;
  }
}

// Storage inside a list is narrower than the travel type: Int is stored as i32 but travels as i64,
// Boolean as i8 against i1, Float as float against double. The signedness flag tells apart types
// of equal width, such as Int and UInt.
TEST(PrimitiveListBuffers, ElementStorageTable) {
  struct Case {
    const char *type;
    bool known;
    const char *irType;
    bool isUnsigned, isFloating, isBoolean;
  };
  const Case cases[] = {
      {"Boolean", true, "i8", false, false, true},   {"Byte", true, "i8", true, false, false},
      {"SByte", true, "i8", false, false, false},    {"Short", true, "i16", false, false, false},
      {"UShort", true, "i16", true, false, false},   {"CodeUnit", true, "i16", true, false, false},
      {"Char", true, "i32", true, false, false},     {"Int", true, "i32", false, false, false},
      {"UInt", true, "i32", true, false, false},     {"Long", true, "i64", false, false, false},
      {"ULong", true, "i64", true, false, false},    {"Float", true, "float", false, true, false},
      {"Double", true, "double", false, true, false}, {"String", false, "", false, false, false},
      {"zolv.Int", false, "", false, false, false},
  };
  for (const Case &c : cases) {
    std::string irType;
    // The flags start true so that an expected false proves the function wrote them. This holds
    // for unknown types too: "String" returns false and must still clear all three.
    bool isUnsigned = true, isFloating = true, isBoolean = true;
    EXPECT_EQ(primitiveListElementStorage(c.type, irType, isUnsigned, isFloating, isBoolean), c.known) << c.type;
    // The IR type is compared only for known elements. "zolv.Int" counts as unknown, since this
    // lookup takes simple names and does not cut the package.
    if (c.known) EXPECT_EQ(irType, c.irType) << c.type;
    EXPECT_EQ(isUnsigned, c.isUnsigned) << c.type;
    EXPECT_EQ(isFloating, c.isFloating) << c.type;
    EXPECT_EQ(isBoolean, c.isBoolean) << c.type;
  }
}

// Type arguments are read from two spellings. In source form the first argument is taken and its
// package cut, so "NDArray<zolv.Double>" gives "Double". In a generated name the argument follows
// "__T_" and ends at the next underscore, so "ArrayList__T_UInt_x" gives "UInt".
TEST(PrimitiveListBuffers, FirstTypeArgumentAndListFamily) {
  struct Case {
    const char *type;
    const char *firstArgument;
    bool arrayListFamily;
  };
  const Case cases[] = {
      {"zolv.math.NDArray<zolv.Double>", "Double", false},
      {"Map<String, List<Int>>", "String", false},
      {"zolv.collections.ArrayList<Int>", "Int", true},
      {"ArrayListSync<Long>", "Long", true},
      {"List<Boolean>", "Boolean", true},
      {"LinkedList<Int>", "Int", false},
      {"ArrayList__T_Int", "Int", true},
      {"ArrayList__T_Int__2859a5879efe4f20", "Int", true},
      {"ArrayList__T_UInt_x", "UInt", true},
      {"NDArray", "", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(firstTypeArgumentSimpleNameFromText(c.type), c.firstArgument) << c.type;
    // The family is ArrayList, ArrayListSync, List and the generated ArrayList names. LinkedList
    // stays outside it, although the collection access path treats the two alike.
    EXPECT_EQ(isArrayListFamilyTypeName(c.type), c.arrayListFamily) << c.type;
  }
}

// The routine follows the way elements travel: integers, Char and Boolean use the i64 sort, Float
// and Double the f64 sort, and objects such as String the general one. A bare "ArrayList" with no
// element type takes the i64 sort.
TEST(PrimitiveLists, SortRoutineByElementType) {
  struct Case {
    const char *type;
    const char *routine;
  };
  const Case cases[] = {
      {"zolv.collections.ArrayList<Int>", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList<Char>", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList<Boolean>", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList", "zolv_collections_ArrayList_sortI64Fast"},
      {"ArrayList<Double>", "zolv_collections_ArrayList_sortF64Fast"},
      {"ArrayList<Float>", "zolv_collections_ArrayList_sortF64Fast"},
      {"ArrayList<String>", "zolv_collections_ArrayList_sort"},
  };
  for (const Case &c : cases) EXPECT_EQ(sortRoutineFor(c.type), c.routine) << c.type;
}


// The shape errors of the marker families, with their kind and position:
// the parser never builds these shapes, so they are reached here directly.
struct LoweringInFunction {
  // Declared before `context`, which keeps a pointer to it. Members are built in this order and
  // destroyed in reverse, so the stream outlives its user.
  std::ostringstream sink;
  ILGenContext context{&sink};
  // Lowering finds its context through a global, so building this object is all the setup a test
  // needs.
  LoweringInFunction() { setCurrentILGenContext(&context); }
  // Runs also when an exception leaves the scope, so the global never keeps pointing at a
  // destroyed context.
  ~LoweringInFunction() { setCurrentILGenContext(nullptr); }
};

std::shared_ptr<AbstractNode> integerOperand() { return makeValueNode(nullptr, testing::tokenOf(TokenTypes::INT_VALUE, "1")); }
// The token type is the point of this helper: a STRING "x" is accepted as a loop variable name,
// and an IDENTIFIER "x" is refused.
std::shared_ptr<AbstractNode> bindingOperand(TokenTypes type) {
  return makeValueNode(nullptr, testing::tokenOf(type, "x"));
}
// A node that is no expression, for the rows where an operand of the right count has the wrong
// nature.
std::shared_ptr<AbstractNode> statementOperand() { return std::make_shared<testing::FoldProbe>("statement"); }

TEST(CollectionLiterals, ShapeErrorsWithKindAndPosition) {
  using Operands = std::vector<std::shared_ptr<AbstractNode>>;
  // This holds the function and not a node, so each `one()` in the table builds a fresh operand.
  const auto one = integerOperand;
  const auto name = [] { return bindingOperand(TokenTypes::STRING); };
  const auto identifier = [] { return bindingOperand(TokenTypes::IDENTIFIER); };
  struct Case {
    const char *marker;
    Operands operands;
    const char *message;
    std::int32_t kind;
  };
  const std::int32_t syntax = CompilerException::SyntaxErrorKind;
  const std::int32_t type = CompilerException::TypeErrorKind;
  // The checks run in stages, and each row has to pass the ones before its own. A list
  // comprehension with two or five operands fails on its count; with three it gets as far as the
  // operand check and then the loop variable check. A map comprehension with four operands fails
  // on count and with five goes on. Comprehension faults are syntax errors, while a bad literal
  // entry is a type error.
  const Case cases[] = {
      {"__zolv_list_comprehension__", {one(), name()}, "Invalid list comprehension shape", syntax},
      {"__zolv_sync_list_comprehension__", {one(), name(), one(), one(), one()}, "Invalid list comprehension shape",
       syntax},
      {"__zolv_set_comprehension__", {one(), name()}, "Invalid set comprehension shape", syntax},
      {"__zolv_list_comprehension__", {one(), statementOperand(), one()}, "Invalid list comprehension", syntax},
      {"__zolv_set_comprehension__", {statementOperand(), name(), one()}, "Invalid set comprehension", syntax},
      {"__zolv_list_comprehension__", {one(), identifier(), one()}, "Invalid loop variable in list comprehension",
       syntax},
      {"__zolv_linked_list_comprehension__", {one(), name()}, "Invalid list comprehension shape", syntax},
      {"__zolv_immutable_list_comprehension__", {one(), name()}, "Invalid immutable list comprehension shape", syntax},
      {"__zolv_fixed_array_comprehension__", {one(), name(), one(), one(), one()},
       "Invalid fixed array comprehension shape", syntax},
      {"__zolv_map_comprehension__", {one(), name(), name(), one()}, "Invalid map comprehension shape", syntax},
      {"__zolv_sorted_map_comprehension__", {one(), name(), name(), statementOperand(), one()},
       "Invalid map comprehension", syntax},
      {"__zolv_map_comprehension__", {one(), identifier(), name(), one(), one()},
       "Invalid key loop variable in map comprehension", syntax},
      {"__zolv_slice_expr__", {one(), one()}, "Invalid slice expression", syntax},
      {"__zolv_slice_expr__", {statementOperand(), one(), one()}, "Slice target is required", syntax},
      {"__zolv_emit_event__", {one()}, "Invalid event emission", syntax},
      {"__zolv_tuple_literal__", {one(), statementOperand()}, "Invalid tuple literal entry", type},
      {"__zolv_set_literal__", {one(), statementOperand()}, "Invalid set literal entry", type},
      {"__zolv_list_literal__", {one(), statementOperand()}, "Invalid list literal entry", type},
      {"__zolv_fixed_array_literal__", {one(), statementOperand()}, "Invalid fixed array literal entry", type},
      {"__zolv_immutable_list_literal__", {statementOperand()}, "Invalid immutable list literal entry", type},
      {"__zolv_map_literal__", {one(), statementOperand()}, "Invalid map literal entry", type},
  };
  for (const Case &c : cases) {
    // A new context for each row, so IR left behind by a lowering that threw cannot reach the next
    // one.
    LoweringInFunction function;
    // The 7 and 3 are the column and the line, in that order. The error must carry the marker's
    // position, which the operands are not given.
    const auto node = std::make_shared<CallableExpressionNode>(nullptr, testing::tokenOf(TokenTypes::IDENTIFIER,
                                                                                         c.marker, 7, 3));
    for (const auto &operand : c.operands) node->addChild(operand);
    try {
      ILValue result;
      (void)lowerCollectionMarkerCall(*node, result);
      // Reached only if nothing was thrown. It records the failure without ending the test, so the
      // remaining rows still run.
      ADD_FAILURE() << c.marker << ": no error, expected " << c.message;
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.message(), c.message) << c.marker;
      EXPECT_EQ(error.kind(), c.kind) << c.marker << " " << c.message;
      EXPECT_EQ(error.column(), 7) << c.marker;
      EXPECT_EQ(error.line(), 3) << c.marker;
    }
  }
}

// The packed object array marker: one new Object array of the operands'
// count, each operand stored as an object in order; an operand that is no
// expression is refused at the call. The marker makes an Array, so the
// class loader must find this tree's library whatever ran before.
TEST(CollectionLiterals, PackedObjectArraysHoldEachOperand) {
  zolv::testing::useThisTreesLibrary(ZOLV_LIBRARY_DIR);
  {
    // The inner scope ends this context before the second half installs its own, so each half
    // writes to a separate sink.
    LoweringInFunction function;
    const auto node = std::make_shared<CallableExpressionNode>(
        nullptr, testing::tokenOf(TokenTypes::IDENTIFIER, "__zolv_packed_object_array__", 7, 3));
    node->addChild(integerOperand());
    node->addChild(integerOperand());
    // Goes through the node's own entry point, so the dispatch from the callable node to the
    // marker lowering is covered as well.
    const ILValue result = node->generateILValue();
    EXPECT_EQ(result.type, "i8*");
    const std::string ir = function.sink.str();
    // The expected text is built from `result.value`, which proves that the array constructed and
    // filled is the very one returned. Two operands give the length `i64 2`.
    EXPECT_NE(ir.find("call void @zolv_collections_Array_ctor(i8* " + result.value + ", i64 2)"), std::string::npos) << ir;
    // The operand's register is left open after "i8* ", because only the index and the object type
    // are fixed. Index 0 here and index 1 below show that the order is kept.
    EXPECT_NE(ir.find("@zolv_collections_Array_operator_index_eq(i8* " + result.value + ", i64 0, i8* "), std::string::npos)
        << ir;
    EXPECT_NE(ir.find("@zolv_collections_Array_operator_index_eq(i8* " + result.value + ", i64 1, i8* "), std::string::npos)
        << ir;
  }
  LoweringInFunction function;
  const auto node = std::make_shared<CallableExpressionNode>(
      nullptr, testing::tokenOf(TokenTypes::IDENTIFIER, "__zolv_packed_object_array__", 7, 3));
  node->addChild(integerOperand());
  // The first operand is valid, so the refusal must come from checking each operand and not just
  // the first.
  node->addChild(statementOperand());
  try {
    (void)node->generateILValue();
    ADD_FAILURE() << "no error for a statement operand";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Invalid packed call argument");
    EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind);
    // Column and line are those of the marker call, as in the shape errors above.
    EXPECT_EQ(error.column(), 7);
    EXPECT_EQ(error.line(), 3);
  }
}

}  // namespace
}  // namespace zolv::compiler
