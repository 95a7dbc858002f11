// for statements with their bound checks, try statements with resources and
// catch clauses, and the loop and delegation-call queries.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/statements/LoopQueries.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Parses for and try statements from source text and checks the dumped tree, the scopes and the
// reported errors. SetUp fills the parser doubles with the class names, registered test classes
// and expression types that the cases resolve against, so a new case that names another class
// usually needs an entry there. Tables cover the accepted forms and the errors, and some tests
// then parse one more source to look at the nodes and their contexts directly. The last test
// reaches the endless-loop query through the parser's unreachable-statement error and calls the
// delegation-call query on a parsed class.
class LoopAndTryParserTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::ParserDoubles doubles;
    // Both Byte and zolv.Byte are listed because a bounds case writes the qualified name. The name
    // Missing is left out, which lets a catch case expect an unknown type.
    doubles.loadableClasses = {"Int",  "Double", "String", "Object", "Boolean", "Byte",      "SByte",
                               "Short", "UShort", "UInt",  "Long",   "ULong",   "Exception", "zolv.Byte",
                               "AutoClosable"};
    // The classes of the test file are registered under its stem.
    doubles.instances = {{"AError", "test$AError"}, {"BError", "test$BError"}, {"Plain", "test$Plain"}};
    // "nothing()" returns no value; the literal below types as ULong.
    doubles.expressionTypes = {{"nothing", "Void"}, {"18446744073709551615ul", "ULong"}};
    testing::setParserDoubles(doubles);
  }
};

// Two exception classes, one below the other, and a class that is none.
constexpr const char *exceptionClasses =
    "class AError extends Exception:\n    pass\nclass BError extends AError:\n    pass\nclass Plain:\n    pass\n";
// Classes of a file are registered under its stem, each with a default constructor.
constexpr const char *exceptionClassesDump =
    "class test$AError extends Exception\n    pass\n    constructor AError() -> Void [public]\n"
    "class test$BError extends test$AError\n    pass\n    constructor BError() -> Void [public]\n"
    "class test$Plain extends Object\n    pass\n    constructor Plain() -> Void [public]\n";

std::string withExceptions(const char *source) { return std::string(exceptionClasses) + source; }

// In the dumps a '!' follows a type that the source declares. A counted loop without a declared
// type gets Int, and a loop over a collection gets auto.
TEST_F(LoopAndTryParserTest, ForForms) {
  // The form "for i in 1 to n" is a counted loop despite its "in": the "to" decides, and the dump
  // prints it with '='.
  expectStatementDumps({
      {"for i = 0 to 10:\n    f(i)\n", "for i as Int = 0 to 10\n    f(i)\n"},
      {"for i = 10 to 0 step -1: # down\n    f(i)\ng()\n", "for i as Int = 10 to 0 step -1\n    f(i)\ng()\n"},
      {"for i in 1 to n step 2:\n    f(i)\n", "for i as Int = 1 to n step 2\n    f(i)\n"},
      {"for b as Byte = 0 to 255:\n    f(b)\n", "for b as Byte! = 0 to 255\n    f(b)\n"},
      {"for x in xs:\n    f(x)\n", "for x as auto in xs\n    f(x)\n"},
      {"for k, v as String in m:\n    f(k, v)\n", "for k as auto, v as String! in m\n    f(k, v)\n"},
      {"for x in [1, 2]:\n    for y in x:\n        break\n", "for x as auto in __zolv_list_literal__(1, 2)\n"
                                                             "    for y as auto in x\n        break\n"},
  });
  // The loop variables live in the loop's own scope; the values are built outside it.
  auto parser = parserOver("for k, v in m:\n    f(k)\nfor i = 0 to 3:\n    f(i)\n");
  // A value returned by parseFile is an error, so the tree is examined only after a parse without
  // one.
  ASSERT_FALSE(parseFile(*parser).has_value());
  const auto loop = std::dynamic_pointer_cast<ForNode>(parser->root->children.at(0));
  // The cast gives null when the first statement is not a for node, and the lines below
  // dereference it.
  ASSERT_TRUE(loop);
  EXPECT_TRUE(loop->isForIn);
  EXPECT_TRUE(loop->context->isDeclaredInThisScope("k"));
  EXPECT_TRUE(loop->context->isDeclaredInThisScope("v"));
  EXPECT_FALSE(parser->root->context->isVariableDeclared("k"));
  // Comparing the context pointers shows that the iterable belongs to the surrounding scope
  // itself, so names in it are not looked up among the loop's own variables.
  EXPECT_EQ(loop->iterable->context, parser->root->context);
  const auto counted = std::dynamic_pointer_cast<ForNode>(parser->root->children.at(1));
  ASSERT_TRUE(counted);
  // A loop written without "step" keeps a null step, so code that reads rangeStep has to allow for
  // null.
  EXPECT_FALSE(counted->rangeStep);
  EXPECT_EQ(counted->context->variableType("i"), "Int");
}

TEST_F(LoopAndTryParserTest, ForErrors) {
  // Faults in a counted header share this one message, so the position is what tells those rows
  // apart.
  const std::string syntax = "for statement syntax is -> for var [as type] = startValue to endValue [step incValue]:";
  // Nothing before the '@' means that the token at fault has no text, as at the end of a line:
  // "for i = 0 to 3" is 14 characters long and is reported at column 14. When the start value is
  // missing, the error goes back to the "for" token. With two loop variables, the header is
  // refused at '=' or at "to", the tokens that make it a counted loop.
  expectFileErrors({
      {"for 1 in xs:\n    f()\n", "for statement requires a loop variable name", "1@1:5", Syntax},
      {"for", "for statement requires a loop variable name", "for@1:1", Syntax},
      {"for a, in xs:\n    f()\n", "for destructuring requires a loop variable name after ','", "in@1:8", Syntax},
      {"for a, a in xs:\n    f()\n", "Duplicate loop variable 'a' in for destructuring", "a@1:8", Syntax},
      {"for a, b = 0 to 3:\n    f()\n", "for destructuring with multiple loop variables requires 'in'", "=@1:10",
       Syntax},
      {"for a, b in 0 to 3:\n    f()\n", "for destructuring is only supported for collection iteration", "to@1:15",
       Syntax},
      {"for i 0 to 3:\n    f()\n", syntax, "0@1:7", Syntax},
      {"for i = 0:\n    f()\n", syntax, ":@1:10", Syntax},
      {"for i = 0 to 3\n    f()\n", syntax, "@1:14", Syntax},
      {"for i = 0 to 3 step 1\n    f()\n", syntax, "@1:21", Syntax},
      {"for i = to 3:\n    f()\n", syntax, "for@1:1", Syntax},
      {"for i in to 3:\n    f()\n", syntax, "for@1:1", Syntax},
      {"for x in xs\n    f()\n", "Expected ':' after for-in expression", "@1:11", Syntax},
      {"for x in :\n    f()\n", "Expected expression after 'in'", "in@1:7", Syntax},
      {"for i = 0 to 3: f()\n", "Block body must start on a new line after ':'", "f@1:17", Syntax},
      {"for x in xs: f()\n", "Block body must start on a new line after ':'", "f@1:14", Syntax},
      {"for i = 0 to 3:\n", "for statement requires a non-empty block", "for@1:1", Syntax},
      {"x = 1\nfor x in xs:\n    f()\n",
       "Variable \"x\" is already declared in an enclosing scope and cannot be redefined.", "x@2:5", Type},
  });
}

// A bound is checked when the loop variable has an explicit integer type and the bound's value is
// known. A Double, an undeclared type or a bound such as n is accepted, and so is the step: 1000
// passes for a Byte.
TEST_F(LoopAndTryParserTest, BoundsOfExplicitIntegerTypes) {
  struct Case {
    const char *header;  // between "for " and ":"
    const char *failing; // the bound reported, or empty when accepted
  };
  // The limits are inclusive, so 255 fits a Byte and 256 does not. A computed bound is judged by
  // its result and reported at its operator: 100 + 200 is 300, and the place is the '+'. A
  // negative literal is reported together with its sign, as in -1@1:17.
  const Case cases[] = {
      {"b as Byte = 0 to 255", ""},
      {"b as Byte = 0 to 256", "256@1:22"},
      {"b as Byte = -1 to 3", "-1@1:17"},
      {"b as SByte = -128 to 127", ""},
      {"b as SByte = 0 to 128", "128@1:23"},
      {"b as Short = -32769 to 0", "-32769@1:18"},
      {"b as UShort = 0 to 65535", ""},
      {"b as UShort = 0 to 65536", "65536@1:24"},
      {"b as Int = -2147483648 to 2147483647", ""},
      {"b as Int = 0 to 2147483648", "2147483648@1:21"},
      {"b as UInt = 0 to 4294967295", ""},
      {"b as UInt = -1 to 3", "-1@1:17"},
      {"b as ULong = 0 to 9223372036854775807", ""},
      {"b as ULong = -1 to 3", "-1@1:18"},
      {"b as ULong = 0 to 18446744073709551615ul", ""},
      {"b as Long = 0 to 9223372036854775807", ""},
      {"b as Double = -1 to 1", ""},
      {"b in 0 to 300", ""},
      {"b as Byte = 0 to n", ""},
      {"b as Byte = 0 to 100 + 200", "+@1:26"},
      {"b as Byte in 0 to 300", "300@1:23"},
      {"b as Byte = 0 to 255 step 1000", ""},
  };
  for (const Case &c : cases) {
    // The added "for " moves the header four columns to the right: 256 stands at column 18 of its
    // header and is expected at column 22.
    const std::string source = std::string("for ") + c.header + ":\n    f()\n";
    const auto error = fileError(source);
    if (*c.failing == '\0') {
      EXPECT_FALSE(error.has_value()) << source << ": " << (error ? error->message : "");
      // Accepted rows leave here, so the type lookup below runs only for headers that begin with
      // "b as ".
      continue;
    }
    ASSERT_TRUE(error.has_value()) << source;
    // The type name starts at index 5, after "b as ", and ends before the next space. For "b as
    // Byte = 0 to 256" that space is at index 9, so four characters are taken.
    const std::string type = std::string(c.header).substr(5, std::string(c.header).find_first_of(" ", 5) - 5);
    EXPECT_EQ(error->message, "for loop bound does not fit explicit variable type " + type) << source;
    EXPECT_EQ(error->where(), c.failing) << source;
    EXPECT_EQ(error->kind, Type) << source;
  }
  // A constant name is checked by its value; the message keeps the type as written.
  const auto error = fileError("const N = 300\nfor b as zolv.Byte = 0 to N:\n    f()\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "for loop bound does not fit explicit variable type zolv.Byte");
  EXPECT_EQ(error->where(), "N@2:27");
}

// A resource without a name gets a generated one with a number, starting from 0 and passing over
// names that the program declares. Its type comes from a declaration, from a constructed class or,
// failing both, from the AutoClosable fallback.
TEST_F(LoopAndTryParserTest, TryForms) {
  // Sources built with withExceptions dump their three classes before the statement, so this text
  // has to come first in the expected result.
  const std::string prefix = exceptionClassesDump;
  expectStatementDumps({
      // Clauses in order after blank lines; a subtype before its supertype.
      {withExceptions("try:\n    f()\n\ncatch e as BError:\n    g(e)\ncatch AError:\n    g()\nfinally:\n    h()\n"),
       prefix + "try\n    f()\ncatch e as test$BError\n    g(e)\ncatch test$AError\n    g()\nfinally\n    h()\n"},
      // A resource expression alone makes a complete statement; its type falls back to AutoClosable.
      {"try open(\"a\"):\n    f()\n",
       "try\n    resource AutoClosable: var __zolv_try_resource_0 as AutoClosable = open(\"a\")\n    f()\n"},
      // Numbering skips names the program declares; resources span lines after a ','.
      {"__zolv_try_resource_0 = 1\ntry a(),\n        b():\n    f()\n",
       "var __zolv_try_resource_0 as auto = 1\ntry\n"
       "    resource AutoClosable: var __zolv_try_resource_1 as AutoClosable = a()\n"
       "    resource AutoClosable: var __zolv_try_resource_2 as AutoClosable = b()\n    f()\n"},
      // A construction of a known class gives its type; a declared type stays as written.
      {"class Reader:\n    close():\n        pass\ntry r = Reader(), q as AutoClosable = Reader():\n    f()\n",
       "class test$Reader extends Object\n    method close() -> Void\n        pass\n    constructor Reader() -> Void [public]\ntry\n    resource Reader: var r as Reader = Reader()\n"
       "    resource AutoClosable: var q as AutoClosable = Reader()\n    f()\n"},
      // The first constructed class refines an uninformative type.
      {"class Reader:\n    close():\n        pass\ntry wrap(Reader()):\n    f()\n",
       "class test$Reader extends Object\n    method close() -> Void\n        pass\n    constructor Reader() -> Void [public]\ntry\n"
       "    resource Reader: var __zolv_try_resource_0 as Reader = wrap(Reader())\n    f()\n"},
      // An existing variable is assigned and keeps its declared type.
      {"r as String = \"x\"\ntry r = make():\n    f()\nfinally:\n    g()\n",
       "var r as String = \"x\"\ntry\n    resource String: r = make()\n    f()\nfinally\n    g()\n"},
  });
  // Scopes: resources in the statement and try scopes; the catch variable in its own.
  auto parser = parserOver(withExceptions("try r = make():\n    f()\ncatch e as AError:\n    g()\n"));
  ASSERT_FALSE(parseFile(*parser).has_value());
  // The class declarations come first in the file, which makes the try statement the last child of
  // the root.
  const auto node = std::dynamic_pointer_cast<TryCatchNode>(parser->root->children.back());
  ASSERT_TRUE(node);
  // The size is asserted before front() is called, since front() on an empty vector is undefined.
  ASSERT_EQ(node->resources.size(), 1u);
  const TryResource &resource = node->resources.front();
  EXPECT_TRUE(resource.scopeContext->isDeclaredInThisScope("r"));
  EXPECT_TRUE(resource.blockContext->isDeclaredInThisScope("r"));
  // Two nested scopes hold the resource: the outer one for the whole statement and, inside it, the
  // one that the try block uses as its own.
  EXPECT_EQ(node->tryBlock->context, resource.blockContext);
  EXPECT_EQ(resource.blockContext->parent(), resource.scopeContext);
  ASSERT_EQ(node->catches.size(), 1u);
  EXPECT_TRUE(node->catches.front().block->context->isDeclaredInThisScope("e"));
  // The catch scope hangs from the statement scope and not from the try scope. The two blocks are
  // therefore siblings, and the catch sees the resource but not what the try block declares.
  EXPECT_EQ(node->catches.front().block->context->parent(), resource.scopeContext);
  // A clause with a variable keeps the variable as its token, which is why errors about such
  // clauses point at "e" and not at the type.
  EXPECT_EQ(node->catches.front().token->text, "e");
  // The resource name ends with the statement and does not reach the file's scope.
  EXPECT_FALSE(parser->root->context->isVariableDeclared("r"));
}

TEST_F(LoopAndTryParserTest, TryErrors) {
  // The kind in the last column separates errors of form from errors of type. A catch type that
  // exists but is no exception counts as Syntax, while an unknown type, a redeclared variable or a
  // resource without a value counts as Type.
  expectFileErrors({
      {"try", "Expected ':' after try keyword", "try@1:1", Syntax},
      {"try a(),\n", "Expected ':' after try resource declaration", "try@1:1", Syntax},
      {"try r = :\n    f()\n", "try resource declaration requires an initializer", "r@1:5", Syntax},
      {"try :\n    f()\n", "try requires at least one catch or finally", "try@1:1", Syntax},
      {"try r as String open():\n    f()\n", "try resource declaration requires '=' after explicit type",
       "open@1:17", Syntax},
      {"try r = a()\n    f()\n", "Expected ',' or ':' after try resource declaration", "f@2:5", Syntax},
      {"try a()\n    f()\n", "Expected ',' or ':' after try resource expression", "f@2:5", Syntax},
      {"try nothing():\n    f()\n", "Unable to infer resource type in try-with-resources", "nothing@1:5", Type},
      {"try:\nf()\n", "try statement requires a non-empty block", "try@1:1", Syntax},
      {"try:\n    f()\nfinally x:\n    g()\n", "Expected ':' after finally keyword", "x@3:9", Syntax},
      {"try:\n    f()\nfinally:\ng()\n", "finally clause requires a non-empty block", "finally@3:1", Syntax},
      {"try:\n    f()\ncatch 1:\n    g()\n", "catch requires an exception type", "1@3:7", Syntax},
      {"try:\n    f()\ncatch e as 1:\n    g()\n", "catch signature requires an identifier after 'as'", "1@3:12",
       Syntax},
      {"try:\n    f()\ncatch e as Exception\n    g()\n", "Expected ':' after catch signature", "@3:20", Syntax},
      {"try:\n    f()\ncatch e as Exception:\ng()\n", "catch clause requires a non-empty block", "e@3:7", Syntax},
      {withExceptions("try:\n    f()\ncatch AError as e:\n    g()\n"),
       "catch syntax in Zolv is 'catch variable as Type:'", "AError@9:7", Syntax},
      {withExceptions("try:\n    f()\ncatch e as Plain:\n    g()\n"), "catch type must extend Exception: Plain",
       "e@9:7", Syntax},
      {withExceptions("try:\n    f()\ncatch e as AError:\n    g()\ncatch BError:\n    h()\n"),
       "Unreachable catch type BError after AError", "BError@11:7", Syntax},
      {withExceptions("try:\n    f()\ncatch AError:\n    g()\ncatch e as AError:\n    h()\n"),
       "Duplicate catch type: AError", "e@11:7", Syntax},
      {"try:\n    f()\ncatch e as Missing:\n    g()\n", "Unknown type Missing", "e@3:7", Type},
      {"e = 1\ntry:\n    f()\ncatch e as Exception:\n    g()\n",
       "Variable \"e\" is already declared in an enclosing scope and cannot be redefined.", "e@4:7", Type},
      // A clause at another level than its try does not belong to it.
      {"def f():\n    try:\n        g()\ncatch e as Exception:\n    h()\n", "try requires at least one catch or finally",
       "try@2:5", Syntax},
  });
  // Nothing after the finally clause belongs to the statement.
  const auto error = fileError("try:\n    f()\nfinally:\n    g()\ncatch e as Exception:\n    h()\n");
  ASSERT_TRUE(error.has_value());
  // The finally clause closes the statement, so the catch that follows is read as the start of a
  // new statement and fails at its own first token.
  EXPECT_EQ(error->where(), "catch@5:1");
}

// A loop counts as endless when its condition is the literal true and no break belongs to it. A
// break inside if, try, catch, finally or match still leaves the loop, but one in a nested loop
// ends only that inner loop. A return does not change the answer, because the statement after the
// loop stays out of reach.
TEST_F(LoopAndTryParserTest, LoopQueries) {
  struct Case {
    const char *loop;
    bool endless;
  };
  // The conditions True and "not false" are not treated as the literal, so the statement after
  // those loops is accepted.
  const Case cases[] = {
      {"while true:\n    f()\n", true},
      {"while true:\n    if a:\n        f()\n    elif b:\n        f()\n    else:\n        break\n", false},
      {"while true:\n    try:\n        break\n    finally:\n        f()\n", false},
      {"while true:\n    try:\n        f()\n    catch e as Exception:\n        break\n", false},
      {"while true:\n    try:\n        f()\n    finally:\n        break\n", false},
      {"while true:\n    match x:\n        case 1:\n            break\n", false},
      {"while true:\n    while a:\n        break\n", true},
      {"while true:\n    for i in xs:\n        break\n", true},
      {"while true:\n    def g():\n        return 1\n    return\n", true},
      {"while True:\n    f()\n", false},
      {"while not false:\n    f()\n", false},
  };
  for (const Case &c : cases) {
    // The block parser refuses a statement after an endless loop.
    const auto error = fileError(std::string(c.loop) + "after()\n");
    if (c.endless) {
      ASSERT_TRUE(error.has_value()) << c.loop;
      EXPECT_EQ(error->message, "Unreachable statement") << c.loop;
      // Only the six characters "after@" are compared, because the line of the added statement
      // depends on the length of the loop.
      EXPECT_EQ(error->where().substr(0, 6), "after@") << c.loop;
    } else {
      EXPECT_FALSE(error.has_value()) << c.loop << ": " << (error ? error->message : "");
    }
  }
  // Both queries have to accept a null node and answer false for it.
  EXPECT_FALSE(isEndlessLoop(nullptr));
  EXPECT_FALSE(containsLoopBreak(nullptr));

  // Delegation calls: this(...) and super(...), nested ones too, not this.x or a bare super.
  auto parser = parserOver("class A:\n    A(x as Int):\n        super(x)\n        this.y = f(this(1, 2))\n"
                           "        g(super)\n",
                           "A.zv");
  ASSERT_FALSE(parseFile(*parser).has_value());
  std::vector<std::shared_ptr<CallableExpressionNode>> calls;
  // The calls found are appended to the vector, with super(x) first and then the this(1, 2) nested
  // as an argument of f, the order in which they stand in the source.
  isThisOrSuper(parser->root, calls);
  // The exact size shows that neither the target this.y nor the bare super passed to g was
  // collected, and it guards the two index accesses below.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(describeTree(calls[0]), "super(x)");
  EXPECT_EQ(describeTree(calls[1]), "this(1, 2)");
}

} // namespace
} // namespace zolv::compiler::test
