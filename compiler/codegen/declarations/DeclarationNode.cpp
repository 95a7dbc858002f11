// DeclarationNode and its lowering: where the variable lives (a new slot,
// the slot of its scope, or a module global), the initial value checked and
// converted to its storage, and the facts the declaration leaves behind.
#include "compiler/codegen/declarations/DeclarationNode.h"

#include "compiler/codegen/declarations/AssignmentSupport.h"
#include "compiler/codegen/declarations/DeclarationFacts.h"
#include "compiler/codegen/declarations/NDArrayRandomDeclaration.h"
#include "compiler/codegen/declarations/PrimitiveListBuffers.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ConstantFolding.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/expressions/TypeNamePredicates.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace declaration_lowering_detail {

// Sets the variable's null state on every way out of the declaration.
class LocalBindingRestoreGuard {
public:
  LocalBindingRestoreGuard(ILGenContext &context, std::string name, std::uint8_t kind)
      : context_(context), name_(std::move(name)), kind_(kind) {}
  ~LocalBindingRestoreGuard() {
    if (armed_) context_.setVariableKind(name_, kind_);
  }
  LocalBindingRestoreGuard(const LocalBindingRestoreGuard &) = delete;
  LocalBindingRestoreGuard &operator=(const LocalBindingRestoreGuard &) = delete;

private:
  ILGenContext &context_;
  std::string name_;
  std::uint8_t kind_;
  bool armed_ = true;
};

[[noreturn]] void raiseDeclarationError(const TokenPtr &token, std::string message,
                                        std::int32_t kind = CompilerException::TypeErrorKind) {
  throw CompilerException(token, std::move(message), kind);
}

// A call node whose token is an identifier: its callee text.
const CallableExpressionNode *namedCall(const std::shared_ptr<ExpressionNode> &value) {
  const auto *call = dynamic_cast<const CallableExpressionNode *>(value.get());
  return call != nullptr && call->token->type == TokenTypes::IDENTIFIER ? call : nullptr;
}

bool isNamedCall(const std::shared_ptr<ExpressionNode> &value, std::string_view callee) {
  const CallableExpressionNode *call = namedCall(value);
  return call != nullptr && call->token->text == callee;
}

// A map or set literal with entries whose own element types, kept because
// its entries did not all fit the declared ones, differ from the declared
// instance's arguments: Object for a String key, say. Such a literal is not
// a value of the declared type, though Object reads as an untold element
// type to the assignability of generic instances.
bool isLiteralOfOtherElementTypes(const std::shared_ptr<Context> &scope, const std::shared_ptr<ExpressionNode> &value,
                                  const std::string &declaredInstance, const std::string &literalType) {
  const CallableExpressionNode *call = namedCall(value);
  if (call == nullptr || call->children.empty() || !scope) return false;
  const std::string &marker = call->token->text;
  if (!isLiteralMarkerName(marker) && marker != "__zolv_set_literal__" && marker != "__zolv_sync_set_literal__") {
    return false;
  }
  std::vector<std::string> declared;
  std::string base;
  if (!splitBaseAndGenericArguments(declaredInstance, base, declared)) {
    declared.clear();
    if (!ClassLoader::genericInstanceArguments(declaredInstance, declared)) return false;
  }
  std::vector<std::string> own;
  if (!splitBaseAndGenericArguments(literalType, base, own) || own.size() != declared.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i) {
    if (!scope->isAssignable(declared[i], own[i]) || !scope->isAssignable(own[i], declared[i])) return true;
  }
  return false;
}

const ValueExpressionNode *valueNode(const std::shared_ptr<ExpressionNode> &value) {
  return dynamic_cast<const ValueExpressionNode *>(value.get());
}

// An integer literal without a type suffix whose value lies in the type's range.
bool isInRangeIntegerLiteral(const std::shared_ptr<ExpressionNode> &value, const std::string &typeName) {
  const ValueExpressionNode *node = valueNode(value);
  if (node == nullptr || node->token->type != TokenTypes::INT_VALUE) return false;
  const std::optional<IntegerRange> range = integerTypeRange(typeName);
  if (!range) return false;
  const char last = node->token->text.empty() ? '\0' : node->token->text.back();
  if (last == 'u' || last == 'U' || last == 'l' || last == 'L') return false;
  const std::int64_t literal = parseIntegerLiteral(node->token, node->token->text);
  return literal >= range->minimum && literal <= range->maximum;
}

std::string instantiatedOrSelf(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  return instance.empty() ? type : instance;
}

bool isKnownOrLoadable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return context->isKnownType(type) || ClassLoader::ensureClassLoaded(type, context, token);
}

} // namespace declaration_lowering_detail

namespace dld = declaration_lowering_detail;

DeclarationNode::DeclarationNode(std::string name, std::string declaredType, std::shared_ptr<Context> context,
                                 TokenPtr token)
    : AbstractNode(std::move(name), std::move(context), std::move(token)), declaredType(std::move(declaredType)) {
  // The rest of the parse and the typing passes see the variable at once.
  if (!this->context) return;
  this->context->declareParameter(text, this->declaredType);
  // Where a module variable is first declared decides which declarations above it see it.
  if (this->context->isFileScope() && this->token) this->context->noteVariableDeclarationLine(text, this->token->line);
}

DeclarationNode::~DeclarationNode() = default;

// Never replaces the declaration: folds its children, records a constant's
// literal, settles an auto-typed variable's class type and records (or
// forgets) the function signature of its value.
std::shared_ptr<AbstractNode> DeclarationNode::foldConstants() {
  // The children.
  foldChildrenInPlace(*this);
  const std::string &name = text;
  // A constant's literal value.
  if (context && context->isConstant(name)) {
    const auto *literal = dynamic_cast<const ValueExpressionNode *>(firstChildExpression().get());
    context->setConstantValue(name, literal != nullptr && literal->isLiteral ? literal->token : nullptr);
  }
  // An auto-typed variable of a class type.
  if (declaredType == autoTypedVariableMarker && context && !children.empty()) {
    const std::shared_ptr<ExpressionNode> initial = std::dynamic_pointer_cast<ExpressionNode>(children[0]);
    // (arithmetic on Object values has the type it is computed in)
    std::string type = initial ? objectArithmeticResultType(initial) : std::string();
    if (type.empty() && initial) type = inferExpressionType(initial);
    const auto *call = dynamic_cast<const CallableExpressionNode *>(initial.get());
    if (!type.empty() && type != "Void" && call != nullptr && call->token &&
        call->token->type == TokenTypes::IDENTIFIER) {
      const std::string &callee = call->token->text;
      const std::size_t dot = callee.rfind('.');
      const bool methodCall = dot != std::string::npos && dot + 1 < callee.size() && callee[dot + 1] >= 'a' &&
                              callee[dot + 1] <= 'z';
      if (!methodCall) {
        std::string constructed = constructorCallTypeName(context, call->token, callee);
        if (!constructed.empty()) type = std::move(constructed);
      }
    }
    if (!type.empty() && type != "Void" && type != autoTypedVariableMarker && !isBuiltinTypeName(type)) {
      if (context->isAtomicVariable(name) && !isNumericSimpleTypeName(type)) {
        dld::raiseDeclarationError(token, name + " must be a numeric scalar type");
      }
      declaredType = qualifyCollectionTypeName(type);
      context->setVariableType(name, declaredType);
      clearThreadTypeQueryCaches();
    }
  }
  // The signature of a function value.
  if (context) {
    FunctionTypeParts signature;
    const std::shared_ptr<ExpressionNode> initial = firstChildExpression();
    if (initial && lambdaParameterTypes(initial, signature)) {
      context->setVariableFunctionSignature(name, signature);
    } else {
      context->clearVariableFunctionSignature(name);
    }
  }
  return nullptr;
}

void DeclarationNode::generateILCode(std::ostream &) {
  ILGenContext &generation = currentILGenContext();
  // A variable declared again (by a loop's next round) keeps its value when
  // the initial value raises.
  const StoringStatementLowering storing(generation);
  const std::shared_ptr<Context> &scope = context;
  const std::string &name = text;
  const bool untyped = declaredType == autoTypedVariableMarker;
  // ---- A. No initial value ------------------------------------------------------------------------
  if (children.empty()) {
    const std::string valueType = irTypeOf(declaredType);
    if (generation.isTopLevelBlock()) {
      generation.setVariableKind(name, valueType == "i8*" ? 1 : 2);
      return;
    }
    if (untyped || generation.hasLocalInCurrentScope(name)) return;
    const std::string storage = primitiveStorageType(declaredType, valueType);
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca " + storage);
    const std::string zero = valueType == "double" ? "0.0" : valueType == "i8*" ? "null" : "0";
    const bool atomic = scope && scope->isAtomicVariable(name);
    generation.declareLocal(name, valueType, slot, storage, isUnsignedPrimitiveName(declaredType));
    generation.emitLocalStore(generation.lookupLocal(name), makeILValue(valueType, zero), atomic);
    generation.setVariableKind(name, valueType == "i8*" ? 1 : 2);
    if (atomic) generation.markAtomic(name);
    return;
  }
  // ---- B. A child that is no expression ---------------------------------------------------------------
  const std::shared_ptr<ExpressionNode> value = firstChildExpression();
  if (!value) return;
  // ---- C. An initial value ------------------------------------------------------------------------------
  // A constant records its literal.
  if (scope && scope->isConstant(name)) {
    const ValueExpressionNode *literal = dld::valueNode(value);
    scope->setConstantValue(name, literal != nullptr && literal->isLiteral ? literal->token : nullptr);
  }
  // The value's type.
  const bool autoTyped = untyped || (scope && scope->isAutoTypedVariable(name));
  std::string typeText;
  if (autoTyped && scope) {
    std::string known = scope->variableType(name);
    if (!known.empty() && known != autoTypedVariableMarker) typeText = std::move(known);
  }
  // Arithmetic on Object values has the type it is computed in.
  if (untyped && (typeText.empty() || simpleTypeName(typeText) == "Object")) {
    if (std::string computed = objectArithmeticResultType(value); !computed.empty()) typeText = std::move(computed);
  }
  if (typeText.empty()) typeText = inferExpressionType(value);
  const std::string inferred = typeText;
  if (!untyped) typeText = inferExpressionTypeWithExpected(value, declaredType, typeText);
  // Array literals adopt the declared type.
  bool adopts = false;
  if (!untyped && isDeclaredArrayTypeName(declaredType, scope, token)) {
    adopts = (dld::isNamedCall(value, "__zolv_fixed_array_literal__") && scope &&
              !scope->isAssignable(declaredType, inferred)) ||
             dld::isNamedCall(value, "__zolv_list_literal__");
    if (adopts) typeText = declaredType;
  }
  // The resolved type.
  std::string resolved = typeText;
  if (!resolved.empty() && isCompositeTypeName(resolved)) resolved = dld::instantiatedOrSelf(scope, token, resolved);
  // The value types under the string keys of a map literal.
  if (OrderedNameMap<std::string> facts; scope && collectMapLiteralMemberFacts(value, facts)) {
    scope->setVariableMemberFacts(name, facts);
  }
  // The variable's null state on every way out from here.
  dld::LocalBindingRestoreGuard nullState(generation, name, argumentNullness(value));
  // The slot, early.
  const bool atomic = scope && scope->isAtomicVariable(name);
  if (!generation.topLevelGlobals() && !generation.hasLocalInCurrentScope(name) && !untyped) {
    const std::string valueType = irTypeOf(declaredType);
    const std::string storage = primitiveStorageType(declaredType, valueType);
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca " + storage);
    generation.declareLocal(name, valueType, slot, storage, isUnsignedPrimitiveName(declaredType));
    if (atomic) generation.markAtomic(name);
    // eval and compile in the initial value see the variable before it has
    // one: it reads as its type's zero, never as the slot's old memory.
    if (generation.bindsCallLocals) {
      const std::string zero = valueType == "double" ? "0.0" : valueType == "i8*" ? "null" : "0";
      generation.emitLocalStore(generation.lookupLocal(name), makeILValue(valueType, zero), atomic);
    }
  }
  // Random arrays, primitive list literals and comprehensions kept
  // in buffers.
  std::string effective = declaredType;
  if (effective.empty() || effective == autoTypedVariableMarker) effective = typeText;
  if ((effective.empty() || effective == autoTypedVariableMarker) && !resolved.empty()) effective = resolved;
  if (!adopts && (emitNDArrayRandomDeclaration(*this, value, effective) ||
                  tryEmitPrimitiveListLiteral(name, scope, token, value, effective) ||
                  tryEmitPrimitiveListComprehension(name, scope, token, value, effective))) {
    if (untyped && scope && !effective.empty() && effective != autoTypedVariableMarker) {
      scope->setVariableType(name, qualifyCollectionTypeName(effective));
    }
    return;
  }
  // The general path.
  releasePrimitiveBuffer(name);
  generation.forgetArrayFastPath(name);
  ILValue initial = adopts ? emitFixedArrayLiteral(scope, token, declaredType, value) : value->generateILValue();
  // A value-less variable is read from its slot.
  if (initial.type == "void") {
    std::string source;
    if (const ValueExpressionNode *node = dld::valueNode(value); node && node->token->type == TokenTypes::IDENTIFIER) {
      source = node->token->text;
    } else if (const CallableExpressionNode *call = dld::namedCall(value); call && call->children.empty()) {
      source = call->token->text;
    }
    if (!source.empty() && generation.hasLocal(source)) {
      initial = generation.emitLocalLoad(generation.lookupLocal(source), generation.isAtomic(source));
    } else if (!source.empty() && generation.hasGlobal(source)) {
      initial = generation.emitLocalLoad(generation.lookupGlobal(source), generation.isAtomic(source));
    }
    if (initial.type == "void") dld::raiseDeclarationError(token, "Cannot assign void expression to variable");
  }
  // A declaration without a type takes the value's.
  if (untyped) {
    if ((typeText.empty() || typeText == "Void") && scope) {
      if (const CallableExpressionNode *call = dld::namedCall(value)) {
        std::string constructed = constructorCallTypeName(scope, call->token, call->token->text);
        if (!constructed.empty()) typeText = std::move(constructed);
      }
    }
    if (!typeText.empty() && typeText != "Void") {
      if (atomic && !isNumericSimpleTypeName(typeText)) {
        dld::raiseDeclarationError(token, name + " must be a numeric scalar type");
      }
      typeText = qualifyCollectionTypeName(typeText);
      declaredType = typeText;
      if (scope) scope->setVariableType(name, typeText);
    }
  }
  const std::string &type = declaredType;
  const ValueExpressionNode *literal = dld::valueNode(value);
  bool checkLiteralRange = autoTyped;
  // A declaration with a type: the checks.
  if (!autoTyped) {
    std::string target = type;
    if (scope && isCompositeTypeName(type)) target = dld::instantiatedOrSelf(scope, token, type);
    // 16.2 Numbers narrow only for an unsuffixed literal in range. (A
    // number computed from Object values is read as the declared kind when
    // it is stored.)
    const bool heldNumber =
        isNumericPrimitiveTypeName(simpleTypeName(type)) && objectArithmeticResultType(value) == "Object";
    if (!typeText.empty() && typeText != "Void" && scope && !heldNumber) {
      const std::string a = dld::instantiatedOrSelf(scope, token, type);
      const std::string b = dld::instantiatedOrSelf(scope, token, typeText);
      if (a != b && simpleTypeName(a) != "Object") {
        const std::string simpleA = simpleTypeName(a);
        const bool numeric = isNumericPrimitiveTypeName(simpleA) && isNumericPrimitiveTypeName(simpleTypeName(b));
        const bool refused = numeric ? !scope->isAssignable(a, b) &&
                                           (!isIntegralTypeName(simpleA) || !dld::isInRangeIntegerLiteral(value, simpleA))
                                     : !scope->isAssignable(type, typeText) ||
                                           dld::isLiteralOfOtherElementTypes(scope, value, a, typeText);
        // A plain integer literal the integer type cannot hold is out of
        // range, reported at the literal, not a value of the wrong type.
        if (refused && numeric && isIntegralTypeName(simpleA) && isUnsuffixedIntegerLiteral(value)) {
          dld::raiseDeclarationError(value->token, name + " must be a " + type + " (value out of range)");
        }
        if (refused) {
          dld::raiseDeclarationError(token, name + " must be a " + displayTypeForMessage(type, scope, token) +
                                                " (not a " + displayTypeForMessage(typeText, scope, token) + ")");
        }
      }
    }
    // 16.3 Classes.
    if (scope && !isBuiltinTypeName(type) && dld::isKnownOrLoadable(scope, token, target)) {
      const bool nullFunction = isNullForFunctionType(value, target);
      if (typeText == "Void" || (typeText.empty() && !nullFunction && !scope->isAssignable(target, ""))) {
        dld::raiseDeclarationError(token, name + " must be a " + displayTypeForMessage(type, scope, token));
      }
      if (!nullFunction && simpleTypeName(target) != "Object" && !scope->isAssignable(target, typeText) &&
          !(resolved != typeText && scope->isAssignable(target, resolved))) {
        dld::raiseDeclarationError(token, name + " must be a " + displayTypeForMessage(type, scope, token) +
                                              " (not a " + displayTypeForMessage(typeText, scope, token) + ")");
      }
    }
    // 16.4 Boxing into Object or an abstract number class.
    const std::string boxedType = primitiveBoxTypeName(initial, typeText);
    if (irTypeOf(type) == "i8*" && initial.type != "i8*" && boxesPrimitiveInto(target, boxedType)) {
      initial = emitBoxPrimitive(generation, initial, boxedType);
    }
    if (irTypeOf(type) == "i8*" && initial.type == "i8*") {
      // 16.5 The declared class must exist.
      if (type != "String" && type != "CodeUnit" && type != "Char" && scope) {
        std::string resolvedTarget = ClassLoader::resolveTypeName(target, scope, token);
        if (resolvedTarget.empty()) resolvedTarget = target;
        if (!dld::isKnownOrLoadable(scope, token, resolvedTarget) && !dld::isKnownOrLoadable(scope, token, target)) {
          dld::raiseDeclarationError(token, name + " must be a " + displayTypeForMessage(type, scope, token));
        }
      }
    } else if (literal != nullptr) {
      // 16.6 Literals.
      checkLiteralRange = literal->token->type == TokenTypes::INT_VALUE;
      if (literal->token->type == TokenTypes::FLOAT_VALUE && integerTypeRange(type)) {
        dld::raiseDeclarationError(literal->token, name + " must be a " + type + " (not a Double)");
      }
    }
  }
  // The literal range check: out of range is raised when the declaration runs.
  if (checkLiteralRange && literal != nullptr && literal->token->type == TokenTypes::INT_VALUE &&
      isIntegralTypeName(simpleTypeName(type)) && !integerLiteralFitsInType(literal->token, type)) {
    const ILValue errorType = makeStringConstantValue("TypeError");
    const ILValue message = makeStringConstantValue(name + " must be a " + type + " (value out of range)");
    emitUpdateCurrentCallSite(generation, literal->token);
    generation.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
  }
  // Arithmetic on Object values (an Object computed with the numbers they
  // hold) into a number: read as the slot's kind, a floating value read as
  // an integer raising ClassCastException.
  if (!autoTyped) initial = emitHeldArithmeticRead(value, std::move(initial), irTypeOf(type), type);
  // ---- The store ------------------------------------------------------------------------------------------
  // A module global.
  if (generation.isTopLevelBlock()) {
    if (!generation.hasGlobal(name)) {
      dld::raiseDeclarationError(token, "Unknown global '" + name + "'", CompilerException::GeneralErrorKind);
    }
    const LocalVariable global = generation.lookupGlobal(name);
    if (global.valueType != initial.type && !(global.valueType == "i8*" && initial.type == "i8*")) {
      if (global.valueType == "double") {
        if (initial.type == "i8*") dld::raiseDeclarationError(token, name + " must be a Double (not a String)");
        initial = doubleValueOf(initial, token, typeText);
      } else if (global.valueType == "i64") {
        if (initial.type != "i1") dld::raiseDeclarationError(token, name + " must be an Int (not a Double)");
        initial = int64ValueOf(initial, token);
      } else {
        dld::raiseDeclarationError(token, name + " must be a " + displayTypeForMessage(type, scope, token));
      }
    }
    generation.emitLocalStore(global, initial, atomic);
    return;
  }
  // The slot of this scope.
  if (generation.hasLocalInCurrentScope(name)) {
    const LocalVariable local = generation.lookupLocal(name);
    if (local.valueType != initial.type) {
      if (local.valueType == "double" && initial.type == "i64") {
        initial = doubleValueOf(initial, token, typeText);
      } else if (local.valueType == "double" && initial.type == "i8*") {
        dld::raiseDeclarationError(token, name + " must be a Double (not a String)");
      } else if (local.valueType == "i64" && initial.type == "i1") {
        initial = int64ValueOf(initial, token);
      } else {
        dld::raiseDeclarationError(token, name + " must be a " + displayTypeForMessage(type, scope, token));
      }
    }
    generation.emitLocalStore(local, initial, atomic);
  } else {
    // A new slot of the value's type.
    const std::string storage = primitiveStorageType(type, initial.type);
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca " + storage);
    generation.declareLocal(name, initial.type, slot, storage, isUnsignedPrimitiveName(type));
    generation.emitLocalStore(generation.lookupLocal(name), initial, atomic);
    if (atomic) generation.markAtomic(name);
  }
  bindDeclaredArrayFastPath(generation, name, type, initial, scope, token);
  recordKnownIntegerValue(generation, name, type, initial, value);
}

} // namespace zolv::compiler
