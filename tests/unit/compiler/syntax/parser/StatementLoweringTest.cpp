// Assignment lowering (member assignments through a temporary, "@=", the
// operator predicates, temporaries, indexed targets), the element type of
// lists declared from an empty list literal, the facts a first assignment
// records, and names that shadow a static member of Application.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/syntax/ApplicationMembers.h"
#include "compiler/syntax/AssignmentLowering.h"
#include "compiler/syntax/CollectionRefinement.h"

#include <gtest/gtest.h>

#include <utility>

namespace zolv::compiler::test {
namespace {

// Feeds short sources to the parser and compares the statement dump, the scope's records and the
// logged typing questions with expected values. Typing and class loading are answered by doubles
// that stand outside the parser, so they must be installed before a parse starts: SetUp installs
// the built-in types, and useTypes installs a test's own answers in their place. A parser from
// parsed() or parserOver() carries both the tree and, through root->context, the scope to query.
// Some tests skip the whole-file parse and call the lowering helpers directly on hand-made tokens.
class StatementLoweringTest : public ::testing::Test {
protected:
  // Runs before each test, so typing answers that useTypes installed for one test do not decide
  // the outcome of the next.
  void SetUp() override { useBuiltinTypes(); }
};

// The builtin types of useBuiltinTypes plus the given typing answers.
void useTypes(const std::map<std::string, std::string> &expressionTypes,
              const std::map<std::string, std::string> &functionSignatures = {}) {
  // Built from scratch on each call, so answers from an earlier call are not merged in. Widget is
  // not among the loadable classes; cases that end up with that type get it from expressionTypes
  // or from the constructor call itself.
  testing::ParserDoubles doubles;
  doubles.loadableClasses = {"Int", "String", "Object", "Void", "Boolean", "Double"};
  doubles.expressionTypes = expressionTypes;
  doubles.functionSignatures = functionSignatures;
  testing::setParserDoubles(doubles);
}

// Parses the whole source and hands back the parser even when the parse failed. The failure is
// recorded without stopping the test, so a caller's later checks may then run on a partial tree.
std::unique_ptr<TreeGenerator> parsed(const std::string &source) {
  auto parser = parserOver(source);
  const auto error = parseFile(*parser);
  EXPECT_FALSE(error.has_value()) << source << ": " << (error ? error->message + " " + error->where() : "");
  return parser;
}

TEST_F(StatementLoweringTest, AssignmentOperatorPredicates) {
  struct Case {
    TokenTypes type;
    const char *text;
    bool assignment;
    bool compound;
  };
  // Both the token type and the exact text count. "==" and "<=" end in "=" without assigning, so a
  // test of the last character would accept too much, and an identifier token spelled "=" is
  // refused for its type. Plain "=" is the one assignment here that is not compound.
  const Case cases[] = {
      {TokenTypes::OPERATOR, "=", true, false},   {TokenTypes::OPERATOR, "|=", true, true},
      {TokenTypes::OPERATOR, "//=", true, true},  {TokenTypes::OPERATOR, "@=", true, true},
      {TokenTypes::OPERATOR, ">>=", true, true},  {TokenTypes::OPERATOR, "==", false, false},
      {TokenTypes::OPERATOR, "<=", false, false}, {TokenTypes::OPERATOR, "++", false, false},
      {TokenTypes::IDENTIFIER, "=", false, false},
  };
  for (const Case &c : cases) {
    const TokenPtr token = makeToken(nullptr, c.type, c.text, 1, 1);
    EXPECT_EQ(isAssignmentOperator(token), c.assignment) << c.text;
    EXPECT_EQ(isCompoundAssignmentOperator(token), c.compound) << c.text;
  }
  // A missing token is answered with false, so callers may ask about the next token without a null
  // check of their own.
  EXPECT_FALSE(isAssignmentOperator(nullptr));
  EXPECT_FALSE(isCompoundAssignmentOperator(nullptr));
}

TEST_F(StatementLoweringTest, MemberAssignmentsOfComputedObjects) {
  struct Case {
    const char *source;
    const char *dump;
  };
  // "f().m @= b" shows why the temporary is needed: the target appears on both sides of the
  // lowered assignment, and without it f() would be called twice. Increments take the same path,
  // with "f().x++" first becoming "+= 1" on the temporary. A lowered statement yields two
  // statements, the declaration and then the assignment, and that order matters because the second
  // reads the first.
  const Case cases[] = {
      // The object is evaluated once, into the temporary.
      {"(a.b).c += 2\n", "var __zolv_member_assign_tmp_0 as auto = a.b\n__zolv_member_assign_tmp_0.c += 2\n"},
      {"f().x = 1\n", "var __zolv_member_assign_tmp_0 as auto = f()\n__zolv_member_assign_tmp_0.x = 1\n"},
      {"f().x++\n", "var __zolv_member_assign_tmp_0 as auto = f()\n__zolv_member_assign_tmp_0.x += 1\n"},
      {"f().x--\n", "var __zolv_member_assign_tmp_0 as auto = f()\n__zolv_member_assign_tmp_0.x -= 1\n"},
      {"f().m @= b\n",
       "var __zolv_member_assign_tmp_0 as auto = f()\n"
       "__zolv_member_assign_tmp_0.m = (@ __zolv_member_assign_tmp_0.m b)\n"},
      // One counter for the file; a name the program declares is skipped.
      {"__zolv_member_assign_tmp_0 = 5\nf().x = 1\ng().y = 2\n",
       "var __zolv_member_assign_tmp_0 as auto = 5\n"
       "var __zolv_member_assign_tmp_1 as auto = f()\n__zolv_member_assign_tmp_1.x = 1\n"
       "var __zolv_member_assign_tmp_2 as auto = g()\n__zolv_member_assign_tmp_2.y = 2\n"},
      // Other shapes stay as they are.
      {"f()[0] = 1\n", "(= ([] f() 0) 1)\n"},
      {"f().items[0] += 1\n", "(+= ([] (. f() items) 0) 1)\n"},
      {"f().x + 1\n", "(+ (. f() x) 1)\n"},
      {"x = 1\nx++\n", "var x as auto = 1\n(++:post x)\n"},
      // "@=" on a plain variable is spelled out by the assignment parser.
      {"x = 1\nx @= m\n", "var x as auto = 1\nx = (@ x m)\n"},
  };
  for (const Case &c : cases) {
    // A new parser for each case starts the temporary counter at 0 again, which is why most
    // expected dumps can use the suffix 0.
    auto parser = parsed(c.source);
    EXPECT_EQ(describeStatements(parser->root), c.dump) << c.source;
  }
  // The temporary is auto-typed in the block's scope; both statements stand at the statement's first token.
  auto parser = parsed("def f():\n    g().x = 1\n");
  // The function's body statements are its direct children, and its context is the scope of that
  // body.
  const auto function = parser->root->children.front();
  ASSERT_EQ(function->children.size(), 2u);
  // Asks the function's own scope and not an enclosing one: a temporary declared at file level
  // would fail here.
  EXPECT_TRUE(function->context->isDeclaredInThisScope("__zolv_member_assign_tmp_0"));
  EXPECT_TRUE(function->context->isAutoTypedVariable("__zolv_member_assign_tmp_0"));
  for (const auto &statement : function->children) {
    EXPECT_EQ(statement->token->text, "g");
    EXPECT_EQ(statement->token->line, 2);
    EXPECT_EQ(statement->token->column, 5);
  }
}

TEST_F(StatementLoweringTest, MatrixMultiplyExpansionAndTemporaries) {
  auto parser = parserOver("");
  auto scope = parser->root->context;
  const TokenPtr reference = makeToken(parser->tokenizer.get(), TokenTypes::OPERATOR, "@=", 7, 3);
  reference->setSourceName("m.zv");
  auto value = std::make_shared<ValueExpressionNode>(scope, makeToken(nullptr, TokenTypes::IDENTIFIER, "v", 9, 3));
  // For an operator other than "@=" the helper is a pass-through: it returns the same operator
  // text and the very same value node, not a rebuilt one.
  auto [plainOperator, plainValue] = expandMatrixMultiplyAssignment("t", "+=", reference, value, scope);
  EXPECT_EQ(plainOperator, "+=");
  EXPECT_EQ(plainValue, value);
  // "t.m @= v" becomes "=" with the product of the old target and the value. The target is passed
  // as text, so "t.m" appears in the tree as a single name and not as a member access.
  auto [operatorText, product] = expandMatrixMultiplyAssignment("t.m", "@=", reference, value, scope);
  EXPECT_EQ(operatorText, "=");
  EXPECT_EQ(describeTree(product), "(@ t.m v)");
  // The product and its left operand are made up, and both take line, column and source name from
  // the operator token. The value's own column, 9, must not show up here.
  for (const TokenPtr &token : {product->token, product->children.front()->token}) {
    EXPECT_EQ(token->line, 3);
    EXPECT_EQ(token->column, 7);
    EXPECT_EQ(token->sourceName, reference->sourceName);
  }

  // With tmp_0 and tmp_1 taken, the counter steps over 0 and 1, returns tmp_2 and stands at 3.
  // Without a scope there is nothing to compare with, so the next call returns tmp_3 at once and
  // leaves the counter at 4. The names differ because the counter moves on, not because the helper
  // declares what it returns.
  scope->declareVariable("tmp_0", "Int");
  scope->declareVariable("tmp_1", "Int");
  EXPECT_EQ(freshTemporaryName(*parser, "tmp_", scope), "tmp_2");
  EXPECT_EQ(freshTemporaryName(*parser, "tmp_", nullptr), "tmp_3");
  EXPECT_EQ(parser->temporaryCounter, 4u);
}

TEST_F(StatementLoweringTest, IndexedTargetExpressions) {
  auto parser = parserOver("i + 1\nj\n");
  auto scope = parser->root->context;
  std::vector<TokenRun> runs(2);
  // Each source line supplies the tokens of one index, so the two runs stand for a[i + 1][j].
  // Reading stops at the line end without consuming it, so it has to be stepped over before the
  // second run can be read.
  parser->readExpressionTokens(runs[0], nullptr);
  parser->tokenizer->nextToken();  // the line end
  parser->readExpressionTokens(runs[1], nullptr);
  const TokenPtr base = makeToken(parser->tokenizer.get(), TokenTypes::IDENTIFIER, "a", 5, 2);
  IndexedTarget target(*parser, base, runs, scope);

  // The argument is the number of runs to apply: with 0 the chain is just the base name, while the
  // full chain nests one index operation for each run, the first run innermost.
  EXPECT_EQ(describeTree(target.buildIndexChain(0)), "a");
  EXPECT_EQ(describeTree(target.buildFullIndexChain()), "([] ([] a (+ i 1)) j)");
  // Without temporaries: the chain of all runs but the last, indexed by the last; each run is built anew.
  EXPECT_EQ(describeTree(target.buildIndexedElement()), "([] ([] a (+ i 1)) j)");
  EXPECT_EQ(describeTree(target.buildIndexedElement()), "([] ([] a (+ i 1)) j)");
  // Once both names are set, the element is a single index operation on the temporaries. Neither
  // a[i + 1] nor j occurs in it any more, so reading and writing through such elements does not
  // evaluate the original expressions again.
  target.baseTemporary = "__zolv_index_base_tmp_0";
  target.indexTemporary = "__zolv_index_tmp_1";
  const auto element = target.buildIndexedElement();
  EXPECT_EQ(describeTree(element), "([] __zolv_index_base_tmp_0 __zolv_index_tmp_1)");
  EXPECT_EQ(element->token->line, 2);
  EXPECT_EQ(element->children.front()->token->column, 5);
  EXPECT_EQ(element->context, scope);

  // The call returns the token it was given, and a null token is passed through without being
  // added, so two calls leave one entry in the run.
  TokenRun collected;
  EXPECT_EQ(appendTokenCopy(collected, base), base);
  EXPECT_EQ(appendTokenCopy(collected, nullptr), nullptr);
  EXPECT_EQ(collected.size(), 1u);
}

TEST_F(StatementLoweringTest, EmptyListLiterals) {
  struct Case {
    const char *expression;
    bool empty;
  };
  // The empty literal is lowered to a call of __zolv_list_literal__ without arguments. "f()"
  // therefore checks that a call without arguments is not enough, and "()" that empty brackets of
  // another kind do not count.
  const Case cases[] = {{"[]", true}, {"[1]", false}, {"[x for x in xs]", false}, {"f()", false}, {"()", false}};
  for (const Case &c : cases) {
    auto parser = parserOver(c.expression);
    TokenRun run;
    parser->readExpressionTokens(run, nullptr);
    EXPECT_EQ(isEmptyListLiteral(parser->parseExpression(parser->root->context, run)), c.empty) << c.expression;
  }
  EXPECT_FALSE(isEmptyListLiteral(nullptr));
}

TEST_F(StatementLoweringTest, ListElementTypeFromTheFirstAppend) {
  struct Case {
    const char *declaredType;  // what typing answers for the empty list literal
    const char *statements;    // after "items = []"
    const char *expected;      // the type of items afterwards
  };
  // Refinement replaces an open element type, which may be written as Object, as zolv.Object, in
  // the "__T_" spelling or left out, with the type of the appended value, and qualifies the list
  // class with zolv.collections. The first call decides: after add(1), appending "s" leaves
  // ArrayList<Int>. An element type that is already specific stays, as do the types for an
  // argument that typing cannot answer or calls Void.
  const Case cases[] = {
      {"ArrayList<Object>", "items.append(1)\n", "zolv.collections.ArrayList<Int>"},
      {"ArrayList<Object>", "items.add(1)\nitems.append(\"s\")\n", "zolv.collections.ArrayList<Int>"},
      {"List<zolv.Object>", "items.append(\"s\")\n", "zolv.collections.List<String>"},
      {"LinkedList", "items.append(2.5)\n", "zolv.collections.LinkedList<Double>"},
      {"ArrayList__T_zolv_Object", "items.append(1)\n", "zolv.collections.ArrayList<Int>"},
      // A constructor call that typing cannot answer names its class.
      {"ArrayList<Object>", "items.append(Widget())\n", "zolv.collections.ArrayList<Widget>"},
      // Nothing changes for any other shape.
      {"ArrayList<Object>", "items.append(1, 2)\n", "ArrayList<Object>"},
      {"ArrayList<Object>", "items.push(1)\n", "ArrayList<Object>"},
      {"ArrayList<Object>", "items.first.append(1)\n", "ArrayList<Object>"},
      {"ArrayList<Object>", "items.append(make())\n", "ArrayList<Object>"},
      {"ArrayList<Object>", "items.append(nothing())\n", "ArrayList<Object>"},
      {"ArrayList<String>", "items.append(1)\n", "ArrayList<String>"},
      {"ArrayList__T_Int", "items.append(\"s\")\n", "ArrayList__T_Int"},
      {"HashSet<Object>", "items.append(1)\n", "HashSet<Object>"},
  };
  for (const Case &c : cases) {
    // The answers must be in place before the parse, because the list literal is typed when items
    // is declared, ahead of the append that refines it.
    useTypes({{"__zolv_list_literal__", c.declaredType}, {"nothing", "Void"}});
    auto parser = parsed(std::string("items = []\n") + c.statements);
    EXPECT_EQ(parser->root->context->variableType("items"), c.expected) << c.declaredType << " " << c.statements;
  }
  // Only a variable declared from an empty list literal is refined.
  useTypes({{"make", "ArrayList<Object>"}});
  // The declared type and the append match the first case of the table; only the origin of the
  // value differs. The parser goes by the scope's empty-literal mark, not by the type
  // ArrayList<Object>.
  auto parser = parsed("items = make()\nitems.append(1)\n");
  EXPECT_EQ(parser->root->context->variableType("items"), "ArrayList<Object>");
  EXPECT_FALSE(parser->root->context->isEmptyListLiteralVariable("items"));
}

TEST_F(StatementLoweringTest, FirstAssignmentRecordsWhatTypingKnows) {
  useTypes({{"Widget", "Widget"}, {"__zolv_list_literal__", "ArrayList<Object>"}}, {{"h", "Int|String"}});
  auto parser = parsed(
      "w = Widget()\n"
      "n = 1\n"
      "items = []\n"
      "f = lambda x, y: x + y\n"
      "g as Object = h\n"
      "c as atomic = h\n"
      "k = f\n"
      "k = 1\n");
  // The dump shows the declared types only: "c as atomic" prints as auto, and k is declared once
  // and then assigned. Initializer types and function signatures do not appear in it, so they are
  // read from the scope below.
  EXPECT_EQ(describeStatements(parser->root),
            "var w as Widget = Widget()\n"
            "var n as auto = 1\n"
            "var items as ArrayList<Object> = __zolv_list_literal__()\n"
            "var f as auto = __zolv_lambda_expr__(\"x\", \"y\", (+ x y))\n"
            "var g as Object = h\n"
            "var c as auto = h\n"
            "var k as auto = f\n"
            "k = 1\n");
  const Context &scope = *parser->root->context;
  // A class type becomes the declared type; a primitive one is only the initializer's.
  EXPECT_EQ(scope.variableType("w"), "Widget");
  EXPECT_EQ(scope.variableInitializerType("w"), "Widget");
  // A variable typed by its initializer keeps the auto-typed marker as its declared type.
  EXPECT_EQ(scope.variableType("n"), "### auto typed var ###");
  // The type of the value is stored apart from the declared one, so Int can still be found for n
  // although its declared type is only a marker.
  EXPECT_EQ(scope.variableInitializerType("n"), "Int");
  EXPECT_TRUE(scope.isEmptyListLiteralVariable("items"));
  EXPECT_FALSE(scope.isEmptyListLiteralVariable("w"));
  // Function signatures of lambdas and of values with a known signature.
  struct SignatureCase {
    const char *name;
    bool known;
    FunctionTypeParts signature;
  };
  // Each untyped lambda parameter counts as Object, and so does the result, which gives f two
  // Object parameters. The answer "Int|String" for h splits into the parameter Int and the result
  // String. Both g and c receive it from their value, whatever type they were declared with.
  const SignatureCase signatures[] = {
      {"f", true, {{"Object", "Object"}, "Object"}},
      {"g", true, {{"Int"}, "String"}},
      {"c", true, {{"Int"}, "String"}},
      {"w", false, {}},
      {"k", false, {}},  // an assignment of a value without signature removes it
  };
  for (const SignatureCase &c : signatures) {
    // A new object for each case keeps a signature found for one name from being taken for the
    // next one's. It is compared only when the lookup reports success.
    FunctionTypeParts signature;
    EXPECT_EQ(scope.variableFunctionSignature(c.name, signature), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(signature, c.signature) << c.name;
    }
  }
}

TEST_F(StatementLoweringTest, ServicesAreAskedInOrder) {
  struct Case {
    const char *source;
    std::vector<std::string> events;
  };
  // A first assignment without a type asks for the value's type and then for its signature. A
  // declared type makes the first question needless, so "y as Int = f" asks only for the
  // signature, as does the second assignment to a. A constant asks neither. The extra "infer 2"
  // comes from refining xs by its append.
  const std::vector<Case> cases = {
      {"x = 1\n", {"ensure zolv.Application", "infer 1", "signature 1"}},
      {"x = []\n", {"ensure zolv.Application", "infer __zolv_list_literal__", "signature __zolv_list_literal__"}},
      {"y as Int = f\n", {"ensure zolv.Application", "signature f"}},
      {"const k = 1\n", {"ensure zolv.Application"}},
      {"xs = []\nxs.append(2)\n",
       {"ensure zolv.Application", "infer __zolv_list_literal__", "signature __zolv_list_literal__", "infer 2"}},
      {"a = 1\na = 2\n", {"ensure zolv.Application", "infer 1", "signature 1", "signature 2"}},
  };
  for (const Case &c : cases) {
    useTypes({{"__zolv_list_literal__", "ArrayList<Object>"}});
    // The returned parser can be dropped at once, since the events are kept by the doubles and not
    // by the parser.
    parsed(c.source);
    // Typing questions, and where Application is first made known.
    std::vector<std::string> events;
    bool applicationAsked = false;
    for (const std::string &event : testing::doubleEvents()) {
      // Application may be requested for several names, so only its first request is kept, at its
      // place in the order. The exchange runs only for that event, because && stops before it for
      // others. Requests for other classes are left out altogether.
      if (event == "ensure zolv.Application" && !std::exchange(applicationAsked, true)) events.push_back(event);
      if (event.starts_with("infer ") || event.starts_with("signature ")) events.push_back(event);
    }
    EXPECT_EQ(events, c.events) << c.source;
  }
}

// Application's public static members, under both of its names.
void declareApplication(Context &root, bool registered) {
  // The first flag after the result type marks a static member: true for exit, false for name. The
  // same position is used for the fields below, where args is static and state is not.
  root.declareMethod("Application", "exit", {"Int"}, "Void", true, false, {"code"}, {{}}, false, -1, false, false,
                     false, VisibilityPublic, {}, false, -1, {}, nullptr);
  root.declareMethod("Application", "name", {}, "String", false, false, {}, {}, false, -1, false, false, false,
                     VisibilityPublic, {}, false, -1, {}, nullptr);
  // Static but private, so it tells a check of visibility apart from a check of the static flag
  // alone.
  root.declareMethod("zolv.Application", "secret", {}, "String", true, false, {}, {}, false, -1, false, false, false,
                     VisibilityPrivate, {}, false, -1, {}, nullptr);
  // Generic methods are declared through a call of their own, yet pick has to be found and
  // reported like an ordinary method.
  root.declareGenericMethod("zolv.Application", "pick", "Application.zv", 1,
                            {GenericParameterEntry{"T", "", "", false}}, {"x"}, {"T"}, {{}}, "T", true, false, false,
                            -1, VisibilityPublic, {}, false, -1, {});
  root.declareField("zolv.Application", "args", "String[]", true, false, VisibilityPublic, false);
  root.declareField("Application", "state", "Int", false, false, VisibilityPublic, false);
  // Registration decides whether a lookup must first ask the class loader for Application.
  if (registered) root.registerDeclaredClass("zolv.Application");
}

TEST_F(StatementLoweringTest, NamesOfApplicationStaticMembers) {
  const std::string suffix = " and cannot be redefined";
  struct Case {
    const char *source;
    std::string message;  // empty: accepted
    const char *where;
  };
  // A method is quoted with "()" and a field without. Variables and constants are reported at
  // their name, so "const exit" gives column 7, after the keyword. For a function the token text
  // is still the name, but the position is that of "def": column 1, not 5.
  const Case cases[] = {
      {"exit = 1\n", "Variable 'exit' is ambiguous with Application.exit()" + suffix, "exit@1:1"},
      {"args as Int\n", "Variable 'args' is ambiguous with Application.args" + suffix, "args@1:1"},
      {"pick = 2\n", "Variable 'pick' is ambiguous with Application.pick()" + suffix, "pick@1:1"},
      {"const exit = 1\n", "Constant 'exit' is ambiguous with Application.exit()" + suffix, "exit@1:7"},
      {"readonly args = 2\n", "Readonly binding 'args' is ambiguous with Application.args" + suffix, "args@1:10"},
      {"def f():\n    exit = 2\n", "Variable 'exit' is ambiguous with Application.exit()" + suffix, "exit@2:5"},
      // Functions: the message points at the "def".
      {"def exit(code as Int):\n    pass\n", "Function 'exit' is ambiguous with Application.exit()" + suffix,
       "exit@1:1"},
      {"if true:\n    def args():\n        pass\n", "Function 'args' is ambiguous with Application.args" + suffix,
       "args@2:5"},
      // Instance and private members, and unknown names, may be declared.
      {"name = 1\nsecret = 2\nstate = 3\nother = 4\n", "", ""},
      {"def name():\n    pass\ndef secret():\n    pass\ndef state():\n    pass\n", "", ""},
  };
  for (const Case &c : cases) {
    // The parser is created without parsing, because the members of Application have to stand in
    // the root scope before the first statement is read.
    auto parser = parserOver(c.source);
    declareApplication(*parser->root->context, false);
    expectSyntaxOutcome(parseFile(*parser), c.message, c.where, c.source);
    // A rejected "def exit" must leave no overload behind; otherwise later calls of exit could
    // resolve to it.
    EXPECT_TRUE(parser->root->context->functionOverloads("exit").empty()) << c.source;
  }
}

TEST_F(StatementLoweringTest, ApplicationMemberKinds) {
  // The class loader is asked for Application first while it is not registered.
  for (const bool registered : {false, true}) {
    auto context = std::make_shared<Context>(nullptr);
    declareApplication(*context, registered);
    // Cleared after the declarations, so that the log holds only what the lookup itself asked for.
    testing::clearDoubleEvents();
    EXPECT_EQ(applicationMemberKind(context, "exit", nullptr), 1);
    const auto &events = testing::doubleEvents();
    // Compares two conditions: the request comes first exactly when the class is not registered.
    // With a registered class other events are still allowed.
    EXPECT_EQ(!events.empty() && events.front() == "ensure zolv.Application", !registered);
  }
  auto context = std::make_shared<Context>(nullptr);
  declareApplication(*context, true);
  struct Case {
    const char *name;
    int kind;
  };
  // Kind 1 is a static method, generic or not, and kind 2 a static field. Everything else gives 0:
  // instance and private members, the empty name, and dotted names, even "Application.exit", since
  // only a plain name can shadow a member.
  const Case cases[] = {{"exit", 1}, {"pick", 1}, {"args", 2}, {"name", 0}, {"secret", 0},
                        {"state", 0}, {"a.b", 0}, {"Application.exit", 0}, {"", 0}};
  for (const Case &c : cases) EXPECT_EQ(applicationMemberKind(context, c.name, nullptr), c.kind) << c.name;
  // Without a context there is nothing to look up, so the answer is 0, the same as for an unknown
  // name.
  EXPECT_EQ(applicationMemberKind(nullptr, "exit", nullptr), 0);
  // A null name token is accepted silently, as there is no name that could clash.
  EXPECT_NO_THROW(checkApplicationMemberRedefinition(context, nullptr, "Function"));
  // The kind passed last selects the wording: 1 adds "()" after the member's name.
  EXPECT_EQ(applicationMemberAmbiguity("Function", "exit", 1),
            "Function 'exit' is ambiguous with Application.exit() and cannot be redefined");
}

} // namespace
} // namespace zolv::compiler::test
