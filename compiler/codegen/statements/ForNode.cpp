// ForNode: the fold of both forms and the IR of the counted form
// (var = start to end [step s]); the collection form is written by
// ForCollectionLowering.cpp.
#include "compiler/codegen/statements/ForNode.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/FrameElision.h"
#include "compiler/codegen/statements/IterationMessages.h"
#include "compiler/codegen/statements/LoopElementTypes.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/base/CompilerException.h"

#include <cmath>
#include <string_view>

namespace zolv::compiler {

ForNode::ForNode(std::shared_ptr<Context> context, TokenPtr token)
    : AbstractNode("for", std::move(context), std::move(token)) {}

ForNode::~ForNode() = default;

namespace for_node_detail {

// A fold that returns null, or a node that is no expression, fails the cast below, and the member
// then keeps the expression it had. A missing part, such as the step of a loop without one, is
// passed over.
void foldMember(std::shared_ptr<ExpressionNode> &member) {
  if (!member) return;
  std::shared_ptr<AbstractNode> folded = member->foldConstants();
  if (auto expression = std::dynamic_pointer_cast<ExpressionNode>(folded)) member = std::move(expression);
}

// Writes the type to the loop's own record and, when there is one, to the loop's Context, so that
// both give the same answer for the name. A node without a Context keeps the type in the record
// alone.
void assignLoopVariableType(ForNode &node, ForLoopVariable &variable, const std::string &type) {
  variable.type = type;
  if (node.context) node.context->setVariableType(variable.name, type);
}

// The simple name of a type: generic arguments cut off, the part after the last '.'.
std::string_view simpleLoopTypeName(std::string_view type) {
  // The generic part has to go first: in "a.List<b.C>" the last '.' lies inside the arguments, and
  // searching for it first would give "C>" instead of "List". Without a '<' the whole text stays.
  type = type.substr(0, type.find('<'));
  const std::size_t dot = type.rfind('.');
  return dot == std::string_view::npos ? type : type.substr(dot + 1);
}

// A counted loop compares its counter unsigned for these types (Char, which
// other unsigned tests count, is compared signed here).
bool isUnsignedCounterType(const std::string &type) {
  static constexpr std::string_view names[] = {"Byte", "UShort", "UInt", "ULong", "CodeUnit"};
  const std::string_view simple = simpleLoopTypeName(type);
  for (std::string_view name : names)
    if (simple == name) return true;
  return false;
}

// A numeric literal, read as a double.
bool constantNumberValue(const std::shared_ptr<ExpressionNode> &expression, double &value) {
  // On false the value is left untouched, so the caller's default survives. Converting a large
  // integer to double may round it, but its sign and whether it is zero or one are unaffected, and
  // the loop asks for nothing else.
  const auto *literal = dynamic_cast<const ValueExpressionNode *>(expression.get());
  if (!literal || !literal->token) return false;
  if (literal->token->type == TokenTypes::INT_VALUE) {
    value = static_cast<double>(integerLiteralValue(*literal));
    return true;
  }
  if (literal->token->type == TokenTypes::FLOAT_VALUE) {
    value = std::strtod(literal->token->text.c_str(), nullptr);
    return true;
  }
  return false;
}

// Brings a bound or step to the counter's type and emits nothing when it has that type already.
// Going from double to i64 cuts towards zero, so 2.9 becomes 2. A pair not listed here, such as
// i8* to i64, stops compilation with a type error at the loop's token.
ILValue convertLoopBound(ILGenContext &context, const std::string &target, const ILValue &value, const TokenPtr &token) {
  if (value.type == target) return value;
  std::string instruction;
  if (target == "double" && value.type == "i64") instruction = " = sitofp i64 " + value.value + " to double";
  else if (target == "i64" && value.type == "i1") instruction = " = zext i1 " + value.value + " to i64";
  else if (target == "i64" && value.type == "double") instruction = " = fptosi double " + value.value + " to i64";
  else
    throw CompilerException(token, IterationMessages::rangeBoundsNumericPrefix + value.type + ")",
                            CompilerException::TypeErrorKind);
  const std::string converted = context.newTemporary();
  context.emit(converted + instruction);
  return makeILValue(target, converted);
}

// One comparison of the counter with the end in the loop's direction.
std::string emitBoundComparison(ILGenContext &context, const std::string &type, bool isUnsigned, bool upward,
                                const std::string &counter, const std::string &end) {
  // The end belongs to the range, hence the "or equal" forms: 1 to 3 still runs for 3. The double
  // comparisons are ordered ones, which are false when either side is NaN, so such a loop ends at
  // the condition.
  const std::string result = context.newTemporary();
  if (type == "double") {
    context.emit(result + " = fcmp " + (upward ? "ole" : "oge") + " double " + counter + ", " + end);
  } else {
    const char *op = upward ? (isUnsigned ? "ule" : "sle") : (isUnsigned ? "uge" : "sge");
    context.emit(result + " = icmp " + op + " i64 " + counter + ", " + end);
  }
  return result;
}

}  // namespace for_node_detail

namespace fnd = for_node_detail;

// The order matters: the iterable is folded before its type is inferred, and the loop variables
// get their types before the body is folded. A counted loop skips the typing here;
// generateRangeLoop may still turn its variable into a Double.
std::shared_ptr<AbstractNode> ForNode::foldConstants() {
  // The bounds and the iterable.
  fnd::foldMember(rangeStart);
  fnd::foldMember(rangeEnd);
  fnd::foldMember(rangeStep);
  fnd::foldMember(iterable);
  // The types of a collection loop's variables.
  if (isForIn && !loopVariables.empty()) {
    const std::string iterableType = iterable ? inferExpressionType(iterable) : std::string();
    if (loopVariables.size() > 1) {
      const DestructuringSource source = classifyDestructuringSource(context, token, iterableType);
      checkDestructuringArity(source, loopVariables.size(), token);
      for (std::size_t i = 0; i < loopVariables.size(); ++i) {
        ForLoopVariable &variable = loopVariables[i];
        // A written type wins over the inferred one. A variable past the end of the source's
        // element types becomes an Object.
        if (variable.hasExplicitType) continue;
        fnd::assignLoopVariableType(*this, variable, i < source.elementTypes.size() ? source.elementTypes[i] : "Object");
      }
    } else if (!loopVariables.front().hasExplicitType) {
      const std::string element = iterationElementType(context, token, iterableType);
      fnd::assignLoopVariableType(*this, loopVariables.front(), element.empty() ? "Object" : element);
    }
  }
  // The body, in place; the loop itself is never replaced.
  for (std::size_t i = 0; i < children.size(); ++i) {
    // The copied pointer keeps the child alive while it folds, even if the fold changes this list.
    // That is also why the index is tested again before the result is stored. A null result leaves
    // the child in place.
    const std::shared_ptr<AbstractNode> child = children[i];
    if (!child) continue;
    std::shared_ptr<AbstractNode> folded = child->foldConstants();
    if (folded && i < children.size()) children[i] = std::move(folded);
  }
  return nullptr;
}

// Every integer and character type shares i64, whatever its own width, so a Byte counter also
// counts in 64 bits. An empty name counts as "void", and any name not listed falls through to the
// pointer type.
std::string forLoopIrType(const std::string &typeName) {
  const std::string_view simple = fnd::simpleLoopTypeName(typeName);
  if (simple.empty() || simple == "Void") return "void";
  if (simple == "Double" || simple == "Float") return "double";
  if (simple == "Boolean") return "i1";
  if (simple == "String") return "i8*";
  static constexpr std::string_view integers[] = {"CodeUnit", "Char", "Int",  "UInt", "Long",
                                                  "ULong",    "Short", "UShort", "Byte", "SByte"};
  for (std::string_view name : integers)
    if (simple == name) return "i64";
  return "i8*";
}

bool emitLoopBodyStatements(const std::vector<std::shared_ptr<AbstractNode>> &statements, std::ostream &out) {
  ILGenContext &context = currentILGenContext();
  // The scope is pushed first, then the outer top-level flag is saved in the guard, and only then
  // is the flag cleared. The guard's destructor undoes both steps, also when a statement of the
  // body throws.
  context.pushScope();
  struct Restore {
    ILGenContext &context;
    bool topLevel;
    ~Restore() {
      context.setTopLevelBlock(topLevel);
      context.popScope();
    }
  } restore{context, context.isTopLevelBlock()};
  context.setTopLevelBlock(false);
  return emitStatementSequence(statements, out, /*skipFunctions=*/true);
}

void ForNode::generateILCode(std::ostream &out) {
  if (isForIn) generateCollectionLoop(out);
  else generateRangeLoop(out);
}

// Emits the blocks condition, body, step, for integers an increment block, and end. For 1 to 10
// step 4 the body runs with 1, 5 and 9; at 9 only 1 is left, which is less than 4, so the step
// block leaves for the end without adding.
void ForNode::generateRangeLoop(std::ostream &out) {
  ILGenContext &generation = currentILGenContext();
  // Checks.
  if (loopVariables.empty() || loopVariables.front().name.empty())
    throw CompilerException(token, IterationMessages::rangeNeedsVariable, CompilerException::SyntaxErrorKind);
  if (!rangeStart || !rangeEnd)
    throw CompilerException(token, IterationMessages::rangeNeedsBounds, CompilerException::SyntaxErrorKind);
  ForLoopVariable &variable = loopVariables.front();
  forgetFactsAssignedInLoop(children);
  std::vector<std::shared_ptr<AbstractNode>> ownedAppendParts{children.begin(), children.end()};
  std::vector<std::string> ownedAppendVariables;
  for (const ForLoopVariable &loopVariable : loopVariables) ownedAppendVariables.push_back(loopVariable.name);
  // Nothing reads this object by name; it works through its constructor and its lifetime, which
  // covers the bounds, the body and the end label. It must therefore stay a named local of the
  // whole method.
  const OwnedTextAppendLoop ownedAppends(ownedAppendParts, ownedAppendVariables);
  // The bounds and the step, each evaluated once, before the loop.
  ILValue start = rangeStart->generateILValue();
  // The bounds are generated before declareLocal below introduces the counter's slot, so they
  // cannot read the variable they are about to initialise.
  ILValue end = rangeEnd->generateILValue();
  // Without "step" the literal takes the start's type and is converted along with the bounds: for
  // an i1 start, "1" is widened with zext and stays 1, where a sign extension would have made it
  // -1.
  ILValue step = rangeStep ? rangeStep->generateILValue()
                           : makeILValue(start.type, start.type == "double" ? "1.0" : "1");
  // The counter's type: a written type decides; otherwise a floating
  // bound makes the loop a double loop, and the variable a Double.
  std::string counterType = "i64";
  // With a written Int, the bounds 1 to 2.9 become 1 to 2. Without a written type, 1 to 2.5 counts
  // 1.0, 2.0 in double, and the variable's new type is also recorded in the Context before the
  // body is generated.
  if (variable.hasExplicitType) {
    if (forLoopIrType(variable.type) == "double") counterType = "double";
  } else if (start.type == "double" || end.type == "double" || step.type == "double") {
    counterType = "double";
    variable.type = "Double";
    if (context) context->setVariableType(variable.name, variable.type);
  }
  start = fnd::convertLoopBound(generation, counterType, start, token);
  end = fnd::convertLoopBound(generation, counterType, end, token);
  step = fnd::convertLoopBound(generation, counterType, step, token);
  // From here on start, end and step all have the counter's type, which the instructions below
  // rely on. The signedness is read after the variable's type may have changed to Double.
  const bool isDouble = counterType == "double";
  const bool isUnsigned = !isDouble && fnd::isUnsignedCounterType(variable.type);

  // The counter's slot and variable.
  ILGenContext::ScopeGuard scope(generation);
  // The counter lives in memory, and both the condition and the step block load it afresh, so a
  // value the body stores in this slot counts for the next test.
  const std::string slot = generation.newTemporary();
  generation.emit(slot + " = alloca " + counterType);
  generation.emit("store " + counterType + " " + start.value + ", " + counterType + "* " + slot);
  generation.declareLocal(variable.name, counterType, slot, counterType, isUnsigned);

  // The step: a literal decides the direction now.
  double constantStep = 1.0;
  // A missing step counts as the constant 1. When the step is computed, constantStep keeps its
  // default and the direction derived from it goes unused; the run-time value decides instead.
  const bool constant = !rangeStep || fnd::constantNumberValue(rangeStep, constantStep);
  const bool upward = constantStep >= 0;
  // A step that may be zero raises before the loop starts.
  if (rangeStep && !(constant && constantStep != 0)) {
    const std::string zeroLabel = generation.newLabel("for_zero_step_");
    const std::string validLabel = generation.newLabel("for_valid_step_");
    // A literal zero always jumps to the raising block. The valid label is still emitted, because
    // the rest of the loop needs a block to stand in after that branch.
    if (constant) {
      generation.emit("br label %" + zeroLabel);
    } else {
      const std::string isZero = generation.newTemporary();
      if (isDouble) generation.emit(isZero + " = fcmp oeq double " + step.value + ", 0.0");
      else generation.emit(isZero + " = icmp eq i64 " + step.value + ", 0");
      generation.emit("br i1 " + isZero + ", label %" + zeroLabel + ", label %" + validLabel);
    }
    generation.emitLabel(zeroLabel);
    emitUpdateCurrentCallSite(generation, token);
    const std::string errorType = emitStringConstantRef(generation, IterationMessages::zeroStepErrorType);
    const std::string message = emitStringConstantRef(generation, IterationMessages::zeroStep);
    generation.emit("call void @Zolv_raise(i8* " + errorType + ", i8* " + message + ")");
    // Control comes back from the raise call, so this branch closes the block before the next
    // label opens.
    generation.emitBranchToErrorHandler();
    generation.emitLabel(validLabel);
  }
  // A computed step's direction, once.
  std::string direction;
  // Zero is already ruled out, so "not above zero" means downward. The test is signed even for an
  // unsigned counter, which lets a negative step count down. It stands before the condition label
  // because both the condition and the step block use it.
  if (!constant) {
    direction = generation.newTemporary();
    if (isDouble) generation.emit(direction + " = fcmp ogt double " + step.value + ", 0.0");
    else generation.emit(direction + " = icmp sgt i64 " + step.value + ", 0");
  }

  // The condition.
  const std::string conditionLabel = generation.newLabel("for_cond_");
  const std::string bodyLabel = generation.newLabel("for_body_");
  const std::string stepLabel = generation.newLabel("for_step_");
  const std::string endLabel = generation.newLabel("for_end_");
  generation.emit("br label %" + conditionLabel);
  generation.emitLabel(conditionLabel);
  const std::string counter = generation.newTemporary();
  generation.emit(counter + " = load " + counterType + ", " + counterType + "* " + slot);
  std::string inRange;
  if (constant) {
    inRange = fnd::emitBoundComparison(generation, counterType, isUnsigned, upward, counter, end.value);
  } else {
    const std::string up = fnd::emitBoundComparison(generation, counterType, isUnsigned, true, counter, end.value);
    const std::string down = fnd::emitBoundComparison(generation, counterType, isUnsigned, false, counter, end.value);
    inRange = generation.newTemporary();
    generation.emit(inRange + " = select i1 " + direction + ", i1 " + up + ", i1 " + down);
  }
  generation.emit("br i1 " + inRange + ", label %" + bodyLabel + ", label %" + endLabel);

  // The body.
  generation.emitLabel(bodyLabel);
  // A continue goes to the step label and not to the condition; otherwise it would skip the
  // increment and repeat the same value.
  generation.pushLoop(endLabel, stepLabel);
  // The count is taken while generating, not at run time: emitDeadStackClear compares it after the
  // body and emits its call only if the body's code raised it.
  const std::uint64_t callsBefore = generation.referenceResultCalls;
  bool exited = false;
  // The loop labels must come off the stack on failure too, or a later break or continue could
  // find those of a dead loop.
  try {
    exited = emitLoopBodyStatements(children, out);
  } catch (...) {
    generation.popLoop();
    throw;
  }
  generation.popLoop();
  // A body that always exits has closed its block already, and a second branch there would be
  // invalid IR. The step block is emitted regardless, since a continue may lead to it.
  if (!exited) generation.emit("br label %" + stepLabel);

  // The next value. An integer counter stops when the step would
  // carry it past the end: the distance left (exact as an unsigned number
  // while the counter lies within the range) is below the step's size. So a
  // loop to the largest or smallest 64-bit value ends without wrapping.
  generation.emitLabel(stepLabel);
  emitDeadStackClear(generation, callsBefore);
  const std::string current = generation.newTemporary();
  generation.emit(current + " = load " + counterType + ", " + counterType + "* " + slot);
  if (!isDouble) {
    const std::string incrementLabel = generation.newLabel("for_increment_");
    std::string last;
    // With a step of 1 or -1 a distance below the step's size can only be zero, so one equality
    // test serves both directions.
    if (constant && std::fabs(constantStep) == 1.0) {
      last = generation.newTemporary();
      generation.emit(last + " = icmp eq i64 " + current + ", " + end.value);
    } else {
      std::string distance;
      std::string magnitude;
      // Each of these helpers emits an instruction when called, so a literal step pays only for
      // the direction it needs, while a computed one gets both and selects.
      const auto distanceUp = [&] {
        const std::string left = generation.newTemporary();
        // The subtraction may wrap, yet read as unsigned it is right: from the smallest to the
        // largest 64-bit value it gives 2^64 - 1. Negating the smallest step wraps to the same
        // bits, which read as unsigned are its size, 2^63.
        generation.emit(left + " = sub i64 " + end.value + ", " + current);
        return left;
      };
      const auto distanceDown = [&] {
        const std::string left = generation.newTemporary();
        generation.emit(left + " = sub i64 " + current + ", " + end.value);
        return left;
      };
      const auto negatedStep = [&] {
        const std::string negated = generation.newTemporary();
        generation.emit(negated + " = sub i64 0, " + step.value);
        return negated;
      };
      if (constant && upward) {
        distance = distanceUp();
        magnitude = step.value;
      } else if (constant) {
        distance = distanceDown();
        magnitude = negatedStep();
      } else {
        const std::string up = distanceUp();
        const std::string down = distanceDown();
        const std::string negated = negatedStep();
        distance = generation.newTemporary();
        generation.emit(distance + " = select i1 " + direction + ", i64 " + up + ", i64 " + down);
        magnitude = generation.newTemporary();
        generation.emit(magnitude + " = select i1 " + direction + ", i64 " + step.value + ", i64 " + negated);
      }
      last = generation.newTemporary();
      // A distance equal to the step goes on, as the next value is then the end itself: 1 to 9
      // step 4 at 5 has 4 left and reaches 9. If the body moved the counter past the end, the
      // addition runs and the condition ends the loop.
      generation.emit(last + " = icmp ult i64 " + distance + ", " + magnitude);
    }
    generation.emit("br i1 " + last + ", label %" + endLabel + ", label %" + incrementLabel);
    generation.emitLabel(incrementLabel);
  }
  // The step, the back-edge poll and the way back.
  const std::string next = generation.newTemporary();
  // A double counter has no early stop and relies on the condition alone. Its step is added anew
  // on each pass, so rounding errors add up.
  if (isDouble) generation.emit(next + " = fadd double " + current + ", " + step.value);
  else generation.emit(next + " = add i64 " + current + ", " + step.value);
  generation.emit("store " + counterType + " " + next + ", " + counterType + "* " + slot);
  generation.emitLoopTimeoutPoll();
  generation.emit("br label %" + conditionLabel);
  generation.emitLabel(endLabel);
}

} // namespace zolv::compiler
