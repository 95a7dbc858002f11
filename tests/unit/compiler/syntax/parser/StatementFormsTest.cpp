// assert, emit, throws clauses, result types from bodies, unpacking,
// brace-literal bindings, query values, and indexed and slice assignments.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/sources/InMemorySourceRegistry.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/ParserSupport.h"
#include "compiler/syntax/StatementSupport.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {


// Gives each test here the same fresh tables and an empty event log, so neither types nor events
// of an earlier test can leak into the next one. Most tests then compare dumps of parsed sources
// with expected text, or errors by message, position and kind; a few look into the nodes directly.
class StatementFormsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Tables not filled here stay empty, so no declaration check is set up to fail and names
    // outside these lists are answered by the doubles' defaults.
    testing::ParserDoubles doubles;
    doubles.loadableClasses = {"Int",         "Double",    "String",    "Object", "Boolean",
                               "ChangeEvent", "Exception", "zolv.events.EventSupport"};
    // The three members drive the emit cases: a dispatcher that names its event class, a type that
    // is no dispatcher, and a dispatcher without a type argument. A member missing from this
    // table, such as this.other, has no inferable type.
    doubles.expressionTypes = {{"this.changed", "zolv.events.EventDispatcher<ChangeEvent>"},
                               {"this.count", "Int"},
                               {"this.bare", "zolv.events.EventDispatcher"}};
    testing::setParserDoubles(doubles);
  }
};

// The part between << and >> in a dump is the asserted source text. It runs from behind the
// keyword to the end of the line, keeps a message and a trailing comment, and loses the blanks at
// the end. The file name passed to the helper decides where that text is taken from, so the three
// groups differ mainly in their name.
TEST_F(StatementFormsTest, Asserts) {
  // An interactive chunk gives the asserted text from the tokenizer's own text.
  expectStatementDumps(
      {
          {"assert ok\n", "assert ok <<ok>>\n"},
          {"assert x > 0, msg  # why \t\n", "assert (> x 0), msg <<x > 0, msg  # why>>\n"},
          {"assert f(a, b)\n", "assert f(a, b) <<f(a, b)>>\n"},
      },
      "<REPL>.zv");
  // A file's line comes from its source; a source that cannot be read gives no text.
  registerInMemorySourceText("mem/Checks.zv", "def f():\n    assert y < 2\n");
  // The name must match the one registered just above, and the registered text must equal the
  // parsed one, since the assert's line is looked up in the registered source.
  expectStatementDumps({{"def f():\n    assert y < 2\n", "def f() -> Void\n    assert (< y 2) <<y < 2>>\n"}},
                       "mem/Checks.zv");
  // The registry outlives the parser, so the entry is taken out again to keep it from reaching
  // later tests.
  removeInMemorySource("mem/Checks.zv");
  expectStatementDumps({{"assert ok\n", "assert ok\n"}}, "missing/Nowhere.zv");
  expectFileErrors({
      {"assert\n", "assert requires an expression", "assert@1:1", Syntax},
      {"assert a, b, c\n", "assert accepts one condition and one optional message", "assert@1:1", Syntax},
  });
}

// The operands of an assert from its expression. The expression builder
// gives every "," two operands, so the other counts are built here.
TEST_F(StatementFormsTest, AssertOperandsOfACommaExpression) {
  const TokenPtr assertToken = makeToken(nullptr, TokenTypes::KEYWORD, "assert", 1, 4);
  auto value = [](const char *text) -> std::shared_ptr<ExpressionNode> {
    return std::make_shared<ValueExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::IDENTIFIER, text, 8, 4));
  };
  // Attaches the operands directly and so can build a comma node with none, one or three of them.
  auto comma = [](std::vector<std::shared_ptr<ExpressionNode>> operands) -> std::shared_ptr<ExpressionNode> {
    auto node = std::make_shared<OperatorExpressionNode>(nullptr, makeToken(nullptr, TokenTypes::OPERATOR, ",", 10, 4));
    for (auto &operand : operands) node->addChild(operand);
    return node;
  };
  // One field holds both outcomes: a leading "!" marks an expected error. "ok|why" thus means two
  // operands, and "!assert ..." means the call must throw that message.
  struct Case {
    const char *label;
    std::shared_ptr<ExpressionNode> expression;
    const char *expected;  // the operands' texts joined by "|", or "!" + message
  };
  // Two messages are told apart here. A comma without exactly two operands is refused for its
  // message part, while a two-operand comma whose first operand is itself a comma is refused for
  // having more than one condition. The second shape is what "a, b, c" parses to.
  const Case cases[] = {
      {"a condition", value("ok"), "ok"},
      {"a condition and a message", comma({value("ok"), value("why")}), "ok|why"},
      {"a comma of one operand", comma({value("ok")}), "!assert accepts one optional message"},
      {"a comma of three operands", comma({value("a"), value("b"), value("c")}),
       "!assert accepts one optional message"},
      {"a comma of no operand", comma({}), "!assert accepts one optional message"},
      {"two conditions and a message", comma({comma({value("a"), value("b")}), value("c")}),
       "!assert accepts one condition and one optional message"},
  };
  for (const Case &c : cases) {
    // A new node for each case, since the operands are added as its children and would otherwise
    // pile up from case to case.
    AssertNode node(nullptr, assertToken, "");
    const auto error = errorOf([&] { addAssertOperands(node, c.expression, assertToken); });
    // No separate check for a missing or surprising error is needed. An unexpected error yields a
    // text with "!" that differs from the operand list, and a missing one yields operands that
    // differ from the "!" text.
    if (error) {
      EXPECT_EQ("!" + error->message, c.expected) << c.label;
      EXPECT_EQ(error->where(), "assert@4:1") << c.label;
      EXPECT_EQ(error->kind, Syntax) << c.label;
      continue;
    }
    std::string operands;
    // The separator is put in front of each operand but the first, so "ok" and "why" give "ok|why"
    // without a trailing bar.
    for (const auto &child : node.children) operands += (operands.empty() ? "" : "|") + child->token->text;
    EXPECT_EQ(operands, c.expected) << c.label;
  }
}

// An emit becomes a call with two arguments: the target, and a new event object built from the
// written arguments. The event class comes from the target's inferred type, so
// EventDispatcher<ChangeEvent> leads to ChangeEvent(...). Commas inside brackets, braces or nested
// calls do not separate arguments, a line break inside the parentheses does not end the statement,
// and empty arguments are dropped: (1,, 2,) gives ChangeEvent(1, 2).
TEST_F(StatementFormsTest, Emits) {
  expectStatementDumps({
      {"emit this.changed(1, [2, 3], f(4, 5), {6: 7})\n",
       "__zolv_emit_event__(this.changed, ChangeEvent(1, __zolv_list_literal__(2, 3), f(4, 5), "
       "__zolv_map_literal__(6, 7)))\n"},
      {"emit this.changed(1,\n        2)\nnext()\n", "__zolv_emit_event__(this.changed, ChangeEvent(1, 2))\nnext()\n"},
      {"emit this.changed()\n", "__zolv_emit_event__(this.changed, ChangeEvent())\n"},
      {"emit this.changed(1,, 2,)\n", "__zolv_emit_event__(this.changed, ChangeEvent(1, 2))\n"},
  });
  // Text left over behind the closing parenthesis is reported at its first token, column 21 in
  // both such rows, while the other errors point at the emit keyword. The last three rows fail on
  // the target's type and have kind Type: Int, a dispatcher without an event class, and a member
  // of unknown type.
  expectFileErrors({
      {"emit\n", "emit requires an event target", "emit@1:1", Syntax},
      {"emit this.changed\n", "emit requires constructor arguments: emit this.eventName(...) ", "emit@1:1", Syntax},
      {"emit this.changed\n(1)\n", "emit requires constructor arguments: emit this.eventName(...) ", "emit@1:1",
       Syntax},
      {"emit this.changed(1).x\n", "emit requires a single event call expression", ".@1:21", Syntax},
      {"emit this.changed(1)(2)\n", "emit requires a single event call expression", "(@1:21", Syntax},
      {"emit this.changed(1, 2\n", "emit requires a single event call expression", "emit@1:1", Syntax},
      {"emit this.count(1)\n", "emit target must be an event declaration", "emit@1:1", Type},
      {"emit this.bare(1)\n", "emit target must be an event declaration", "emit@1:1", Type},
      {"emit this.other(1)\n", "emit target must be an event declaration", "emit@1:1", Type},
  });
  // Both synthesized calls stand at the emit token and carry their argument counts.
  auto parser = parserOver("\n  \nemit this.changed(1, 2)\n");
  // Stops the test on a parse error, because the lines below reach into the first statement of the
  // tree.
  ASSERT_FALSE(parseFile(*parser).has_value());
  const auto &call = parser->root->children.front();
  EXPECT_EQ(call->token->line, 3);
  // The outer count covers the target and the event object, the inner one further down covers the
  // written arguments 1 and 2. Both are 2, but for different reasons.
  EXPECT_EQ(call->token->argumentCount, 2);
  EXPECT_TRUE(call->token->isCall);
  EXPECT_EQ(call->children.at(1)->token->argumentCount, 2);
  // The inner call has no token of its own in the source, so column 1 can come from the emit
  // keyword alone.
  EXPECT_EQ(call->children.at(1)->token->column, 1);
}

TEST_F(StatementFormsTest, ThrowsClauses) {
  // Covers the places a throws clause may stand: functions with and without a result type, methods
  // with and without parentheses, a constructor, and the get and set parts of an index operator.
  auto parser = parserOver("def f() throws IOError, io.ParseError:\n    pass\ndef g() as Int throws A[]:\n    return 1\n"
                           "class C:\n    m() throws A:\n        pass\n    n throws A:\n        pass\n"
                           "    C() throws B:\n        pass\n"
                           "    operator[](i as Int) as Int:\n        get throws D:\n            return i\n"
                           "        set throws E:\n            pass\n",
                           "C.zv");
  const auto error = parseFile(*parser);
  ASSERT_FALSE(error.has_value()) << error->message << " " << error->where();
  std::vector<std::string> entries;
  for (const ThrowsClauseEntry &entry : parser->throwsClauseEntries) {
    // An entry that lacks its scope gets a suffix and so fails the comparison below, which checks
    // type, position and scope in one text.
    entries.push_back(entry.typeName + "@" + std::to_string(entry.token->line) + ":" +
                      std::to_string(entry.token->column) + (entry.scope ? "" : " no scope"));
  }
  // Entries come in source order. A dotted name is one entry placed at its first character, and an
  // array type keeps its brackets. The type A appears twice without an error because it stands in
  // the clauses of two different methods.
  EXPECT_EQ(entries, (std::vector<std::string>{"IOError@1:16", "io.ParseError@1:25", "A[]@3:23", "A@6:16", "A@8:14",
                                                "B@10:16", "D@13:20", "E@15:20"}));
  // The end-of-file check sees them all.
  EXPECT_NE(std::find(testing::doubleEvents().begin(), testing::doubleEvents().end(), "throws 8"),
            testing::doubleEvents().end());
  // A missing type is reported at the token found in its place, so "throws A,:" points at the
  // colon in column 18. The duplicate check covers one clause and points at the second mention.
  expectFileErrors({
      {"def f() throws:\n    pass\n", "throws requires an exception type", ":@1:15", Syntax},
      {"def f() throws\n    pass\n", "throws requires an exception type", "@1:14", Syntax},
      {"def f() throws A,:\n    pass\n", "throws requires an exception type", ":@1:18", Syntax},
      {"def f() throws A B:\n    pass\n", "Expected ',' or ':' after throws type", "B@1:18", Syntax},
      {"def f() throws A, A:\n    pass\n", "Duplicate exception type in throws clause: A", "A@1:19", Syntax},
  });
}

// Functions without a written result type get one from their return statements, including those
// nested in if, try, catch and for blocks. Different types meet in Object, as with 1 and "s", and
// a value of unknown type such as g() also gives Object. A bare return next to "return 2" does not
// change Int. Returns of a nested function belong to that function, so the outer one stays Void. A
// tuple takes its type arguments from its elements.
TEST_F(StatementFormsTest, ResultTypesFromBodies) {
  expectStatementDumps({
      {"def f():\n    return 1\n", "def f() -> Int\n    return 1\n"},
      {"def f():\n    pass\n", "def f() -> Void\n    pass\n"},
      {"def f():\n    return\n", "def f() -> Void\n    return\n"},
      {"def f(a as Int):\n    if a > 0:\n        return\n    return 2\n",
       "def f(a as Int) -> Int\n    if (> a 0)\n        return\n    return 2\n"},
      {"def f(a as Int):\n    if a > 0:\n        return 1\n    else:\n        return \"s\"\n",
       "def f(a as Int) -> Object\n    if (> a 0)\n        return 1\n    else\n        return \"s\"\n"},
      {"def f():\n    try:\n        return 1.5\n    finally:\n        pass\n",
       "def f() -> Double\n    try\n        return 1.5\n    finally\n        pass\n"},
      {"def f():\n    try:\n        g()\n    catch e as Exception:\n        return \"s\"\n",
       "def f() -> String\n    try\n        g()\n    catch e as Exception\n        return \"s\"\n"},
      {"def f():\n    for i = 0 to 3:\n        return 'c'\n", "def f() -> Char\n    for i as Int = 0 to 3\n        return 'c'\n"},
      {"def f():\n    def g():\n        return 1\n    return\n",
       "def f() -> Void\n    def g() -> Int\n        return 1\n    return\n"},
      {"def f():\n    return 1, \"s\"\n", "def f() -> zolv.collections.Tuple<Int, String>\n    return (, 1 \"s\")\n"},
      {"def f():\n    return (1, \"s\")\n",
       "def f() -> zolv.collections.Tuple<Int, String>\n    return __zolv_tuple_literal__(1, \"s\")\n"},
      {"def f():\n    return (a, 2), c\n",
       "def f() -> zolv.collections.Tuple<Object, Int, Object>\n    return (, __zolv_tuple_literal__(a, 2) c)\n"},
      {"def f():\n    return g()\n", "def f() -> Object\n    return g()\n"},
  });
  // A tuple literal without elements.
  auto empty = std::make_shared<CallableExpressionNode>(
      nullptr, makeToken(nullptr, TokenTypes::IDENTIFIER, "__zolv_tuple_literal__", 1, 1));
  // An empty literal still gets the tuple name with an empty argument list, whereas no expression
  // at all gives an empty text. A missing body counts as one without a returned value, hence Void.
  EXPECT_EQ(tupleTypeText(empty), "zolv.collections.Tuple<>");
  EXPECT_EQ(tupleTypeText(nullptr), "");
  EXPECT_EQ(inferReturnTypeFromBody(nullptr), "Void");
}

// The value goes into a temporary first and each target then reads its own index, so f() is
// evaluated once however many targets there are. A target already declared is assigned, a new one
// is declared with var. The temporary's number skips names in use: with __zolv_unpack_tmp_0
// declared by the source, the next one is __zolv_unpack_tmp_1. A name followed by a brace literal
// follows the same rule of declaring or assigning.
TEST_F(StatementFormsTest, UnpackingAndBraceBindings) {
  expectStatementDumps({
      {"a, b = 1, 2\n",
       "var __zolv_unpack_tmp_0 as auto = (, 1 2)\nvar a as auto = ([] __zolv_unpack_tmp_0 0)\n"
       "var b as auto = ([] __zolv_unpack_tmp_0 1)\n"},
      {"a = 0\n__zolv_unpack_tmp_0 = 1\na, b, c = [x, y, z]\n",
       "var a as auto = 0\nvar __zolv_unpack_tmp_0 as auto = 1\n"
       "var __zolv_unpack_tmp_1 as auto = __zolv_list_literal__(x, y, z)\na = ([] __zolv_unpack_tmp_1 0)\n"
       "var b as auto = ([] __zolv_unpack_tmp_1 1)\nvar c as auto = ([] __zolv_unpack_tmp_1 2)\n"},
      // A value of unknown length is not counted.
      {"a, b = f()\n",
       "var __zolv_unpack_tmp_0 as auto = f()\nvar a as auto = ([] __zolv_unpack_tmp_0 0)\n"
       "var b as auto = ([] __zolv_unpack_tmp_0 1)\n"},
      {"m {1: 2}\n", "var m as auto = __zolv_map_literal__(1, 2)\n"},
      {"m = 0\nm {1, 2}\n", "var m as auto = 0\nm = __zolv_set_literal__(1, 2)\n"},
  });
  // A list literal shows its length while parsing, so three values for two targets are refused at
  // once.
  auto unpackError = fileError("a, b = [1, 2, 3]\n");
  ASSERT_TRUE(unpackError.has_value());
  EXPECT_EQ(unpackError->message, "Cannot unpack 3 value(s) into 2 target(s)");
  EXPECT_EQ(unpackError->kind, General);
  auto parser = parserOver("a, b = (1, 2, 3)\n");
  // Written out instead of using errorOf because the ParseError it returns has no field for the
  // exception's type name, which is checked here.
  try {
    parser->generateTree();
    // Without this line the test would pass when generateTree accepts the source.
    ADD_FAILURE() << "no error";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.errorTypeName(), "ValueException");
    EXPECT_EQ(error.message(), "Cannot unpack 3 value(s) into 2 target(s)");
  }
  // The targets are checked one by one, and the error points at the offending one, for a duplicate
  // at its second mention: column 7 in "a, b, a". The operator must be a plain "=", so both "+="
  // and a missing one are refused.
  expectFileErrors({
      {"a.b, c = 1, 2\n", "Unpacking targets must be simple variable names", "a.b@1:1", Syntax},
      {"a, 1 = 1, 2\n", "Invalid unpacking target", "1@1:4", Syntax},
      {"a, b, a = 1, 2, 3\n", "Duplicate unpacking target 'a'", "a@1:7", Syntax},
      {"a, b += 1\n", "Tuple/List unpacking expects '='", "+=@1:6", Syntax},
      {"a, b\n", "Tuple/List unpacking expects '='", "@1:4", Syntax},
  });
}

// The writes of these forms to a field written without "this" reach the
// field: an instance field through "this.", a static one through its class.
TEST_F(StatementFormsTest, FieldTargetsOfMatchUnpackingAndBraces) {
  // The tail of an assignment, appended to a target name in a method body indented by eight
  // blanks; its own indentation depends on that depth. In the dumps the lowered match reads (?: 5
  // (== (once y) 1) 6), that is the value, the test and then the default.
  const std::string matchValue = " = match y:\n            case 1:\n                5\n            default:\n                6\n";
  // In the first row x is a field and is written as this.x each time, while the unknown z becomes
  // a new variable. The second row does the same for a static field, written as C.count. In the
  // third, the local x declared in the method hides the field, so no "this." is added.
  expectStatementDumps(
      {
          {"class C:\n    x as Int = 0\n    m():\n        x" + matchValue + "        x, z = 1, 2\n        x {1}\n",
           "class C extends Object\n    field x as Int = 0\n    method m() -> Void\n"
           "        this.x = (?: 5 (== (once y) 1) 6)\n        var __zolv_unpack_tmp_0 as auto = (, 1 2)\n"
           "        this.x = ([] __zolv_unpack_tmp_0 0)\n        var z as auto = ([] __zolv_unpack_tmp_0 1)\n"
           "        this.x = __zolv_set_literal__(1)\n    constructor C() -> Void [public]\n"},
          {"class C:\n    static count as Int = 0\n    static s():\n        count = 5\n        count" + matchValue +
               "        count, w = 1, 2\n",
           "class C extends Object\n    field count as Int [static] = 0\n    method s() -> Void [static]\n"
           "        C.count = 5\n        C.count = (?: 5 (== (once y) 1) 6)\n"
           "        var __zolv_unpack_tmp_0 as auto = (, 1 2)\n        C.count = ([] __zolv_unpack_tmp_0 0)\n"
           "        var w as auto = ([] __zolv_unpack_tmp_0 1)\n    constructor C() -> Void [public]\n"},
          // A local of the same name is written instead.
          {"class C:\n    x as Int = 0\n    m():\n        x as Int = 1\n        x" + matchValue,
           "class C extends Object\n    field x as Int = 0\n    method m() -> Void\n        var x as Int = 1\n"
           "        x = (?: 5 (== (once y) 1) 6)\n    constructor C() -> Void [public]\n"},
      },
      "C.zv");
}

TEST_F(StatementFormsTest, QueryValuesReachTheQueryParser) {
  // Each form hands the block to the query parser, which reads it to its
  // "from" clause (one token: no alias) or to the manager in its header.
  const std::string fromShape = "ZQL 'from' requires a Queryable source and an alias";
  // The missing alias is deliberate: its error comes from reading the query block, so seeing it
  // shows that the form reached the query parser. The rows go through a new variable, a second
  // assignment, a member, a typed variable and a return. In the second row the block comment is
  // skipped and the manager in the header fails first, as a has no inferable type.
  expectFileErrors({
      {"x = query:\n    from a\n", fromShape, "from@2:5", Syntax},
      {"x = 1\nx = /* pick */ query (a):\n    from a\n",
       "ZQL query context must be an EntityManager (inferred type: unknown)", "a@2:23", Type},
      // A comment ends the line: a query on the next line is no value.
      {"x = 1\nx = # pick\nquery (a):\n    from a\n", "Expected an expression after '='", "=@2:3", Syntax},
      {"a.b = query:\n    from a\n", fromShape, "from@2:5", Syntax},
      {"x as Int = query:\n    from a\n", fromShape, "from@2:5", Syntax},
      {"def f():\n    return query:\n        from a\n", fromShape, "from@3:9", Syntax},
  });
}

TEST_F(StatementFormsTest, IndexedAssignments) {
  // A compound assignment reads and writes the same element, so the index is kept in a temporary
  // and evaluated once. In a[i][j] //= 2 the base a[i] gets a temporary too, and both share one
  // numbering: base 0, index 1. A plain "=" on an element needs none, and a[i]-- is lowered as
  // minus 1. When a member follows the brackets, the element itself is kept in a temporary and the
  // member is written on that.
  expectStatementDumps({
      {"a[i] = v\n", "a[i] = v\n"},
      {"a[i][j] = v\n", "([] a i)[j] = v\n"},
      {"a[i] += 2\n", "var __zolv_index_tmp_0 as auto = i\na[__zolv_index_tmp_0] = (+ ([] a __zolv_index_tmp_0) 2)\n"},
      {"a[i][j] //= 2\n",
       "var __zolv_index_base_tmp_0 as auto = ([] a i)\nvar __zolv_index_tmp_1 as auto = j\n"
       "__zolv_index_base_tmp_0[__zolv_index_tmp_1] = (// ([] __zolv_index_base_tmp_0 __zolv_index_tmp_1) 2)\n"},
      {"a[i]--\n", "var __zolv_index_tmp_0 as auto = i\na[__zolv_index_tmp_0] = (- ([] a __zolv_index_tmp_0) 1)\n"},
      {"a[f(i)].x = 5\n", "var __zolv_idx_obj_tmp_0 as auto = ([] a f(i))\n__zolv_idx_obj_tmp_0.x = 5\n"},
      {"a[i][j].x.y @= m\n",
       "var __zolv_idx_obj_tmp_0 as auto = ([] ([] a i) j)\n"
       "__zolv_idx_obj_tmp_0.x.y = (@ __zolv_idx_obj_tmp_0.x.y m)\n"},
      // No assignment after the brackets: an expression statement, nothing consumed by the look-ahead.
      {"a[i].f()\nb()\n", "(. ([] a i) f())\nb()\n"},
      {"a[i]\n", "([] a i)\n"},
      {"a[1] /* c */ = 2\n", "(= ([] a 1) 2)\n"},
      // "++" after a member is no indexed assignment, and not lowered as a member assignment either.
      {"a[i].x++\n", "(++:post (. ([] a i) x))\n"},
      // Slices: absent parts, a step, and a colon inside brackets of a part.
      {"a[1:2] = v\n", "a[1:2] = v\n"},
      {"a[:n] = v\n", "a[:n] = v\n"},
      {"a[1:] = v\n", "a[1:] = v\n"},
      {"a[::2] = v\n", "a[::2] = v\n"},
      {"a[b[1:2]:f(x)] = v\n", "a[__zolv_slice_expr__(b, 1, 2):f(x)] = v\n"},
      {"a[1:2:-1] = v\n", "a[1:2:-1] = v\n"},
  });
  // The slice flags say which parts were written.
  auto parser = parserOver("a[:2] = v\na[1::3] = w\n");
  // The two slices complement each other: a[:2] has a stop but no start or step, and a[1::3] has a
  // start and a step but no stop.
  ASSERT_FALSE(parseFile(*parser).has_value());
  const auto first = std::dynamic_pointer_cast<IndexedAssignmentNode>(parser->root->children.at(0));
  const auto second = std::dynamic_pointer_cast<IndexedAssignmentNode>(parser->root->children.at(1));
  // Both casts are checked before use, since a statement of another node type would give a null
  // pointer here.
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->isSlice);
  EXPECT_FALSE(first->hasSliceStart);
  EXPECT_TRUE(first->hasSliceStop);
  EXPECT_FALSE(first->sliceStep);
  EXPECT_TRUE(second->hasSliceStart);
  EXPECT_FALSE(second->hasSliceStop);
  EXPECT_TRUE(second->sliceStep);
  // Slices are marked by this node text in addition to the isSlice flag.
  EXPECT_EQ(first->text, "slice_assign");
  EXPECT_EQ(first->operatorText, "=");
  // Surplus parts are noticed at the closing bracket, column 10 in the first row, not at the third
  // colon. Only the compound slice has kind Type. A second bracket behind a slice is refused
  // because "=" must follow directly, and a line break inside the brackets ends the index.
  expectFileErrors({
      {"a[1:2:3:4] = v\n", "Invalid slice assignment", "]@1:10", Syntax},
      {"a[1:2] += v\n", "Compound assignment is not supported for slices", "+=@1:8", Type},
      {"a[1:2][0] = v\n", "Slice assignment expects '=' after ']'", "[@1:7", Syntax},
      {"a[1\nb] = 3\n", "Expected ']' after index", "@1:3", Syntax},
  });
}

// The member-access rewrite of the tree builder, beyond the shapes the
// expression tests build.
TEST_F(StatementFormsTest, MemberAccessChains) {
  auto token = [](TokenTypes type, const char *text, bool call = false) {
    TokenPtr t = makeToken(nullptr, type, text, 3, 2);
    t->isCall = call;
    return t;
  };
  const TokenPtr dot = token(TokenTypes::OPERATOR, ".");
  const auto left = std::make_shared<CallableExpressionNode>(nullptr, token(TokenTypes::IDENTIFIER, "f", true));
  // A dotted call: every part but the last is a plain value without the call marker.
  auto call = std::make_shared<CallableExpressionNode>(nullptr, token(TokenTypes::IDENTIFIER, "a.b", true));
  // Kept equal to the one child added next, so that the call and its token agree on the number of
  // arguments.
  call->token->argumentCount = 1;
  call->addChild(makeValueNode(nullptr, token(TokenTypes::IDENTIFIER, "x")));
  // The text "a.b" is split at its dot. The first part a is joined to f(), and the last part b is
  // joined to that result, keeping the call marker and the argument x: f().a.b(x).
  const auto chain = rewriteMemberAccessChain(nullptr, dot, left, call);
  ASSERT_TRUE(chain);
  EXPECT_EQ(describeTree(chain), "(. (. f() a) b(x))");
  // The front child of the chain is the inner "." node, and its second child is the part a.
  const auto &intermediate = chain->children.front()->children.at(1);
  // The part a comes from a token marked as a call with one argument. Its own token must drop
  // both, or it would be read as a call, yet keep the line for error positions.
  EXPECT_FALSE(intermediate->token->isCall);
  EXPECT_EQ(intermediate->token->argumentCount, 0);
  EXPECT_EQ(intermediate->token->line, 2);
  // An empty part, a conditional and another operator are left to the plain "." node.
  EXPECT_FALSE(rewriteMemberAccessChain(nullptr, dot, left, makeValueNode(nullptr, token(TokenTypes::IDENTIFIER, "a..b"))));
  // A null result means that no rewrite took place.
  EXPECT_FALSE(rewriteMemberAccessChain(
      nullptr, dot, left, std::make_shared<ConditionalExpressionNode>(nullptr, token(TokenTypes::OPERATOR, "?:"))));
  auto sum = std::make_shared<OperatorExpressionNode>(nullptr, token(TokenTypes::OPERATOR, "+"));
  sum->addChild(makeValueNode(nullptr, token(TokenTypes::IDENTIFIER, "a")));
  EXPECT_FALSE(rewriteMemberAccessChain(nullptr, dot, left, sum));
  // The same call node was rewritten above, so the refusal here is due to the missing left side
  // alone.
  EXPECT_FALSE(rewriteMemberAccessChain(nullptr, dot, nullptr, call));
}

} // namespace
} // namespace zolv::compiler::test
