// The declaration checks as the parser runs them: every message with its
// kind and position, programs that must pass, and the pieces the checks
// share (binding bits, cycles, delegation).
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/syntax/ParseTimeChecks.h"
#include "compiler/semantic/checks/DeclarationChecks.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

struct Outcome {
  std::string message;  // "" when the source parses
  std::int32_t kind = -1;
  std::string errorType;
  std::int32_t line = 0;
  std::string near;
  std::int32_t column = 0;
};

// Turns one parse into comparable data. Only CompilerException is caught, so any other exception
// leaves the helper and fails the running test instead of being taken for a reported error.
Outcome parseOutcome(const std::string &source, const testing::ParserDoubles &doubles = typingDoubles()) {
  // Runs on each call, so a case depends on the doubles it was given and not on what an earlier
  // parse installed.
  useTypingDoubles(doubles);
  try {
    parseProgram(source, "checks/Test.zv");
  } catch (const CompilerException &error) {
    // Positional initialisation: line and column are both integers, so swapping them here would
    // still compile and would only show up as wrong positions in the tests.
    return {error.message(), error.kind(), error.errorTypeName(), error.line(), error.nearText(), error.column()};
  }
  return {};
}

constexpr std::int32_t kSyntaxKind = CompilerException::SyntaxErrorKind;
constexpr std::int32_t kTypeKind = CompilerException::TypeErrorKind;

// One rejected program and the error it must give. The fields are plain pointers: tests that build
// a source with c_str() on a temporary string rely on that temporary living until the end of the
// whole expectErrors call, so such a list cannot be moved into a variable first.
struct DeclarationErrorCase {
  const char *source;
  const char *message;
  std::int32_t kind;
  std::int32_t line;
  const char *near;
  // Left out in nearly all rows, and then it is still compared: those rows assert that the error
  // carries an empty type name.
  const char *errorType = "";
};

// Uses EXPECT and not ASSERT, so one failing row does not hide the rows after it; the source text
// is printed to tell them apart. The column is not compared here, and a test that cares about it
// calls parseOutcome itself.
void expectErrors(const std::vector<DeclarationErrorCase> &cases, const testing::ParserDoubles &doubles = typingDoubles()) {
  for (const DeclarationErrorCase &c : cases) {
    const Outcome outcome = parseOutcome(c.source, doubles);
    EXPECT_EQ(outcome.message, c.message) << c.source;
    EXPECT_EQ(outcome.kind, c.kind) << c.source;
    EXPECT_EQ(outcome.line, c.line) << c.source;
    EXPECT_EQ(outcome.near, c.near) << c.source;
    EXPECT_EQ(outcome.errorType, c.errorType) << c.source;
  }
}

// An empty message is the sign of success, so on failure the output shows the unexpected message
// next to the source.
void expectAccepted(const std::vector<const char *> &sources, const testing::ParserDoubles &doubles = typingDoubles()) {
  for (const char *source : sources) EXPECT_EQ(parseOutcome(source, doubles).message, "") << source;
}

// The rows fix which parameter gets the blame as well as the text. In (k... as String: Int, b as
// Int) the error sits on k, the variadic that is not last, while in (k... as String: Int, a... as
// Int) it sits on a. For "out readonly notnull a" the readonly message wins over the notnull one.
TEST(DeclarationChecksTest, ParameterLists) {
  expectErrors({
      {"def f(a as Int, a as Int):\n    pass\n", "Duplicate parameter name 'a'", kSyntaxKind, 1, "a"},
      {"def f(out readonly notnull a as Int):\n    pass\n",
       "An out parameter cannot be readonly because the callee must assign it", kSyntaxKind, 1, "a"},
      {"def f(out notnull a as Int):\n    pass\n",
       "An out parameter cannot be notnull because notnull is an input precondition", kSyntaxKind, 1, "a"},
      {"def f(out a):\n    pass\n", "An out parameter requires an explicit type", kSyntaxKind, 1, "a"},
      {"def f(out a... as Int):\n    pass\n", "A variadic parameter cannot use out passing", kSyntaxKind, 1, "a"},
      {"def f(out a as Int = 1):\n    pass\n", "An out parameter cannot have a default value", kSyntaxKind, 1, "a"},
      {"def f(a... as Int, b... as Int):\n    pass\n",
       "A callable can declare at most one positional variadic parameter", kSyntaxKind, 1, "b"},
      {"def f(a... as String: Int, b... as String: Int):\n    pass\n",
       "A callable can declare at most one named variadic parameter", kSyntaxKind, 1, "b"},
      {"def f(a as Int = 1, b as Int):\n    pass\n",
       "A required parameter cannot follow a parameter with a default value", kSyntaxKind, 1, "b"},
      {"def f(k... as String: Int, a... as Int):\n    pass\n",
       "The positional variadic parameter must precede the named variadic parameter", kSyntaxKind, 1, "a"},
      {"def f(k... as String: Int, b as Int):\n    pass\n", "The named variadic parameter must be the final parameter",
       kSyntaxKind, 1, "k"},
  });
  // A positional variadic may follow a parameter with a default, since it is not counted as a
  // required parameter. The second program shows the full accepted order: plain, positional
  // variadic, named variadic.
  expectAccepted({
      "def f(a as Int = 1, rest... as Int):\n    pass\n",
      "def f(a as Int, rest... as Int, options... as String: Int):\n    pass\n",
      "def f(out a as Int):\n    a = 1\n",
  });
}

// The error points at the default expression and not at the parameter. The value's own type is
// named in the message: 300 is reported as an Int when a Byte is wanted, and null gets a wording
// without a type.
TEST(DeclarationChecksTest, DefaultValues) {
  expectErrors({
      {"def f(a as Int = null):\n    pass\n", "Default value for parameter 'a' must be a Int (not null)", kTypeKind, 1,
       "null"},
      {"def f(a as Byte = 300):\n    pass\n", "Default value for parameter 'a' must be a Byte (not a Int)", kTypeKind, 1,
       "300"},
      {"def f(a as String = 2.5):\n    pass\n", "Default value for parameter 'a' must be a String (not a Double)",
       kTypeKind, 1, "2.5"},
  });
  // Null is accepted for String though it is refused for Int above. The whole numbers 127, 1 and 2
  // pass for Byte, Long and Double, so a literal is judged by whether it fits the declared type
  // and not by strict type equality.
  expectAccepted({
      "def f(a as String = null):\n    pass\n",
      "def f(a as Byte = 127, b as Long = 1, c as Double = 2):\n    pass\n",
      // Lenient: a default whose type cannot be inferred passes.
      "def f(a as Int = somethingUnknown):\n    pass\n",
  });
}

// Errors in a clause are placed on the type parameter T, not on the type name that is at fault. An
// unknown name also carries an error type name, while a default that breaks its constraint does
// not, which is why the third row omits that field.
TEST(DeclarationChecksTest, GenericClauses) {
  expectErrors({
      {"final package class Box<T extends Nope>:\n    pass\n", "Unknown generic constraint type Nope", kTypeKind, 1, "T",
       "ClassNotFoundException"},
      {"final package class Box<T = Nope>:\n    pass\n", "Unknown generic default type Nope", kTypeKind, 1, "T",
       "ClassNotFoundException"},
      {"final package class Box<T extends String = Int>:\n    pass\n", "Generic default type Int does not satisfy constraint String",
       kTypeKind, 1, "T"},
  });
  // The last program uses T inside its own constraint, so the parameter has to be known before its
  // constraint is resolved.
  expectAccepted({
      "final package class Box<T extends Object = String>:\n    pass\n",
      // A default written in terms of another parameter is not checked.
      "final package class Pair<A extends String, B extends String = A>:\n    pass\n",
      "final package class Holder<T extends ArrayList<T>>:\n    pass\n",
  });
}

// Rows come in three groups: declarations that are refused, declarations that pass, and
// declarations whose result type is taken from the body. Arity counts explicit parameters only, so
// == needs two when static and one as an instance method.
TEST(DeclarationChecksTest, OperatorDeclarations) {
  const auto member = [](const char *line, const char *body) {
    return std::string("final package class P:\n    ") + line + ":\n        " + body + "\n";
  };
  struct OperatorCase {
    const char *declaration;
    const char *message;  // "" when accepted
    std::int32_t kind;
    // Most rows do not care about the body. The rows without a written result type replace it,
    // because there the returned value decides whether the Boolean rule holds: "return true"
    // passes for == and "return 1" fails for <.
    const char *body = "pass";
  };
  // Minus has its own message because it has two valid arities, unary and binary: one or two
  // parameters when static, none as an instance method for the unary form. Operators with one
  // valid arity, such as * or ~, name the number they require.
  const OperatorCase cases[] = {
      {"operator=(o as P) as P", "The assignment operator cannot be declared", kSyntaxKind},
      {"static operator=(a as P, b as P) as P", "The assignment operator cannot be declared", kSyntaxKind},
      {"static operator call(a as Int) as Int", "The call operator must be an instance method", kSyntaxKind},
      {"operator[]() as Int", "The index operator must be an instance method with at least one index parameter",
       kSyntaxKind},
      {"static operator-(a as P, b as P, c as P) as P", "Operator '-' has an invalid number of explicit parameters",
       kSyntaxKind},
      {"operator*() as P", "Operator '*' requires 1 explicit parameter(s) in this declaration", kSyntaxKind},
      {"static operator==(a as P) as Boolean", "Operator '==' requires 2 explicit parameter(s) in this declaration",
       kSyntaxKind},
      {"operator~(o as P) as P", "Operator '~' requires 0 explicit parameter(s) in this declaration", kSyntaxKind},
      {"operator<(o as P) as Int", "Operator '<' must return Boolean", kTypeKind},
      {"operator in(o as Int) as String", "Operator 'in' must return Boolean", kTypeKind},
      {"static operator-(a as P) as P", "", 0},
      {"operator-() as P", "", 0},
      {"static operator==(a as P, b as P) as Boolean", "", 0},
      {"operator==(o as P) as Boolean", "", 0},
      {"operator<(o as P) as zolv.Boolean", "", 0},
      {"operator[](i as Int) as Int", "", 0},
      {"operator call(a as Int, b as Int) as Int", "", 0},
      // Without a written result type the body's returns give it.
      {"operator==(o as P)", "", 0, "return true"},
      {"operator<(o as P)", "Operator '<' must return Boolean", kTypeKind, "return 1"},
      {"operator not()", "Operator 'not' must return Boolean", kTypeKind, "return this"},
  };
  for (const OperatorCase &c : cases) {
    const Outcome outcome = parseOutcome(member(c.declaration, c.body));
    EXPECT_EQ(outcome.message, c.message) << c.declaration;
    if (*c.message != '\0') {
      EXPECT_EQ(outcome.kind, c.kind) << c.declaration;
      EXPECT_EQ(outcome.line, 2) << c.declaration;
    }
  }
}

// The 42 operators, each declared with the arity its kind asks.
TEST(DeclarationChecksTest, EveryOperatorHasADeclaration) {
  // These 26 operators share one shape: a single explicit parameter of type P and a result of type
  // P.
  const char *binary[] = {"+",  "-",  "*",  "/",  "//",  "%",   "**",  "@",  "+=", "-=", "*=", "/=", "//=", "%=",
                          "**=", "@=", "<<", ">>", "&",  "|",   "^",   "<<=", ">>=", "&=", "|=", "^="};
  // These ten must return Boolean, so they need a separate list with another result type and body.
  const char *boolean[] = {"==", "!=", "<", "<=", ">", ">=", "=~", "in", "and", "or"};
  std::string source = "final package class P:\n";
  for (const char *op : binary) source += std::string("    operator") + op + "(o as P) as P:\n        return o\n";
  for (const char *op : boolean) {
    // The space after the keyword matters for the operators spelled as words: without it "in"
    // would be read as part of one name, operatorin.
    source += std::string("    operator ") + op + "(o as P) as Boolean:\n        return true\n";
  }
  source += "    operator not() as Boolean:\n        return true\n";
  for (const char *op : {"~", "++", "--"}) source += std::string("    operator") + op + "() as P:\n        return this\n";
  source += "    operator[](i as Int) as Int:\n        return i\n";
  source += "    operator call() as Int:\n        return 1\n";
  // All declarations sit in one class and are parsed together, so the first one refused makes the
  // whole test fail with its message.
  EXPECT_EQ(parseOutcome(source).message, "");
  // Guards the lists above against a lost entry by counting the keyword in the generated text: 26
  // binary, 10 Boolean, not, three without parameters, index and call, which is 26 + 10 + 1 + 3 +
  // 1 + 1 = 42. The count holds only while the word appears nowhere else in the source, bodies and
  // class name included.
  std::size_t operators = 0;
  for (std::size_t at = source.find("operator"); at != std::string::npos; at = source.find("operator", at + 1)) {
    ++operators;
  }
  EXPECT_EQ(operators, 42u);
}

// Two different faults are told apart: a name that resolves to nothing, and a known type that does
// not extend Exception. Both are syntax errors placed on the type name, unlike an unknown type in
// a generic clause, which is a type error.
TEST(DeclarationChecksTest, ThrowsClauses) {
  testing::ParserDoubles doubles = typingDoubles();
  expectErrors(
      {
          {"def f() throws Nope:\n    pass\n", "Unknown exception type in throws clause: Nope", kSyntaxKind, 1, "Nope"},
          {"def f() throws String:\n    pass\n", "throws type must extend Exception: String", kSyntaxKind, 1, "String"},
      },
      doubles);
  // In the second program Late is declared after f, so the clause has to be resolved against the
  // whole file and not just against the names read so far.
  expectAccepted({
      "def f() throws Exception:\n    pass\n",
      // Declared further down the same file.
      "def f() throws Late:\n    pass\n\nfinal package class Late extends Exception:\n    pass\n",
  });
}

TEST(DeclarationChecksTest, ConstructorCallsAndDelegation) {
  expectErrors({
      {"final package class A:\n    run():\n        super()\n", "super() is only valid in a constructor", kSyntaxKind, 3, "super"},
      {"final package class A:\n    A():\n        print(1)\n        this(2)\n    A(x as Int):\n        pass\n",
       "this() must be the first constructor call", kSyntaxKind, 4, "this"},
      {"final package class A:\n    A(x as Int):\n        if x > 0:\n            this()\n    A():\n        pass\n",
       "this() must be the first constructor call", kSyntaxKind, 4, "this"},
      {"final package class A:\n    A(x as String):\n        pass\n    A():\n        this(1)\n", "No matching constructor for A", kTypeKind, 5,
       "this"},
      {"final package class A:\n    A():\n        this(1)\n    A(x as Int):\n        this()\n", "Constructor delegation cycle in A",
       kSyntaxKind, 5, "this"},
      {"final package class A:\n    A():\n        this()\n", "Constructor delegation cycle in A", kSyntaxKind, 3, "this"},
  });
  // Here A() leads to A(Int) and on to A(Int, Int), and A(String) leads to A(Int, Int) as well.
  // Reaching a constructor a second time is therefore not a cycle by itself; only returning to one
  // on the current chain is.
  expectAccepted({
      // A chain without return, and two chains that meet.
      "final package class A:\n    A():\n        this(1)\n    A(x as Int):\n        this(x, 2)\n    A(x as Int, y as Int):\n"
      "        pass\n    A(s as String):\n        this(1, 2)\n",
  });
}

TEST(DeclarationChecksTest, InheritanceCycles) {
  expectErrors({
      {"abstract package class A extends B:\n    pass\n\nabstract package class B extends A:\n    pass\n", "Cyclic inheritance involving A", kSyntaxKind, 1,
       "A"},
      {"final package class C:\n    pass\n\nabstract package class A extends B:\n    pass\n\nabstract package class B extends A:\n    pass\n",
       "Cyclic inheritance involving A", kSyntaxKind, 4, "A"},
  });
  // A names a parent that is declared later, and A and C share that parent. Neither a forward
  // reference nor a second path to B may count as a cycle.
  expectAccepted({"final package class A extends B:\n    pass\n\nabstract package class B:\n    pass\n\nfinal package class C extends B:\n    pass\n"});
}

TEST(DeclarationChecksTest, MethodRules) {
  expectErrors({
      {"final package class A:\n    native f() as Int:\n        return 1\n", "A native method cannot declare a body",
       kSyntaxKind, 2, "f"},
      {"abstract package class A:\n    abstract f() as Int:\n        return 1\n", "An abstract method cannot declare a body",
       kSyntaxKind, 2, "f"},
      {"abstract package interface I:\n    private f() as Int\n", "An interface method cannot be private", kSyntaxKind, 2, "f"},
      {"abstract package interface I:\n    f() as Int:\n        return 1\n", "Interface instance method I.f cannot declare a body",
       kSyntaxKind, 2, "f"},
      {"abstract package interface I:\n    final f() as Int\n", "Method I.f cannot be both final and abstract", kSyntaxKind, 2, "f"},
      {"final package class A:\n    static override f() as Int:\n        return 1\n", "Static method A.f cannot be declared override",
       kSyntaxKind, 2, "f"},
      {"final package class A:\n    override f() as Int:\n        return 1\n",
       "Method A.f is marked override but no inherited method matches", kSyntaxKind, 2, "f"},
      {"abstract package class A:\n    final f() as Int:\n        return 1\n\nfinal package class B extends A:\n    f() as Int:\n        return 2\n",
       "Method B.f cannot override a final method", kSyntaxKind, 6, "f"},
      {"abstract package class A:\n    f() as Int:\n        return 1\n\nfinal package class B extends A:\n    override f() as String:\n"
       "        return \"\"\n",
       "Method B.f has an incompatible override return type", kSyntaxKind, 6, "f"},
      {"abstract package class A:\n    package f() as Int:\n        return 1\n\nfinal package class B extends A:\n    override protected f() as Int:\n"
       "        return 1\n",
       "Method B.f cannot reduce the visibility of the inherited method", kSyntaxKind, 6, "f"},
      {"abstract package class A:\n    f(a as String):\n        pass\n\nfinal package class B extends A:\n    override f(notnull a as String):\n"
       "        pass\n",
       "Method B.f cannot strengthen an inherited notnull parameter contract", kTypeKind, 6, "f"},
      {"abstract package class A:\n    f(a as Int):\n        pass\n\nfinal package class B extends A:\n    override f(out a as Int):\n        a = 1\n",
       "Method B.f cannot change an inherited parameter passing mode", kTypeKind, 6, "f"},
      // Without "override" a matching method keeps the inherited contract.
      {"abstract package class A:\n    f() as Int:\n        return 1\n\nfinal package class B extends A:\n    f() as String:\n        return \"\"\n",
       "Method B.f has an incompatible override return type", kSyntaxKind, 6, "f"},
      {"abstract package class A:\n    f(a as Int):\n        pass\n\nfinal package class B extends A:\n    f(out a as Int):\n        a = 1\n",
       "Method B.f cannot change an inherited parameter passing mode", kTypeKind, 6, "f"},
      // Two faults in one declaration: the first in step order.
      {"abstract package interface I:\n    private final f() as Int:\n        return 1\n", "An interface method cannot be private", kSyntaxKind,
       2, "f"},
  });
  // An override may ask less of its caller and promise more: f drops notnull from its parameter
  // and narrows its result from Object to String. Each of these changes made in the other
  // direction would break callers that hold an A.
  expectAccepted({
      // A compatible method without "override", dropping notnull, widening
      // to public, and a static method beside an inherited instance one.
      "abstract package class A:\n    protected f(notnull a as String) as Object:\n        return a\n\n"
      "final package class B extends A:\n    f(a as String) as String:\n        return a\n    static f(a as Int) as Int:\n"
      "        return a\n",
      // Constructors are not compared with anything inherited.
      "abstract package class A:\n    A():\n        pass\n\nfinal package class B extends A:\n    B():\n        super()\n",
  });
}

// The error is placed on the concrete class, since there is no method to point at, while the
// message names the type that declared the missing one. In the last row A implements J and
// provides J.g, yet I.f is still demanded because J extends I.
TEST(DeclarationChecksTest, WhatConcreteClassesMustImplement) {
  expectErrors({
      {"final package class A:\n    abstract f() as Int\n", "Class A must implement method A.f", kSyntaxKind, 1, "A"},
      {"abstract package interface I:\n    f() as Int\n\nfinal package class A implements I:\n    pass\n", "Class A must implement method I.f", kSyntaxKind,
       4, "A"},
      {"abstract package class Base:\n    abstract f() as Int\n\nfinal package class A extends Base:\n    g() as Int:\n        return 1\n",
       "Class A must implement method Base.f", kSyntaxKind, 4, "A"},
      // An interface that extends another through its superclass slot.
      {"abstract package interface I:\n    f() as Int\n\nabstract package interface J extends I:\n    g() as Int\n\nfinal package class A implements J:\n"
       "    g() as Int:\n        return 1\n",
       "Class A must implement method I.f", kSyntaxKind, 7, "A"},
  });
  // An implementation may return a narrower type than the interface asks for, here Int for Object.
  expectAccepted({
      "abstract package interface I:\n    f() as Object\n\nfinal package class A implements I:\n    f() as Int:\n        return 1\n",
  });
}

// Properties are checked along two paths. One declared in the class is compared like an override
// and reported at the property; one that reaches an interface through a superclass is reported at
// the class. The kinds differ between the paths: in the first, visibility is a syntax error and
// type a type error, and in the second it is the other way round.
TEST(DeclarationChecksTest, PropertyRules) {
  expectErrors({
      {"final package class A:\n    override property p as Int\n",
       "Property A.p is marked override but no inherited property matches", kSyntaxKind, 2, "p"},
      {"abstract package class A:\n    final property p as Int\n\nfinal package class B extends A:\n"
       "    property p as Int\n",
       "Property B.p cannot override a final property", kSyntaxKind, 5, "p"},
      {"abstract package class A:\n    static property p as Int = 0\n\nfinal package class B extends A:\n"
       "    override property p as Int\n",
       "Property B.p cannot change staticness when overriding", kSyntaxKind, 5, "p"},
      {"abstract package class A:\n    property p as Int\n\nfinal package class B extends A:\n"
       "    override private property p as Int\n",
       "Property B.p cannot reduce the visibility of the inherited property", kSyntaxKind, 5, "p"},
      {"abstract package class A:\n    property p as Int\n\nfinal package class B extends A:\n"
       "    override property p as String\n",
       "Property B.p has an incompatible override type or setter contract", kTypeKind, 5, "p"},
      // Without "override" a matching property keeps the inherited contract.
      {"abstract package class A:\n    property p as Int\n\nfinal package class B extends A:\n"
       "    property p as String\n",
       "Property B.p has an incompatible override type or setter contract", kTypeKind, 5, "p"},
      {"abstract package class A:\n    abstract property p as Int\n\nfinal package class B extends A:\n    pass\n",
       "Class B must implement property A.p", kSyntaxKind, 4, "B"},
      {"abstract package interface I:\n    property p as Int\n\nfinal package class A implements I:\n    pass\n",
       "Class A must implement property I.p", kSyntaxKind, 4, "A"},
      // A property declared by the class is held to the interface's contract
      // by the override rules, at the property.
      {"abstract package interface I:\n    property p as Int\n\nfinal package class A implements I:\n"
       "    private property p as String\n",
       "Property A.p cannot reduce the visibility of the inherited property", kSyntaxKind, 5, "p"},
      {"abstract package interface I:\n    property p as Int\n\nfinal package class A implements I:\n"
       "    property p as String\n",
       "Property A.p has an incompatible override type or setter contract", kTypeKind, 5, "p"},
      // One inherited from a superclass, at the class; visibility first.
      {"abstract package interface I:\n    property p as Int\n\nabstract package class Base:\n"
       "    private property p as String\n\nfinal package class A extends Base implements I:\n    pass\n",
       "Property A.p is not visible enough to implement I.p", kTypeKind, 7, "A"},
      {"abstract package interface I:\n    property p as Int\n\nabstract package class Base:\n"
       "    property p as String\n\nfinal package class A extends Base implements I:\n    pass\n",
       "Property A.p has an incompatible type for interface I", kSyntaxKind, 7, "A"},
  });
  // A readonly property may narrow its type, as q does from Object to String. The writable p keeps
  // its exact type, because its type is part of the setter contract too.
  expectAccepted({
      "abstract package class A:\n    property p as Object\n    readonly property q as Object\n\n"
      "final package class B extends A:\n    override property p as Object\n    readonly property q as String\n",
      "abstract package interface I:\n    property p as Int\n\nfinal package class A implements I:\n"
      "    property p as Int\n",
  });
}

// Unknown, missing and wrongly typed arguments are reported at the annotation's name, while an
// unknown identifier inside an argument is reported at that identifier.
TEST(DeclarationChecksTest, AnnotationUses) {
  const std::string column = "abstract package annotation Column(name as String, size as Int = 255, ratio as Double = 1)\n\n";
  const std::string marker = "abstract package annotation Marker\n\n";
  expectErrors({
      {"final package class A:\n    @Nope\n    f():\n        pass\n", "Unknown annotation type Nope", kTypeKind, 2, "Nope"},
      {"final package class A:\n    @String\n    f():\n        pass\n", "String is not an annotation type", kTypeKind, 2,
       "String"},
      {(column + "final package class A:\n    @Column(name = \"a\", width = 2)\n    f():\n        pass\n").c_str(),
       "Unknown argument 'width' for annotation Column", kSyntaxKind, 4, "Column"},
      {(column + "final package class A:\n    @Column(name = 1)\n    f():\n        pass\n").c_str(),
       "Annotation argument 'name' must be String (not Int)", kTypeKind, 4, "Column"},
      {(column + "final package class A:\n    @Column(name = \"a\", ratio = \"x\")\n    f():\n        pass\n").c_str(),
       "Annotation argument 'ratio' must be Double (not String)", kTypeKind, 4, "Column"},
      {(column + "final package class A:\n    @Column(name = missing)\n    f():\n        pass\n").c_str(),
       "Unknown identifier 'missing'", kTypeKind, 4, "missing"},
      {(column + "final package class A:\n    @Column(size = 3)\n    f():\n        pass\n").c_str(),
       "Missing required argument for annotation Column", kSyntaxKind, 4, "Column"},
  });
  // A re-parsed argument reports where it is written.
  const Outcome located =
      parseOutcome(column + "final package class A:\n    @Column(size = 2,  name = missing)\n    f():\n        pass\n");
  EXPECT_EQ(located.message, "Unknown identifier 'missing'");
  EXPECT_EQ(located.line, 4);
  EXPECT_EQ(located.near, "missing");
  // Counted from 1 in the written line: four spaces, @Column( up to column 12, "size = 2," up to
  // 21, two spaces, and "name = " from 24 to 30, so missing starts at 31. The doubled space is
  // deliberate input: a position worked out from re-joined tokens with single spaces would come
  // out as 30.
  EXPECT_EQ(located.column, 31);
  // The first program passes the whole number 2 for a Double and leaves size to its default. The
  // second passes expressions, so an argument is judged by the type of its result and need not be
  // a single literal.
  expectAccepted({
      (column + marker + "final package class A:\n    @Column(name = \"a\", ratio = 2)\n    @Marker\n    f():\n        pass\n")
          .c_str(),
      (column + "final package class A:\n    @Column(name = \"a\" + \"b\", size = 1 + 2)\n    f():\n        pass\n").c_str(),
  });
}

// Key.type is the type object of the class Key: a Type argument takes it.
TEST(DeclarationChecksTest, TypeObjectsAsAnnotationArguments) {
  const std::string types = "abstract package annotation IdClass(value as Type)\n\n"
                            "abstract package annotation Column(name as String)\n\n"
                            "final package class Key:\n    pass\n\n";
  // The value may be given by position or by name, and both forms must accept a type object.
  expectAccepted({
      (types + "@IdClass(Key.type)\nfinal package class A:\n    pass\n").c_str(),
      (types + "@IdClass(value = Key.type)\nfinal package class A:\n    pass\n").c_str(),
  });
  // The dotted text is treated as one unit: both the message and the reported place hold
  // Missing.type, not just Missing. The second row shows that a type object does not pass for a
  // String.
  expectErrors({
      {(types + "@IdClass(Missing.type)\nfinal package class A:\n    pass\n").c_str(),
       "Unknown identifier 'Missing.type'", kTypeKind, 8, "Missing.type"},
      {(types + "@Column(name = Key.type)\nfinal package class A:\n    pass\n").c_str(),
       "Annotation argument 'name' must be a String (not a Type)", kTypeKind, 8, "Key.type"},
  });
}

// A lambda parameter may not reuse a local variable, a parameter of an outer lambda or a
// comprehension variable. In the last row n counts as enclosing even though "for n in xs" is
// written after the lambda, so the binding has to be known before the element expression is
// checked.
TEST(DeclarationChecksTest, LambdaAndComprehensionBindings) {
  expectErrors({
      {"def f():\n    x = 1\n    g = lambda (x): x + 1\n",
       "Variable \"x\" is already declared in an enclosing scope and cannot be redefined.", kTypeKind, 3, "x"},
      {"def f():\n    g = lambda (a): lambda (a): a\n",
       "Variable \"a\" is already declared in an enclosing scope and cannot be redefined.", kTypeKind, 2, "a"},
      {"def f(xs as ArrayList<Int>):\n    g = [lambda (n): n for n in xs]\n",
       "Variable \"n\" is already declared in an enclosing scope and cannot be redefined.", kTypeKind, 2, "n"},
  });
  // In the second program both inner lambdas use a from the outer one and reuse b between
  // themselves. A name must therefore leave scope when its lambda ends, or the second b would be
  // refused.
  expectAccepted({
      // Sibling lambdas may reuse a name.
      "def f():\n    g = lambda (a): a\n    h = lambda (a): a * 2\n    k = [lambda (b): b, lambda (b): b]\n",
      "def f():\n    g = lambda (a): [lambda (b): b + a, lambda (b): b * a]\n",
  });
}

// The bits of a comprehension's bindings record which names already exist.
TEST(DeclarationChecksTest, ComprehensionBindingBits) {
  // The trees are built by hand here and not parsed, so the bits can be read straight from the
  // binding tokens after the check.
  useTypingDoubles();
  auto context = std::make_shared<Context>(nullptr);
  // The one name that exists beforehand. Every bit expected to be true below belongs to x.
  context->declareVariable("x", "Int");
  const auto name = [](const char *text) { return makeToken(nullptr, TokenTypes::IDENTIFIER, text, 1, 1); };
  const auto value = [&](const TokenPtr &token) { return std::make_shared<ValueExpressionNode>(context, token); };
  // Comprehensions are represented as calls to a marker name, so the token must be flagged as a
  // call as well as carry that name.
  const auto call = [&](const char *marker) {
    auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, marker, 1, 1);
    token->isCall = true;
    return std::make_shared<CallableExpressionNode>(context, token);
  };
  // [x + y for x, y in source]: x exists, y is new.
  auto bindings = std::make_shared<ComprehensionBindingToken>(name("x"), std::vector<TokenPtr>{name("x"), name("y")});
  auto list = call("__zolv_list_comprehension__");
  // Child order is part of the shape: first the source, then the binding, then the element
  // expression.
  list->addChild(value(name("source")));
  list->addChild(value(bindings));
  list->addChild(value(name("x")));
  std::vector<std::string> bound;
  validateBindingShape(list, context, bound);
  // One bit for each bound name, in the order written: x is declared in the context, y is not. The
  // extra parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(bindings->bindsExistingVariable, (std::vector<bool>{true, false}));
  // Names bound by the comprehension itself are recorded on the token and do not show up in this
  // list.
  EXPECT_TRUE(bound.empty());
  // A map comprehension's second binding: the first bit of its own token.
  auto key = std::make_shared<ComprehensionBindingToken>(name("k"), std::vector<TokenPtr>{name("k")});
  auto item = std::make_shared<ComprehensionBindingToken>(name("x"), std::vector<TokenPtr>{name("x")});
  auto map = call("__zolv_map_comprehension__");
  // A map comprehension has five parts: source, key binding, value binding, key expression, value
  // expression. The loop over a braced list works because all five have the same pointer type.
  for (const auto &child : {value(name("source")), value(key), value(item), value(name("k")), value(name("x"))}) {
    map->addChild(child);
  }
  validateBindingShape(map, context, bound);
  EXPECT_EQ(key->bindsExistingVariable, (std::vector<bool>{false}));
  EXPECT_EQ(item->bindsExistingVariable, (std::vector<bool>{true}));
  // Too few parts.
  auto shortMap = call("__zolv_map_comprehension__");
  // Four children are one short of the five a map comprehension needs. The names are all alike
  // since the number of parts is what must be refused.
  for (int i = 0; i < 4; ++i) shortMap->addChild(value(name("a")));
  try {
    validateBindingShape(shortMap, context, bound);
    // Without this line a check that throws nothing would skip the catch block and the test would
    // pass unnoticed.
    ADD_FAILURE() << "a four-part map comprehension passed";
  } catch (const CompilerException &error) {
    EXPECT_EQ(error.message(), "Invalid binding expression shape");
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
  }
}

// Graphs the parser's own checks never let through (forward interfaces, a
// class naming itself, nested types, other files), built by hand.
struct GraphClass {
  // The simple name only. For a nested class graphClassNode puts the names of the outer classes in
  // front, so In1 inside Outer becomes Outer.In1.
  std::string name;
  // Empty for a class without a parent. The text is handed on as written, so a nested parent has
  // to be given with its outer class, as in Outer.In2.
  std::string parent;
  std::vector<std::string> interfaces;
  // A vector of the type still being defined is allowed by the language since C++17, which lets a
  // case nest classes to any depth.
  std::vector<GraphClass> nested;
};

// Builds the node for a class and, by recursion, those of its nested classes. The line counter is
// passed by reference so that each class in the file gets its own number, an outer class before
// its inner ones: Outer 1, In1 2, In2 3.
std::shared_ptr<ClassNode> graphClassNode(const GraphClass &spec, const std::shared_ptr<Context> &context,
                                          const std::string &prefix, std::int32_t &line) {
  const std::string text = prefix.empty() ? spec.name : prefix + "." + spec.name;
  // These invented line numbers are the only way a test can tell at which class an error was
  // reported.
  auto token = makeToken(nullptr, TokenTypes::IDENTIFIER, text, 1, line++);
  auto node = std::make_shared<ClassNode>(text, spec.name, "", spec.parent, spec.interfaces,
                                          std::vector<GenericTypeParam>{}, false, false, !prefix.empty(), false,
                                          std::vector<std::string>{}, std::vector<std::shared_ptr<AnnotationNode>>{},
                                          context, token);
  for (const GraphClass &inner : spec.nested) node->addChild(graphClassNode(inner, context, text, line));
  return node;
}

// "" when the graph passes, else the message and the line of its class.
std::string graphOutcome(const std::vector<GraphClass> &classes,
                         const std::vector<std::pair<std::string, std::string>> &otherFiles = {}) {
  useTypingDoubles();
  auto context = std::make_shared<Context>(nullptr);
  // Classes of other files exist only as declarations in the context and get no node in the file,
  // so a path through them can be followed only by asking the context for their parents. The
  // context is new for each graph, so nothing declared here reaches the next case.
  for (const auto &[name, parent] : otherFiles) context->declareClass(name, parent, false, false, false);
  auto file = std::make_shared<FileNode>("graph.zv", context);
  std::int32_t line = 1;
  for (const GraphClass &spec : classes) file->addChild(graphClassNode(spec, context, "", line));
  try {
    validateSourceInheritanceGraph(file);
  } catch (const CompilerException &error) {
    // Checked here because the returned string holds just the message and the line.
    EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
    return error.message() + " @" + std::to_string(error.line());
  }
  return "";
}

// A cycle must be found whichever way its links run: parent, interface list, nested type or a
// class known only from the context. The reported class is the first in source order that lies on
// the cycle.
TEST(DeclarationChecksTest, InheritanceCyclesBeyondTheFilesTopLevel) {
  struct GraphCase {
    const char *what;
    std::vector<GraphClass> classes;
    std::vector<std::pair<std::string, std::string>> otherFiles;
    std::string outcome;
  };
  const GraphCase cases[] = {
      {"through an interface list", {{"A", "", {"B"}, {}}, {"B", "A", {}, {}}}, {}, "Cyclic inheritance involving A @1"},
      {"interfaces", {{"A", "", {"B"}, {}}, {"B", "", {"A"}, {}}}, {}, "Cyclic inheritance involving A @1"},
      {"a later cycle, named by its first class", {{"C", "", {}, {}}, {"D", "E", {}, {}}, {"E", "D", {}, {}}}, {},
       "Cyclic inheritance involving D @2"},
      {"a qualified name of another package", {{"A", "pkg.B", {}, {}}, {"B", "A", {}, {}}}, {}, ""},
      {"a class that extends itself", {{"A", "A", {}, {}}}, {}, "Cyclic inheritance involving A @1"},
      {"nested types",
       {{"Outer", "", {}, {{"In1", "Outer.In2", {}, {}}, {"In2", "Outer.In1", {}, {}}}}},
       {},
       "Cyclic inheritance involving In1 @2"},
      {"closed in another file", {{"A", "Far", {}, {}}}, {{"Far", "A"}}, "Cyclic inheritance involving A @1"},
      {"through two other files", {{"A", "Far", {}, {}}}, {{"Far", "Farther"}, {"Farther", "A"}},
       "Cyclic inheritance involving A @1"},
      {"other files without a cycle", {{"A", "Far", {}, {}}, {"B", "A", {}, {}}}, {{"Far", "Object"}}, ""},
      {"a chain", {{"A", "B", {"I"}, {}}, {"B", "", {"I"}, {}}, {"I", "", {}, {}}}, {}, ""},
  };
  for (const GraphCase &c : cases) EXPECT_EQ(graphOutcome(c.classes, c.otherFiles), c.outcome) << c.what;
}

}  // namespace
}  // namespace zolv::compiler::test
