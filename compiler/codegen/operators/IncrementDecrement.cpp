// "++" and "--": read the target, add or subtract one, write it back; the
// prefix form yields the new value, the postfix form the old one. Targets:
// an entry of a map (map and key evaluated once), a member (a dotted name, or
// a field of this by its bare name), a local or global variable (atomic ones
// in one read-modify-write).
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/TreeWalkers.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/OperatorLowering.h"
#include "compiler/context/Context.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace increment_detail {

[[noreturn]] void raise(const OperatorExpressionNode &node, const std::string &message, std::int32_t kind) {
  throw CompilerException(node.token, message, kind);
}

// An entry of a map: the map and the key each evaluated once, the entry read
// by the indexing lowering, changed in its own kind (fadd for a floating
// value) and stored back boxed as the map's element type.
ILValue lowerMapEntry(OperatorExpressionNode &node, const std::shared_ptr<OperatorExpressionNode> &indexNode,
                      bool increment, bool prefix) {
  OperatorExpressionNode &index = *indexNode;
  ILGenContext &generation = currentILGenContext();
  auto map = std::dynamic_pointer_cast<ExpressionNode>(index.children[0]);
  auto key = std::dynamic_pointer_cast<ExpressionNode>(index.children[1]);
  const std::string keyType = inferExpressionType(key);
  const std::string elementType = inferExpressionType(indexNode);
  // The read, through single-evaluation operands kept for the write.
  auto onceMap = makeSingleEvaluationNode(index.context, map->token, map);
  auto onceKey = makeSingleEvaluationNode(index.context, key->token, key);
  auto read = std::make_shared<OperatorExpressionNode>(index.context, index.token);
  read->addChild(onceMap);
  read->addChild(onceKey);
  ILValue current = read->generateILValue();
  const std::string elementSimple = simpleTypeName(elementType);
  const bool floating = elementSimple == "Double" || elementSimple == "Float";
  if (current.type == "i1") {
    const std::string widened = generation.newTemporary();
    generation.emit(widened + " = zext i1 " + current.value + " to i64");
    current = makeILValue("i64", widened);
  } else if (current.type == "i8*") {
    const ILValue field = generation.stringConstant("_value");
    const std::string unboxed = generation.newTemporary();
    const std::string kind = floating ? "double" : "i64";
    generation.emit(unboxed + " = call " + kind + " @Zolv_getField_" + kind + "(i8* " + current.value + ", i8* " +
                    field.value + ")");
    current = makeILValue(kind, unboxed);
  }
  if (current.type != "i64" && current.type != "double") {
    raise(node, "Increment/decrement requires a numeric indexed value", CompilerException::TypeErrorKind);
  }
  const std::string changed = generation.newTemporary();
  if (current.type == "double") {
    generation.emit(changed + (increment ? " = fadd double " : " = fsub double ") + current.value + ", 1.0");
  } else {
    generation.emit(changed + (increment ? " = add i64 " : " = sub i64 ") + current.value + ", 1");
  }
  ILValue updated = makeILValue(current.type, changed);
  // A Char or CodeUnit entry is checked before the write, which then does
  // not happen.
  if (current.type == "i64") updated = emitCheckedCharacter(generation, node.token, updated, elementSimple);
  // The write, to the same map under the same key.
  const ILValue mapValue = onceMap->generateILValue();
  const ILValue boxedKey = emitBoxPrimitive(generation, onceKey->generateILValue(), keyType);
  if (boxedKey.type != "i8*") {
    raise(node, "Invalid map key type for increment/decrement", CompilerException::TypeErrorKind);
  }
  std::string boxType = current.type == "double" ? "Double" : "Int";
  if ((current.type == "double" && floating) || (current.type == "i64" && isExactIntegerTypeName(elementSimple))) {
    boxType = elementSimple;
  }
  const ILValue boxedValue = emitBoxPrimitive(generation, updated, boxType);
  generation.emit("call void @zolv_collections_Map_operator_index_eq(i8* " + mapValue.value + ", i8* " +
                  boxedKey.value + ", i8* " + boxedValue.value + ")");
  return prefix ? updated : current;
}

// The simple type of the operand when it is a Char or a CodeUnit, whose new
// value is checked; empty otherwise.
std::string characterOperandType(const OperatorExpressionNode &node) {
  const auto operand = std::dynamic_pointer_cast<ExpressionNode>(node.children[0]);
  if (!operand) return {};
  std::string simple = simpleTypeName(inferExpressionType(operand));
  return isCheckedCharacterType(simple) ? simple : std::string();
}

ILValue lowerVariable(OperatorExpressionNode &node, std::string name, bool increment, bool prefix) {
  ILGenContext &generation = currentILGenContext();
  const std::shared_ptr<Context> &scope = node.context;
  // The variable, or the first one named below the operand.
  if (!generation.hasLocal(name) && !generation.hasGlobal(name)) {
    std::string below;
    findFirstReferencedVariable(node.children[0], generation, below);
    if (below.empty()) raise(node, "Unknown identifier '" + name + "'", CompilerException::GeneralErrorKind);
    name = std::move(below);
  }
  const LocalVariable variable = generation.hasLocal(name) ? generation.lookupLocal(name) : generation.lookupGlobal(name);
  const std::string op = increment ? "add" : "sub";
  // Atomic variables: one read-modify-write.
  if (generation.isAtomic(name) || (scope && scope->isAtomicVariable(name))) {
    if (variable.valueType != "i64") {
      raise(node, "Atomic increment/decrement is currently supported only for integer scalar types",
            CompilerException::TypeErrorKind);
    }
    const std::string storage = variable.storageType.empty() ? variable.valueType : variable.storageType;
    const std::string old = generation.newTemporary();
    generation.emit(old + " = atomicrmw " + op + " " + storage + "* " + variable.pointer + ", " + storage + " 1 seq_cst");
    const ILValue before = generation.widenFromStorage(variable, makeILValue(storage, old));
    if (!prefix) return before;
    const std::string after = generation.newTemporary();
    generation.emit(after + " = " + op + " " + storage + " " + old + ", 1");
    return generation.widenFromStorage(variable, makeILValue(storage, after));
  }
  // A local that a lambda changes lives in the lambda's cell: it is read and
  // written there, the new value wrapped to the variable's width.
  CapturedVariableInfo captured;
  if (generation.lookupCapturedVariable(name, captured) &&
      (captured.valueType == "i64" || captured.valueType == "double")) {
    const ILValue current = emitTypedFieldLoad(name, node.token, scope.get());
    const std::string changed = generation.newTemporary();
    ILValue updated = makeILValue(current.type, changed);
    if (current.type == "double") {
      generation.emit(changed + (increment ? " = fadd double " : " = fsub double ") + current.value + ", 1.0");
    } else {
      generation.emit(changed + " = " + op + " i64 " + current.value + ", 1");
      const std::string storage = variable.storageType.empty() ? variable.valueType : variable.storageType;
      if (const std::string character = characterOperandType(node); !character.empty()) {
        updated = emitCheckedCharacter(generation, node.token, updated, character);
      } else if (storage != "i64" && (storage == "i32" || storage == "i16" || storage == "i8")) {
        const std::string narrowed = generation.newTemporary();
        generation.emit(narrowed + " = trunc i64 " + changed + " to " + storage);
        updated = generation.widenFromStorage(variable, makeILValue(storage, narrowed));
      }
    }
    emitCapturedVariableStore(name, updated);
    return prefix ? updated : current;
  }
  // Plain variables: load, change, store; the prefix form reads back the
  // stored value (wrapped to the variable's width).
  const ILValue current = generation.emitLocalLoad(variable, false);
  std::string changed = generation.newTemporary();
  if (variable.valueType == "double") {
    generation.emit(changed + (increment ? " = fadd double " : " = fsub double ") + current.value + ", 1.0");
  } else if (variable.valueType == "i64") {
    generation.emit(changed + " = " + op + " i64 " + current.value + ", 1");
    if (const std::string character = characterOperandType(node); !character.empty())
      changed = emitCheckedCharacter(generation, node.token, makeILValue("i64", changed), character).value;
  } else {
    raise(node, "Increment/decrement not supported for this type", CompilerException::TypeErrorKind);
  }
  generation.emitLocalStore(variable, makeILValue(variable.valueType, changed), false);
  if (prefix) return generation.emitLocalLoad(variable, false);
  return current;
}

} // namespace increment_detail

namespace incd = increment_detail;

ILValue lowerIncrementDecrement(OperatorExpressionNode &node) {
  const bool increment = node.token->text == "++";
  const bool prefix = !node.token->isPostfix;
  const std::shared_ptr<AbstractNode> &operand = node.children[0];
  // An entry of a map.
  const auto index = std::dynamic_pointer_cast<OperatorExpressionNode>(operand);
  if (index && index->token && index->token->text == "[]" && index->children.size() == 2) {
    auto map = std::dynamic_pointer_cast<ExpressionNode>(index->children[0]);
    auto key = std::dynamic_pointer_cast<ExpressionNode>(index->children[1]);
    if (!map || !key) {
      incd::raise(node, "Invalid indexed operand for increment/decrement", CompilerException::TypeErrorKind);
    }
    if (isMapFamilyTypeName(node.context, node.token, inferExpressionType(map))) {
      return incd::lowerMapEntry(node, index, increment, prefix);
    }
  }
  // A named target.
  std::string name;
  if (!variableNameOfExpression(operand.get(), name) && operand && operand->token &&
      (dynamic_cast<const ValueExpressionNode *>(operand.get()) != nullptr ||
       dynamic_cast<const CallableExpressionNode *>(operand.get()) != nullptr)) {
    name = operand->token->text;
  }
  // A member of an object that an expression gives: bs[0].reading++.
  const auto member = std::dynamic_pointer_cast<OperatorExpressionNode>(operand);
  if (name.empty() && member && member->token && member->token->text == "." && member->children.size() == 2) {
    auto object = std::dynamic_pointer_cast<ExpressionNode>(member->children[0]);
    const auto memberName = std::dynamic_pointer_cast<ValueExpressionNode>(member->children[1]);
    if (object && memberName && memberName->token && memberName->token->type == TokenTypes::IDENTIFIER)
      return lowerExpressionMemberIncrement(node, object, memberName->token->text, prefix);
  }
  if (name.empty()) {
    incd::raise(node, "Increment/decrement requires an identifier", CompilerException::TypeErrorKind);
  }
  // A member path.
  if (name.find('.') != std::string::npos) return lowerDottedMemberIncrement(node, name, prefix);
  // Read-only bindings, fields of this, variables.
  ILGenContext &generation = currentILGenContext();
  if (node.context && node.context->isReadonlyVariable(name)) throwReadOnlyVariableAssignment(node.token, name);
  ILValue value;
  if (!generation.hasLocal(name) && !reachesGlobal(node.context, node.token, name) &&
      lowerThisFieldIncrement(node, name, prefix, value)) {
    return value;
  }
  return incd::lowerVariable(node, name, increment, prefix);
}

} // namespace zolv::compiler
