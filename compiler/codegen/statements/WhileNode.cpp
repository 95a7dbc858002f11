/*
 * Lowers a while loop to condition, body and end blocks, and holds the syntax-tree scans that
 * decide what may still be assumed inside a loop. Before the first branch, facts about assigned
 * names are dropped and primitive buffers that the loop uses as objects are turned into list
 * objects. Names that the loop only appends text to are then registered for owned appending until
 * the loop has been generated. The condition comes next, and any lower bound it proves is recorded
 * for the body. This order matters because the loop's IR is written once but runs for every
 * iteration.
 */
#include "compiler/codegen/statements/WhileNode.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FrameElision.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/SyntaxTreeParts.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/base/CompilerException.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"

#include <algorithm>
#include <limits>
#include <set>

#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"

namespace zolv::compiler {

WhileNode::WhileNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("while", std::move(context), std::move(token)) {}

WhileNode::~WhileNode() = default;

// Folds nothing: neither the condition nor the body is visited here.
std::shared_ptr<AbstractNode> WhileNode::foldConstants() { return nullptr; }

namespace whilecodegen {

// The plain names the loop may assign: assignment targets without '.' or
// '[', and the operands of "++" and "--".
void collectAssignedNames(const std::shared_ptr<AbstractNode> &node, std::set<std::string> &names) {
  if (!node) return;
  // A target such as "p.x" or "xs[0]" changes something reached through the name, not the name
  // itself, so it is left out.
  if (dynamic_cast<const AssignmentNode *>(node.get()) && node->text.find_first_of(".[") == std::string::npos)
    names.insert(node->text);
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) && node->token &&
      (node->token->text == "++" || node->token->text == "--") && node->children.size() == 1) {
    std::string name;
    if (identifierOperand(node->children.front(), name)) names.insert(name);
  }
  for (const auto &child : node->children) collectAssignedNames(child, names);
  // The else branch and a nested loop's condition are held in fields of their own, so they are
  // walked in addition to the children.
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) collectAssignedNames(branch->elseBranch, names);
  if (const auto *loop = dynamic_cast<const WhileNode *>(node.get())) collectAssignedNames(loop->condition, names);
}

// The names the loop uses other than through the reads a primitive buffer
// serves in place (name[i], name.size, sum(name)): a buffered list used so
// may be built as a list object inside the loop, after which the buffer no
// longer holds its elements, so an in-place read emitted earlier in the body
// would see stale values in the next iteration.
void collectBufferObjectUses(const std::shared_ptr<AbstractNode> &node, std::set<std::string> &names) {
  if (!node) return;
  std::string name;
  // name[i] read in place: only the index is looked at.
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) && node->token && node->token->text == "[]" &&
      node->children.size() == 2 && identifierOperand(node->children[0], name)) {
    // Returning here keeps the list's own name out of the set. In xs[ys[0]] neither name is
    // recorded, while in xs[f(ys)] ys is, because it is passed as a value.
    collectBufferObjectUses(node->children[1], names);
    return;
  }
  // sum(name) reads the buffer in place.
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) && node->token && node->token->text == "sum" &&
      node->children.size() == 1 && identifierOperand(node->children[0], name)) {
    return;
  }
  // Any other mention of a name: as a value, the head of a member access or
  // of a call, or an assignment target.
  const auto mention = [&names](const std::string &text) {
    // "xs" records xs and "xs.size" records nothing. "xs.add" is cut at 2 and records xs; so does
    // "xs[0].size", because the rest after the cut is "[0].size" and not exactly ".size".
    const std::size_t cut = text.find_first_of(".[");
    if (cut == std::string::npos) {
      if (!text.empty()) names.insert(text);
      return;
    }
    if (text.compare(cut, std::string::npos, ".size") == 0) return;
    if (cut > 0) names.insert(text.substr(0, cut));
  };
  if (node->token && node->token->type == TokenTypes::IDENTIFIER &&
      (dynamic_cast<const ValueExpressionNode *>(node.get()) || dynamic_cast<const CallableExpressionNode *>(node.get()))) {
    mention(node->token->text);
  }
  if (dynamic_cast<const AssignmentNode *>(node.get())) mention(node->text);
  if (const auto *indexed = dynamic_cast<const IndexedAssignmentNode *>(node.get())) {
    // Writing an element counts as an object use, unlike reading one, so a loop containing xs[i] =
    // v gets its list object built beforehand.
    if (identifierOperand(indexed->targetExpression, name)) names.insert(name);
    collectBufferObjectUses(indexed->targetExpression, names);
    collectBufferObjectUses(indexed->indexExpression, names);
    collectBufferObjectUses(indexed->sliceStart, names);
    collectBufferObjectUses(indexed->sliceStop, names);
    collectBufferObjectUses(indexed->sliceStep, names);
  }
  // The generic walk covers the children only; parts that statements keep in fields are followed
  // by type below.
  for (const auto &child : node->children) collectBufferObjectUses(child, names);
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) {
    collectBufferObjectUses(branch->condition, names);
    collectBufferObjectUses(branch->elseBranch, names);
  } else if (const auto *loop = dynamic_cast<const WhileNode *>(node.get())) {
    collectBufferObjectUses(loop->condition, names);
  } else if (const auto *counted = dynamic_cast<const ForNode *>(node.get())) {
    collectBufferObjectUses(counted->rangeStart, names);
    collectBufferObjectUses(counted->rangeEnd, names);
    collectBufferObjectUses(counted->rangeStep, names);
    collectBufferObjectUses(counted->iterable, names);
  } else if (const auto *guarded = dynamic_cast<const TryCatchNode *>(node.get())) {
    collectBufferObjectUses(guarded->tryBlock, names);
    collectBufferObjectUses(guarded->finallyBlock, names);
    for (const CatchClause &clause : guarded->catches) collectBufferObjectUses(clause.block, names);
    for (const TryResource &resource : guarded->resources) collectBufferObjectUses(resource.declaration, names);
  }
}

// What the code before the loop proved about a name does not hold in the
// loop's later iterations when the loop assigns it.
void forgetFactsOf(ILGenContext &context, const std::string &name) {
  // Must run before any IR of the loop is written. With i known to be 0 ahead of the loop and i++
  // in the body, a condition generated from the old fact would be wrong from the second iteration
  // on.
  context.forgetKnownIntegerValue(name);
  ArrayFastPathInfo fastPath;
  while (context.lookupArrayFastPath(name, fastPath)) context.forgetArrayFastPath(name);
  // The list object is built here, ahead of the loop, so the conversion runs once and not in every
  // iteration.
  if (context.hasPrimitiveBuffer(name)) (void)materializePrimitiveList(name, nullptr);
}

// Accepts only a node that is itself an integer literal; for anything else it returns false and
// leaves the value untouched.
bool integerLiteralOperand(const std::shared_ptr<AbstractNode> &operand, std::int64_t &value) {
  const auto *literal = dynamic_cast<const ValueExpressionNode *>(operand.get());
  if (!literal || !literal->token || literal->token->type != TokenTypes::INT_VALUE) return false;
  value = integerLiteralValue(*literal);
  return true;
}

// The "+=" targets among the nodes: plain names, with the scope of each.
void collectTextAppendTargets(const std::shared_ptr<AbstractNode> &node,
                              std::vector<std::pair<std::string, std::shared_ptr<Context>>> &targets);

// True when the text holds `name` as a whole identifier (not inside a longer
// one): a mention in a node's text, a dotted access, a formatted string.
bool mentionsName(std::string_view text, std::string_view name) {
  // Bytes from 0x80 up count as identifier characters, so a name next to a multi-byte UTF-8 letter
  // is not taken for a whole word.
  const auto identifierCharacter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  // Searching for "s" in "items + s" first hits position 4, rejected because "m" stands before it,
  // and then position 8, which has a space before it and the end of the text after it, so the
  // result is true.
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const bool before = at > 0 && identifierCharacter(text[at - 1]);
    const bool after = at + name.size() < text.size() && identifierCharacter(text[at + name.size()]);
    if (!before && !after) return true;
  }
  return false;
}

// A name appended to in several places is listed once for each; the caller drops the repeats.
void collectTextAppendTargets(const std::shared_ptr<AbstractNode> &node,
                              std::vector<std::pair<std::string, std::shared_ptr<Context>>> &targets) {
  if (!node) return;
  if (const auto *assignment = dynamic_cast<const AssignmentNode *>(node.get());
      assignment != nullptr && assignment->operatorText == "+=" &&
      assignment->text.find_first_of(".[") == std::string::npos && assignment->context) {
    targets.emplace_back(assignment->text, assignment->context);
  }
  for (const auto &part : directSyntaxParts(*node)) collectTextAppendTargets(part, targets);
}

// True when a node names `name` otherwise than as the target of "+=": as a
// value, an assignment or declaration target, a loop or catch variable, a
// resource, inside a formatted string or a lambda.
bool namedOtherwise(const std::shared_ptr<AbstractNode> &node, const std::string &name) {
  if (!node) return false;
  const auto *assignment = dynamic_cast<const AssignmentNode *>(node.get());
  // Only the target itself is exempt, and the parts of the assignment are still searched: in s +=
  // s the value on the right names s, so the result is true.
  const bool appendTarget = assignment != nullptr && assignment->operatorText == "+=" && assignment->text == name;
  if (!appendTarget && mentionsName(node->text, name)) return true;
  // Literal text is searched as well, so a string that merely contains the word counts as a
  // mention. Such a false hit costs the faster append but never correctness.
  if (!appendTarget && node->token && mentionsName(node->token->text, name)) return true;
  // Loop variables, and below them resource and catch variables, are kept as plain strings in
  // records and not as nodes, so they are compared directly.
  if (const auto *loop = dynamic_cast<const ForNode *>(node.get())) {
    for (const ForLoopVariable &variable : loop->loopVariables)
      if (variable.name == name) return true;
  }
  if (const auto *attempt = dynamic_cast<const TryCatchNode *>(node.get())) {
    for (const TryResource &resource : attempt->resources)
      if (resource.variableName == name) return true;
    for (const CatchClause &clause : attempt->catches)
      if (clause.variableName == name) return true;
  }
  for (const auto &part : directSyntaxParts(*node))
    if (namedOtherwise(part, name)) return true;
  return false;
}

}  // namespace whilecodegen

// Registers each local String that the loop touches only through "+=". A single other use, even a
// read in the condition, rules the name out, since that use would need the variable's ordinary
// value in mid-loop. The setup is emitted where the object is constructed, so it must be created
// before the branch into the loop.
OwnedTextAppendLoop::OwnedTextAppendLoop(const std::vector<std::shared_ptr<AbstractNode>> &parts,
                                         const std::vector<std::string> &loopVariables) {
  ILGenContext &generation = currentILGenContext();
  // A snippet that eval or compile runs reads the function's locals by name,
  // out of sight of the scan below.
  if (generation.bindsCallLocals) return;
  for (const auto &part : parts)
    if (usesEvalOrCompile(part)) return;
  std::vector<std::pair<std::string, std::shared_ptr<Context>>> targets;
  for (const auto &part : parts) whilecodegen::collectTextAppendTargets(part, targets);
  for (const auto &[name, scope] : targets) {
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) continue;
    // A name that an enclosing loop has registered keeps that registration. Captured and atomic
    // variables are left out because they can be reached from outside the code scanned here.
    if (generation.hasOwnedTextAppend(name) || !generation.hasLocal(name) || generation.hasCapturedVariable(name) ||
        generation.hasPrimitiveBuffer(name) || scope->isAtomicVariable(name)) {
      continue;
    }
    if (std::find(loopVariables.begin(), loopVariables.end(), name) != loopVariables.end()) continue;
    const LocalVariable record = generation.lookupLocal(name);
    // Both the storage and the declared type must fit: i8* alone is shared by other object types.
    if (record.valueType != "i8*" || simpleTypeName(scope->variableType(name)) != "String") continue;
    bool other = false;
    for (const auto &part : parts) other = other || whilecodegen::namedOtherwise(part, name);
    if (other) continue;
    const std::string state = generation.newTemporary();
    generation.emit(state + " = alloca [2 x i64], align 8");
    // Only the second word of the state is zeroed; the first is left unwritten here. As this
    // precedes the loop, the word is reset once per entry and not per iteration.
    const std::string size = generation.newTemporary();
    generation.emit(size + " = getelementptr inbounds [2 x i64], [2 x i64]* " + state + ", i64 0, i64 1");
    generation.emit("store i64 0, i64* " + size + ", align 8");
    generation.setOwnedTextAppend(name, record.pointer, state);
    names_.push_back(name);
  }
}

// Clears only the names this object registered, so the end of an inner loop leaves the outer
// loop's names in place. It also runs when generating the loop throws.
OwnedTextAppendLoop::~OwnedTextAppendLoop() {
  ILGenContext &generation = currentILGenContext();
  for (const std::string &name : names_) generation.clearOwnedTextAppend(name);
}

// Records the smallest value a name can have once the condition has held: i > 5 gives 6, i >= 5
// gives 5, and the mirrored 5 < i gives 6. An upper bound such as i < 10 records nothing. This is
// true only on entry to the body, so it has to be called after the facts of the loop's assigned
// names were dropped.
void recordLoopConditionBound(const std::shared_ptr<AbstractNode> &condition) {
  const auto *comparison = dynamic_cast<const OperatorExpressionNode *>(condition.get());
  if (!comparison || !comparison->token || comparison->children.size() != 2) return;
  const std::string &op = comparison->token->text;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  ILGenContext &context = currentILGenContext();
  std::string name;
  std::int64_t value = 0;
  if (identifierOperand(comparison->children[0], name) &&
      whilecodegen::integerLiteralOperand(comparison->children[1], value)) {
    // For the largest 64-bit value the addition would overflow, so no bound is recorded.
    if (op == ">" && value < kLargest) context.setKnownIntegerValue(name, value + 1);
    else if (op == ">=") context.setKnownIntegerValue(name, value);
  } else if (whilecodegen::integerLiteralOperand(comparison->children[0], value) &&
             identifierOperand(comparison->children[1], name)) {
    if (op == "<" && value < kLargest) context.setKnownIntegerValue(name, value + 1);
    else if (op == "<=") context.setKnownIntegerValue(name, value);
  }
}

void WhileNode::generateILCode(std::ostream &out) {
  ILGenContext &context = currentILGenContext();
  const auto test = std::dynamic_pointer_cast<ExpressionNode>(condition);
  // A missing condition fails the cast too, and the exception leaves before any IR of the loop is
  // written.
  if (!test)
    throw CompilerException(token, std::string(codegen_messages::whileConditionInvalid),
                            CompilerException::SyntaxErrorKind);
  const std::string conditionLabel = context.newLabel("while_cond_");
  const std::string bodyLabel = context.newLabel("while_body_");
  const std::string endLabel = context.newLabel("while_end_");
  // With timeout polling, continue and the normal end of the body go through a block of their own
  // that polls; otherwise both jump straight to the condition.
  const std::string continueLabel = context.testTimeoutPolling ? context.newLabel("while_continue_") : conditionLabel;

  // The condition is scanned with the body because it also runs on every iteration and may itself
  // assign or use a name.
  std::vector<std::shared_ptr<AbstractNode>> loopParts{condition};
  loopParts.insert(loopParts.end(), children.begin(), children.end());
  // Comes first because it may turn primitive buffers into lists, and the append scan next asks
  // whether a name still has a buffer.
  forgetFactsAssignedInLoop(loopParts);
  const OwnedTextAppendLoop ownedAppends(loopParts, {});

  // A basic block must end in a terminator, so falling into the condition needs an explicit
  // branch.
  context.emit("br label %" + conditionLabel);
  context.emitLabel(conditionLabel);
  const ILValue branch = context.requireBooleanCondition(test->generateILValue(), test->token);
  // A condition that raised must not be branched on.
  if (expressionMayRaise(test)) emitPendingErrorCheck(context);
  context.emit("br i1 " + branch.value + ", label %" + bodyLabel + ", label %" + endLabel);
  context.emitLabel(bodyLabel);

  // Pushed only after the condition has been generated, so break and continue resolve to these
  // labels just for statements of the body.
  context.pushLoop(endLabel, continueLabel);
  context.pushScope();
  // Read before the body is generated, so that the stack clear after it can be given the count
  // from before.
  const std::uint64_t callsBefore = context.referenceResultCalls;
  const bool topLevel = context.isTopLevelBlock();
  bool exited = false;
  try {
    recordLoopConditionBound(condition);
    // Declarations in the body belong to the loop's scope even when the loop itself stands at file
    // level.
    context.setTopLevelBlock(false);
    exited = emitStatementSequence(children, out, /*skipFunctions=*/false);
  } catch (...) {
    // The same three steps as on the normal path, innermost first, so an enclosing generator that
    // catches the exception finds the context as it was before the body.
    context.setTopLevelBlock(topLevel);
    context.popScope();
    context.popLoop();
    throw;
  }
  context.setTopLevelBlock(topLevel);
  context.popScope();
  context.popLoop();

  // When the sequence always exits, its block already has a terminator and a second branch would
  // make the IR invalid.
  if (!exited) {
    emitDeadStackClear(context, callsBefore);
    context.emit("br label %" + continueLabel);
  }
  // Written even if the body always exits, because that exit may be a continue that jumps to this
  // label.
  if (continueLabel != conditionLabel) {
    context.emitLabel(continueLabel);
    context.emitLoopTimeoutPoll();
    context.emit("br label %" + conditionLabel);
  }
  context.emitLabel(endLabel);
}

// Works in two passes: assigned names lose their facts, then the remaining buffers are checked for
// object uses. A loop that only reads xs[i] and xs.size keeps the buffer of xs, while one that
// also calls xs.add gets the list object up front.
void forgetFactsAssignedInLoop(const std::vector<std::shared_ptr<AbstractNode>> &nodes) {
  std::set<std::string> assigned;
  for (const auto &node : nodes) whilecodegen::collectAssignedNames(node, assigned);
  ILGenContext &context = currentILGenContext();
  for (const std::string &name : assigned) whilecodegen::forgetFactsOf(context, name);
  // A buffered list that the loop may turn into its list object is built
  // before the loop, so every iteration reads and writes that one object.
  std::set<std::string> objectUses;
  for (const auto &node : nodes) whilecodegen::collectBufferObjectUses(node, objectUses);
  for (const std::string &name : objectUses) {
    if (context.hasPrimitiveBuffer(name)) (void)materializePrimitiveList(name, nullptr);
  }
}

// Matches a plain name only: "p.x" is refused even though its token is an identifier. On failure
// the output string keeps its old content, so callers must test the result before using it.
bool identifierOperand(const std::shared_ptr<AbstractNode> &operand, std::string &name) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(operand.get());
  if (!value || !value->token || value->token->type != TokenTypes::IDENTIFIER) return false;
  if (value->text.find('.') != std::string::npos) return false;
  name = value->text;
  return true;
}

} // namespace zolv::compiler
