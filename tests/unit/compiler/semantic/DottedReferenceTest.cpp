// The dotted-reference check of global initialisers, and the small lookups
// it stands on: members through variables, member chains and member access on
// values, static and instance calls, constructor calls of unknown types.
#include "tests/unit/compiler/semantic/TypingTestSupport.h"

#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/module/ReplGlobalLookups.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/syntax/ParseTimeChecks.h"

#include <gtest/gtest.h>

namespace zolv::compiler::test {
namespace {

// Classes of the file and a variable of each; the variables' types are the
// classes' file-private names ("refs$Point"), as the double instantiates them.
constexpr const char *kDottedFixture = R"(class Point:
    x as Int
    y as Int
    static count as Int = 0

    Point(x as Int, y as Int):
        this.x = x
        this.y = y

    norm() as Int:
        return x * x + y * y

    scaled(factor as Int) as Point:
        return Point(x * factor, y * factor)

    static origin() as Point:
        return Point(0, 0)

class Segment:
    start as Point

    Segment(start as Point):
        this.start = start

class Labelled extends Point:
    label as String

    Labelled():
        super(1, 2)
        this.label = "a"

def twice(a as Int) as Int:
    return a * 2

p as Point = Point(1, 2)
s as Segment = Segment(Point(0, 0))
q as Labelled = Labelled()
)";

testing::ParserDoubles dottedDoubles() {
  testing::ParserDoubles doubles = typingDoubles();
  // A class of the file instantiates to its file-private name.
  for (const char *name : {"Point", "Segment", "Labelled"}) {
    doubles.instances[name] = std::string("refs$") + name;
    doubles.canonicalNames[std::string("refs$") + name] = std::string("refs$") + name;
  }
  return doubles;
}

struct DottedOutcome {
  std::string message;  // "" when the reference is accepted
  std::string errorType;
  std::string near;
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// Each initialiser of the globals r0, r1, ... declared after the fixture,
// checked as the module generator checks it, with the file's Context.
std::vector<DottedOutcome> checkInitialisers(const std::vector<std::string> &initialisers) {
  useTypingDoubles(dottedDoubles());
  std::string source = kDottedFixture;
  for (std::size_t i = 0; i < initialisers.size(); ++i) {
    source += "r" + std::to_string(i) + " = " + initialisers[i] + "\n";
  }
  ParsedProgram program = parseProgram(source, "refs.zv");
  std::map<std::string, std::shared_ptr<ExpressionNode>> byName;
  for (const auto &node : program.parser->root->children) {
    if (auto *declaration = dynamic_cast<DeclarationNode *>(node.get())) {
      byName[declaration->text] = declaration->firstChildExpression();
    }
  }
  std::vector<DottedOutcome> outcomes;
  for (std::size_t i = 0; i < initialisers.size(); ++i) {
    const auto found = byName.find("r" + std::to_string(i));
    EXPECT_TRUE(found != byName.end() && found->second) << initialisers[i];
    if (found == byName.end()) {
      outcomes.emplace_back();
      continue;
    }
    DottedOutcome outcome;
    try {
      validateDottedReference(found->second, program.context());
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.kind(), CompilerException::TypeErrorKind) << initialisers[i];
      outcome = {error.message(), error.errorTypeName(), error.nearText(), error.line(), error.column()};
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

constexpr std::int32_t kFirstCaseLine = 38;  // the line of r0

TEST(DottedReferenceTest, KnownMembersMethodsAndTypesPass) {
  const std::vector<std::string> accepted = {
      "p.x",                       // a field through a variable
      "q.x",                       // an inherited field
      "q.label",                   // the subclass's own field
      "s.start.y",                 // a chain of fields
      "p.norm",                    // a method name counts as a member
      "p.norm()",                  // an instance method
      "p.scaled(2)",               // with an argument of its type
      "p.scaled(factor = 2)",      // named
      "s.start.norm()",            // through a field
      "Point.origin()",            // a static method on the type
      "Point.origin().norm()",     // on the value a call gives
      "Point(1, 2).x",             // a member of a constructed value
      "Point(1, 2)",               // a known type
      "1 + p.y * 2",               // inside an operator
      "twice(p.x)",                // inside a call's arguments
      "p.scaled(\"twice\")",        // a method of the name exists: its
      "Point.norm()",              // arguments and kind are left to typing
      "Point.count",               // a static through its type: not checked
      "nothing.at.all",            // the first name is no variable: not checked
  };
  const std::vector<DottedOutcome> outcomes = checkInitialisers(accepted);
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    EXPECT_EQ(outcomes[i].message, "") << accepted[i];
  }
}

TEST(DottedReferenceTest, UnknownMembersMethodsAndTypesAreReported) {
  struct Case {
    std::string initialiser;
    std::string message;
    std::string near;       // the token reported
    std::int32_t column;    // 1-based column of that token in the initialiser
    std::string errorType = "";
  };
  const std::vector<Case> cases = {
      // A dotted name on a variable: the owner is the variable's type.
      {"p.z", "Unknown member Point.z", "p.z", 1},
      {"s.start.z", "Unknown member Point.z", "s.start.z", 1},
      {"s.finish.x", "Unknown member Segment.finish", "s.finish.x", 1},
      {"q.labell", "Unknown member Labelled.labell", "q.labell", 1},
      {"p.x.missing.deeper", "Unknown member Int.missing", "p.x.missing.deeper", 1},
      // Calls: constructors of unknown types, methods on variables and types.
      {"Pointt(1, 2)", "Unknown type Pointt", "Pointt", 1, "ClassNotFoundException"},
      {"1 + Pointt(1, 2).x", "Unknown type Pointt", "Pointt", 5, "ClassNotFoundException"},
      {"p.area()", "Unknown method Point.area", "p.area", 1},
      {"s.finish.norm()", "Unknown member Segment.finish", "s.finish.norm", 1},
      {"s.start.area()", "Unknown method Point.area", "s.start.area", 1},
      // Member access on a value.
      {"Point(1, 2).z", "Unknown member Point.z", "z", 13},
      {"Point(1, 2).area()", "Unknown method Point.area", "area", 13},
      {"p.scaled(2).w", "Unknown member Point.w", "w", 13},
      {"Point(1, 2).z.w", "Unknown member Point.z", "z", 13},  // the innermost first
      // Inside other expressions.
      {"twice(p.z)", "Unknown member Point.z", "p.z", 7},
      {"1 + (p.y + p.z)", "Unknown member Point.z", "p.z", 12},
      {"str(p.z)", "Unknown member Point.z", "p.z", 5},
      {"[p.z]", "Unknown member Point.z", "p.z", 2},
      {"[1, p.z]", "Unknown member Point.z", "p.z", 5},
  };
  std::vector<std::string> initialisers;
  for (const Case &c : cases) initialisers.push_back(c.initialiser);
  const std::vector<DottedOutcome> outcomes = checkInitialisers(initialisers);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    EXPECT_EQ(outcomes[i].message, c.message) << c.initialiser;
    EXPECT_EQ(outcomes[i].errorType, c.errorType) << c.initialiser;
    EXPECT_EQ(outcomes[i].near, c.near) << c.initialiser;
    EXPECT_EQ(outcomes[i].line, kFirstCaseLine + static_cast<std::int32_t>(i)) << c.initialiser;
    const auto prefix = static_cast<std::int32_t>(("r" + std::to_string(i) + " = ").size());
    EXPECT_EQ(outcomes[i].column, prefix + c.column) << c.initialiser;
  }
}

TEST(DottedReferenceTest, NothingIsCheckedWithoutExpressionOrContext) {
  useTypingDoubles(dottedDoubles());
  ParsedProgram program = parseProgram(std::string(kDottedFixture) + "r0 = p.z\n", "refs.zv");
  std::shared_ptr<ExpressionNode> initialiser;
  for (const auto &node : program.parser->root->children) {
    if (node && node->text == "r0") initialiser = dynamic_cast<DeclarationNode &>(*node).firstChildExpression();
  }
  ASSERT_TRUE(initialiser);
  EXPECT_NO_THROW(validateDottedReference(nullptr, program.context()));
  EXPECT_NO_THROW(validateDottedReference(initialiser, nullptr));
  // An auto-typed variable's members are not checked.
  auto scope = std::make_shared<Context>(program.context());
  scope->declareVariable("p", "### auto typed var ###");
  EXPECT_NO_THROW(validateDottedReference(initialiser, scope));
}

// The lookups behind the check.
TEST(DottedReferenceTest, MemberTableLookups) {
  useTypingDoubles(dottedDoubles());
  ParsedProgram program = parseProgram(kDottedFixture, "refs.zv");
  const std::shared_ptr<Context> context = program.context();
  struct MemberCase {
    std::string type;
    std::string member;
    bool found;
  };
  for (const MemberCase &c : std::vector<MemberCase>{
           {"refs$Point", "x", true},
           {"refs$Point", "count", true},
           {"refs$Labelled", "y", true},  // from the superclass
           {"refs$Labelled", "label", true},
           {"refs$Point", "label", false},  // not from a subclass
           {"refs$Point", "norm", false},   // methods are not in the member table
           {"refs$Point", "", false},
           {"", "x", false},
       }) {
    EXPECT_EQ(hasMemberFastForRepl(context, c.type, c.member), c.found) << c.type << "." << c.member;
  }
  EXPECT_FALSE(hasMemberFastForRepl(nullptr, "refs$Point", "x"));
}

TEST(DottedReferenceTest, MemberTestEndsOnSuperclassCycles) {
  useTypingDoubles();
  auto context = std::make_shared<Context>(nullptr);
  context->declareClass("A", "B", false, false, false);
  context->declareClass("B", "A", false, false, false);
  context->declareField("B", "seen", "Int", false, false, 0, false);
  EXPECT_TRUE(hasMemberFastForRepl(context, "A", "seen"));
  EXPECT_FALSE(hasMemberFastForRepl(context, "A", "absent"));
}

TEST(DottedReferenceTest, GenericArgumentsAndNamedArguments) {
  struct SplitCase {
    std::string name;
    std::string stripped;
    std::vector<std::string> arguments;
  };
  for (const SplitCase &c : std::vector<SplitCase>{
           {"m<List<Int>>", "m", {"List<Int>"}},
           {"Map<K, V>", "Map", {"K", "V"}},
           {"f<A, B<C>>", "f", {"A", "B<C>"}},
           {"a.b.m<Int>", "a.b.m", {"Int"}},
           {"plain", "plain", {}},
           {"f<A>.g", "f<A>.g", {}},  // no final '>'
           {"broken>", "broken>", {}},  // no matching '<'
           {"", "", {}},
       }) {
    EXPECT_EQ(stripTrailingGenericArguments(c.name), c.stripped) << c.name;
    EXPECT_EQ(trailingGenericArguments(c.name), c.arguments) << c.name;
  }

  useTypingDoubles();
  ParsedProgram program = parseProgram("def g(size as Int, a as Int) as Int:\n    return size\n"
                                       "def probe():\n    g(1, size = 2)\n    g(o.size = 2)\n");
  ASSERT_EQ(program.probes.size(), 2U);
  const auto first = splitNamedCallArguments(program.probes[0]->children);
  ASSERT_EQ(first.size(), 2U);
  EXPECT_EQ(first[0].first, "");
  EXPECT_EQ(first[0].second->token->text, "1");
  EXPECT_EQ(first[1].first, "size");
  EXPECT_EQ(first[1].second->token->text, "2");
  const auto dotted = splitNamedCallArguments(program.probes[1]->children);
  ASSERT_EQ(dotted.size(), 1U);
  EXPECT_EQ(dotted[0].first, "");  // a dotted name left of "=" names no argument
  EXPECT_EQ(dotted[0].second->token->text, "=");
}

}  // namespace
}  // namespace zolv::compiler::test
