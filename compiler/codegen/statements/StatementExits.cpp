/*
 * Answers static questions about statement trees, such as whether control can pass a statement or
 * an error may be pending after it, and emits statement lists using the answers.
 * emitStatementSequence brings the parts together: it finds the names that lambdas change, binds
 * those locals to cells, generates the statements and then asks alwaysExits and
 * statementNeedsPendingErrorCheck what may follow. The exit and return queries come in pairs, one
 * for a statement and one for a list, which recurse into each other. The emission side keeps its
 * state in the current ILGenContext.
 */
#include "compiler/codegen/statements/StatementExits.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/expressions/CallLocalBinding.h"
#include "compiler/codegen/expressions/LambdaSpecBuilder.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FrameElision.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/LoopQueries.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"

#include <set>
#include <string>

namespace zolv::compiler {

namespace statementexits {

// A plain variable that holds a number: its declared type is numeric, or the
// current context keeps it as an i64 or double local.
bool isCheapTarget(const AbstractNode &assignment) {
  const std::string &name = assignment.text;
  if (name.find('.') != std::string::npos) return false;
  if (assignment.context && isNumericElementTypeName(assignment.context->variableType(name))) return true;
  ILGenContext &context = currentILGenContext();
  if (!context.hasLocal(name)) return false;
  const std::string valueType = context.lookupLocal(name).valueType;
  return valueType == "i64" || valueType == "double";
}

// Both halves are required: the current context has a primitive buffer for the name, and
// listInitializerMayRaise finds nothing in the initializer. Callers use it to drop a test that
// expressionMayRaise alone would ask for.
bool bufferedWithoutRaise(const std::string &name, const std::shared_ptr<AbstractNode> &initializer) {
  return currentILGenContext().hasPrimitiveBuffer(name) && !listInitializerMayRaise(initializer);
}

// Decides by operator. On a numeric target, "+=", "-=" and "*=" depend on the right side alone, so
// `n += 1` needs no test when expressionMayRaise is false for the 1. For "++" and "--" the target
// alone decides. An operator not listed, such as "/=", is tested whatever its operands are.
bool assignmentNeedsCheck(const AssignmentNode &assignment) {
  const std::string &op = assignment.operatorText;
  const std::shared_ptr<AbstractNode> value = assignment.firstChild();
  if (op == "=") return !bufferedWithoutRaise(assignment.text, value) && expressionMayRaise(value);
  if (op == "++" || op == "--") return !isCheapTarget(assignment);
  if (op == "+=" || op == "-=" || op == "*=") return !isCheapTarget(assignment) || expressionMayRaise(value);
  return true;
}

// The body rule: a statement that needs a test makes it true; one that always
// exits ends the walk.
bool bodyNeedsCheck(const StatementList &statements) {
  // The raise test comes before the exit test, so a statement that does both gives true. In `n =
  // 1; return; g()` the walk ends at the return and g() is never looked at.
  for (const auto &statement : statements) {
    if (statementNeedsPendingErrorCheck(statement)) return true;
    if (alwaysExits(statement)) return false;
  }
  return false;
}

// A plain "=" store of one element into a primitive array needs no test if neither index nor value
// may raise. A slice, a compound operator such as "+=", or an index or value that may raise brings
// the test back. A String target gives false before any of this is considered.
bool indexedAssignmentNeedsCheck(const IndexedAssignmentNode &assignment) {
  if (assignment.targetExpression &&
      elementTypeSimpleName(inferExpressionType(assignment.targetExpression)) == "String")
    return false;
  const bool primitiveStore = assignment.operatorText == "=" && !assignment.isSlice &&
                              isPrimitiveArrayExpression(assignment.targetExpression) &&
                              !expressionMayRaise(assignment.indexExpression) &&
                              !expressionMayRaise(assignment.firstChild());
  return !primitiveStore;
}

// Class tells an if, while or block apart, but for, match and try are known by their text, so the
// text given to those nodes is part of this rule.
bool resetsVariableKinds(const AbstractNode &statement) {
  return dynamic_cast<const IfNode *>(&statement) || dynamic_cast<const WhileNode *>(&statement) ||
         dynamic_cast<const BlockNode *>(&statement) || statement.text == "for" || statement.text == "match" ||
         statement.text == "try";
}

}  // namespace statementexits

// Goes from specific statement kinds to general ones, and the order matters: the fallback at the
// end answers true for an unlisted kind that control can pass. A new kind that raises nothing
// therefore needs its own case above the fallback.
bool statementNeedsPendingErrorCheck(const std::shared_ptr<AbstractNode> &statement) {
  if (!statement) return false;
  if (dynamic_cast<const AssertNode *>(statement.get()) || isAssertionCallStatement(statement)) return false;
  // For an if only the condition counts; its branches are not searched, unlike the bodies of a
  // while or a block below.
  if (const auto *branch = dynamic_cast<const IfNode *>(statement.get())) return expressionMayRaise(branch->condition);
  if (const auto *loop = dynamic_cast<const WhileNode *>(statement.get()))
    return expressionMayRaise(loop->condition) || statementexits::bodyNeedsCheck(loop->children);
  if (dynamic_cast<const BlockNode *>(statement.get())) return statementexits::bodyNeedsCheck(statement->children);
  if (dynamic_cast<const DeclarationNode *>(statement.get())) {
    const std::shared_ptr<AbstractNode> initializer = statement->firstChildExpression();
    return !statementexits::bufferedWithoutRaise(statement->text, initializer) && expressionMayRaise(initializer);
  }
  if (const auto *assignment = dynamic_cast<const AssignmentNode *>(statement.get()))
    return statementexits::assignmentNeedsCheck(*assignment);
  if (const auto *indexed = dynamic_cast<const IndexedAssignmentNode *>(statement.get()))
    return statementexits::indexedAssignmentNeedsCheck(*indexed);
  if (statement->text == "++" || statement->text == "--") return false;
  // Nothing to test after pass, break or continue: they raise nothing, and a
  // jump writes exactly its branch.
  if (dynamic_cast<const PassNode *>(statement.get()) || dynamic_cast<const BreakNode *>(statement.get()) ||
      dynamic_cast<const ContinueNode *>(statement.get()))
    return false;
  if (dynamic_cast<const ExpressionNode *>(statement.get())) return expressionMayRaise(statement);
  // A throw gives false here because nothing follows it, while a try whose catch falls through
  // gives true, unless its finally block exits.
  return !alwaysExits(statement);
}

bool alwaysExits(const std::shared_ptr<AbstractNode> &statement) {
  if (!statement) return false;
  if (dynamic_cast<const ReturnNode *>(statement.get()) || dynamic_cast<const ThrowNode *>(statement.get())) return true;
  if (dynamic_cast<const BlockNode *>(statement.get())) return anyStatementAlwaysExits(statement->children);
  if (const auto *branch = dynamic_cast<const IfNode *>(statement.get()))
    return branch->elseBranch && anyStatementAlwaysExits(branch->children) && alwaysExits(branch->elseBranch);
  if (const auto *guarded = dynamic_cast<const TryCatchNode *>(statement.get())) {
    // A finally block that exits settles the answer alone, since it runs whichever way the try
    // ends. Otherwise the try block and every catch must exit: a returning try with a catch that
    // merely assigns gives false, and the same try without catches gives true.
    if (guarded->finallyBlock && anyStatementAlwaysExits(guarded->finallyBlock->children)) return true;
    if (!guarded->tryBlock || !anyStatementAlwaysExits(guarded->tryBlock->children)) return false;
    for (const CatchClause &clause : guarded->catches)
      if (!clause.block || !anyStatementAlwaysExits(clause.block->children)) return false;
    return true;
  }
  if (const auto *loop = dynamic_cast<const WhileNode *>(statement.get())) return isEndlessLoop(loop);
  return false;
}

bool anyStatementAlwaysExits(const StatementList &statements) {
  for (const auto &statement : statements)
    if (!dynamic_cast<const PassNode *>(statement.get()) && alwaysExits(statement)) return true;
  return false;
}

// Judges blocks, ifs and tries by the same pattern as alwaysExits but is stricter about loops: an
// endless loop counts only if it contains a return or throw. Keep the two in step, because
// statementsAlwaysReturnOrThrow combines their answers.
bool alwaysReturnsOrThrows(const std::shared_ptr<AbstractNode> &statement) {
  if (!statement) return false;
  if (dynamic_cast<const ReturnNode *>(statement.get()) || dynamic_cast<const ThrowNode *>(statement.get())) return true;
  if (dynamic_cast<const BlockNode *>(statement.get())) return statementsAlwaysReturnOrThrow(statement->children);
  if (const auto *branch = dynamic_cast<const IfNode *>(statement.get()))
    return branch->elseBranch && statementsAlwaysReturnOrThrow(branch->children) &&
           alwaysReturnsOrThrows(branch->elseBranch);
  if (const auto *guarded = dynamic_cast<const TryCatchNode *>(statement.get())) {
    if (guarded->finallyBlock && statementsAlwaysReturnOrThrow(guarded->finallyBlock->children)) return true;
    if (!guarded->tryBlock || !statementsAlwaysReturnOrThrow(guarded->tryBlock->children)) return false;
    for (const CatchClause &clause : guarded->catches)
      if (!clause.block || !statementsAlwaysReturnOrThrow(clause.block->children)) return false;
    return true;
  }
  if (const auto *loop = dynamic_cast<const WhileNode *>(statement.get()))
    return isEndlessLoop(loop) && containsReturnOrThrow(statement);
  return false;
}

bool statementsAlwaysReturnOrThrow(const StatementList &statements) {
  for (const auto &statement : statements) {
    if (dynamic_cast<const PassNode *>(statement.get())) continue;
    if (alwaysReturnsOrThrows(statement)) return true;
    // An endless loop without a return or throw ends the walk with false, so a return written
    // after it, which control cannot reach, does not satisfy the test.
    if (alwaysExits(statement)) return false;
  }
  return false;
}

// Looks at any depth and asks only for presence, not whether the return or throw can be reached.
// An else branch and the blocks of a try stand outside children, so they are searched separately.
bool containsReturnOrThrow(const std::shared_ptr<AbstractNode> &statement) {
  if (!statement) return false;
  if (dynamic_cast<const ReturnNode *>(statement.get()) || dynamic_cast<const ThrowNode *>(statement.get())) return true;
  for (const auto &child : statement->children)
    if (containsReturnOrThrow(child)) return true;
  if (const auto *branch = dynamic_cast<const IfNode *>(statement.get())) return containsReturnOrThrow(branch->elseBranch);
  if (const auto *guarded = dynamic_cast<const TryCatchNode *>(statement.get())) {
    if (containsReturnOrThrow(guarded->tryBlock) || containsReturnOrThrow(guarded->finallyBlock)) return true;
    for (const CatchClause &clause : guarded->catches)
      if (containsReturnOrThrow(clause.block)) return true;
  }
  return false;
}

bool isScriptOnlyStatementList(const StatementList &statements) {
  for (const auto &statement : statements)
    if (dynamic_cast<const FunctionNode *>(statement.get()) || dynamic_cast<const ClassNode *>(statement.get()) ||
        usesEvalOrCompile(statement))
      return false;
  return true;
}

namespace statementexits {

// The plain names that a lambda inside the tree increments or decrements
// (a lambda parameter of the same name included: binding such a local to a
// cell costs a little speed and changes nothing else).
void collectLambdaChangedNames(const std::shared_ptr<AbstractNode> &node, bool insideLambda,
                               std::set<std::string> &names) {
  if (!node) return;
  // A nested function or class is a scope of its own.
  if (dynamic_cast<const FunctionNode *>(node.get()) != nullptr || dynamic_cast<const ClassNode *>(node.get()) != nullptr) {
    return;
  }
  // The flag is passed by value: once set, it holds for everything below this node but not for its
  // siblings.
  if (!insideLambda) {
    insideLambda = dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr &&
                   node->text == "__zolv_lambda_expr__";
  }
  // Only a one-operand "++" or "--" on an undotted identifier matches: inside a lambda `n++` adds
  // n, while an operand token spelled "a.n" adds nothing.
  if (insideLambda && node->token && dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr &&
      (node->token->text == "++" || node->token->text == "--") && node->children.size() == 1) {
    const auto *operand = dynamic_cast<const ValueExpressionNode *>(node->children[0].get());
    if (operand != nullptr && operand->token && operand->token->type == TokenTypes::IDENTIFIER &&
        operand->token->text.find('.') == std::string::npos) {
      names.insert(operand->token->text);
    }
  }
  for (const auto &child : node->children) collectLambdaChangedNames(child, insideLambda, names);
  // These parts lie outside children and are walked with the same flag, so a lambda in a while
  // condition or a catch block is found too.
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) {
    collectLambdaChangedNames(branch->condition, insideLambda, names);
    collectLambdaChangedNames(branch->elseBranch, insideLambda, names);
  } else if (const auto *loop = dynamic_cast<const WhileNode *>(node.get())) {
    collectLambdaChangedNames(loop->condition, insideLambda, names);
  } else if (const auto *counted = dynamic_cast<const ForNode *>(node.get())) {
    collectLambdaChangedNames(counted->rangeStart, insideLambda, names);
    collectLambdaChangedNames(counted->rangeEnd, insideLambda, names);
    collectLambdaChangedNames(counted->rangeStep, insideLambda, names);
    collectLambdaChangedNames(counted->iterable, insideLambda, names);
  } else if (const auto *guarded = dynamic_cast<const TryCatchNode *>(node.get())) {
    collectLambdaChangedNames(guarded->tryBlock, insideLambda, names);
    collectLambdaChangedNames(guarded->finallyBlock, insideLambda, names);
    for (const CatchClause &clause : guarded->catches) collectLambdaChangedNames(clause.block, insideLambda, names);
  }
}

} // namespace statementexits

// Builds the sets from the back, each starting as a copy of the one after it. With three
// statements and a lambda doing `n++` in statement 1, entries 0 and 1 hold n while 2 and 3 are
// empty. The extra last entry gives the final statement something to copy; an empty list yields a
// single empty set.
std::vector<std::set<std::string>> lambdaChangedNamesFrom(const StatementList &statements) {
  std::vector<std::set<std::string>> changedFrom(statements.size() + 1);
  for (std::size_t i = statements.size(); i-- > 0;) {
    changedFrom[i] = changedFrom[i + 1];
    statementexits::collectLambdaChangedNames(statements[i], false, changedFrom[i]);
  }
  return changedFrom;
}

// Made to be called repeatedly with overlapping sets. A name not yet declared at this level is
// passed over until a later call, and one already captured here is not bound again. If statement 0
// declares n and a lambda in statement 2 changes it, the call before statement 1 does the binding.
void bindLambdaChangedLocals(ILGenContext &generation, const std::set<std::string> &names) {
  for (const std::string &name : names) {
    if (generation.hasLocalInCurrentScope(name) && !generation.hasCapturedVariableInCurrentScope(name)) {
      bindLocalToCell(generation, name);
    }
  }
}

namespace {

// The fresh object's planned writes (ILGenContext::freshPlan): the next
// planned statement arms its write; any other statement ends the plan.
bool beginFreshObjectStatement(const AbstractNode *statement) {
  ILGenContext &generation = currentILGenContext();
  // Each plan entry pairs a statement, matched by node address, with its write offset, and
  // freshNext is the entry expected next. The bounds test must come first, since freshNext equals
  // the plan's size once the entries are used up.
  if (generation.freshNext >= generation.freshPlan.size() ||
      generation.freshPlan[generation.freshNext].first != statement) {
    generation.freshObject = false;
    return false;
  }
  generation.freshWriteOffset = generation.freshPlan[generation.freshNext].second;
  generation.freshWriteDone = false;
  return true;
}

// Call it only after a beginFreshObjectStatement that returned true, once the statement's IR is
// generated. It disarms the offset and moves to the next entry. If freshWriteDone was not set in
// between, the rest of the plan is dropped.
void endFreshObjectStatement() {
  ILGenContext &generation = currentILGenContext();
  generation.freshWriteOffset = 0;
  ++generation.freshNext;
  if (!generation.freshWriteDone) generation.freshObject = false;
}

} // namespace

bool emitStatementSequence(const StatementList &statements, std::ostream &out, bool skipFunctions,
                           const std::shared_ptr<Context> &callLocalsScope) {
  const std::vector<std::set<std::string>> changedFrom = lambdaChangedNamesFrom(statements);
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const auto &statement = statements[i];
    if (!statement) continue;
    if (skipFunctions && dynamic_cast<const FunctionNode *>(statement.get())) continue;
    bindLambdaChangedLocals(currentILGenContext(), changedFrom[i]);
    // A stack check postponed for this very list, known by its address, goes before the first
    // statement that isCallFreeGuard rejects. Clearing the marker keeps it from being emitted
    // again; if the list holds only guards, the check is still pending when the loop ends.
    if (currentILGenContext().deferredStackCheckBody == &statements && !isCallFreeGuard(statement)) {
      currentILGenContext().deferredStackCheckBody = nullptr;
      emitDeferredStackCheck(currentILGenContext());
    }
    const bool freshWrite = currentILGenContext().freshObject && beginFreshObjectStatement(statement.get());
    statement->generateILCode(out);
    if (freshWrite) endFreshObjectStatement();
    if (statementexits::resetsVariableKinds(*statement)) currentILGenContext().resetVariableKinds();
    if (callLocalsScope && currentILGenContext().bindsCallLocals) emitBindCallLocal(currentILGenContext(), callLocalsScope);
    // Returning here also skips the pending-error test, which would otherwise put IR after a
    // statement that control cannot pass.
    if (alwaysExits(statement)) return true;
    // The statements after a break or continue are never reached: they get no
    // IR, which would otherwise open a block no branch leads to after the
    // jump's branch (such blocks, holding a loop of their own, broke the
    // optimizer).
    if (dynamic_cast<const BreakNode *>(statement.get()) || dynamic_cast<const ContinueNode *>(statement.get()))
      return false;
    if (statementNeedsPendingErrorCheck(statement)) emitPendingErrorCheck(currentILGenContext());
  }
  return false;
}

} // namespace zolv::compiler
