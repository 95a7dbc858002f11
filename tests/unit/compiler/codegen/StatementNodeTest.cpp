/*
 * Checks the statement and declaration nodes as data: what constructors and setters store, which
 * children constant folding visits, and the small helpers for names, articles and read-only
 * errors. The common rules run over one table, statementCases, whose factories build each node
 * type from a context and a token and whose flags say what to expect. FoldProbe children count
 * their folds, which shows whether a statement looked inside. Generated IR is checked here just
 * for the nodes that write none.
 */
#include "NodeTestSupport.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace zolv::compiler {
namespace {

using testing::FoldProbe;
using testing::tokenOf;

using StatementFactory = std::function<std::shared_ptr<AbstractNode>(std::shared_ptr<Context>, TokenPtr)>;

// Fits node types whose constructor takes exactly a context and a token; the table uses its own
// lambda for types that need more arguments.
template <class Node>
StatementFactory factoryOf() {
  return [](std::shared_ptr<Context> context, TokenPtr token) {
    return std::make_shared<Node>(std::move(context), std::move(token));
  };
}

// The text is used both for the token and as the expected node text, and the name just labels
// failures. A new statement type gets the shared checks by adding a row.
struct StatementCase {
  const char *name;
  StatementFactory make;
  const char *text;
  bool foldsChildren;    // foldChildStatements; otherwise folding never looks inside
  bool writesIR;         // generateILCode belongs to the statement generators
};

const StatementCase statementCases[] = {
    {"ReturnNode", factoryOf<ReturnNode>(), "return", true, true},
    {"ThrowNode", factoryOf<ThrowNode>(), "throw", true, true},
    {"IfNode", factoryOf<IfNode>(), "if", false, true},
    {"WhileNode", factoryOf<WhileNode>(), "while", false, true},
    {"BreakNode", factoryOf<BreakNode>(), "break", false, true},
    {"ContinueNode", factoryOf<ContinueNode>(), "continue", false, true},
    {"PassNode", factoryOf<PassNode>(), "pass", false, false},
    {"BlockNode",
     [](std::shared_ptr<Context> context, TokenPtr token) {
       // A block has no fixed text: its first argument becomes the node's text, so it has to match
       // the row's text.
       return std::make_shared<BlockNode>("then", std::move(context), std::move(token));
     },
     "then", true, true},
    {"AssertNode",
     [](std::shared_ptr<Context> context, TokenPtr token) {
       // The condition's source text is a separate argument and must not replace "assert" as the
       // node's text.
       return std::make_shared<AssertNode>(std::move(context), std::move(token), "x > 0");
     },
     "assert", true, true},
    {"TryCatchNode", factoryOf<TryCatchNode>(), "try", false, true},
    {"ForNode", factoryOf<ForNode>(), "for", true, true},
    {"FieldNode",
     [](std::shared_ptr<Context> context, TokenPtr token) {
       // The node's text is the field name, not a keyword, so name and row text must agree.
       return std::make_shared<FieldNode>("field", "Int", std::vector<std::string>{}, std::vector<std::shared_ptr<AnnotationNode>>{},
                                          nullptr, std::move(context), std::move(token));
     },
     "field", false, false},
    {"PropertyNode",
     [](std::shared_ptr<Context> context, TokenPtr token) {
       // Unlike a field, a property folds its children, although neither writes IR of its own.
       return std::make_shared<PropertyNode>("property", "Int", std::vector<std::string>{},
                                             std::vector<std::shared_ptr<AnnotationNode>>{}, true, true, true, nullptr,
                                             nullptr, std::move(context), std::move(token));
     },
     "property", true, false},
};

TEST(StatementNodes, ConstructorsSetTextContextAndToken) {
  for (const auto &c : statementCases) {
    auto context = std::make_shared<Context>(nullptr);
    // Column 5 is the first column of the second level, which is why indentLevel must give 1
    // below; the line number plays no part in it.
    const auto token = tokenOf(TokenTypes::KEYWORD, c.text, 5, 4);
    const auto node = c.make(context, token);
    EXPECT_EQ(node->text, c.text) << c.name;
    EXPECT_EQ(node->context, context) << c.name;
    EXPECT_EQ(node->token, token) << c.name;
    EXPECT_TRUE(node->children.empty()) << c.name;
    EXPECT_EQ(node->indentLevel(), 1) << c.name;
  }
}

// A folding statement puts a child's non-null answer into the same slot and leaves the slot alone
// when the answer is null. Its own result is null in both groups, which means the statement itself
// is not replaced.
TEST(StatementNodes, FoldReplacesChildrenOnlyWhereTheStatementFoldsThem) {
  for (const auto &c : statementCases) {
    // Neither a context nor a token is given, so construction and folding must work with both
    // null.
    const auto node = c.make(nullptr, nullptr);
    const auto replacement = std::make_shared<FoldProbe>("replacement");
    const auto replaced = std::make_shared<FoldProbe>("replaced", replacement);
    const auto kept = std::make_shared<FoldProbe>("kept");
    node->addChild(replaced);
    node->addChild(kept);

    EXPECT_EQ(node->foldConstants(), nullptr) << c.name;
    ASSERT_EQ(node->children.size(), 2u);
    if (c.foldsChildren) {
      EXPECT_EQ(node->children[0], replacement) << c.name;
      EXPECT_EQ(replaced->foldCount, 1) << c.name;
    } else {
      EXPECT_EQ(node->children[0], replaced) << c.name;
      // Identity alone would not show a fold whose result was thrown away; the count does.
      EXPECT_EQ(replaced->foldCount, 0) << c.name;
    }
    EXPECT_EQ(node->children[1], kept) << c.name;
    EXPECT_EQ(kept->foldCount, c.foldsChildren ? 1 : 0) << c.name;
  }
}

// A child's fold that empties its parent's list must not make the walk read
// past the end or write into a vanished slot.
TEST(StatementNodes, FoldChildStatementsReadsTheListAfresh) {
  // Empties the list that holds it in the middle of its own fold. The test keeps no other
  // reference, so the walk must hold one itself for the object to survive until foldConstants
  // returns.
  class Shrinker : public FoldProbe {
  public:
    Shrinker(AbstractNode &parent) : FoldProbe("shrinker", std::make_shared<FoldProbe>("late")), parent(parent) {}
    std::shared_ptr<AbstractNode> foldConstants() override {
      // The reference stays valid because the block is a local that outlives the walk.
      parent.children.clear();
      // Hands back "late" even though its slot is gone, so a walk that writes without checking the
      // size again would go out of bounds.
      return FoldProbe::foldConstants();
    }
    AbstractNode &parent;
  };
  BlockNode block("then", nullptr, nullptr);
  block.addChild(std::make_shared<Shrinker>(block));
  block.addChild(std::make_shared<FoldProbe>("second"));
  // After the first child the list is empty: the replacement is dropped and "second" is not looked
  // up through an old size.
  EXPECT_EQ(block.foldConstants(), nullptr);
  EXPECT_TRUE(block.children.empty());
}

// The condition and the else branch are members apart from the children, and both probes would
// offer a replacement if asked. Unchanged pointers and zero counts show that they were not.
TEST(StatementNodes, FoldNeverReachesIntoConditionsOrElseBranches) {
  IfNode ifNode(nullptr, nullptr);
  const auto condition = std::make_shared<FoldProbe>("c", std::make_shared<FoldProbe>("folded"));
  const auto elseBranch = std::make_shared<FoldProbe>("e", std::make_shared<FoldProbe>("folded"));
  ifNode.condition = condition;
  ifNode.setElseBranch(std::shared_ptr<AbstractNode>(elseBranch));
  EXPECT_EQ(ifNode.foldConstants(), nullptr);
  EXPECT_EQ(ifNode.condition, condition);
  EXPECT_EQ(ifNode.elseBranch, elseBranch);
  // Counts never go below zero, so a sum of zero means that both are zero.
  EXPECT_EQ(condition->foldCount + elseBranch->foldCount, 0);

  WhileNode whileNode(nullptr, nullptr);
  // Reuses the same condition probe, whose count is still zero after the checks on the if node.
  whileNode.condition = condition;
  EXPECT_EQ(whileNode.foldConstants(), nullptr);
  EXPECT_EQ(condition->foldCount, 0);
}

TEST(StatementNodes, StatementsWithoutIRWriteNothing) {
  for (const auto &c : statementCases) {
    // Leaves the pass, field and property rows. The skipped types need more set-up than a bare
    // node.
    if (c.writesIR) continue;  // their IR is tested with the statement generators
    const auto node = c.make(nullptr, tokenOf(TokenTypes::KEYWORD, c.text, 1, 6));
    std::ostringstream out;
    node->generateILCode(out);
    EXPECT_EQ(out.str(), "") << c.name;
  }
}

// The node takes over the branch it is given and lets go of the one it held before.
TEST(IfNode, SetElseBranchReplacesTheChain) {
  IfNode ifNode(nullptr, nullptr);
  EXPECT_EQ(ifNode.condition, nullptr);
  EXPECT_EQ(ifNode.elseBranch, nullptr);
  auto elif = std::make_shared<IfNode>(nullptr, nullptr);
  // The weak pointer observes the branch without keeping it alive, so it expires exactly when the
  // last owner lets go.
  std::weak_ptr<IfNode> watch = elif;
  ifNode.setElseBranch(std::move(elif));
  EXPECT_EQ(elif, nullptr);
  EXPECT_FALSE(watch.expired());
  // The if node was the sole owner of the old branch, so replacing it must destroy that branch.
  ifNode.setElseBranch(std::make_shared<BlockNode>("else", nullptr, nullptr));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(ifNode.elseBranch->text, "else");
}

// An elif chain of any length is released without one recursion per link
// (300,000 links would exhaust the stack of a recursive release).
TEST(IfNode, ALongElifChainIsReleasedLinkByLink) {
  // Each node owns the next through its else branch, so the default destruction of head would nest
  // one destructor call per link.
  auto head = std::make_shared<IfNode>(nullptr, nullptr);
  IfNode *last = head.get();
  for (int i = 0; i < 300000; ++i) {
    auto next = std::make_shared<IfNode>(nullptr, nullptr);
    // Taken before the move empties next; the pointer stays valid because the previous link now
    // owns the node.
    IfNode *raw = next.get();
    last->setElseBranch(std::move(next));
    last = raw;
  }
  // Watches the third node of the chain, two links below head. The temporary shared pointers end
  // with this statement, so the chain remains its only owner.
  std::weak_ptr<IfNode> tail = std::static_pointer_cast<IfNode>(
      std::static_pointer_cast<IfNode>(head->elseBranch)->elseBranch);
  // Dropping head starts the release of all 300,001 nodes; reaching the next line shows that the
  // stack was enough.
  head.reset();
  EXPECT_TRUE(tail.expired());
}

// Accepts a value node with an undotted identifier token and nothing else. An operator node is
// refused even though its token is an identifier, and null is refused without being dereferenced.
TEST(WhileNode, IdentifierOperand) {
  struct Case {
    std::shared_ptr<AbstractNode> operand;
    bool expected;
    const char *name;
  };
  const Case cases[] = {
      {makeValueNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "i")), true, "i"},
      {makeValueNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "a.b")), false, ""},
      {makeValueNode(nullptr, tokenOf(TokenTypes::INT_VALUE, "10")), false, ""},
      {makeValueNode(nullptr, tokenOf(TokenTypes::KEYWORD, "this")), false, ""},
      {std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::IDENTIFIER, "i")), false, ""},
      {nullptr, false, ""},
  };
  for (const auto &c : cases) {
    // Fresh for each case, so the empty names in the table show that a refused operand leaves the
    // output untouched.
    std::string name;
    EXPECT_EQ(identifierOperand(c.operand, name), c.expected) << (c.operand ? c.operand->text : "null");
    EXPECT_EQ(name, c.name);
  }
}

// Four IR types map to language names; others come back unchanged, as "i32" and the empty string
// do.
TEST(ReturnNode, IrTypeDisplayName) {
  const std::pair<const char *, const char *> cases[] = {
      {"i64", "Int"}, {"double", "Double"}, {"i1", "Boolean"}, {"i8*", "String"},
      {"void", "void"}, {"i32", "i32"}, {"", ""},
  };
  for (const auto &[irType, expected] : cases) EXPECT_EQ(irTypeDisplayName(irType), expected) << irType;
}

// The match is on the whole name and case-sensitive: "Int" is accepted, but "int", "Int<T>" and
// the qualified "zolv.Object" are not.
TEST(ThrowNode, CoreBuiltinTypeNames) {
  for (const char *name : {"Void", "Double", "Float", "Boolean", "Object", "String", "CodeUnit", "Char", "Int",
                           "UInt", "Long", "ULong", "Short", "UShort", "Byte", "SByte"}) {
    EXPECT_TRUE(isCoreBuiltinTypeName(name)) << name;
  }
  for (const char *name : {"zolv.Object", "Exception", "int", "Int<T>", "", "Integer"}) {
    EXPECT_FALSE(isCoreBuiltinTypeName(name)) << name;
  }
}

// Building the node already declares the variable in the given scope; no later step is needed. The
// auto-typed marker is stored as the type just as it is.
TEST(DeclarationNode, DeclaresTheVariableInItsContext) {
  struct Case {
    const char *name;
    std::string declaredType;
  };
  const Case cases[] = {{"total", "Int"}, {"guess", std::string(autoTypedVariableMarker)}};
  for (const auto &c : cases) {
    auto context = std::make_shared<Context>(nullptr);
    DeclarationNode node(c.name, c.declaredType, context, tokenOf(TokenTypes::IDENTIFIER, c.name));
    EXPECT_EQ(node.text, c.name);
    EXPECT_EQ(node.declaredType, c.declaredType);
    EXPECT_TRUE(context->isDeclaredInThisScope(c.name)) << c.name;
    EXPECT_EQ(context->variableType(c.name), c.declaredType) << c.name;
    EXPECT_EQ(node.foldConstants(), nullptr);
  }
  // With a null context there is no scope to declare in, and the constructor must skip that step
  // while still keeping the declared type.
  DeclarationNode withoutContext("x", "Int", nullptr, nullptr);
  EXPECT_EQ(withoutContext.declaredType, "Int");
}

// Name and operator are both strings, so swapping them would compile; this pins their order.
TEST(AssignmentNode, OperatorComesSecond) {
  const auto context = std::make_shared<Context>(nullptr);
  const auto token = tokenOf(TokenTypes::IDENTIFIER, "this.count");
  AssignmentNode node("this.count", "+=", context, token);
  EXPECT_EQ(node.text, "this.count");
  EXPECT_EQ(node.operatorText, "+=");
  EXPECT_EQ(node.context, context);
  EXPECT_EQ(node.token, token);
}

TEST(AssignmentNode, ReadOnlyTargetsAreSyntaxErrorsAtTheNode) {
  AssignmentNode node("limit", "=", nullptr, tokenOf(TokenTypes::IDENTIFIER, "limit", 5, 12));
  struct Case {
    std::function<void()> raise;
    const char *message;
  };
  const Case cases[] = {
      {[&] { raiseReadOnlyVariableAssignment(node); }, "Cannot assign to read-only variable 'limit'"},
      {[&] { raiseReadOnlyMemberAssignment(node, "geo.Shape", "sides"); },
       "Cannot assign to read-only member 'geo.Shape.sides'"},
  };
  for (const auto &c : cases) {
    try {
      c.raise();
      // Reached just when the helper returns without throwing.
      ADD_FAILURE() << c.message;
    } catch (const CompilerException &error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.kind(), CompilerException::SyntaxErrorKind);
      EXPECT_EQ(error.line(), 12);
      EXPECT_EQ(error.column(), 5);
      EXPECT_EQ(error.errorTypeName(), "");
    }
  }
}

// Goes by the letter, not the sound, so "User" gets "an". Upper and lower case count alike, and an
// empty name or one starting with another character gets "a".
TEST(AssignmentNode, IndefiniteArticleByFirstLetter) {
  const std::pair<const char *, const char *> cases[] = {
      {"Int", "an"},    {"Object", "an"}, {"UInt", "an"}, {"User", "an"}, {"Exception", "an"}, {"array", "an"},
      {"Byte", "a"},    {"String", "a"},  {"Double", "a"}, {"", "a"},    {"_x", "a"},
  };
  for (const auto &[name, article] : cases) EXPECT_EQ(indefiniteArticle(name), article) << name;
}

// The records of a try statement keep what the parser hands them, in order.
TEST(StatementNodes, TryCatchRecordsAndForVariables) {
  auto context = std::make_shared<Context>(nullptr);
  TryCatchNode node(context, tokenOf(TokenTypes::KEYWORD, "try"));
  EXPECT_FALSE(node.tryBlock || node.finallyBlock || node.resourcesResolved || node.catchesResolved);
  const auto block = std::make_shared<BlockNode>("try", context, nullptr);
  const auto first = std::make_shared<BlockNode>("catch", context, nullptr);
  const auto second = std::make_shared<BlockNode>("catch", context, nullptr);
  node.setTryBlock(block);
  // Set and then cleared with null, so the later check shows that the setter overwrites and does
  // not ignore null.
  node.setFinallyBlock(std::make_shared<BlockNode>("finally", context, nullptr));
  node.setFinallyBlock(nullptr);
  node.addCatchClause("IOError", "e", first, tokenOf(TokenTypes::IDENTIFIER, "e", 3, 2));
  // An empty variable name and a null token are both accepted and stored as they are.
  node.addCatchClause("Exception", "", second, nullptr);
  const auto scope = std::make_shared<Context>(context);
  // The two contexts are easily swapped: the outer one becomes scopeContext and the nested one
  // blockContext.
  node.addResource(nullptr, "r", "Reader", context, scope);
  EXPECT_EQ(node.tryBlock, block);
  EXPECT_FALSE(node.finallyBlock);
  ASSERT_EQ(node.catches.size(), 2u);
  EXPECT_EQ(node.catches[0].exceptionType, "IOError");
  EXPECT_EQ(node.catches[0].variableName, "e");
  EXPECT_EQ(node.catches[0].block, first);
  EXPECT_EQ(node.catches[0].token->line, 2);
  EXPECT_EQ(node.catches[1].variableName, "");
  ASSERT_EQ(node.resources.size(), 1u);
  EXPECT_EQ(node.resources[0].typeName, "Reader");
  EXPECT_EQ(node.resources[0].scopeContext, context);
  EXPECT_EQ(node.resources[0].blockContext, scope);
  // Blocks, catches and resources live in their own members, so a walk over children does not see
  // them.
  EXPECT_TRUE(node.children.empty());

  ForNode loop(context, nullptr);
  EXPECT_TRUE(loop.loopVariables.empty());
  EXPECT_FALSE(loop.rangeStart || loop.rangeEnd || loop.rangeStep || loop.iterable || loop.isForIn);
}

// Two constructors share one class: one index gives an element assignment, while the longer form
// gives a slice. The text and isSlice tell them apart.
TEST(StatementNodes, IndexedAssignmentForms) {
  auto target = makeValueNode(nullptr, tokenOf(TokenTypes::IDENTIFIER, "a"));
  auto index = makeValueNode(nullptr, tokenOf(TokenTypes::INT_VALUE, "1"));
  IndexedAssignmentNode element(target, index, "=", nullptr, nullptr);
  EXPECT_EQ(element.text, "indexed_assign");
  EXPECT_FALSE(element.isSlice);
  EXPECT_EQ(element.indexExpression, index);
  EXPECT_FALSE(element.sliceStart || element.sliceStop || element.sliceStep || element.hasSliceStart ||
               element.hasSliceStop);
  // This is a[:1] = ...: start and step are null, the stop is the index node, and the two flags
  // record separately which bounds were written.
  IndexedAssignmentNode slice(target, nullptr, index, nullptr, false, true, "=", nullptr, nullptr);
  EXPECT_EQ(slice.text, "slice_assign");
  EXPECT_TRUE(slice.isSlice);
  EXPECT_FALSE(slice.indexExpression);
  EXPECT_EQ(slice.sliceStop, index);
  EXPECT_FALSE(slice.hasSliceStart);
  EXPECT_TRUE(slice.hasSliceStop);
  EXPECT_EQ(slice.operatorText, "=");
  EXPECT_EQ(slice.foldConstants(), nullptr);
}

// Static members: "static" or "const", exactly; fields keep their initializer
// out of the children, untouched by folding.
TEST(StatementNodes, StaticMembersAndFieldInitializers) {
  struct Case {
    std::vector<std::string> modifiers;
    bool isStatic;
  };
  const Case cases[] = {
      {{"static"}, true}, {{"private", "const"}, true}, {{"Static"}, false}, {{"static "}, false}, {{}, false},
  };
  for (const Case &c : cases) {
    FieldNode field("f", "Int", c.modifiers, {}, nullptr, nullptr, nullptr);
    PropertyNode property("p", "Int", c.modifiers, {}, true, false, true, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(isStaticMember(field), c.isStatic);
    EXPECT_EQ(isStaticMember(property), c.isStatic);
  }
  // Other node types are never static members, even if their text happens to be "static".
  EXPECT_FALSE(isStaticMember(BlockNode("static", nullptr, nullptr)));
  auto expression = std::make_shared<OperatorExpressionNode>(nullptr, tokenOf(TokenTypes::OPERATOR, "+"));
  FieldNode field("f", "Int", {"static"}, {}, expression, nullptr, nullptr);
  EXPECT_EQ(field.initializer, expression);
  EXPECT_TRUE(field.children.empty());
  // Returning null and keeping the same initializer pointer shows that the expression was not
  // replaced.
  EXPECT_EQ(field.foldConstants(), nullptr);
  EXPECT_EQ(field.initializer, expression);
}

} // namespace
} // namespace zolv::compiler
