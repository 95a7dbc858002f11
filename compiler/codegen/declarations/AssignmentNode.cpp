// AssignmentNode and its lowering: plain and compound assignments to local
// and global variables, with the type checks of the assigned value and the
// facts an assignment updates. Members and atomic compound assignments come
// with later stages.
#include "compiler/codegen/declarations/AssignmentNode.h"

#include "compiler/codegen/declarations/AssignmentSupport.h"
#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/semantic/typing/NumericTypes.h"
#include "compiler/semantic/typing/TypeNameCanonicalisation.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace assignment_lowering_detail {

// Sets the variable's null state when the statement's lowering ends.
class VariableKindGuard {
public:
  VariableKindGuard(ILGenContext &context, std::string name, std::uint8_t kind, bool armed)
      : context_(context), name_(std::move(name)), kind_(kind), armed_(armed) {}
  ~VariableKindGuard() {
    if (armed_) context_.setVariableKind(name_, kind_);
  }
  VariableKindGuard(const VariableKindGuard &) = delete;
  VariableKindGuard &operator=(const VariableKindGuard &) = delete;

private:
  ILGenContext &context_;
  std::string name_;
  std::uint8_t kind_;
  bool armed_;
};

[[noreturn]] void raiseTypeError(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

bool isClassType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return !type.empty() && !isBuiltinTypeName(type) &&
         (context->isKnownType(type) || ClassLoader::ensureClassLoaded(type, context, token));
}

std::string instantiatedOrSelf(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  return instance.empty() ? type : instance;
}

// The auto-typed variable may take the more specific type of the value.
bool canRefineAutoType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &target,
                       const std::string &value) {
  return genericInstanceRefines(target, value, context, token);
}

} // namespace assignment_lowering_detail

namespace ald2 = assignment_lowering_detail;

AssignmentNode::AssignmentNode(std::string target, std::string operatorText, std::shared_ptr<Context> context,
                               TokenPtr token)
    : AbstractNode(std::move(target), std::move(context), std::move(token)), operatorText(std::move(operatorText)) {}

AssignmentNode::~AssignmentNode() = default;

// Folding of assignments comes with constant folding; until then the
// assignment and its value stay as they are.
std::shared_ptr<AbstractNode> AssignmentNode::foldConstants() { return nullptr; }

void AssignmentNode::generateILCode(std::ostream &) {
  // ---- Prologue ------------------------------------------------------------------------------------------
  if (children.empty()) return;
  const auto value = firstChildExpression();
  if (!value) throw CompilerException(token, "Assignment requires an expression", CompilerException::SyntaxErrorKind);
  ILGenContext &generation = currentILGenContext();
  const std::shared_ptr<Context> &scope = context;
  const std::string &name = text;
  const std::string &op = operatorText;
  const bool dotted = name.find('.') != std::string::npos;
  const bool armed = !dotted && (generation.hasLocal(name) || generation.hasCapturedVariable(name) ||
                                 generation.hasGlobal(name));
  ald2::VariableKindGuard nullState(generation, name, op == "=" ? argumentNullness(value) : 0, armed);
  const bool atomic = scope && scope->isAtomicVariable(name);
  if (scope && !dotted && scope->isReadonlyVariable(name)) raiseReadOnlyVariableAssignment(*this);
  std::string valueType = inferExpressionType(value);
  if (op == "=" && scope && !dotted) {
    OrderedNameMap<std::string> facts;
    if (collectMapLiteralMemberFacts(value, facts)) {
      scope->setVariableMemberFacts(name, facts);
    } else {
      scope->clearVariableMemberFacts(name);
    }
  }
  // ---- The target --------------------------------------------------------------------------------------
  if (dotted) raiseFeatureUnavailable(token, "assignments to members");
  const bool isLocal = generation.hasLocal(name);
  if (!isLocal && scope) {
    const std::string owner = thisOwnerTypeName(scope, token);
    if (!owner.empty() && owner != AutoTypedMarker && scope->hasField(owner, name)) {
      raiseFeatureUnavailable(token, "assignments to members");
    }
  }
  if (!isLocal && !generation.hasGlobal(name)) {
    throw CompilerException(token, "Unknown identifier '" + name + "'", CompilerException::GeneralErrorKind);
  }
  const LocalVariable record = isLocal ? generation.lookupLocal(name) : generation.lookupGlobal(name);
  // ---- Target and value types -------------------------------------------------------------------------------
  std::string targetType = scope ? scope->variableType(name) : std::string();
  if (!targetType.empty() && isGenericOrArrayTypeText(targetType)) {
    targetType = ald2::instantiatedOrSelf(scope, token, targetType);
  }
  if (!targetType.empty()) valueType = inferExpressionTypeWithExpected(value, targetType, valueType);
  if (op == "=" && scope && scope->isAutoTypedVariable(name) && !targetType.empty() &&
      targetType != AutoTypedMarker && !valueType.empty() && valueType != "Void" &&
      trimSpaceTabCopy(valueType) != trimSpaceTabCopy(targetType) &&
      ald2::canRefineAutoType(scope, token, targetType, valueType)) {
    scope->setVariableType(name, valueType);
    targetType = valueType;
  }
  const bool eventOperation = isEventDispatcherType(targetType) && (op == "+=" || op == "-=");
  const bool listAppend = op == "+=" && isListCollectionType(targetType);
  const bool characterAppend = isStringCharacterAppend(op, targetType, valueType);
  const bool specialForm = eventOperation || listAppend || characterAppend;
  // ---- Type check, step 1: numbers and assignability -----------------------------------------------------------
  const bool typed = !targetType.empty() && targetType != AutoTypedMarker && !valueType.empty() && valueType != "Void";
  if (typed && !specialForm && scope) {
    const std::string ti = ald2::instantiatedOrSelf(scope, token, targetType);
    const std::string vi = ald2::instantiatedOrSelf(scope, token, valueType);
    const std::string st = simpleTypeName(ti);
    const std::string sv = simpleTypeName(vi);
    bool passes = trimSpaceTabCopy(ti) == trimSpaceTabCopy(vi) || (isLocal && st == "Object");
    if (!passes && isNumericPrimitiveTypeName(st) && isNumericPrimitiveTypeName(sv)) {
      passes = scope->isAssignable(ti, vi) || (isIntegralTypeName(st) && integerLiteralFitsTarget(value, st));
      // A plain integer literal the integer target cannot hold is out of
      // range, reported at the literal, not a value of the wrong type.
      if (!passes && isIntegralTypeName(st) && isUnsuffixedIntegerLiteral(value)) {
        checkIntegerLiteralAssignment(st, name, value->token);
      }
    } else if (!passes) {
      passes = scope->isAssignable(targetType, valueType);
    }
    if (!passes) ald2::raiseTypeError(token, describeTypeMismatch(name, targetType, valueType, scope, token));
  }
  // The type check, step 2: class-typed targets.
  const auto checkClassTarget = [&]() {
    if (!scope || targetType.empty() || !ald2::isClassType(scope, token, targetType)) return;
    if (valueType == "Void" || (valueType.empty() && !scope->isAssignable(targetType, ""))) {
      ald2::raiseTypeError(token, describeTypeRequirement(name, targetType, scope, token));
    }
    if (trimSpaceTabCopy(valueType) == trimSpaceTabCopy(targetType) || simpleTypeName(targetType) == "Object" ||
        scope->isAssignable(targetType, valueType)) {
      return;
    }
    if (scope->isAutoTypedVariable(name) && ald2::canRefineAutoType(scope, token, targetType, valueType) &&
        ald2::isClassType(scope, token, valueType)) {
      scope->setVariableType(name, valueType);
      targetType = valueType;
      return;
    }
    ald2::raiseTypeError(token, describeTypeMismatch(name, targetType, valueType, scope, token));
  };
  // ---- Plain assignment to a local ---------------------------------------------------------------------------
  const ValueExpressionNode *literal = dynamic_cast<const ValueExpressionNode *>(value.get());
  const std::string literalType = literal != nullptr ? literalKindTypeName(literal->token) : std::string();
  if (isLocal && op == "=") {
    generation.forgetPrimitiveBuffer(name);
    generation.forgetArrayFastPath(name);
    ILValue assigned = value->generateILValue();
    if (assigned.type == "void") ald2::raiseTypeError(token, "Cannot assign void expression to variable");
    checkClassTarget();
    if (!targetType.empty() && isIntegralTypeName(targetType) && literal != nullptr &&
        literal->token->type == TokenTypes::INT_VALUE) {
      checkIntegerLiteralAssignment(targetType, name, literal->token);
    }
    assigned = convertValueForAssignment(generation, std::move(assigned), record.valueType, name, token,
                                         valueType.empty() ? literalType : valueType, targetType);
    if (generation.hasCapturedVariable(name)) raiseFeatureUnavailable(token, "captured variables");
    generation.emitLocalStore(record, assigned, atomic);
    generation.forgetKnownIntegerValue(name);
    if (assigned.type == "i64" || assigned.type == "i1") {
      if (const std::optional<std::int64_t> known = optionalIntegerConstant(value.get())) {
        generation.setKnownIntegerValue(name, *known);
      } else if (isUnsignedIntegerTypeName(targetType)) {
        generation.setKnownIntegerValue(name, 0);
      }
    }
    return;
  }
  // ---- Globals, and compound assignments -----------------------------------------------------------------------
  if (!isLocal && !specialForm) checkClassTarget();
  if (atomic && op != "=") raiseFeatureUnavailable(token, "atomic compound assignments");
  // The operand's IR comes before the current value is read.
  ILValue operand = value->generateILValue();
  if (operand.type == "void") ald2::raiseTypeError(token, "Cannot assign void expression to variable");
  if (op == "=") {
    if (characterAppend) operand = emitCharacterToString(generation, operand, valueType);
    else if (!eventOperation) {
      operand = convertValueForAssignment(generation, std::move(operand), record.valueType, name, token, valueType,
                                          targetType);
    }
    generation.emitLocalStore(record, operand, atomic);
    return;
  }
  ILValue current;
  if (isLocal) {
    // A local: its current value, the literal's range, then the operand,
    // converted by its own type (a UInt widens unsigned).
    if (generation.hasPrimitiveBuffer(name)) raiseFeatureUnavailable(token, "primitive list buffers");
    current = generation.emitLocalLoad(record, false);
    if (!targetType.empty() && isIntegralTypeName(targetType) && literal != nullptr &&
        literal->token->type == TokenTypes::INT_VALUE) {
      checkIntegerLiteralAssignment(targetType, name, literal->token);
    }
  }
  if (eventOperation && operand.type != "i8*") ald2::raiseTypeError(token, "event handler must be an Object");
  if (listAppend && operand.type != "i8*") ald2::raiseTypeError(token, "list += expects a collection value");
  if (characterAppend) {
    operand = emitCharacterToString(generation, operand, valueType);
  } else if (!eventOperation && !listAppend) {
    operand = convertValueForAssignment(generation, std::move(operand), record.valueType, name, token,
                                        valueType.empty() ? literalType : valueType, isLocal ? std::string() : targetType);
  }
  // A global: its current value after the operand.
  if (!isLocal) current = generation.emitLocalLoad(record, false);
  const ILValue combined =
      emitCompoundAssignmentOperation(generation, token, op, record.valueType, targetType, current, operand);
  if (isLocal && generation.hasCapturedVariable(name)) raiseFeatureUnavailable(token, "captured variables");
  generation.emitLocalStore(record, combined, false);
  if (isLocal) {
    generation.forgetKnownIntegerValue(name);
    if (record.valueType == "i64" && isUnsignedIntegerTypeName(targetType)) generation.setKnownIntegerValue(name, 0);
  }
}

void raiseReadOnlyVariableAssignment(const AssignmentNode &node) { throwReadOnlyVariableAssignment(node.token, node.text); }

void raiseReadOnlyMemberAssignment(const AssignmentNode &node, const std::string &owner, const std::string &member) {
  throwReadOnlyMemberAssignment(node.token, owner, member);
}

std::string_view indefiniteArticle(std::string_view displayName) {
  if (displayName.empty()) return "a";
  switch (displayName.front()) {
  case 'a': case 'e': case 'i': case 'o': case 'u':
  case 'A': case 'E': case 'I': case 'O': case 'U':
    return "an";
  default:
    return "a";
  }
}

} // namespace zolv::compiler
