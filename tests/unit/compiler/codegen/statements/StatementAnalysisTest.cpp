// The raise and exit analyses, the frame and pending-check elision tests, and
// the type-name utilities of code generation.
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FrameElision.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "tests/unit/compiler/codegen/statements/StatementTestSupport.h"

namespace zolv::compiler {
namespace {

using namespace testing;

using NodeMaker = std::function<std::shared_ptr<AbstractNode>()>;

// Gives every operator double the same instruction text and the same i64 type, whatever its
// symbol. Rows built with it therefore differ in the operator text and the operands, even for "<"
// or "[]".
std::shared_ptr<OperatorExpressionNode> op(const std::string &text, std::vector<std::shared_ptr<ExpressionNode>> operands) {
  return operatorDouble(text, "add i64", "i64", std::move(operands));
}
// The spelling doubles as the key of the expression type tables and as the value name: id("x")
// carries "%x". The i64 here is the same for an Object or an array, so the language type must come
// from the tables.
std::shared_ptr<ValueExpressionNode> id(const std::string &text) { return name(text, "i64", "%" + text); }

// Gives each test a fresh generation context, a type table for the doubles and an empty scope.
// Statement nodes take the scope as a constructor argument, so the helper lambdas in the tests
// capture it.
class StatementAnalysisTest : public ::testing::Test {
protected:
  void SetUp() override {
    CodegenDoubleTables tables;
    // Keys are expression texts, not just variables: "/" gives the type of a division's result.
    // Names missing here, such as z or i, have no entry, and a row using them relies on that.
    tables.expressionTypes = {{"x", "Int"}, {"y", "Int"}, {"o", "Object"}, {"xs", "Int[]"}, {"ss", "String[]"},
                              {"fs", "zolv.collections.Array<Double>"}, {"/", "Int"}};
    setCodegenDoubles(tables);
    // The current context is a plain pointer to a fixture member, so it must be set before an
    // analysis runs and cleared again in TearDown.
    setCurrentILGenContext(&context);
  }
  // Clears the pointer before the fixture and its context are destroyed; otherwise the next test
  // could see a dangling one.
  void TearDown() override { setCurrentILGenContext(nullptr); }
  // Declared before the context, which is built with its address. Members are constructed in
  // declaration order and destroyed in reverse, so the stream outlives its user.
  std::ostringstream sink;
  ILGenContext context{&sink};
  std::shared_ptr<Context> scope = std::make_shared<Context>(nullptr);
};

// Covers expressions whose evaluation can leave an error pending. Operand types matter as much as
// the operator: x + 1 on Int cannot raise, x + o with an Object can, and a call nested in an
// operand makes the whole expression raise.
TEST_F(StatementAnalysisTest, WhichExpressionsMayRaise) {
  struct Case {
    const char *name;
    NodeMaker node;
    bool mayRaise;
  };
  // Rows come in near pairs that differ in one property. For example, xs[i] on Int[] expects false
  // and ss[i] on String[] expects true, while x ** 2 expects true although both operands are
  // plain. A new rule should get a row on each side of its boundary.
  const Case cases[] = {
      {"null", [] { return nullptr; }, false},
      {"the literal 3", [] { return literal("3"); }, false},
      {"the keyword null", [] { return literal("null", "i8*"); }, false},
      {"the keyword this", [] { return valueDouble(TokenTypes::KEYWORD, "this", "i8*", "%this"); }, true},
      {"a plain name", [] { return id("x"); }, false},
      {"a dotted name", [] { return id("a.b"); }, true},
      {"x + 1", [] { return op("+", {id("x"), literal("1")}); }, false},
      {"x + f()", [] { return op("+", {id("x"), callDouble("f", "i64")}); }, true},
      {"x + o with an Object (its operator method)", [] { return op("+", {id("x"), id("o")}); }, true},
      {"o == o of two objects", [] { return op("==", {id("o"), id("o")}); }, true},
      {"xs * xs of two arrays", [] { return op("*", {id("xs"), id("xs")}); }, true},
      {"x < y of two Int names", [] { return op("<", {id("x"), id("y")}); }, false},
      {"x ** 2", [] { return op("**", {id("x"), literal("2")}); }, true},
      {"a call", [] { return callDouble("f", "i64"); }, true},
      {"x / y of two Int names", [] { return op("/", {id("x"), id("y")}); }, false},
      {"x / o with an Object", [] { return op("/", {id("x"), id("o")}); }, true},
      {"xs[i] of an Int array", [] { return op("[]", {id("xs"), id("i")}); }, false},
      {"ss[i] of a String array", [] { return op("[]", {id("ss"), id("i")}); }, true},
      {"fs[i] of an Array<Double>", [] { return op("[]", {id("fs"), id("i")}); }, false},
      {"++ of a plain name", [] { return op("++", {id("z")}); }, false},
      {"++ of a dotted name", [] { return op("++", {id("a.z")}); }, true},
  };
  // The first row passes a null node, so the analysis must accept null and answer false. EXPECT_EQ
  // carries on after a mismatch, and the streamed name tells which row failed.
  for (const Case &c : cases) EXPECT_EQ(expressionMayRaise(c.node()), c.mayRaise) << c.name;
}

// Asks whether a test for a pending error must follow a statement. This differs from whether the
// statement contains a call: return f() expects false, while x = f() expects true.
TEST_F(StatementAnalysisTest, WhichStatementsNeedAPendingErrorTest) {
  // The compound assignments need a declared target with a storage type: i is an i64 and s an i8*
  // pointer. That difference is what separates i += 1, expected false, from s += t, expected true.
  context.declareLocal("i", "i64", "%i", "i32", false);
  context.declareLocal("s", "i8*", "%s", "", false);
  auto indexed = [this](std::shared_ptr<ExpressionNode> target, std::shared_ptr<ExpressionNode> index,
                        std::shared_ptr<ExpressionNode> value) {
    // The target and index are constructor arguments, but the assigned value is attached as a
    // child, so the analysis has to look in both places. The rows xs[f()] = 1 and xs[i] = f()
    // cover one place each.
    auto node = std::make_shared<IndexedAssignmentNode>(std::move(target), std::move(index), "=", scope, keyword("["));
    node->addChild(std::move(value));
    return node;
  };
  // The parameter op hides the file's op() function inside this lambda. A null value leaves the
  // node without children, which is the form the i++ row uses.
  auto assignment = [this](const char *target, const char *op, std::shared_ptr<ExpressionNode> value) {
    auto node = std::make_shared<AssignmentNode>(target, op, scope, keyword(target));
    if (value) node->addChild(std::move(value));
    return node;
  };
  struct Case {
    const char *name;
    NodeMaker node;
    bool needsTest;
  };
  // An if counts its condition but not its body, whereas a while counts a call in its body too. In
  // a block, a call placed after a return does not count. For indexed stores the element type
  // decides: storing f() expects true for Int[] and false for String[].
  const Case cases[] = {
      {"i += 1 on an Int local", [&] { return assignment("i", "+=", literal("1")); }, false},
      {"i += f()", [&] { return assignment("i", "+=", callDouble("f", "i64")); }, true},
      {"s += t on a String", [&] { return assignment("s", "+=", id("t")); }, true},
      {"i++ as an assignment", [&] { return assignment("i", "++", nullptr); }, false},
      {"x = 5", [&] { return assignment("x", "=", literal("5")); }, false},
      {"x = f()", [&] { return assignment("x", "=", callDouble("f", "i64")); }, true},
      {"x //= 2", [&] { return assignment("x", "//=", literal("2")); }, true},
      {"return f()", [&] { return returnOf(scope, callDouble("f", "i64")); }, false},
      {"throw", [&] { return std::make_shared<ThrowNode>(scope, keyword("throw")); }, false},
      {"assertEquals(a, b)", [] { return callDouble("assertEquals", "void"); }, false},
      {"pass", [&] { return std::make_shared<PassNode>(scope, keyword("pass")); }, false},
      {"break", [&] { return std::make_shared<BreakNode>(scope, keyword("break")); }, false},
      {"if on a call", [&] { return ifOf(scope, callDouble("f", "i1"), {}); }, true},
      {"if on a name", [&] { return ifOf(scope, id("c"), {callDouble("f", "void")}); }, false},
      {"while whose body calls", [&] { return whileOf(scope, id("c"), {callDouble("f", "void")}); }, true},
      {"a block that returns first",
       [&] { return block("then", {returnOf(scope), callDouble("f", "void")}); }, false},
      {"an assert statement", [&] { return std::make_shared<AssertNode>(scope, keyword("assert"), "f()"); }, false},
      {"xs[i] = 1 on an Int array", [&] { return indexed(id("xs"), id("i"), literal("1")); }, false},
      {"xs[f()] = 1", [&] { return indexed(id("xs"), callDouble("f", "i64"), literal("1")); }, true},
      {"xs[i] = f()", [&] { return indexed(id("xs"), id("i"), callDouble("f", "i64")); }, true},
      {"ss[i] = f() on a String array", [&] { return indexed(id("ss"), id("i"), callDouble("f", "i8*")); }, false},
      {"o[i] = 1 on an Object", [&] { return indexed(id("o"), id("i"), literal("1")); }, true},
      {"a declaration from a call", [&] {
         auto node = std::make_shared<DeclarationNode>("d", "Int", scope, keyword("d"));
         // The initializer is the declaration's child, and this call is what makes the row expect
         // true.
         node->addChild(callDouble("f", "i64"));
         return node;
       }, true},
  };
  for (const Case &c : cases) EXPECT_EQ(statementNeedsPendingErrorCheck(c.node()), c.needsTest) << c.name;
}

// Compares two related questions: whether control can get past a statement, and whether a list is
// certain to end in a return or throw. They part on an endless loop without a return, which exits
// but does not return.
TEST_F(StatementAnalysisTest, ExitsAndReturns) {
  auto pass = [&] { return std::make_shared<PassNode>(scope, keyword("pass")); };
  auto ret = [&] { return returnOf(scope, literal("1")); };
  // The condition is the literal true, so whether the loop can be left depends on what the body
  // holds: a break makes it passable, while a return, even under an if, keeps it exiting and also
  // counts as returning.
  auto endless = [&](std::vector<std::shared_ptr<AbstractNode>> body) {
    return whileOf(scope, literal("true", "i1"), std::move(body));
  };
  using Statements = std::vector<std::shared_ptr<AbstractNode>>;
  // Builds a try with one clause per entry of catches; an empty list gives no clause and a null
  // finally gives no finally block.
  auto guarded = [&](Statements tried, std::vector<Statements> catches, std::shared_ptr<AbstractNode> finally) {
    auto node = std::make_shared<TryCatchNode>(scope, keyword("try"));
    node->setTryBlock(block("try", std::move(tried)));
    // The reference is non-const because each handler is moved into its block. The vector was
    // taken by value, so the caller's lists are not touched.
    for (Statements &handler : catches)
      node->addCatchClause("Exception", "e", block("catch", std::move(handler)), keyword("catch"));
    if (finally) node->setFinallyBlock(std::move(finally));
    return node;
  };
  struct Case {
    const char *name;
    NodeMaker node;
    bool exits;
    bool returns;
  };
  // With a try, the body and every clause must leave: {ret} with handlers {ret} and {pass} expects
  // false, because the second handler falls through. A finally that returns settles the matter
  // even when the body and handler only pass.
  const Case cases[] = {
      {"return", ret, true, true},
      {"if without else", [&] { return ifOf(scope, id("c"), {ret()}); }, false, false},
      {"if/else that both leave", [&] { return ifOf(scope, id("c"), {ret()}, block("else", {std::make_shared<ThrowNode>(scope, keyword("throw"))})); }, true, true},
      {"elif chain without final else", [&] { return ifOf(scope, id("c"), {ret()}, ifOf(scope, id("d"), {ret()})); }, false, false},
      {"while true without break or return", [&] { return endless({pass()}); }, true, false},
      {"while true with a return", [&] { return endless({ifOf(scope, id("c"), {ret()})}); }, true, true},
      {"while true with a break", [&] { return endless({std::make_shared<BreakNode>(scope, keyword("break"))}); }, false, false},
      {"a block: pass then return", [&] { return block("then", {pass(), ret()}); }, true, true},
      {"try that returns, no catch", [&] { return guarded({ret()}, {}, nullptr); }, true, true},
      {"try and catch that both return", [&] { return guarded({ret()}, {{ret()}}, nullptr); }, true, true},
      {"try that returns, a catch that does not", [&] { return guarded({ret()}, {{ret()}, {pass()}}, nullptr); }, false, false},
      {"a finally that returns", [&] { return guarded({pass()}, {{pass()}}, block("finally", {ret()})); }, true, true},
      {"a finally that does not", [&] { return guarded({pass()}, {}, block("finally", {pass()})); }, false, false},
      {"while true around a try that returns",
       [&] { return endless({guarded({pass()}, {{ret()}}, nullptr)}); }, true, true},
  };
  for (const Case &c : cases) {
    // The node is built once and given to both analyses, the second time wrapped in a one-element
    // list, so the two flags describe the same tree.
    const auto node = c.node();
    EXPECT_EQ(alwaysExits(node), c.exits) << c.name;
    EXPECT_EQ(statementsAlwaysReturnOrThrow({node}), c.returns) << c.name;
  }
  // An endless loop ends the list without returning: the missing-return test fails.
  EXPECT_FALSE(statementsAlwaysReturnOrThrow({endless({pass()}), ret()}));
  // A statement that falls through does no harm as long as a later one returns.
  EXPECT_TRUE(statementsAlwaysReturnOrThrow({pass(), ret()}));
  // An empty list falls off its end, so it does not count as returning.
  EXPECT_FALSE(statementsAlwaysReturnOrThrow({}));
}

TEST_F(StatementAnalysisTest, EvalCompileAndScriptLists) {
  // Sets the token's call mark explicitly, since the name alone must not be enough: eval with the
  // mark off is expected not to count as a use.
  auto call = [](const char *callee, bool marked) {
    auto node = callDouble(callee, "i8*");
    node->token->isCall = marked;
    return node;
  };
  // Puts the eval call inside an operand, so the search has to descend into operators as well as
  // blocks.
  auto nested = op("+", {id("x"), call("eval", true)});
  EXPECT_TRUE(usesEvalOrCompile(nested));
  EXPECT_TRUE(usesEvalOrCompile(block("then", {call("compile", true)})));
  EXPECT_FALSE(usesEvalOrCompile(call("eval", false)));
  EXPECT_TRUE(isScriptOnlyStatementList({}));
  EXPECT_TRUE(isScriptOnlyStatementList({callDouble("print", "void")}));
  EXPECT_FALSE(isScriptOnlyStatementList({nested}));
  // A function declaration rules out a script-only list even though its body is empty, while an
  // empty list and a lone print call both qualify.
  EXPECT_FALSE(isScriptOnlyStatementList(
      {functionOf("f", {}, "", [](const auto &) { return std::vector<std::shared_ptr<AbstractNode>>{}; })}));
}

// Checks which function bodies can do without a frame and which are simple returns. Neither
// property implies the other: returning a regular-expression literal is simple but not frameless,
// and returning a String name is frameless but not simple.
TEST_F(StatementAnalysisTest, FrameAndPendingCheckElision) {
  // Builds callee(n). Whether it is really a self-call depends on the name passed: the loop below
  // analyses every body as function f, so "f" recurses and "g" calls another function.
  auto self = [](const char *callee) {
    auto node = callDouble(callee, "i64");
    node->addChild(id("n"));
    return node;
  };
  CodegenDoubleTables tables;
  // These types suit the recursive body: n, + and f are Int and < is Boolean. There is no entry
  // for / or %, whose rows expect false for both flags.
  tables.expressionTypes = {{"n", "Int"}, {"+", "Int"}, {"<", "Boolean"}, {"f", "Int"}, {"s", "String"}};
  setCodegenDoubles(tables);
  struct Case {
    const char *name;
    std::function<std::vector<std::shared_ptr<AbstractNode>>()> body;
    bool frameless;
    bool simple;
  };
  const Case cases[] = {
      {"fib", [&] {
         // The recursive shape is: if n < 2 return n, then return f(n) + f(n). The argument is not
         // decreased, as nothing is executed and only the shape of the tree matters.
         return std::vector<std::shared_ptr<AbstractNode>>{
             ifOf(scope, op("<", {id("n"), literal("2")}), {returnOf(scope, id("n"))}),
             returnOf(scope, op("+", {self("f"), self("f")}))};
       }, true, true},
      {"a division", [&] { return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, op("/", {id("n"), literal("2")}))}; }, false, false},
      {"a call of another function", [&] { return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, self("g"))}; }, false, false},
      {"a call in an elif condition", [&] {
         // The call to g sits in the condition of the nested if, reachable only through the outer
         // else branch. An analysis that looked at the first condition and body alone would miss
         // it.
         return std::vector<std::shared_ptr<AbstractNode>>{ifOf(scope, id("c"), {}, ifOf(scope, self("g"), {}))};
       }, false, false},
      {"a declaration", [&] {
         return std::vector<std::shared_ptr<AbstractNode>>{std::make_shared<DeclarationNode>("d", "Int", scope, keyword("d"))};
       }, false, false},
      {"a String literal", [&] { return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, valueDouble(TokenTypes::STRING, "hi", "i8*", "%s"))}; }, true, true},
      {"a regular-expression literal", [&] { return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, valueDouble(TokenTypes::REGEX, "/x(/", "i8*", "%r"))}; }, false, true},
      {"a String name", [&] { return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope, id("s"))}; }, true, false},
      {"a bare return", [&] { return std::vector<std::shared_ptr<AbstractNode>>{returnOf(scope)}; }, true, false},
      {"an assert of a self-call", [&] {
         auto check = std::make_shared<AssertNode>(scope, keyword("assert"), "f(n)");
         // The checked expression is a child of the assert; the string given to the constructor is
         // just its text. As the child calls f itself, the body stays frameless.
         check->addChild(self("f"));
         return std::vector<std::shared_ptr<AbstractNode>>{check};
       }, true, false},
      {"a for loop with another call in its range end", [&] {
         auto loop = std::make_shared<ForNode>(scope, keyword("for"));
         loop->rangeStart = literal("0");
         // The range bounds are fields rather than children, so a walk over the children alone
         // would overlook this call to g.
         loop->rangeEnd = self("g");
         return std::vector<std::shared_ptr<AbstractNode>>{loop};
       }, false, false},
      {"a for loop over self-calls only", [&] {
         auto loop = std::make_shared<ForNode>(scope, keyword("for"));
         loop->rangeStart = literal("0");
         loop->rangeEnd = id("n");
         // A self-call in the loop body keeps the function frameless, but a loop is not a simple
         // return, so the flags differ.
         loop->addChild(self("f"));
         return std::vector<std::shared_ptr<AbstractNode>>{loop};
       }, true, false},
      {"a for loop whose body divides", [&] {
         auto loop = std::make_shared<ForNode>(scope, keyword("for"));
         // Uses the iterable form, leaving the range bounds unset, so the analysis must cope with
         // a loop that has none. The % in the body then rules out a frameless function.
         loop->iterable = id("n");
         loop->addChild(op("%", {id("n"), literal("2")}));
         return std::vector<std::shared_ptr<AbstractNode>>{loop};
       }, false, false},
      {"empty", [] { return std::vector<std::shared_ptr<AbstractNode>>{}; }, true, true},
  };
  for (const Case &c : cases) {
    const auto body = c.body();
    // The second argument names the function being compiled; without it a self-call could not be
    // told from a call of another function.
    EXPECT_EQ(isFramelessBody(body, "f"), c.frameless) << c.name;
    EXPECT_EQ(isSimpleReturnBody(body, "f"), c.simple) << c.name;
  }
}

// Checks the name helpers against dotted generic names, mangled names with a __T_ suffix and
// bracketed arrays, as one type can be spelled in these different ways.
TEST(CodegenTypeNamesTest, BaseNamesAndElementTypes) {
  struct Case {
    const char *type;
    const char *base;
    const char *stripped;
    const char *element;     // arrayElementTypeName
    const char *simple;      // elementTypeSimpleName
    bool numeric;
  };
  // Int[][] loses one bracket pair as an element type, giving Int[], but every pair as a simple
  // name, giving Int, hence numeric. Array__T_Byte__1 yields Byte, without the trailing __1.
  // ArraySync<Int> yields no element, so the base name must match Array in full rather than by
  // prefix.
  const Case cases[] = {
      {"zolv.collections.Map<K, V>", "Map", "zolv.collections.Map", "", "Map", false},
      {"zolv_collections_ArrayList__T_Int", "ArrayList", "zolv_collections_ArrayList", "", "zolv_collections_ArrayList__T_Int", false},
      {"zolv_math_NDArray__T_Double", "NDArray", "zolv_math_NDArray", "", "zolv_math_NDArray__T_Double", false},
      {"Int[][]", "Int[][]", "Int[][]", "Int[]", "Int", true},
      {"zolv.collections.Array<Double>", "Array", "zolv.collections.Array", "Double", "Array", false},
      {"Array__T_Byte__1", "Array", "Array", "Byte", "Array__T_Byte__1", false},
      {"Array__T_", "Array", "Array", "", "Array__T_", false},
      {"zolv.collections.ArraySync<Int>", "ArraySync", "zolv.collections.ArraySync", "", "ArraySync", false},
      {"zolv.Float", "Float", "zolv.Float", "", "Float", true},
      {"Char", "Char", "Char", "", "Char", false},
      {"[]", "[]", "[]", "", "", false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(genericBaseName(c.type), c.base) << c.type;
    EXPECT_EQ(stripGenericSuffix(c.type), c.stripped) << c.type;
    EXPECT_EQ(arrayElementTypeName(c.type), c.element) << c.type;
    EXPECT_EQ(elementTypeSimpleName(c.type), c.simple) << c.type;
    EXPECT_EQ(isNumericElementTypeName(c.type), c.numeric) << c.type;
  }
  EXPECT_TRUE(isNumericOrBooleanTypeName("zolv.Boolean"));
  EXPECT_FALSE(isNumericOrBooleanTypeName("CodeUnit"));
}

TEST(CodegenTypeNamesTest, SplittingQualifyingAndArguments) {
  // Dots inside angle brackets do not split, so Map<k.K, v.V> stays one part, and the empty parts
  // from the double and the trailing dot are dropped.
  EXPECT_EQ(splitQualifiedName("a..b.Map<k.K, v.V>.c."), (std::vector<std::string>{"a", "b", "Map<k.K, v.V>", "c"}));
  // The package is added to known collection names, generic or mangled. A name that already has it
  // is left alone, as are NDArray and Point, so applying the function twice does not double the
  // prefix.
  EXPECT_EQ(qualifyCollectionTypeName("List<Int>"), "zolv.collections.List<Int>");
  EXPECT_EQ(qualifyCollectionTypeName("ArrayList__T_Int"), "zolv.collections.ArrayList__T_Int");
  EXPECT_EQ(qualifyCollectionTypeName("zolv.collections.Map<A, B>"), "zolv.collections.Map<A, B>");
  EXPECT_EQ(qualifyCollectionTypeName("NDArray<Double>"), "NDArray<Double>");
  EXPECT_EQ(qualifyCollectionTypeName("Point"), "Point");
  struct Case {
    const char *type;
    const char *first;
  };
  // The comma that ends the first argument must be at the outer nesting level: Map<Map<A, B>, C>
  // gives Map<A, B>, not Map<A. Surrounding blanks and tabs are trimmed, and an empty argument,
  // missing brackets or a closing bracket before the opening one give an empty string.
  for (const Case &c : {Case{"Map<K, V>", "K"}, Case{"Map<Map<A, B>, C>", "Map<A, B>"}, Case{"F< \tT\t >", "T"},
                        Case{"X<, A>", ""}, Case{"X<>", ""}, Case{"X>a<", ""}, Case{"Plain", ""}})
    EXPECT_EQ(firstGenericArgument(c.type), c.first) << c.type;
  EXPECT_TRUE(stringVectorContains({"static", "native"}, "native"));
  EXPECT_FALSE(stringVectorContains({}, "native"));
}

}  // namespace
}  // namespace zolv::compiler
