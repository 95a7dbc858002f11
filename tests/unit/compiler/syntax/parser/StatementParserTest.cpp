// if/elif/else, while, return, throw, assignments, variable declarations and
// const/readonly bindings.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/StatementMessages.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

using M = StatementMessages;

// Parses complete sources and compares either the statement dump or the message, place and kind of
// the error. Tables of cases go to expectStatementDumps and expectFileErrors, which create a new
// parser for each source, so no declaration carries over from one case to the next. Facts the dump
// leaves out, such as atomic, constant or the scope a name lives in, are checked by parsing again
// and asking the nodes or the root context.
class StatementParserTest : public ::testing::Test {
protected:
  void SetUp() override { useBuiltinTypes(); }
};

TEST_F(StatementParserTest, ConditionalsAndLoops) {
  expectStatementDumps({
      {"if a:\n    f()\nelif b:\n    g()\nelif c:\n    pass\nelse:\n    h()\n",
       "if a\n    f()\nelif b\n    g()\nelif c\n    pass\nelse\n    h()\n"},
      {"if a > 1 and b:\n    if c:\n        d()\n    else:\n        e()\nf()\n",
       "if (and (> a 1) b)\n    if c\n        d()\n    else\n        e()\nf()\n"},
      {"i = 0\nwhile i < n:\n    i += 1\n", "var i as auto = 0\nwhile (< i n)\n    i += 1\n"},
      {"while ready:\n    pass\n", "while ready\n    pass\n"},
  });
  // The elif chain links IfNodes through their else branches; bodies are labelled blocks.
  auto parser = parserOver("if a:\n    f()\nelif b:\n    g()\nelse:\n    h()\n");
  // A fatal check, because the lines below walk into the tree and would find no usable nodes after
  // a failed parse.
  ASSERT_FALSE(parseFile(*parser).has_value());
  const auto first = std::dynamic_pointer_cast<IfNode>(parser->root->children.front());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->children.front()->text, "then");
  // An elif is simply an IfNode in the else branch of the one before it. It shares the context of
  // the first if instead of opening a scope of its own.
  const auto second = std::dynamic_pointer_cast<IfNode>(first->elseBranch);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->context, first->context);
  ASSERT_TRUE(second->elseBranch);
  // The closing else is a labelled block and not another IfNode, which is how the end of the chain
  // can be told.
  EXPECT_EQ(second->elseBranch->text, "else");
}

TEST_F(StatementParserTest, ConditionalAndLoopErrors) {
  // A missing condition or body is reported at the keyword, a missing colon at the line end. The
  // line-end token has no text and takes the column of the last character, so "if a" gives "@1:4".
  // An else indented into the body belongs to no if and gets the general syntax error.
  expectFileErrors({
      {"if:\n    f()\n", M::ifNeedsCondition, "if@1:1", Syntax},
      {"if a\n    f()\n", M::ifNeedsColon, "@1:4", Syntax},
      {"if a:\nf()\n", M::ifNeedsBody, "if@1:1", Syntax},
      {"if a:\n    f()\nelse\n    g()\n", M::elseNeedsColon, "@3:4", Syntax},
      {"if a:\n    f()\nelse:\ng()\n", M::elseNeedsBody, "else@3:1", Syntax},
      {"if a:\n    f()\n    else:\n        g()\n", ParserMessages::syntaxError, "else@3:5", Syntax},
      {"while:\n    f()\n", M::whileNeedsCondition, "while@1:1", Syntax},
      {"while a\n", M::whileNeedsColon, "@1:7", Syntax},
      {"while a:\n", M::whileNeedsBody, "while@1:1", Syntax},
  });
}

TEST_F(StatementParserTest, ReturnAndThrow) {
  // The result type in the dump follows the return statement: Void without a value, Object for an
  // expression with no declared result type. A comment or the end of the text ends a bare return
  // just as a line end does.
  expectStatementDumps({
      {"def f():\n    return\n", "def f() -> Void\n    return\n"},
      {"def f():\n    return # nothing\n", "def f() -> Void\n    return\n"},
      {"def f():\n    return a + 1\n", "def f() -> Object\n    return (+ a 1)\n"},
      {"def f():\n    return", "def f() -> Void\n    return\n"},
      {"throw Exception(\"bad\")\n", "throw Exception(\"bad\")\n"},
  });
  // A comment does not count as the expression, so both forms fail at the throw keyword.
  expectFileErrors({{"throw\n", M::throwNeedsExpression, "throw@1:1", Syntax},
                {"throw # why\n", M::throwNeedsExpression, "throw@1:1", Syntax}});
}

TEST_F(StatementParserTest, VariableDeclarations) {
  // The same form "x = ..." is a declaration the first time and an assignment afterwards, which is
  // why the second one prints without "var". The dump shows nothing of atomic, const or readonly;
  // those marks are checked on the scope below.
  expectStatementDumps({
      {"x as Int\n", "var x as Int\n"},
      {"x as Int = 5\n", "var x as Int = 5\n"},
      {"name as String = \"a\" + \"b\"  # joined\n", "var name as String = (+ \"a\" \"b\")\n"},
      {"x = 1\nx = x + 1\n", "var x as auto = 1\nx = (+ x 1)\n"},
      // A value that binds the name itself does not read it.
      {"x = [x * 2 for x in xs]\n", "var x as auto = __zolv_list_comprehension__(xs, bind[x], (* x 2))\n"},
      {"x = lambda x: x + 1\n", "var x as auto = __zolv_lambda_expr__(\"x\", (+ x 1))\n"},
      {"n as atomic Int\n", "var n as Int\n"},
      {"c as atomic = 0\n", "var c as auto = 0\n"},
      {"const LIMIT = 10\n", "var LIMIT as auto = 10\n"},
      {"readonly label as String = \"x\"\n", "var label as String = \"x\"\n"},
      // A name of an enclosing function may be declared again in a nested function.
      {"def f():\n    x = 1\n    def g():\n        x as Int = 2\n    g()\n",
       "def f() -> Void\n    var x as auto = 1\n    def g() -> Void\n        var x as Int = 2\n    g()\n"},
  });
  auto parser = parserOver("n as atomic Int\nc as atomic = 0\nconst LIMIT = 10\nconst NAME = prefix()\nreadonly r = 1\n"
                           "items = []\n");
  ASSERT_FALSE(parseFile(*parser).has_value());
  const Context &scope = *parser->root->context;
  EXPECT_TRUE(scope.isAtomicVariable("n"));
  EXPECT_TRUE(scope.isAtomicVariable("c"));
  EXPECT_TRUE(scope.isAutoTypedVariable("c"));
  EXPECT_TRUE(scope.isConstant("LIMIT"));
  // A literal initializer is kept as the constant's value. NAME, set from a call, is just as much
  // a constant but has no value on record, so code that wants one has to test for null first.
  ASSERT_TRUE(scope.constantValue("LIMIT"));
  EXPECT_EQ(scope.constantValue("LIMIT")->text, "10");
  EXPECT_TRUE(scope.isConstant("NAME"));
  EXPECT_FALSE(scope.constantValue("NAME"));
  EXPECT_TRUE(scope.isReadonlyVariable("r"));
  // Readonly and constant are separate marks; a readonly binding does not count as a constant.
  EXPECT_FALSE(scope.isConstant("r"));
  // The doubles give no type for the list literal here, so items stays auto-typed. The
  // empty-literal mark is set regardless.
  EXPECT_TRUE(scope.isAutoTypedVariable("items"));
  EXPECT_TRUE(scope.isEmptyListLiteralVariable("items"));
}

TEST_F(StatementParserTest, VariableDeclarationErrors) {
  const std::string exists = "\" already exist. You cannot redefine another variable with the same name.";
  const std::string enclosing = "\" is already declared in an enclosing scope and cannot be redefined.";
  // Redeclaring in the same scope is a syntax error, while hiding a name of an enclosing block of
  // the same function is a type error with another message. An initializer missing after "=" is
  // reported at the "=", as in "=@1:9". For "x = x + 1" the place is the target in column 1, not
  // the read in column 5.
  expectFileErrors({
      {"x as Int\nx as Int\n", "Variable \"x" + exists, "x@2:1", Syntax},
      {"def f():\n    x = 1\n    if x > 0:\n        x as Int\n", "Variable \"x" + enclosing, "x@4:9", Type},
      {"x as Int y\n", M::invalidTokenAfterDeclaration, "y@1:10", Syntax},
      {"s as atomic String\n", M::atomicNeedsNumeric, "s@1:1", Type},
      {"x as Widget\n", "Unknown type Widget", "x@1:1", Type},
      {"const k =\n", M::constantInitializerRequired, "=@1:9", Syntax},
      {"readonly r = # nothing\n", M::readonlyInitializerRequired, "=@1:12", Syntax},
      {"readonly r\n", "Expected '=' after readonly identifier", "@1:10", Syntax},
      {"const 5 = 1\n", "Expected identifier after const", "5@1:7", Syntax},
      {"const k = 1\nconst k = 2\n", "Variable \"k" + exists, "k@2:7", Syntax},
      // The value of a first assignment is read before the name exists.
      {"x = x + 1\n", "Variable \"x\" is not declared", "x@1:1", Type},
      {"def f():\n    total = total.add(1)\n", "Variable \"total\" is not declared", "total@2:5", Type},
  });
  // The failed first assignment declares nothing.
  auto parser = parserOver("x = x + 1\n");
  EXPECT_TRUE(parseFile(*parser).has_value());
  // The name must not enter the scope before its value has been read; otherwise "x + 1" would find
  // the x that is just being declared.
  EXPECT_FALSE(parser->root->context->isVariableDeclared("x"));
}

TEST_F(StatementParserTest, AssignmentsToFields) {
  const char *source =
      "class Counter:\n"
      "    static count as Int = 0\n"
      "    value as Int\n"
      "    static bump():\n"
      "        count = count + 1\n"
      "    set(v as Int):\n"
      "        value = v\n"
      "        local = v\n";
  auto parser = parserOver(source, "Counter.zv");
  const auto error = parseFile(*parser);
  // Stops here on failure, since the checks below need the class node. Reading error in the
  // message is possible because that text is evaluated only when the check fails.
  ASSERT_FALSE(error.has_value()) << error->message << " " << error->where();
  // An assignment to a bare name looks for a field before it declares a local: count becomes
  // Counter.count in the static method, value becomes this.value in the instance method, and
  // local, which matches no field, becomes a variable. Only the target is rewritten, so the read
  // in "(+ count 1)" keeps its bare name. The constructor at the end is added although the source
  // has none.
  EXPECT_EQ(describeStatements(parser->root),
            "class Counter extends Object\n"
            "    field count as Int [static] = 0\n"
            "    field value as Int\n"
            "    method bump() -> Void [static]\n"
            "        Counter.count = (+ count 1)\n"
            "    method set(v as Int) -> Void\n"
            "        this.value = v\n"
            "        var local as auto = v\n"
            "    constructor Counter() -> Void [public]\n");
  // The static method declared no local named like the field.
  const auto type = std::dynamic_pointer_cast<ClassNode>(parser->root->children.front());
  // Members keep their source order, so index 2 is the method after the two fields.
  const auto bump = std::dynamic_pointer_cast<MethodNode>(type->children[2]);
  ASSERT_TRUE(bump);
  EXPECT_FALSE(bump->context->isDeclaredInThisScope("count"));
}

} // namespace
} // namespace zolv::compiler::test
