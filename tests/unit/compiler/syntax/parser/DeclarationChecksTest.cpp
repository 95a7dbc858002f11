// The checks the declaration parsers ask of semantic validation and the class
// loader (seen through the doubles' event log: which, with what, in which
// order, and what a failing one leaves behind), the member, name and
// signature rules of the parser itself, and the parameter list views.
#include "tests/unit/compiler/syntax/parser/StatementTestSupport.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/syntax/DeclarationRules.h"
#include "compiler/syntax/ParameterViews.h"
#include "compiler/syntax/StatementMessages.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

using M = StatementMessages;
using Events = std::vector<std::string>;

// The fixture has no members. What its tests share is the set of doubles installed through free
// functions, so a test that needs other answers installs its own with setParserDoubles before it
// parses.
class DeclarationChecksTest : public ::testing::Test {
protected:
  // Runs before each test of the fixture. ConstructorAndMethodSignatures and PropertyStorage, for
  // instance, install no doubles themselves and yet parse sources that name Int, so they depend on
  // this call.
  void SetUp() override { useBuiltinTypes(); }
};

// The log without type lookups, bindings and the whole-file checks; the
// lookups of Application (the Context asks it too) count once per run.
Events checkEvents() {
  Events out;
  for (const std::string &event : testing::doubleEvents()) {
    // Application gets a flag of its own because its event also starts with "ensure " and would
    // otherwise be dropped with the plain type lookups, although the function cases expect it in
    // the log.
    const bool application = event == "ensure zolv.Application";
    const bool lookup = event.starts_with("instantiate ") || event.starts_with("preload ") ||
                        (event.starts_with("ensure ") && !application);
    const bool fileCheck = event == "inheritance" || event.starts_with("throws ") || event.starts_with("binding ");
    // The comparison is with the last event kept, not the last one logged, so dropped lookups do
    // not split a run. "ensure zolv.Application", "ensure Int", "ensure zolv.Application" gives
    // one entry. A kept check in between starts a new run, which is why the case with two
    // functions lists Application twice, once before and once after "generics 0 ".
    if (lookup || fileCheck || (application && !out.empty() && out.back() == event)) continue;
    out.push_back(event);
  }
  return out;
}

// Returns a description by value and does not install it. Callers first add what their case needs,
// such as a failing check, an expression type or a canonical name, and then pass it to
// setParserDoubles; a change made after that call would touch only the caller's copy.
testing::ParserDoubles builtinDoubles() {
  useBuiltinTypes();
  testing::ParserDoubles doubles;
  doubles.loadableClasses = {"Int", "Long", "Double", "Bool", "Boolean", "String", "Object", "Void", "Exception"};
  return doubles;
}

// Parses a whole file that is expected to be correct. A failure is recorded with EXPECT and the
// parser is returned all the same, perhaps with a partial tree, so callers that go on to read a
// class first assert that firstClass found one. Tests that expect an error use parserOver and
// parseFile directly.
std::unique_ptr<TreeGenerator> parsed(const std::string &source, const std::string &file) {
  auto parser = parserOver(source, file);
  const auto error = parseFile(*parser);
  // The source and the error's text are added to the failure message, and the conditional keeps
  // the empty optional from being dereferenced when there is no error.
  EXPECT_FALSE(error.has_value()) << source << (error ? ": " + error->message + " " + error->where() : "");
  return parser;
}

// Looks at the direct children of the root and skips nodes of other kinds; nested classes are not
// searched. The null result for a file without a class is an answer in itself:
// FailingCheckStopsTheDeclaration uses it to prove that no class node was appended.
std::shared_ptr<ClassNode> firstClass(const TreeGenerator &parser) {
  for (const auto &child : parser.root->children) {
    if (auto type = std::dynamic_pointer_cast<ClassNode>(child)) return type;
  }
  return nullptr;
}

// Each declaration form calls its checks at the steps its grammar gives.
TEST_F(DeclarationChecksTest, ChecksAreCalledInOrder) {
  struct Case {
    const char *file;
    const char *source;
    Events events;
  };
  // The lists also fix which checks are not made. An interface has no "nominal Object", since it
  // gets no implicit supertype. A method with empty parentheses logs "defaults" but no
  // "parameters", while the function g logs both. The method "run:", written without parentheses,
  // logs neither of them and no "operator" event, only its annotations and later its placement.
  const Case cases[] = {
      // A type: its annotations, its generic clause, its supertype; after the
      // body the constructor calls of each method, the delegation graph, the
      // class rules (the default constructor comes after the placement checks).
      {"Box.zv", "class Box<T>:\n    pass\n",
       {"annotations TYPE 0", "generics 1 T", "nominal Object", "delegation Box", "class-semantics Box"}},
      {"I.zv", "public interface I:\n    pass\nclass A extends Exception implements I:\n    A():\n        pass\n"
               "    f():\n        pass\n",
       {"annotations TYPE 0", "generics 0 ", "delegation I", "class-semantics I",
        "annotations TYPE 0", "generics 0 ", "nominal Exception", "nominal I",
        "annotations METHOD 0", "defaults", "operator A Void instance",
        "annotations METHOD 0", "defaults", "operator f Void instance",
        "placement A", "placement f", "delegation I$A", "class-semantics I$A"}},
      // Fields: duplicate and modifier rules, annotations, then per form the
      // initializer checks (typed form) or the inferred type (value form).
      {"A.zv", "class A:\n    x as Int = f()\n    y = g()\n    z\n",
       {"annotations TYPE 0", "generics 0 ", "nominal Object",
        "annotations FIELD 0", "static-identifiers x Int f",
        "annotations FIELD 0", "infer g",
        "annotations FIELD 0",
        "delegation A", "class-semantics A"}},
      // Methods: a generic clause is checked as soon as it is read; then the
      // annotations, each parameter's annotations and the list, the
      // defaults, and after the signature the operator rules.
      {"A.zv", "class A:\n    f<T>(a as T, b = 1) as T:\n        return a\n    static operator+(o as A) as A:\n"
               "        return o\n    run:\n        pass\n",
       {"annotations TYPE 0", "generics 0 ", "nominal Object",
        "generics 1 T", "annotations METHOD 0", "annotations PARAMETER 0", "annotations PARAMETER 0", "parameters a,b",
        "defaults a,b", "operator f T instance",
        "annotations METHOD 0", "annotations PARAMETER 0", "parameters o", "defaults o", "operator operator+ A static",
        "annotations METHOD 0",
        "placement f", "placement operator+", "placement run", "delegation A", "class-semantics A"}},
      // Functions: generic clause, then the whole parameter list (once, even
      // when empty, with no parameter annotations), the defaults, and the
      // name against Application's static members.
      {"main.zv", "def f<T>(a as T, b = 2):\n    pass\ndef g():\n    pass\n",
       {"generics 1 T", "parameters a,b", "defaults a,b", "ensure zolv.Application",
        "generics 0 ", "parameters", "defaults", "ensure zolv.Application"}},
  };
  for (const Case &c : cases) {
    // checkEvents reads the whole log, so an expected list is right only if no event of an earlier
    // case is still in it. For that reason the doubles are set up again for each case, ahead of
    // its parse.
    testing::setParserDoubles(builtinDoubles());
    parsed(c.source, c.file);
    // Compares the complete lists, so an additional, missing or repeated check fails the case just
    // as a changed order does. Entries are compared as exact text, including the space at the end
    // of "generics 0 ", where no parameter names follow the count.
    EXPECT_EQ(checkEvents(), c.events) << c.source;
  }
}

// What may be registered when a check fails.
enum class Left { Nothing, TypeOnly, NoMethod, NoField, NoFunction };

// A failing check stops the parse with its message at its position, and the
// declaration it checked is not (or only partly, where the grammar registers
// early) left behind.
TEST_F(DeclarationChecksTest, FailingCheckStopsTheDeclaration) {
  struct Case {
    const char *check;  // the double's event word
    const char *source;
    const char *where;  // the failing check's position; "@0:0" for none
    Left left;
    const char *name;   // the declaration that must not be there
  };
  // Positions are written as text@line:column, both counted from 1. In "class A extends
  // Exception:" the supertype begins at column 17, hence "Exception@1:17", while a member indented
  // by four spaces begins at column 5 of its line. "@0:0" stands for a failure that carries no
  // position, as with the annotations of a type.
  const Case cases[] = {
      {"annotations", "class A:\n    pass\n", "@0:0", Left::Nothing, "A"},
      {"generics", "class A<T>:\n    pass\n", "A@1:7", Left::Nothing, "A"},
      {"nominal", "class A extends Exception:\n    pass\n", "Exception@1:17", Left::Nothing, "A"},
      // Checks after the body find the class registered and appended.
      {"placement", "class A:\n    f():\n        pass\n", "f@2:5", Left::TypeOnly, "A"},
      {"delegation", "class A:\n    pass\n", "A@1:7", Left::TypeOnly, "A"},
      {"class-semantics", "class A:\n    pass\n", "A@1:7", Left::TypeOnly, "A"},
      // Members are checked before they are registered.
      {"static-identifiers", "class A:\n    x as Int = f()\n", "x@2:5", Left::NoField, "x"},
      {"operator", "class A:\n    operator+(o as A) as A:\n        return o\n", "operator+@2:5", Left::NoMethod,
       "operator+"},
      {"parameters", "class A:\n    f(a as Int):\n        pass\n", "a@2:7", Left::NoMethod, "f"},
      {"defaults", "class A:\n    f(a = 1):\n        pass\n", "a@2:7", Left::NoMethod, "f"},
      {"parameters", "def f(a as Int):\n    pass\n", "a@1:7", Left::NoFunction, "f"},
      {"defaults", "def f(a as Int):\n    pass\n", "a@1:7", Left::NoFunction, "f"},
      {"generics", "def f<T>(a as T):\n    pass\n", "f@1:5", Left::NoFunction, "f"},
  };
  for (const Case &c : cases) {
    testing::ParserDoubles doubles = builtinDoubles();
    // Exactly one kind of check fails per case and the others pass. The message is the same for
    // every kind, so it is the position and what is left behind that show where the parse stopped.
    doubles.checkFailures[c.check] = "check failed";
    testing::setParserDoubles(doubles);
    auto parser = parserOver(c.source, "A.zv");
    const auto error = parseFile(*parser);
    // An ASSERT because the optional is dereferenced next. It leaves the test function, so the
    // cases after a failing one are not run.
    ASSERT_TRUE(error.has_value()) << c.source;
    EXPECT_EQ(error->message, "check failed") << c.source;
    EXPECT_EQ(error->where(), c.where) << c.source;
    const Context &root = *parser->root->context;
    const auto type = firstClass(*parser);
    // Context and tree are examined separately, since a declaration can be registered in one
    // without having a node in the other. Both have to agree with the state the case names.
    switch (c.left) {
    case Left::Nothing:
      EXPECT_FALSE(root.isKnownType(c.name)) << c.source;
      EXPECT_EQ(type, nullptr) << c.source;
      break;
    case Left::TypeOnly:
      EXPECT_TRUE(root.isKnownType(c.name)) << c.source;
      EXPECT_NE(type, nullptr) << c.source;
      break;
    case Left::NoMethod:
      // The class itself is registered before its body is read, so it must exist even though its
      // member failed. Zero children proves more than the absence of the method: the default
      // constructor, which is appended after the body, is missing too, so the parse did not go on
      // to the end of the class.
      ASSERT_NE(type, nullptr) << c.source;
      EXPECT_TRUE(type->context->methodOverloads("A", c.name).empty()) << c.source;
      EXPECT_EQ(type->children.size(), 0u) << c.source;
      break;
    case Left::NoField:
      ASSERT_NE(type, nullptr) << c.source;
      EXPECT_FALSE(type->context->hasField("A", c.name)) << c.source;
      EXPECT_EQ(type->children.size(), 0u) << c.source;
      break;
    case Left::NoFunction:
      // Functions are recorded as overloads and as information in the scope itself. Both are
      // queried, because a function left in either one would still be visible to later
      // declarations.
      EXPECT_TRUE(root.functionOverloads(c.name).empty()) << c.source;
      EXPECT_FALSE(root.hasFunctionInfoHere(c.name)) << c.source;
      break;
    }
  }
}

// What the declarations take from the answers of the services.
TEST_F(DeclarationChecksTest, DeclarationsUseTheServicesAnswers) {
  // A field typed from its value takes the inferred type; none, or Void, is Object.
  testing::ParserDoubles doubles = builtinDoubles();
  // The three call fields cover the three answers: g is Long and is taken over, h is Void, and k
  // has no entry at all; the last two become Object. The field n needs no entry, as the literal 1
  // gives Int.
  doubles.expressionTypes = {{"g", "Long"}, {"h", "Void"}};
  testing::setParserDoubles(doubles);
  auto parser = parsed("class A:\n    x = g()\n    y = h()\n    z = k()\n    n = 1\n", "A.zv");
  const auto type = firstClass(*parser);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(describeStatements(type),
            "class A extends Object\n    field x as Long = g()\n    field y as Object = h()\n"
            "    field z as Object = k()\n    field n as Int = 1\n    constructor A() -> Void [public]\n");

  // The package of a top-level type is the one its source unit declares; else the file's own.
  doubles = builtinDoubles();
  // The entry is keyed by the path of the source and contradicts the "package other" line in its
  // text, so the test can tell which of the two wins. The nested class B must get the same package
  // as A. The parse of src/other/C.zv runs with the same doubles but has no entry, and so falls
  // back to its own package line.
  doubles.sourcePackages = {{"src/other/A.zv", "app"}};
  testing::setParserDoubles(doubles);
  parser = parsed("package other\nclass A:\n    class B:\n        pass\n", "src/other/A.zv");
  EXPECT_EQ(firstClass(*parser)->package, "app");
  EXPECT_EQ(std::dynamic_pointer_cast<ClassNode>(firstClass(*parser)->children.front())->package, "app");
  parser = parsed("package other\nclass C:\n    pass\n", "src/other/C.zv");
  EXPECT_EQ(firstClass(*parser)->package, "other");

  // Interfaces are told apart by their qualified names.
  doubles = builtinDoubles();
  // Two different spellings lead to one canonical name. Both must also be loadable, so that the
  // parse gets as far as comparing them instead of failing on an unknown type.
  doubles.canonicalNames = {{"J", "lib.I"}, {"lib.I", "lib.I"}};
  doubles.loadableClasses.insert({"J", "lib.I"});
  testing::setParserDoubles(doubles);
  auto failing = parserOver("public interface I:\n    pass\nclass A implements lib.I, J:\n    pass\n", "I.zv");
  // Declared in the root context before the parse starts, so that lib.I is already known as an
  // interface when the implements clause is read.
  failing->root->context->declareInterface("lib.I");
  const auto error = parseFile(*failing);
  ASSERT_TRUE(error.has_value());
  // The message names the interface as the source spells it, "J", not its canonical name "lib.I",
  // and the position is that of the second mention: in "class A implements lib.I, J:" it begins at
  // column 27.
  EXPECT_EQ(error->message, "Duplicate interface declaration 'J'");
  EXPECT_EQ(error->where(), "J@3:27");
}

// A method with an untyped parameter is generic: registered as a generic
// method without a result type, its body infers nothing; a constructor may not be.
TEST_F(DeclarationChecksTest, UntypedParametersMakeMethodsGeneric) {
  auto parser = parsed("class A:\n    f(a):\n        return 1\n    g(b as Int):\n        return 1\n", "A.zv");
  const auto type = firstClass(*parser);
  ASSERT_NE(type, nullptr);
  // Generic methods are kept in a register apart from the ordinary overloads. The method has to be
  // found here and be absent from methodOverloads, or it would be open to selection as an ordinary
  // method.
  const auto declarations = type->context->genericMethodDeclarationsNamed("A", "f");
  ASSERT_EQ(declarations.size(), 1u);
  EXPECT_EQ(declarations.front().returnType, "");
  EXPECT_TRUE(type->context->methodOverloads("A", "f").empty());
  // Both methods return the same literal 1. The one with a typed parameter has its result inferred
  // as Int, the one with an untyped parameter shows nothing after the arrow, so the difference
  // comes from the parameter alone.
  EXPECT_EQ(describeStatements(type),
            "class A extends Object\n    method f(a) -> \n        return 1\n    method g(b as Int) -> Int\n"
            "        return 1\n    constructor A() -> Void [public]\n");
  const auto error = fileError("class A:\n    A(a):\n        pass\n", "A.zv");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, M::genericConstructor);
  EXPECT_EQ(error->where(), "A@2:5");
}

// ---- Declaration name and signature checks ---------------------------------------------------------

TEST_F(DeclarationChecksTest, ConstructorNames) {
  struct Case {
    const char *member;
    const char *className;
    bool constructor;
  };
  // A member is a constructor if its name equals the part after the last '.' or '$', or the whole
  // class name. "pkg.sub.Outer$Inner" ends in "Inner" and "Main$Widget.Part" in "Part", so "Outer"
  // and "Widget", which are enclosing segments, do not match. "Outer$Inner" matches as a whole
  // name. Letter case counts, so "point" is not "Point".
  const Case cases[] = {
      {"Inner", "pkg.sub.Outer$Inner", true}, {"Point", "geo.Point", true},    {"Point", "Point", true},
      {"Outer", "pkg.Outer$Inner", false},    {"point", "geo.Point", false},   {"Outer$Inner", "Outer$Inner", true},
      {"Part", "Main$Widget.Part", true},     {"Widget", "Main$Widget.Part", false},
  };
  for (const Case &c : cases) EXPECT_EQ(isConstructorName(c.member, c.className), c.constructor) << c.member;
}

TEST_F(DeclarationChecksTest, ConstructorAndMethodSignatures) {
  auto parser = parsed("class A:\n    A(a as Int):\n        pass\n    A(rest... as Int):\n        pass\n"
                       "    f(a as Int):\n        pass\n    g<T>(a as T):\n        pass\n",
                       "A.zv");
  const auto type = firstClass(*parser);
  ASSERT_NE(type, nullptr);
  // Builds a parameter list as a parser would hand it over, with names p0, p1 and so on that never
  // equal those in the source. A match can therefore only come from the types and the variadic
  // mark. The default of -1 equals no index, so no parameter is marked.
  auto params = [](std::vector<std::string> types, int positional = -1) {
    std::vector<FunctionParam> list;
    for (std::size_t i = 0; i < types.size(); ++i) {
      FunctionParam parameter;
      parameter.name = "p" + std::to_string(i);
      parameter.type = types[i];
      parameter.positionalVariadic = static_cast<int>(i) == positional;
      list.push_back(parameter);
    }
    return list;
  };
  // The type under which "rest... as Int" is stored: the list that collects the arguments, not the
  // element type. A plain parameter of this same type has an equal type text, and only the
  // variadic position tells the two signatures apart.
  const std::string list = "zolv.collections.ArrayList<Int>";
  struct Case {
    std::vector<FunctionParam> parameters;
    int positional;
    const char *method;  // empty: the constructor test
    std::size_t generics;
    bool found;
  };
  const std::vector<Case> cases = {
      // Names do not count; variadic positions do.
      {params({"Int"}), -1, "", 0, true},
      {params({list}), -1, "", 0, false},
      {params({list}, 0), 0, "", 0, true},
      {params({"Long"}), -1, "", 0, false},
      {params({}), -1, "", 0, false},
      // Methods: name, generic arity and types; never a constructor.
      {params({"Int"}), -1, "f", 0, true},
      {params({"Int"}), -1, "f", 1, false},
      {params({"T"}), -1, "g", 1, true},
      {params({"T"}), -1, "g", 0, false},
      {params({"Int"}), -1, "A", 0, false},
  };
  for (const Case &c : cases) {
    // One table serves both functions: an empty method name selects the constructor test. The flag
    // for a positional variadic is derived from the index, so the two cannot contradict each
    // other, and the second pair of flag and index stays false and -1 throughout.
    const bool found =
        *c.method == '\0'
            ? hasConstructorWithSignature(type, c.parameters, c.positional >= 0, c.positional, false, -1)
            : hasMethodWithSignature(type, c.method, c.parameters, c.positional >= 0, c.positional, false, -1,
                                     c.generics);
    EXPECT_EQ(found, c.found) << c.method << " " << c.parameters.size();
  }
  // Without a class there is nothing to search, and the answer is false rather than a failure.
  EXPECT_FALSE(hasConstructorWithSignature(nullptr, {}, false, -1, false, -1));
  EXPECT_FALSE(hasMethodWithSignature(nullptr, "f", {}, false, -1, false, -1, 0));
}

TEST_F(DeclarationChecksTest, TopLevelPublicTypesAreNamedLikeTheirFile) {
  struct Case {
    const char *file;
    const char *source;
    std::string message;  // empty: accepted
    const char *where;
  };
  // The name to match is the last path segment without its extension, so "dir/Bar.zv" gives 'Bar'.
  // The error is placed at the type's name: after "public class " that is column 14, after "public
  // interface " column 18.
  const Case cases[] = {
      {"Bar.zv", "public class Foo:\n    pass\n",
       "Top-level public class 'Foo' must have the same name as the file 'Bar'", "Foo@1:14"},
      {"dir/Bar.zv", "public interface Foo:\n    pass\n",
       "Top-level public interface 'Foo' must have the same name as the file 'Bar'", "Foo@1:18"},
      {"Bar.zv", "public annotation Foo\n",
       "Top-level public annotation 'Foo' must have the same name as the file 'Bar'", "Foo@1:19"},
      // Case matters on this file system.
      {"foo.zv", "public class Foo:\n    pass\n",
       "Top-level public class 'Foo' must have the same name as the file 'foo'", "Foo@1:14"},
      {"dir/Foo.zv", "public final class Foo:\n    pass\n", "", ""},
      // Not public, nested, a pseudo file or a generated source.
      {"Bar.zv", "final class Foo:\n    pass\n", "", ""},
      {"Bar.zv", "class Bar:\n    public class Foo:\n        pass\n", "", ""},
      {"<REPL>.zv", "public class Foo:\n    pass\n", "", ""},
      {"gen/Box__T_Int.zv", "public class Foo:\n    pass\n", "", ""},
      {"gen/Pick__GM_1.zv", "public class Foo:\n    pass\n", "", ""},
      {"gen/__zolv_unit.zv", "public class Foo:\n    pass\n", "", ""},
  };
  for (const Case &c : cases) {
    expectSyntaxOutcome(fileError(c.source, c.file), c.message, c.where, c.file);
  }
  // Called directly: no position token, or a receiver that is no file, ends the check.
  const auto file = std::make_shared<FileNode>("Bar.zv");
  // The names Foo and Bar differ and the type is public, so this would fail but for the missing
  // token.
  EXPECT_NO_THROW(checkTopLevelClassFileName(file, nullptr, {"public"}, "class", "Foo", "Bar.zv"));
  const TokenPtr name = makeToken(nullptr, TokenTypes::IDENTIFIER, "Foo", 1, 1);
  name->sourceName.reset();
  // Here the token is present but has neither a tokenizer nor a source name. The mismatch is still
  // found, because the file name is passed as an argument of its own.
  EXPECT_THROW(checkTopLevelClassFileName(file, name, {"public"}, "class", "Foo", "Bar.zv"), CompilerException);
  EXPECT_NO_THROW(checkTopLevelClassFileName(file, name, {"public"}, "class", "Foo", ""));
}

// ---- Member declaration rules -------------------------------------------------------------------------

TEST_F(DeclarationChecksTest, MemberRules) {
  enum Rule { Field, Constant, Callable, Method, Constructor, Body };
  struct Case {
    Rule rule;
    std::vector<std::string> modifiers;
    bool inInterface;
    std::string message;  // empty: accepted
  };
  // Where several modifiers could be at fault, the expected message also fixes which rule comes
  // first: "abstract private static" reports the private conflict, not the static one. Pairs such
  // as "private" on a constructor, accepted in a class and refused in an interface, show that the
  // rule depends on the enclosing type.
  const std::vector<Case> cases = {
      {Field, {"static", "const"}, true, ""},
      {Field, {"const"}, true, ""},
      {Field, {}, true, M::interfaceInstanceField},
      {Field, {"writeonly", "final"}, false, M::writeonlyMember},
      {Field, {"override"}, false, M::invalidFieldModifier},
      {Constant, {"const", "static"}, false, M::redundantStaticConstant},
      {Constant, {"static"}, false, ""},
      {Callable, {"readonly", "const"}, false, M::constMethod},
      {Callable, {"writeonly"}, false, M::writeonlyMember},
      {Constructor, {"private"}, false, ""},
      {Constructor, {"final"}, false, M::invalidConstructorModifier},
      {Constructor, {"private"}, true, M::interfaceConstructor},
      {Method, {"abstract", "private", "static"}, false, M::abstractPrivate},
      {Method, {"static", "abstract"}, false, M::abstractStatic},
      {Method, {"native", "abstract"}, false, M::nativeAbstract},
      {Method, {"private", "static"}, false, ""},
      {Body, {}, false, M::methodBodyEmpty},
      {Body, {"abstract"}, false, ""},
      {Body, {"native"}, false, ""},
      {Body, {}, true, ""},
  };
  const TokenPtr at = makeToken(nullptr, TokenTypes::IDENTIFIER, "m", 3, 2);
  for (const Case &c : cases) {
    // Each case parses a small type of its own, since the rules take the class node and need to
    // see whether it is an interface. The parser stays alive until the end of the case because the
    // node belongs to its tree.
    auto parser = parsed(c.inInterface ? "interface I:\n    pass\n" : "class I:\n    pass\n", "I.zv");
    const auto type = firstClass(*parser);
    const auto emptyBody = std::make_shared<PassNode>(nullptr, at);  // a node without statements
    const auto error = errorOf([&] {
      switch (c.rule) {
      case Field:
        checkFieldModifiers(c.modifiers, type, at);
        break;
      case Constant:
        // An initializer is always supplied here so that the modifiers alone decide; the missing
        // initializer is tested on its own after the loop.
        checkClassConstant(c.modifiers, std::make_shared<ValueExpressionNode>(nullptr, at), at);
        break;
      case Callable:
        checkCallableQualifiers(c.modifiers, at);
        break;
      case Method:
      case Constructor:
        checkMethodModifiers(c.modifiers, type, c.rule == Constructor, at);
        break;
      case Body:
        checkEmptyBody(c.modifiers, type, emptyBody, false, at);
        break;
      }
    });
    EXPECT_EQ(error ? error->message : "", c.message) << c.rule << " " << joinTexts(c.modifiers, " ");
    if (error) {
      EXPECT_EQ(error->where(), "m@2:3");
    }
  }
  // A missing body passes; a body with a statement passes; a const needs an initializer.
  EXPECT_NO_THROW(checkEmptyBody({}, nullptr, nullptr, true, at));
  // An empty body is judged by its children. A node with one statement inside passes, the same
  // node without any is refused, and no node at all passes, since there is then no body to judge.
  // With the flag set to true the message is the one for constructors.
  const auto body = std::make_shared<PassNode>(nullptr, at);
  body->addChild(std::make_shared<PassNode>(nullptr, at));
  EXPECT_NO_THROW(checkEmptyBody({}, nullptr, body, true, at));
  EXPECT_EQ(errorOf([&] { checkEmptyBody({}, nullptr, std::make_shared<PassNode>(nullptr, at), true, at); })->message,
            M::constructorBodyEmpty);
  EXPECT_EQ(errorOf([&] { checkClassConstant({"const"}, nullptr, at); })->message, M::constantInitializerNeeded);
}

TEST_F(DeclarationChecksTest, PropertyStorage) {
  auto parser = parsed("class Gauge:\n    _level as Int\n", "Gauge.zv");
  const auto type = firstClass(*parser);
  ASSERT_NE(type, nullptr);
  const TokenPtr at = makeToken(parser->tokenizer.get(), TokenTypes::IDENTIFIER, "count", 5, 3);
  // The name gets a leading underscore, "_count". Of the modifiers "static" is kept and "public"
  // is not: the storage becomes private whatever the visibility of the property.
  declareBackingField(type, {"public", "static"}, "count", "Long", nullptr, at);
  // An existing "_" field is reused; its node is appended all the same.
  declareBackingField(type, {}, "level", "Double", nullptr, at);
  const FieldInfo count = type->context->findField("Gauge", "_count");
  EXPECT_EQ(count.type, "Long");
  EXPECT_TRUE(count.flag(FieldInfo::Static));
  EXPECT_EQ(count.visibility, VisibilityPrivate);
  // Registered information and tree differ on purpose here: the context keeps the Int of the first
  // declaration, while the appended node shows the Double that was asked for. Both new nodes
  // follow the default constructor because the class had already been parsed to its end.
  EXPECT_EQ(type->context->findField("Gauge", "_level").type, "Int");
  EXPECT_EQ(describeStatements(type), "class Gauge extends Object\n    field _level as Int\n"
                                      "    constructor Gauge() -> Void [public]\n"
                                      "    field _count as Long [private static]\n"
                                      "    field _level as Double [private]\n");

  const auto call = makeConstructionCall(parser->tokenizer.get(), *type, "EventDispatcher", nullptr, at);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(describeTree(call), "EventDispatcher()");
  EXPECT_TRUE(call->token->isCall);
  EXPECT_EQ(call->token->argumentCount, 0);
  EXPECT_EQ(call->token->type, TokenTypes::IDENTIFIER);
  EXPECT_EQ(call->token->line, 3);
  EXPECT_EQ(call->token->column, 5);
  EXPECT_EQ(call->token->tokenizer, parser->tokenizer.get());
  EXPECT_EQ(call->context, type->context);
}

// ---- Parameter list views --------------------------------------------------------------------------

TEST_F(DeclarationChecksTest, ParameterListViews) {
  auto parser = parsed("def f(a as Int, notnull b as String = \"x\", out c as Long, rest... as Int):\n    pass\n",
                       "main.zv");
  const auto function = std::dynamic_pointer_cast<FunctionNode>(parser->root->children.front());
  ASSERT_NE(function, nullptr);
  const std::vector<FunctionParam> &parameters = function->parameters;
  EXPECT_EQ(parameterNames(parameters), (std::vector<std::string>{"a", "b", "c", "rest"}));
  // The variadic parameter appears with the type of its list, as in the signature tests, while the
  // "out" parameter keeps its plain type and is marked only by passing mode 1.
  EXPECT_EQ(parameterTypeTexts(parameters),
            (std::vector<std::string>{"Int", "String", "Long", "zolv.collections.ArrayList<Int>"}));
  EXPECT_EQ(parameterNotNullFlags(parameters), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(parameterPassingModes(parameters), (std::vector<char>{0, 0, 1, 0}));
  // There is one entry per parameter, with an empty run where no default is given. Keeping the
  // length equal lets callers use the same index for the parameter and its default.
  const DefaultValueRuns defaults = parameterDefaultTokens(parameters);
  ASSERT_EQ(defaults.size(), 4u);
  EXPECT_EQ(describeRun(defaults[1]), "\"x\"");
  EXPECT_TRUE(defaults[0].empty());
  EXPECT_EQ(firstVariadicIndex(parameters), 3);
  EXPECT_EQ(firstNamedVariadicIndex(parameters), -1);
  EXPECT_EQ(firstVariadicIndex({}), -1);
  EXPECT_TRUE(parameterNames({}).empty());

  struct FlagCase {
    std::vector<bool> flags, required;
    bool contained;
  };
  // Each required bit must be set at the same position of the flags, and a position past the end
  // counts as not set. So {} contains {false, false}, but {true} does not contain {false, true},
  // as position 1 is absent. Flags that are set without being required do no harm.
  for (const FlagCase &c : std::vector<FlagCase>{{{true, false}, {true}, true},
                                                 {{false}, {true}, false},
                                                 {{}, {false, false}, true},
                                                 {{true}, {false, true}, false},
                                                 {{true}, {}, true}}) {
    EXPECT_EQ(flagBitsContainAll(c.flags, c.required), c.contained);
  }
  // The count limits the comparison and absent bytes read as 0. {0, 1} and {0} differ over two
  // positions, where 1 meets an absent byte, and agree over one. With a count of 0 nothing is
  // compared, so even {1} and {2} are equal.
  EXPECT_FALSE(flagBytesEqual({0, 1}, {0}, 2));
  EXPECT_TRUE(flagBytesEqual({0, 1}, {0}, 1));
  EXPECT_TRUE(flagBytesEqual({0, 0}, {}, 2));
  EXPECT_TRUE(flagBytesEqual({1}, {2}, 0));

  auto generics = [](std::vector<std::string> names) {
    std::vector<GenericTypeParam> list;
    for (auto &name : names) list.push_back(GenericTypeParam{name, "", "", false, nullptr});
    return list;
  };
  struct MentionCase {
    const char *type;
    std::vector<std::string> names;
    bool mentions;
  };
  // Names are matched as whole identifiers. The T that begins "Tree" does not count, nor does the
  // one in "T_1", since the underscore continues the identifier; brackets, commas and parentheses
  // end it. One match among several names is enough, as K is for "Map<K, V>" with X and K.
  for (const MentionCase &c : std::vector<MentionCase>{{"List<T>", {"T"}, true},
                                                       {"Tree", {"T"}, false},
                                                       {"T[]", {"T"}, true},
                                                       {"(T) -> Int", {"T"}, true},
                                                       {"Map<K, V>", {"X", "K"}, true},
                                                       {"Key", {"K"}, false},
                                                       {"T_1", {"T"}, false},
                                                       {"List<T>", {""}, false}}) {
    EXPECT_EQ(mentionsGenericParameter(c.type, generics(c.names)), c.mentions) << c.type;
  }
}

} // namespace
} // namespace zolv::compiler::test
