// Type declarations, modifiers, generic clauses, parameter lists, functions
// and class members, with what they register in the Context; golden dumps of
// whole programs.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/syntax/ParserMessages.h"
#include "compiler/syntax/StatementMessages.h"
#include "tests/support/TestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace zolv::compiler::test {
namespace {

using M = StatementMessages;

// SetUp runs before each test, so no test starts without the typing setup. Two tests call
// useBuiltinTypes again with a map of their own: ResultTypesCountEveryClause and GoldenPrograms,
// whose expected result types depend on the entries they pass.
class DeclarationParserTest : public ::testing::Test {
protected:
  void SetUp() override { useBuiltinTypes(); }
};

// Folds both outcomes into one string, so a single EXPECT_EQ can cover a tree or a failure. The
// root is described only after a successful parse. A failure becomes "error: ", the message and
// the position, as in the first row of ClassBodyForms, which ends in "y@3:7". The file name
// matters to the result, because a type named unlike its file is dumped with a prefix taken from
// that file.
std::string parsedTree(const std::string &source, const std::string &fileName = "test.zv") {
  auto parser = parserOver(source, fileName);
  const auto error = parseFile(*parser);
  if (error) return "error: " + error->message + " " + error->where();
  return describeStatements(parser->root);
}

// Each row holds the source, the expected message, the reported token with its line and column,
// and the error kind. Columns count from 1: in "public def f():" the word def follows seven
// characters, hence "def@1:8". A line end has an empty token text and takes the column of the last
// character, so "class A", seven characters long, gives "@1:7".
TEST_F(DeclarationParserTest, TypeDeclarationErrors) {
  // The reported token differs by rule. A clash of modifiers points at the type keyword that
  // follows them, while a missing body points at the colon that should open it. The row with a
  // nested class called Object rests on the default supertype: a class without "extends" extends
  // Object, so this one counts as inheriting from itself. Its name is already qualified as
  // "A.Object" when the error is reported.
  expectFileErrors({
      {"public def f():\n    pass\n", M::expectedClassKeyword, "def@1:8", Syntax},
      {"const class A:\n    pass\n", M::constType, "class@1:7", Syntax},
      {"readonly class A:\n    pass\n", M::readonlyType, "class@1:10", Syntax},
      {"override class A:\n    pass\n", M::overrideType, "class@1:10", Syntax},
      {"protected class A:\n    pass\n", M::protectedTopLevel, "class@1:11", Syntax},
      {"static class A:\n    pass\n", M::staticTopLevel, "class@1:8", Syntax},
      {"native class A:\n    pass\n", M::nativeTopLevel, "class@1:8", Syntax},
      {"final interface A:\n    pass\n", M::finalAndAbstract, "interface@1:7", Syntax},
      {"final abstract class A:\n    pass\n", M::finalAndAbstract, "class@1:16", Syntax},
      {"class :\n    pass\n", M::classNameRequired, ":@1:7", Syntax},
      {"class A:\n    pass\nclass A:\n    pass\n", "Duplicate type declaration 'A'", "A@3:7", Syntax},
      // Other declarations and types between the two, and nested types.
      {"class A:\n    pass\ndef f():\n    pass\nclass B:\n    pass\nclass C:\n    pass\nclass B:\n    pass\n",
       "Duplicate type declaration 'B'", "B@9:7", Syntax},
      {"class A:\n    class In:\n        pass\n    x as Int = 0\n    class Out:\n        pass\n    class In:\n"
       "        pass\n",
       "Duplicate type declaration 'In'", "In@7:11", Syntax},
      {"interface I implements J:\n    pass\n", M::interfaceImplements, "implements@1:13", Syntax},
      {"class A extends A:\n    pass\n", M::inheritsItself, "A@1:17", Syntax},
      {"class C:\n    pass\nclass A implements C:\n    pass\n", "Class A cannot implement concrete class C",
       "C@3:20", Type},
      {"class A extends Widget:\n    pass\n", "Unknown type Widget", "Widget@1:17", Type},
      {"class A\n    pass\n", M::expectedColonAfterClass, "@1:7", Syntax},
      {"class A:\nx = 1\n", M::typeBodyEmpty, ":@1:8", Syntax},
      {"def f():\n    class A:\n        pass\n", M::typeInsideBlock, "class@2:5", Syntax},
      {"class A:\n    class Object:\n        pass\n", M::inheritsItself, "A.Object@2:11", Syntax},
  });
  // Supertypes declared public in their own file.
  expectFileErrors({
      {"public interface I:\n    pass\nclass A extends I:\n    pass\n", "Class A cannot extend interface I", "I@3:17",
       Type},
      {"public interface I:\n    pass\nclass A implements I, I:\n    pass\n", "Duplicate interface declaration 'I'",
       "I@3:23", Syntax},
  }, "I.zv");
  // The file is called F.zv because the public class is F. Extending a final class is expected as
  // a Syntax error, whereas extending an interface, in the rows above, is a Type error; a change
  // to the supertype checks has to keep the two kinds apart.
  expectFileErrors({{"public final class F:\n    pass\nclass A extends F:\n    pass\n",
                 "Class A cannot extend final class F", "F@3:17", Syntax}},
               "F.zv");
}

// Rules about a whole generic parameter are reported at the token after it, once the parameter has
// been read. In "class Box<T, T>" the second T stands in column 14, but the duplicate is reported
// at ">" in column 15. The same holds for a parameter without a default after one that has it, and
// for the comma after a variadic parameter.
TEST_F(DeclarationParserTest, ModifierAndGenericClauseErrors) {
  // A repeated or conflicting modifier is reported at the second of the two words. An unterminated
  // clause points back to its opening "<" in column 10, since the source ends before there is a
  // closing token to name.
  expectFileErrors({
      {"public public class A:\n    pass\n", "Duplicate modifier 'public'", "public@1:8", Syntax},
      {"public private class A:\n    pass\n", "Conflicting visibility modifiers 'public' and 'private'",
       "private@1:8", Syntax},
      {"class A:\n    virtual f():\n        pass\n", M::virtualUnsupported, "virtual@2:5", Syntax},
      {"class Box<T, T>:\n    pass\n", "Duplicate generic parameter 'T'", ">@1:15", Syntax},
      {"class Box<T = Int, U>:\n    pass\n", ParserMessages::requiredAfterDefaulted, ">@1:21", Syntax},
      {"class Box<...T, U>:\n    pass\n", M::variadicGenericLast, ",@1:15", Syntax},
      {"class Box<T extends>:\n    pass\n", ParserMessages::genericConstraintRequired, ">@1:20", Syntax},
      {"class Box<T:\n    pass\n", M::expectedAfterGenericName, ":@1:12", Syntax},
      {"class Box<T, U", ParserMessages::unterminatedGenericClause, "<@1:10", Syntax},
      {"class Box<T U>:\n    pass\n", M::expectedAfterGenericName, "U@1:13", Syntax},
  });
}

// Parameter names do not tell two functions apart: f(a as Int) and f(b as Int) collide. When the
// parameters have no types the collision has its own message, which speaks of a generic function.
// FunctionsOverloadsAndWithdrawal holds the accepted counterpart, two functions of one name with
// different parameter lists.
TEST_F(DeclarationParserTest, ParameterAndFunctionErrors) {
  // Several positions here are easy to break. An unknown parameter type is reported at the
  // parameter's name, "a@1:7", not at the type, unlike an unknown supertype. An annotation's token
  // has the text "Inject" without its sign but the column of the sign, 7. An empty function body
  // points at the function name, where an empty type body points at the colon. A missing closing
  // parenthesis points at the last token read, "Int@1:12".
  expectFileErrors({
      {"def (a):\n    pass\n", M::functionNameRequired, "(@1:5", Syntax},
      {"def f:\n    pass\n", M::expectedOpenAfterFunction, ":@1:6", Syntax},
      {"def f() as Int\n    pass\n", M::expectedColonAfterFunction, "@1:14", Syntax},
      {"def f(a as Int):\n    pass\ndef f(b as Int):\n    pass\n", "function 'f' already exists", "f@3:5", Syntax},
      {"def f(a):\n    pass\ndef f(b):\n    pass\n", "generic function 'f' already exists", "f@3:5", Syntax},
      {"def f():\n\nx = 1\n", M::functionBodyEmpty, "f@1:5", Syntax},
      {"def f(in a as Int):\n    pass\n", M::inParameter, "in@1:7", Syntax},
      {"def f(const a as Int):\n    pass\n", M::constParameter, "const@1:7", Syntax},
      {"def f(readonly readonly a as Int):\n    pass\n", "Duplicate parameter qualifier 'readonly'",
       "readonly@1:16", Syntax},
      {"def f(5):\n    pass\n", M::parameterNameRequired, "5@1:7", Syntax},
      {"def f(a: Int):\n    pass\n", M::parameterColonType, ":@1:8", Syntax},
      {"def f(a...):\n    pass\n", M::variadicNeedsType, "a@1:7", Syntax},
      {"def f(a... as Int = 1):\n    pass\n", M::variadicDefault, "=@1:19", Syntax},
      {"def f(a... as Int: Int):\n    pass\n", M::namedVariadicKeyString, "Int@1:15", Type},
      {"def f(a as Int b):\n    pass\n", M::expectedCommaOrClose, "b@1:16", Syntax},
      {"def f(a as Int\n", M::expectedCloseParameters, "Int@1:12", Syntax},
      {"def f(a as Widget):\n    pass\n", "Unknown type Widget", "a@1:7", Type},
      {"def f(@Inject a):\n    pass\n", M::parameterNameRequired, "Inject@1:7", Syntax},
  });
}

// Neither parameter names nor the result type make a method distinct: f(x as Int) and f(y as Int)
// as Int are duplicates. A member bearing the class's name is taken as a constructor, so it may
// not declare a result type, and "A:" without parentheses is refused, although ClassBodyForms
// accepts "run:" as a method without parameters.
TEST_F(DeclarationParserTest, MemberErrors) {
  // A missing initializer is reported at "=" when the field has a type and at the field's name
  // when it has none. A body counts as empty when the next line is not indented deeper, so in
  // "f():" followed by "g():" at the same column the error belongs to f.
  expectFileErrors(
      {
          {"class A:\n    x as Int\n    x as Int\n", "Duplicate field or property declaration 'x'", "x@3:5", Syntax},
          {"class A:\n    writeonly x as Int\n", M::writeonlyMember, "x@2:15", Syntax},
          {"class A:\n    final x as Int\n", M::invalidFieldModifier, "x@2:11", Syntax},
          {"interface I:\n    x as Int\n", M::interfaceInstanceField, "x@2:5", Syntax},
          {"class A:\n    x as Int =\n", M::fieldInitializerRequired, "=@2:14", Syntax},
          {"class A:\n    static const K = 1\n", M::redundantStaticConstant, "K@2:18", Syntax},
          {"class A:\n    const K as Int\n", M::constantInitializerNeeded, "K@2:11", Syntax},
          {"class A:\n    const f():\n        pass\n", M::constMethod, "f@2:11", Syntax},
          {"class A:\n    static make() as this:\n        pass\n", M::thisReturnStatic, "make@2:12", Syntax},
          {"class A:\n    f() x\n", M::expectedColonAfterMethod, "x@2:9", Syntax},
          {"interface I:\n    I():\n        pass\n", M::interfaceConstructor, "I@2:5", Syntax},
          {"class A:\n    static A():\n        pass\n", M::invalidConstructorModifier, "A@2:12", Syntax},
          {"abstract class A:\n    abstract private f()\n", M::abstractPrivate, "f@2:22", Syntax},
          {"abstract class A:\n    abstract static f()\n", M::abstractStatic, "f@2:21", Syntax},
          {"class A:\n    A() as Int:\n        pass\n", M::constructorReturnType, "A@2:5", Syntax},
          {"class A:\n    A(x as Int):\n        pass\n    A(y as Int):\n        pass\n", M::duplicateConstructor,
           "A@4:5", Syntax},
          {"class A:\n    f(x as Int):\n        pass\n    f(y as Int) as Int:\n        return 1\n", M::duplicateMethod,
           "f@4:5", Syntax},
          {"class A:\n    A:\n        pass\n", M::constructorRequiresParentheses, "A@2:5", Syntax},
          {"class A:\n    f():\n    g():\n        pass\n", M::methodBodyEmpty, "f@2:5", Syntax},
          {"class A:\n    A():\n    f():\n        pass\n", M::constructorBodyEmpty, "A@2:5", Syntax},
          {"class A:\n    operator[]= (i as Int):\n        pass\n", M::indexerAssignment, "=@2:15", Syntax},
          {"class A:\n    operator[ (i as Int):\n        pass\n", M::expectedCloseIndexer, "(@2:15", Syntax},
          {"class A:\n    x = \n", M::fieldInitializerRequired, "x@2:5", Syntax},
      },
      "A.zv");
}

// The prefix changes the name of the class node but not that of its constructor: class Main$Widget
// still gets "constructor Widget()". That constructor is added because the source declares none,
// and it is public even where the class is private.
TEST_F(DeclarationParserTest, DeclaredNamesPackagesAndFileImports) {
  // Without a visibility modifier a type named unlike its file is file-private.
  EXPECT_EQ(parsedTree("class Widget:\n    pass\n", "Main.zv"), "class Main$Widget extends Object\n    pass\n"
                                                                   "    constructor Widget() -> Void [public]\n");
  // An explicit "private" does not by itself bring the file prefix. Widget in Widget.zv keeps its
  // plain name and shows the modifier.
  EXPECT_EQ(parsedTree("private class Widget:\n    pass\n", "Widget.zv"),
            "class Widget extends Object [private]\n    pass\n    constructor Widget() -> Void [public]\n");
  // Here the name differs from the file, so the prefix and the modifier both appear.
  EXPECT_EQ(parsedTree("private class Part:\n    pass\n", "Widget.zv"),
            "class Widget$Part extends Object [private]\n    pass\n    constructor Part() -> Void [public]\n");
  // A nested type joins the full name of its outer type with a dot. Widget in Main.zv becomes
  // Main$Widget, and Part inside it becomes Main$Widget.Part. The package is held in a field of
  // its own on both nodes and is not part of either name.
  auto parser = parserOver("package ui\nclass Widget:\n    class Part:\n        pass\n", "ui/Main.zv");
  ASSERT_FALSE(parseFile(*parser).has_value());
  const auto outer = std::dynamic_pointer_cast<ClassNode>(parser->root->children.front());
  // The cast yields null for any other kind of node, so the test has to stop here before the
  // fields are read.
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->text, "Main$Widget");
  EXPECT_TRUE(outer->isFilePrivate);
  EXPECT_EQ(outer->package, "ui");
  // The nested class is the first child because an added constructor goes after the members
  // written in the source.
  const auto inner = std::dynamic_pointer_cast<ClassNode>(outer->children.front());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->text, "Main$Widget.Part");
  EXPECT_TRUE(inner->isNested);
  EXPECT_EQ(inner->package, "ui");
  // The scope knows the type by its prefixed name, without the package.
  EXPECT_TRUE(parser->root->context->isKnownType("Main$Widget"));
  // An interface is abstract and gets no constructor.
  EXPECT_EQ(parsedTree("interface Shape:\n    area() as Double\n", "Shape.zv"),
            "interface Shape [abstract]\n    method area() -> Double\n");
}

// Accepted forms of class members, compared as whole dumps. The constructor line at the end of a
// class comes from the parser, so it is part of the expected text although no source here declares
// one.
TEST_F(DeclarationParserTest, ClassBodyForms) {
  struct Case {
    const char *source;
    const char *dump;
  };
  // The untyped forms show what is inferred. A string literal makes the field a String, a field
  // with neither type nor value stays "auto", "return 1" gives the method get the result Int, and
  // a body of "pass" gives Void.
  const Case cases[] = {
      // A member line at a column off the 4-space grid is refused as in any block.
      {"class A:\n    x as Int\n      y as Int\n",
       "error: Indentation error: indentation must be a multiple of 4 spaces y@3:7"},
      // Field forms: typed with ':', typed from a literal, untyped.
      {"class A:\n    x: Int = 1\n    name = \"n\"\n    later\n",
       "class A extends Object\n    field x as Int = 1\n    field name as String = \"n\"\n    field later as auto\n"
       "    constructor A() -> Void [public]\n"},
      // Methods without parameters, operators, soft keywords and "method" as names.
      {"class A:\n    run:\n        pass\n    operator[](i as Int) as Int:\n        return i\n"
       "    method get():\n        return 1\n    method():\n        pass\n",
       "class A extends Object\n    method run() -> Void\n        pass\n    method operator[](i as Int) -> Int\n"
       "        return i\n    method get() -> Int\n        return 1\n    method method() -> Void\n        pass\n"
       "    constructor A() -> Void [public]\n"},
      // An annotation type may omit its body and gets a public constructor.
      {"annotation Marker\n", "annotation A$Marker extends Object\n    constructor Marker() -> Void [public]\n"},
      // Nested types keep their own modifiers.
      {"class A:\n    static final class B:\n        pass\n",
       "class A extends Object\n    class A.B extends Object [static final]\n        pass\n"
       "        constructor B() -> Void [public]\n    constructor A() -> Void [public]\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(parsedTree(c.source, "A.zv"), c.dump) << c.source;
}

// An indexer with get and set accessors: the getter's statements belong to
// operator[], the first set makes operator[]= over the index parameters and
// "value" of the element type; get alone makes no setter.
TEST_F(DeclarationParserTest, IndexerAccessors) {
  struct Case {
    const char *source;
    const char *dump;
    std::vector<std::string> setterTypes;  // empty: no operator[]= registered
  };
  // The setter's parameters are the index parameters in order, followed by "value" with the
  // getter's result type. Two Int indexes and an Int element therefore register Int, Int, Int. The
  // dump lists operator[] before operator[]= even in the row whose source writes "set" first.
  const Case cases[] = {
      {"class A:\n    operator[](i as Int) as String:\n        get:\n            return \"x\"\n        set:\n"
       "            pass\n",
       "class A extends Object\n    method operator[](i as Int) -> String\n        return \"x\"\n"
       "    method operator[]=(i as Int, value as String) -> Void\n        pass\n    constructor A() -> Void [public]\n",
       {"Int", "String"}},
      // Accessors in the other order, each block read whole.
      {"class A:\n    operator[](i as Int, j as Int) as Int:\n        set:\n            x = value\n"
       "        get:\n            return i\n",
       "class A extends Object\n    method operator[](i as Int, j as Int) -> Int\n        return i\n"
       "    method operator[]=(i as Int, j as Int, value as Int) -> Void\n        var x as auto = value\n"
       "    constructor A() -> Void [public]\n",
       {"Int", "Int", "Int"}},
      {"class A:\n    operator[](i as Int) as Int:\n        get:\n            return i\n",
       "class A extends Object\n    method operator[](i as Int) -> Int\n        return i\n"
       "    constructor A() -> Void [public]\n",
       {}},
  };
  for (const Case &c : cases) {
    auto parser = parserOver(c.source, "A.zv");
    const auto error = parseFile(*parser);
    // The streamed text is evaluated only when the assertion fails, which is just when the error
    // holds a value, so reading its message is valid. A failure leaves the whole test, and the
    // remaining rows are not run.
    ASSERT_FALSE(error.has_value()) << c.source << ": " << error->message << " " << error->where();
    EXPECT_EQ(describeStatements(parser->root), c.dump) << c.source;
    const auto setters = parser->root->context->methodOverloads("A", "operator[]=");
    // A row without a setter ends here, because front() below needs at least one overload.
    if (c.setterTypes.empty()) {
      EXPECT_TRUE(setters.empty()) << c.source;
      continue;
    }
    ASSERT_EQ(setters.size(), 1u) << c.source;
    EXPECT_EQ(setters.front().parameterTypes, c.setterTypes) << c.source;
    EXPECT_EQ(setters.front().returnType, "Void") << c.source;
  }
  // The last row has "set:" at the same column as "get:", so the getter has no body. The error
  // names the accessor keyword, "get@3:9", and not the operator.
  expectFileErrors(
      {
          {"class A:\n    operator[](i as Int) as Int:\n        get x\n", "Expected ':' after get", "x@3:13", Syntax},
          {"class A:\n    operator[](i as Int) as Int:\n        set 5:\n            pass\n",
           "Expected ':' after set", "5@3:13", Syntax},
          {"class A:\n    operator[](i as Int) as Int:\n        get:\n        set:\n            pass\n",
           "Method body cannot be empty; use 'pass' for an explicit empty body", "get@3:9", Syntax},
      },
      "A.zv");
}

// The bound of U mentions U itself, so a parameter has to be usable inside its own constraint.
TEST_F(DeclarationParserTest, GenericClassRegistersItsSelfType) {
  auto parser = parserOver("class Box<T, U extends Comparable<U> = Int>:\n    item as T\n", "Box.zv");
  const auto error = parseFile(*parser);
  ASSERT_FALSE(error.has_value()) << error->message;
  const auto box = std::dynamic_pointer_cast<ClassNode>(parser->root->children.front());
  ASSERT_TRUE(box);
  EXPECT_EQ(describeGenerics(box->genericParameters), "<T, U extends Comparable<U> = Int>");
  // The self type keeps only the parameter names. The bound and the default of U appear in the
  // generic clause above but not here, and "this" in the constructor has the same type.
  EXPECT_EQ(box->context->currentClassName(), "Box<T, U>");
  EXPECT_TRUE(box->context->isGenericTypeParameter("T"));
  // The source declares no constructor, so the last child is the one the parser adds after the
  // field.
  const auto constructor = std::dynamic_pointer_cast<MethodNode>(box->children.back());
  ASSERT_TRUE(constructor && constructor->isConstructor);
  EXPECT_EQ(constructor->context->variableType("this"), "Box<T, U>");
  EXPECT_TRUE(constructor->context->isConstructorScope());

  // A generic method sees the class's and its own parameters.
  EXPECT_EQ(parsedTree("class Box<T>:\n    item as T\n    map<R>(f as (T) -> R) as Box<R>:\n        return Box<R>()\n",
                       "Box.zv"),
            "class Box<T> extends Object\n    field item as T\n    method map<R>(f as (T) -> R) -> Box<R>\n"
            "        return Box<R>()\n    constructor Box() -> Void [public]\n");
}

// The dump marks the second overload of a name with "#2". For pick, b takes Int from its default
// of 2, while a has no type, and the result type is left blank even though the body returns a.
TEST_F(DeclarationParserTest, FunctionsOverloadsAndWithdrawal) {
  auto parser = parserOver("def area(r as Double) as Double:\n    return r * r\n"
                           "def area(w as Double, h as Double) as Double:\n    return w * h\n"
                           "def pick(a, b = 2):\n    return a\n"
                           "def answer():\n    return 42\n");
  ASSERT_FALSE(parseFile(*parser).has_value());
  EXPECT_EQ(describeStatements(parser->root),
            "def area(r as Double) -> Double\n    return (* r r)\n"
            "def area(w as Double, h as Double) -> Double #2\n    return (* w h)\n"
            "def pick(a, b as Int = 2) -> \n    return a\n"
            "def answer() -> Int\n    return 42\n");
  // This reference borrows the scope from the parser's tree, so it is valid only while that parser
  // and its root live.
  const Context &scope = *parser->root->context;
  EXPECT_EQ(scope.functionOverloads("area").size(), 2u);
  EXPECT_TRUE(scope.hasFunctionInfoHere("pick"));
  EXPECT_TRUE(scope.isFunction("answer"));
  // The inferred result type replaces the provisional one of the overload.
  EXPECT_EQ(scope.functionOverloads("answer").front().returnType, "Int");

  // A function whose body fails leaves no overload behind.
  auto failing = parserOver("def broken(a as Int):\n    x as Int y\n");
  // A failed parse still leaves the root and its context readable, which the next check relies on.
  // The header of broken is well formed; the stray "y" in its body causes the failure.
  EXPECT_TRUE(parseFile(*failing).has_value());
  EXPECT_TRUE(failing->root->context->functionOverloads("broken").empty());
}

// A result type inferred from the body counts the returns of every clause of
// an if chain, and types values through the typing stage.
TEST_F(DeclarationParserTest, ResultTypesCountEveryClause) {
  struct Case {
    const char *source;
    const char *resultType;
  };
  // Returns that agree keep their type, and a mix widens to Object. In the second row the clauses
  // give Int, Int and String, so the last "elif" alone changes the result. The last row returns a
  // call to a function that is not declared, and its result is Object as well.
  const Case cases[] = {
      {"def f(x as Int):\n    if x > 0:\n        return 1\n    elif x < 0:\n        return 2\n    else:\n"
       "        return 3\n",
       "Int"},
      {"def f(x as Int):\n    if x > 0:\n        return 1\n    elif x < 0:\n        return 2\n    elif x == 0:\n"
       "        return \"zero\"\n",
       "Object"},
      {"def f(x as Int):\n    if x > 0:\n        return 1\n    else:\n        return \"other\"\n", "Object"},
      {"def f(x as Int):\n    return x > 1\n", "Boolean"},
      {"def f(x as Int):\n    return g(x)\n", "Object"},
  };
  for (const Case &c : cases) {
    // The comparison's type comes from this map, not from the parser. Without the entry for ">"
    // the row that returns "x > 1" would have no source for Boolean. The key is the bare operator,
    // where the golden programs add a line and column.
    useBuiltinTypes({{">", "Boolean"}});
    auto parser = parserOver(c.source);
    ASSERT_FALSE(parseFile(*parser).has_value()) << c.source;
    EXPECT_EQ(parser->root->context->functionOverloads("f").front().returnType, c.resultType) << c.source;
  }
}

// The tree and its scopes are freed with the parser: no table of a scope owns
// a node that owns the scope (class constants once made such a cycle).
TEST_F(DeclarationParserTest, ParsedTreeHoldsNoOwnershipCycle) {
  // Both pointers are declared outside the block so that they outlive the parser. Being weak, they
  // do not keep the scope or the node alive themselves.
  std::weak_ptr<Context> rootScope;
  std::weak_ptr<AbstractNode> classNode;
  {
    // The class holds a constant, a static field and a method that reads the constant, so several
    // kinds of member are registered before the tree is dropped.
    auto parser = parserOver("class A:\n    const K = 1\n    static s as Int = 2\n    f():\n        return K\n", "A.zv");
    ASSERT_FALSE(parseFile(*parser).has_value());
    // These two checks show that the class really reached the scope's tables. Without them the
    // test could pass on a scope that holds nothing.
    EXPECT_TRUE(parser->root->context->isKnownType("A"));
    EXPECT_TRUE(parser->root->context->isDeclaredClass("A"));
    rootScope = parser->root->context;
    classNode = parser->root->children.front();
  }
  // The parser was destroyed at the end of the block. Shared pointers that form a cycle would keep
  // their counts above zero, and expired() would return false.
  EXPECT_TRUE(rootScope.expired());
  EXPECT_TRUE(classNode.expired());
}

// Golden files: the statement dump and the registrations of a whole program.
TEST_F(DeclarationParserTest, GoldenPrograms) {
  // The file stem is appended to this string directly, so it has to end with the slash.
  const std::string directory = zolv::test::sourceTreePath("tests/unit/compiler/syntax/parser/golden/").string();
  // Each program is parsed as if it lay in the directory of its package.
  // The typing stage is a double here: it answers, by position, the static
  // types the language gives the returned expressions whose type reaches a
  // dump (result types of methods written without "as"); literals it types
  // itself.
  struct Program {
    // The stem names three files in the golden directory: the source with .zv, the expected dump
    // with .tree and the expected registrations with .context.
    const char *stem;
    std::string packageDirectory;
    std::map<std::string, std::string> expressionTypes;
  };
  // Each key is a token with its line and column in that program's source. Inserting or removing a
  // line above such a place moves it, and the key must then be changed too: "created@32:16"
  // becomes "created@33:16" after one added line.
  const Program programs[] = {
      {"Shapes", "geometry/", {{"created@32:16", "Int"}, {"==@102:22", "Boolean"}}},
      {"Inventory", "store/inventory/", {{">=@63:26", "Boolean"}, {"-@84:25", "Int"}}},
      {"Collections", "util/collections/", {{"+@142:22", "String"}, {"+@144:23", "String"}, {"+@145:36", "String"}}},
      {"Ledger", "finance/", {}}};
  for (const auto &[stem, packageDirectory, expressionTypes] : programs) {
    useBuiltinTypes(expressionTypes);
    std::ifstream sourceFile(directory + stem + ".zv");
    // Only the presence of the variable counts, so an empty value also starts a rewrite.
    if (std::getenv("ZOLV_UPDATE_GOLDEN") != nullptr) {
      // Rewrites the expected dumps from the current parser and fails: the
      // difference must be read against the language's rules before the
      // files are trusted again.
      std::stringstream text;
      text << sourceFile.rdbuf();
      // The package directory goes only into the name given to the parser. The source itself is
      // read from the golden directory.
      auto parser = parserOver(text.str(), packageDirectory + stem + ".zv");
      const auto error = parseFile(*parser);
      // The check comes before the writes, so a program that no longer parses keeps its expected
      // files.
      ASSERT_FALSE(error.has_value()) << stem << ": " << error->message << " " << error->where();
      // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
      // file. Opening it has already discarded the old contents.
      std::ofstream(directory + stem + ".tree") << describeStatements(parser->root);
      std::ofstream(directory + stem + ".context") << describeRegistrations(*parser);
      // ADD_FAILURE records the failure without leaving the test, so the loop goes on and the
      // other programs are rewritten in the same run.
      ADD_FAILURE() << stem << ": golden files rewritten; review the difference, then run without ZOLV_UPDATE_GOLDEN";
      continue;
    }
    std::ifstream treeFile(directory + stem + ".tree");
    std::ifstream contextFile(directory + stem + ".context");
    // A stream that could not be opened converts to false. Stopping here reports the program by
    // its stem instead of comparing against empty text.
    ASSERT_TRUE(sourceFile && treeFile && contextFile) << stem;
    std::stringstream source, tree, context;
    source << sourceFile.rdbuf();
    tree << treeFile.rdbuf();
    context << contextFile.rdbuf();
    auto parser = parserOver(source.str(), packageDirectory + stem + ".zv");
    const auto error = parseFile(*parser);
    ASSERT_FALSE(error.has_value()) << stem << ": " << error->message << " " << error->where();
    // Both comparisons are exact, down to spaces and the final line break. They are EXPECT checks,
    // so one run shows a difference in the tree and in the registrations, and then moves on to the
    // next program.
    EXPECT_EQ(describeStatements(parser->root), tree.str()) << stem;
    EXPECT_EQ(describeRegistrations(*parser), context.str()) << stem;
  }
}

} // namespace
} // namespace zolv::compiler::test
