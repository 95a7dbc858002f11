// AssignmentNode and its lowering: plain and compound assignments to local
// and global variables, with the type checks of the assigned value and the
// facts an assignment updates; atomic variables with sequentially consistent
// stores, read-modify-writes and compare-and-swap loops.
#include "compiler/codegen/declarations/AssignmentNode.h"

#include "compiler/codegen/expressions/ObjectArithmeticTypes.h"
#include "compiler/codegen/declarations/NDArrayRandomDeclaration.h"

#include "compiler/codegen/declarations/AssignmentSupport.h"
#include "compiler/codegen/declarations/PrimitiveListBuffers.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/MemberTargets.h"
#include "compiler/codegen/expressions/CallArgumentChecks.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/PackedIntListAccess.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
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

// A Boolean counts as 1 or 0 in arithmetic: an integer target takes it in
// "+=", "-=", "*=", "//=", "%=" and "**=" (count += flag), as count + flag is
// an integer.
bool isTruthIntoInteger(const std::string &op, const std::string &targetType, const std::string &valueType) {
  static constexpr std::string_view arithmetic[] = {"+=", "-=", "*=", "//=", "%=", "**="};
  bool compound = false;
  for (std::string_view candidate : arithmetic) compound = compound || op == candidate;
  return compound && simpleTypeName(valueType) == "Boolean" && isIntegralTypeName(simpleTypeName(targetType));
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
  return installedTyping().genericInstanceRefines(target, value, context, token);
}


// A value that may be connected as an event handler: a method reference, a
// lambda, an untyped or Object value, or an object whose class has invoke.
bool isEventHandlerValue(const std::shared_ptr<ExpressionNode> &value, const std::string &staticType,
                         const std::shared_ptr<Context> &context, const TokenPtr &token) {
  if (const auto *op = dynamic_cast<const OperatorExpressionNode *>(value.get()); op && op->token->text == "::") {
    return true;
  }
  if (const auto *call = dynamic_cast<const CallableExpressionNode *>(value.get());
      call && call->token->text == "__zolv_lambda_expr__") {
    return true;
  }
  if (staticType.empty() || simpleTypeName(staticType) == "Object") return true;
  // A lambda or function reference kept in a variable of its function type.
  if (isFunctionTypeName(staticType)) return true;
  if (isBuiltinTypeName(staticType)) return false;
  if (!context || !(context->isKnownType(staticType) || ClassLoader::ensureClassLoaded(staticType, context, token))) {
    return false;
  }
  return context->hasMethod(staticType, "invoke");
}

// A token of the given kind and text at the reference token's place and of
// its source (the tokenizer that made the reference may be gone by now).
TokenPtr copyTokenWithText(const TokenPtr &reference, TokenTypes type, std::string text) {
  auto token = std::make_shared<Token>(*reference);
  token->type = type;
  token->text = std::move(text);
  token->isCall = false;
  token->isPostfix = false;
  token->argumentCount = 0;
  return token;
}

// The declared type of the assignment's target, without lowering anything:
// a local, captured or global variable, a member of the current class by
// its bare name, or the last member of a dotted path (typed as its read).
std::string declaredTargetType(ILGenContext &generation, const std::shared_ptr<Context> &scope, const TokenPtr &token,
                               const std::string &target) {
  if (!scope) return {};
  if (target.find('.') != std::string::npos) {
    auto read = std::make_shared<ValueExpressionNode>(scope, copyTokenWithText(token, TokenTypes::IDENTIFIER, target));
    return inferExpressionType(read);
  }
  if (generation.hasLocal(target) || generation.hasCapturedVariable(target) || reachesGlobal(scope, token, target)) {
    return scope->variableType(target);
  }
  const std::string owner = thisOwnerTypeName(scope, token);
  if (owner.empty() || owner == AutoTypedMarker || !scope->hasField(owner, target)) return {};
  return scope->findField(owner, target).type;
}

// t op= v for an arithmetic or bitwise operator on a target declared Object
// (or an abstract number class) is t = t op v: the value is computed as the
// binary operator computes it (an Int or Long sum, a Double quotient, joined
// texts, the cast of a held value), its errors included, and boxed into the
// target. Null for every other assignment.
std::shared_ptr<AssignmentNode> objectCompoundAsPlain(ILGenContext &generation, const AssignmentNode &node,
                                                      const std::shared_ptr<ExpressionNode> &value) {
  static constexpr std::string_view arithmetic[] = {"+=", "-=", "*=", "/=", "//=", "%=", "**=",
                                                    "&=", "|=", "^=", "<<=", ">>="};
  const std::string &op = node.operatorText;
  bool listed = false;
  for (std::string_view candidate : arithmetic) listed = listed || op == candidate;
  if (!listed || !node.context || !node.token) return nullptr;
  if (node.context->isAtomicVariable(node.text)) return nullptr;
  const std::string declared = declaredTargetType(generation, node.context, node.token, node.text);
  if (declared.empty() || declared == AutoTypedMarker || !isHeldNumberTypeName(declared)) return nullptr;
  auto combination = std::make_shared<OperatorExpressionNode>(
      node.context, copyTokenWithText(node.token, TokenTypes::OPERATOR, op.substr(0, op.size() - 1)));
  combination->addChild(std::make_shared<ValueExpressionNode>(
      node.context, copyTokenWithText(node.token, TokenTypes::IDENTIFIER, node.text)));
  combination->addChild(value);
  auto plain = std::make_shared<AssignmentNode>(node.text, "=", node.context, node.token);
  plain->addChild(std::move(combination));
  return plain;
}

[[noreturn]] void raiseKind(const TokenPtr &token, std::string message, std::int32_t kind) {
  throw CompilerException(token, std::move(message), kind);
}

// A class type that is neither known nor loadable, or a built-in value type,
// has no members to reach.
bool isObjectClassType(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return isClassType(context, token, type);
}

// The member a statement assigns, once its owner and object are settled.
struct MemberTarget {
  std::string owner;      // the class whose member is assigned
  std::string name;
  FieldInfo record;
  std::string declaring;  // the class that declares it
  bool staticAccess = false;
  ILValue object = makeILValue("i8*", "");
};

// The member of owner named name, checked for visibility from here.
MemberTarget memberOf(const std::shared_ptr<Context> &scope, const TokenPtr &token, const std::string &owner,
                      const std::string &name) {
  MemberTarget target;
  target.owner = owner;
  target.name = name;
  target.record = scope->findField(owner, name);
  target.declaring = declaringClassOf(scope, owner, name);
  checkTargetMemberAccess(scope, token, target.declaring, name, target.record, owner);
  return target;
}

// The number of leading parts that name a class with its package ("mylog",
// "Logger" of mylog.Logger.count), leaving at least one member; 0 when no
// such prefix names a class. The longest prefix wins.
std::size_t qualifiedClassPrefixLength(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                       const std::vector<std::string> &parts) {
  if (!scope || parts.size() < 3 || scope->isVariableDeclared(parts.front())) return 0;
  for (std::size_t length = parts.size() - 1; length >= 2; --length) {
    std::string candidate = parts.front();
    for (std::size_t i = 1; i < length; ++i) candidate += "." + parts[i];
    if (isClassType(scope, token, candidate)) return length;
  }
  return 0;
}

// The value read from a member on the way to the assigned one: its class
// becomes the next owner.
std::string nextOwnerOf(const std::shared_ptr<Context> &scope, const TokenPtr &token, const FieldInfo &record) {
  std::string type = record.type;
  if (type.find('<') != std::string::npos) type = instantiatedOrSelf(scope, token, type);
  if (!isObjectClassType(scope, token, type)) {
    raiseKind(token, "Cannot access member on non-object type " + record.type, CompilerException::TypeErrorKind);
  }
  return type;
}

// The one element of `value` when it is a one-element list literal whose
// element, like the target list's element type, is of the simple type
// `elementType`, and the target is a local that no buffer or capture holds;
// null for every other shape.
std::shared_ptr<ExpressionNode> singleElementAppended(ILGenContext &generation, const std::string &name,
                                                      const std::string &targetType,
                                                      const std::shared_ptr<ExpressionNode> &value,
                                                      const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                                      std::string_view elementType) {
  if (generation.hasPrimitiveBuffer(name) || generation.hasCapturedVariable(name)) return nullptr;
  const auto *literal = dynamic_cast<const CallableExpressionNode *>(value.get());
  if (literal == nullptr || !literal->token || literal->token->text != "__zolv_list_literal__" ||
      literal->children.size() != 1) {
    return nullptr;
  }
  auto element = std::dynamic_pointer_cast<ExpressionNode>(literal->children.front());
  if (!element || simpleTypeName(inferExpressionType(element)) != elementType) return nullptr;
  const std::vector<std::string> arguments = elementTypeArgumentsOf(targetType, scope, token);
  if (arguments.size() != 1 || simpleTypeName(arguments.front()) != elementType) return nullptr;
  return element;
}

// xs += [v] where xs is a plain local ArrayList<Int> and v one Int: the
// element is appended in place when the list is packed as Int and has room;
// otherwise the one-element list is made and added as the general road does.
// False, nothing written, for every other shape.
bool emitSingleIntListAppend(ILGenContext &generation, const LocalVariable &record, const std::string &name,
                             const std::string &targetType, const std::shared_ptr<ExpressionNode> &value,
                             const std::shared_ptr<Context> &scope, const TokenPtr &token) {
  const auto element = singleElementAppended(generation, name, targetType, value, scope, token, "Int");
  if (!element) return false;
  // The element first, then the list, as the general road reads them.
  const ILValue item = element->generateILValue();
  const ILValue list = generation.emitLocalLoad(record, false);
  NullReceiverGuard guard(generation, list, token, NullMemberAccess::Call, targetType, "operator+=");
  emitPackedIntListAppend(generation, list.value, item.value, [&] {
    const std::string single = generation.newTemporary();
    generation.emit(single + " = call i8* @zolv_collections_ArrayList_intLiteral1(i64 " + item.value + ")");
    generation.emit("call void @zolv_collections_ArrayList_addAll(i8* " + list.value + ", i8* " + single + ")");
  });
  guard.finish(makeILValue("void", ""));
  generation.emitLocalStore(record, list, false);
  return true;
}

// xs += [s] where xs is a plain local ArrayList<String> and s one String: the
// element is appended by ArrayList.add, without making the one-element list
// that the general road adds and drops. A null list raises at the +=.
// False, nothing written, for every other shape.
bool emitSingleStringListAppend(ILGenContext &generation, const LocalVariable &record, const std::string &name,
                                const std::string &targetType, const std::shared_ptr<ExpressionNode> &value,
                                const std::shared_ptr<Context> &scope, const TokenPtr &token) {
  if (genericBaseName(targetType) != "ArrayList") return false;
  const auto element = singleElementAppended(generation, name, targetType, value, scope, token, "String");
  if (!element) return false;
  // The element first, then the list, as the general road reads them.
  const ILValue item = element->generateILValue();
  const ILValue list = generation.emitLocalLoad(record, false);
  NullReceiverGuard guard(generation, list, token, NullMemberAccess::Call, targetType, "operator+=");
  generation.emit("call void @zolv_collections_ArrayList_add(i8* " + list.value + ", i8* " + item.value + ")");
  guard.finish(makeILValue("void", ""));
  generation.emitLocalStore(record, list, false);
  return true;
}

} // namespace assignment_lowering_detail

namespace ald2 = assignment_lowering_detail;

// Assignments to a field or property: of the current class by its bare
// name, or at the end of a dotted chain.
void AssignmentNode::emitMemberAssignmentStatement(const std::shared_ptr<ExpressionNode> &value, std::string valueType) {
  ILGenContext &generation = currentILGenContext();
  const std::shared_ptr<Context> &scope = context;
  const std::string &op = operatorText;
  const std::string &name = text;
  ald2::MemberTarget target;
  // The class of an object the target is written through that may be null.
  std::string nullableOwner;
  bool constructorInitialisation = false;
  bool throughSuper = false;
  const auto inConstructor = [&]() { return scope && scope->isConstructorScope(); };
  const auto isReadonly = [](const FieldInfo &r) {
    return r.flag(FieldInfo::Readonly) || (r.flag(FieldInfo::Property) && !r.flag(FieldInfo::Writable));
  };
  const auto initialisable = [](const FieldInfo &r) {
    return !r.flag(FieldInfo::Property) || r.flag(FieldInfo::Stored) || r.flag(FieldInfo::Writable);
  };
  const auto loadThis = [&]() { return emitTypedFieldLoad("this", token); };
  if (name.find('.') == std::string::npos) {
    // ---- A member of the current class.
    const std::string owner = scope ? thisOwnerTypeName(scope, token) : std::string();
    if (owner.empty() || owner == AutoTypedMarker || !scope->hasField(owner, name)) {
      ald2::raiseKind(token, "Unknown identifier '" + name + "'", CompilerException::GeneralErrorKind);
    }
    target = ald2::memberOf(scope, token, owner, name);
    target.staticAccess = target.record.flag(FieldInfo::Static);
    constructorInitialisation = isReadonly(target.record) && op == "=" && inConstructor() && !target.staticAccess &&
                                initialisable(target.record);
    const bool eventOperation = isEventDispatcherType(target.record.type) && (op == "+=" || op == "-=");
    if (isReadonly(target.record) && !constructorInitialisation && !eventOperation) {
      throwReadOnlyMemberAssignment(token, owner, name);
    }
    if (!target.staticAccess) target.object = loadThis();
  } else {
    // ---- A dotted target: the base, the members on the way, the last one.
    std::vector<std::string> parts;
    for (std::string &part : splitQualifiedName(name)) {
      if (!part.empty()) parts.push_back(std::move(part));
    }
    if (parts.size() < 2) ald2::raiseKind(token, "Invalid member assignment", CompilerException::SyntaxErrorKind);
    const std::string &base = parts.front();
    std::string owner;
    ILValue object = makeILValue("i8*", "");
    bool objectMayBeNull = false;  // any object but this
    bool baseIsType = false;
    std::size_t firstMember = 1;  // the first part that names a member
    if (base == "this") {
      const auto unknownThis = [&]() {
        ald2::raiseKind(token, "Unknown identifier 'this'", CompilerException::TypeErrorKind);
      };
      if (!scope) unknownThis();
      std::string type = scope->isVariableDeclared("this") ? scope->variableType("this") : std::string();
      if (type.empty() || type == AutoTypedMarker) type = scope->currentClassName();
      if (type.empty() || type == AutoTypedMarker) unknownThis();
      owner = ald2::instantiatedOrSelf(scope, token, type);
      if (generation.hasLocal("this") || generation.hasGlobal("this")) object = loadThis();
    } else if (base == "super") {
      const auto unknownSuper = [&]() {
        ald2::raiseKind(token, "Unknown identifier 'super'", CompilerException::TypeErrorKind);
      };
      if (!scope || !scope->isVariableDeclared("this")) unknownSuper();
      const std::string type = scope->variableType("this");
      if (type.empty() || type == AutoTypedMarker) unknownSuper();
      owner = scope->superClassOf(ald2::instantiatedOrSelf(scope, token, type));
      if (owner.empty()) unknownSuper();
      owner = ald2::instantiatedOrSelf(scope, token, owner);
      object = loadThis();
    } else if (const std::string instance = scope && base.find('<') != std::string::npos
                                                ? ald2::instantiatedOrSelf(scope, token, base)
                                                : std::string();
               !instance.empty() && instance != base && ClassLoader::ensureClassLoaded(instance, scope, token)) {
      // A generic class written with its arguments: the members of its instance.
      owner = instance;
      baseIsType = true;
    } else if (scope && (scope->isKnownType(base) || ClassLoader::ensureClassLoaded(base, scope, token))) {
      owner = fileRegisteredMemberOwner(scope, token, base, parts[1]);
      baseIsType = true;
    } else if (namesVariable(scope, token, base)) {
      // A variable; a member of this shadows a global of its name.
      owner = scope->variableType(base);
      if (owner.empty() || owner == AutoTypedMarker) owner = runtimeTypeNameOfBinding(base);
      if (owner.empty() || owner == AutoTypedMarker) {
        ald2::raiseKind(token, "Unknown class for instance '" + base + "'", CompilerException::TypeErrorKind);
      }
      object = emitTypedFieldLoad(base, token);
      objectMayBeNull = true;
    } else if (const std::size_t length = ald2::qualifiedClassPrefixLength(scope, token, parts); length > 0) {
      // A class named with its package (mylog.Logger.count = 1).
      owner = parts.front();
      for (std::size_t i = 1; i < length; ++i) owner += "." + parts[i];
      baseIsType = true;
      firstMember = length;
    } else {
      const std::string thisType = scope ? thisOwnerTypeName(scope, token) : std::string();
      if (thisType.empty() || thisType == AutoTypedMarker || !scope->hasField(thisType, base)) {
        ald2::raiseKind(token, "Unknown identifier '" + base + "'", CompilerException::GeneralErrorKind);
      }
      const ald2::MemberTarget field = ald2::memberOf(scope, token, thisType, base);
      const bool isStatic = field.record.flag(FieldInfo::Static);
      ILValue self = makeILValue("i8*", "");
      if (!isStatic) {
        if (!generation.hasLocal("this") && !generation.hasGlobal("this")) {
          ald2::raiseKind(token, "Unknown identifier 'this'", CompilerException::TypeErrorKind);
        }
        self = loadThis();
      }
      object = emitMemberLoad(field.declaring, base, field.record, isStatic, self, token, scope, thisType, false);
      objectMayBeNull = true;
      if (field.record.type.empty() || field.record.type == AutoTypedMarker) {
        ald2::raiseKind(token, "Unknown class for instance '" + base + "'", CompilerException::TypeErrorKind);
      }
      owner = ald2::nextOwnerOf(scope, token, field.record);
    }
    // The members on the way and the last one.
    std::size_t staticIndex = firstMember;
    for (std::size_t index = firstMember; index < parts.size(); ++index) {
      const std::string &part = parts[index];
      // A class nested in the type (Outer.Inner.count = 1): the static
      // member is looked up there.
      if (baseIsType && index == staticIndex && index + 1 < parts.size() && !scope->hasField(owner, part)) {
        const std::string nested = owner + "." + part;
        if (scope->isKnownType(nested) || ClassLoader::ensureClassLoaded(nested, scope, token)) {
          owner = nested;
          ++staticIndex;
          continue;
        }
      }
      if (!scope->hasField(owner, part)) {
        if (const std::string canonical = memberOwnerTypeName(scope, token, owner); scope->hasField(canonical, part)) {
          owner = canonical;
        }
      }
      if (!scope->hasField(owner, part)) {
        ald2::raiseKind(token, "Unknown member " + shownTypeName(owner) + "." + part, CompilerException::TypeErrorKind);
      }
      ald2::MemberTarget member = ald2::memberOf(scope, token, owner, part);
      const bool effectiveStatic = baseIsType && index == staticIndex;
      const bool isStatic = member.record.flag(FieldInfo::Static);
      const bool staticThroughThis = isStatic && !effectiveStatic && base == "this";
      if (isStatic != effectiveStatic && !staticThroughThis) {
        ald2::raiseKind(token, "Invalid member access for " + owner + "." + part, CompilerException::TypeErrorKind);
      }
      member.staticAccess = isStatic;
      if (index + 1 == parts.size()) {
        target = std::move(member);
        target.object = object;
        if (!isStatic && objectMayBeNull) nullableOwner = owner;
        break;
      }
      if (!isStatic && object.value.empty()) {
        ald2::raiseKind(token, "Unknown identifier 'this'", CompilerException::TypeErrorKind);
      }
      NullReceiverGuard guard(generation, !isStatic && objectMayBeNull ? object : makeILValue("void", ""), token,
                              NullMemberAccess::Read, owner, part);
      object = guard.finish(emitMemberLoad(member.declaring, part, member.record, isStatic, object, token, scope,
                                           owner, base == "super" && index == 1));
      objectMayBeNull = true;
      owner = ald2::nextOwnerOf(scope, token, member.record);
    }
    // The direct store of a constructor's own initialisation, and of super.
    const bool twoPartThis = parts.size() == 2 && base == "this";
    throughSuper = parts.size() == 2 && base == "super";
    const FieldInfo &record = target.record;
    const bool eventOperation = isEventDispatcherType(record.type) && (op == "+=" || op == "-=");
    if (isReadonly(record) || record.flag(FieldInfo::Property)) {
      constructorInitialisation = op == "=" && twoPartThis && inConstructor() && !target.staticAccess &&
                                  !record.flag(FieldInfo::Const) && initialisable(record);
    }
    if (isReadonly(record) && !constructorInitialisation && !eventOperation) {
      throwReadOnlyMemberAssignment(token, target.owner, target.name);
    }
    if (!target.staticAccess && target.object.value.empty()) target.object = loadThis();
  }
  // ---- The value (steps 6 to 9 of the undotted form).
  FieldInfo &record = target.record;
  if (!record.type.empty()) valueType = inferExpressionTypeWithExpected(value, record.type, valueType);
  if (record.type == AutoTypedMarker && !valueType.empty() && valueType != "Void") {
    scope->setMemberType(target.owner, target.name, valueType);
    record.type = valueType;
  }
  const std::string &targetType = record.type;
  const bool eventOperation = isEventDispatcherType(targetType) && (op == "+=" || op == "-=");
  const bool listAppend = op == "+=" && isListCollectionType(targetType);
  const bool characterAppend = isStringCharacterAppend(op, targetType, valueType);
  ILValue operand = value->generateILValue();
  if (operand.type == "void") ald2::raiseTypeError(token, "Cannot assign void expression to variable");
  if (!eventOperation && !listAppend && !characterAppend && scope && !targetType.empty() &&
      targetType != AutoTypedMarker) {
    // The member's type checks: an Object member takes anything.
    bool sameInstance = false;
    if (!valueType.empty() && valueType != "Void") {
      const std::string ti = ald2::instantiatedOrSelf(scope, token, targetType);
      const std::string vi = ald2::instantiatedOrSelf(scope, token, valueType);
      sameInstance = trimSpacesAndTabs(ti) == trimSpacesAndTabs(vi);
      bool passes = sameInstance || simpleTypeName(ti) == "Object" ||
                    ald2::isTruthIntoInteger(op, ti, vi);
      if (!passes && isNumericSimpleTypeName(ti) && isNumericSimpleTypeName(vi)) {
        passes = scope->isAssignable(ti, vi) ||
                 (isIntegralTypeName(simpleTypeName(ti)) && integerLiteralFitsTarget(value, simpleTypeName(ti)));
      } else if (!passes) {
        passes = scope->isAssignable(targetType, valueType);
      }
      if (!passes) ald2::raiseTypeError(token, describeTypeMismatch(target.name, targetType, valueType, scope, token));
    }
    if (ald2::isClassType(scope, token, targetType) && simpleTypeName(targetType) != "Object") {
      if (valueType == "Void" ||
          (valueType.empty() && !isNullForFunctionType(value, targetType) && !scope->isAssignable(targetType, ""))) {
        ald2::raiseTypeError(token, describeTypeRequirement(target.name, targetType, scope, token));
      }
      if (!valueType.empty() && !sameInstance && !scope->isAssignable(targetType, valueType)) {
        ald2::raiseTypeError(token, describeTypeMismatch(target.name, targetType, valueType, scope, token));
      }
    }
  }
  const std::string targetIrType = irTypeOf(targetType);
  if (eventOperation) {
    if (operand.type != "i8*" || !ald2::isEventHandlerValue(value, valueType, scope, token)) {
      ald2::raiseTypeError(token, "event handler must be an Object");
    }
  } else if (listAppend) {
    if (operand.type != "i8*") ald2::raiseTypeError(token, "list += expects a collection value");
  } else if (characterAppend) {
    operand = emitCharacterToString(generation, operand, valueType, token);
  } else {
    const auto *literal = dynamic_cast<const ValueExpressionNode *>(value.get());
    const std::string literalType = literal != nullptr ? literalKindTypeName(literal->token) : std::string();
    operand = convertValueForAssignment(generation, std::move(operand), targetIrType, target.name, token,
                                        valueType.empty() ? literalType : valueType, targetType);
  }
  // ---- Compound operators read the member first; the store. Through a
  // null object neither runs.
  NullReceiverGuard guard(generation, nullableOwner.empty() ? makeILValue("void", "") : target.object, token,
                          NullMemberAccess::Write, nullableOwner, target.name);
  // A sum, difference or product into a declared Int or Double field: one
  // test of the node for the read and the write.
  // (Not a Char or a CodeUnit, whose check of the new value calls the runtime.)
  const bool arithmetic = (op == "+=" || op == "-=" || op == "*=") && !eventOperation && !listAppend &&
                          !characterAppend && operand.type == targetIrType &&
                          !isCheckedCharacterType(simpleTypeName(targetType));
  if (arithmetic && emitFixedMemberUpdate(target.declaring, target.owner, target.name, record, target.staticAccess,
                                          target.object, scope, throughSuper, [&](const ILValue &current) {
                                            return emitCompoundAssignmentOperation(generation, token, op, targetIrType,
                                                                                   targetType, current, operand);
                                          })) {
    guard.finish(makeILValue("void", ""));
    return;
  }
  if (op != "=") {
    const ILValue current = emitMemberLoad(target.declaring, target.name, record, target.staticAccess, target.object,
                                           token, scope, target.owner, throughSuper);
    operand = emitCompoundAssignmentOperation(generation, token, op, targetIrType, targetType, current, operand);
  }
  if (!eventOperation) {
    emitMemberStore(target.declaring, target.owner, target.name, record, target.staticAccess, target.object, operand,
                    token, scope, constructorInitialisation || throughSuper);
  }
  guard.finish(makeILValue("void", ""));
}

AssignmentNode::AssignmentNode(std::string target, std::string operatorText, std::shared_ptr<Context> context,
                               TokenPtr token)
    : AbstractNode(std::move(target), std::move(context), std::move(token)), operatorText(std::move(operatorText)) {}

AssignmentNode::~AssignmentNode() = default;

// The children fold in place; a plain assignment to a variable records the
// function signature the value carries (a lambda, a function, a variable
// holding one), or forgets an earlier one. The node itself stays.
std::shared_ptr<AbstractNode> AssignmentNode::foldConstants() {
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!children[i]) continue;
    if (std::shared_ptr<AbstractNode> folded = children[i]->foldConstants()) children[i] = std::move(folded);
  }
  if (operatorText != "=" || !context || text.find('.') != std::string::npos) return nullptr;
  FunctionTypeParts signature;
  const auto value = firstChildExpression();
  if (value && lambdaParameterTypes(value, signature)) {
    context->setVariableFunctionSignature(text, signature);
  } else {
    context->clearVariableFunctionSignature(text);
  }
  return nullptr;
}

void AssignmentNode::generateILCode(std::ostream &out) {
  // ---- Prologue ------------------------------------------------------------------------------------------
  if (children.empty()) return;
  const auto value = firstChildExpression();
  if (!value) throw CompilerException(token, "Assignment requires an expression", CompilerException::SyntaxErrorKind);
  ILGenContext &generation = currentILGenContext();
  if (const auto plain = ald2::objectCompoundAsPlain(generation, *this, value)) {
    plain->generateILCode(out);
    return;
  }
  // The target keeps its value when the right-hand side raises.
  const StoringStatementLowering storing(generation);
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
  if (dotted) {
    emitMemberAssignmentStatement(value, valueType);
    return;
  }
  const bool isLocal = generation.hasLocal(name);
  if (!isLocal && scope) {
    const std::string owner = thisOwnerTypeName(scope, token);
    if (!owner.empty() && owner != AutoTypedMarker && scope->hasField(owner, name)) {
      emitMemberAssignmentStatement(value, valueType);
      return;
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
      trimSpacesAndTabs(valueType) != trimSpacesAndTabs(targetType) &&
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
    bool passes = trimSpacesAndTabs(ti) == trimSpacesAndTabs(vi) || (isLocal && st == "Object") ||
                  ald2::isTruthIntoInteger(op, ti, vi);
    if (!passes && isNumericSimpleTypeName(ti) && isNumericSimpleTypeName(vi)) {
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
    if (isNullForFunctionType(value, targetType)) return;
    if (valueType == "Void" || (valueType.empty() && !scope->isAssignable(targetType, ""))) {
      ald2::raiseTypeError(token, describeTypeRequirement(name, targetType, scope, token));
    }
    if (trimSpacesAndTabs(valueType) == trimSpacesAndTabs(targetType) || simpleTypeName(targetType) == "Object" ||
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
  if (op == "=" && offerListBuffer(generation, name, token, value, targetType, valueType, record)) return;
  // a = NDArray.random(n) at a function's own level: a raw buffer again.
  if (op == "=" && isLocal && !generation.isInLoop() && !generation.isInNestedScope() &&
      !generation.isTopLevelBlock() &&
      tryBufferNDArrayRandomAssignment(name, scope, token, value,
                                       targetType.empty() || targetType == AutoTypedMarker ? valueType : targetType,
                                       record)) {
    return;
  }
  if (isLocal && op == "=") {
    generation.forgetArrayFastPath(name);
    // The value may read the variable (c = c + [4]): its buffer is given up
    // only once the value has been lowered, or the value would read the
    // null that a buffered list keeps in its slot.
    ILValue assigned = value->generateILValue();
    releasePrimitiveBuffer(name);
    if (assigned.type == "void") ald2::raiseTypeError(token, "Cannot assign void expression to variable");
    checkClassTarget();
    if (!targetType.empty() && isIntegralTypeName(targetType) && literal != nullptr &&
        literal->token->type == TokenTypes::INT_VALUE) {
      checkIntegerLiteralAssignment(targetType, name, literal->token);
    }
    assigned = emitHeldArithmeticRead(value, std::move(assigned), record.valueType, targetType);
    assigned = convertValueForAssignment(generation, std::move(assigned), record.valueType, name, token,
                                         valueType.empty() ? literalType : valueType, targetType);
    // A local that a lambda changes lives in the lambda's cell.
    if (!emitCapturedVariableStore(name, assigned)) generation.emitLocalStore(record, assigned, atomic);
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
  if (atomic && op != "=") {
    emitAtomicCompoundAssignment(generation, record, value, isLocal ? literalType : std::string());
    return;
  }
  // xs += [v], one Int into a local ArrayList<Int>: appended in place.
  if (listAppend && isLocal && ald2::emitSingleIntListAppend(generation, record, name, targetType, value, scope, token)) {
    return;
  }
  // xs += [s], one String into a local ArrayList<String>: added directly.
  if (listAppend && isLocal &&
      ald2::emitSingleStringListAppend(generation, record, name, targetType, value, scope, token)) {
    return;
  }
  // The operand's IR comes before the current value is read.
  ILValue operand = value->generateILValue();
  if (operand.type == "void") ald2::raiseTypeError(token, "Cannot assign void expression to variable");
  if (op == "=") {
    if (characterAppend) operand = emitCharacterToString(generation, operand, valueType, token);
    else if (!eventOperation) {
      operand = emitHeldArithmeticRead(value, std::move(operand), record.valueType, targetType);
      operand = convertValueForAssignment(generation, std::move(operand), record.valueType, name, token, valueType,
                                          targetType);
    }
    releasePrimitiveBuffer(name);
    generation.emitLocalStore(record, operand, atomic);
    return;
  }
  ILValue current;
  if (isLocal) {
    // A local: its current value, the literal's range, then the operand,
    // converted by its own type (a UInt widens unsigned).
    current = generation.hasPrimitiveBuffer(name)     ? materializePrimitiveList(name, token)
              : generation.hasCapturedVariable(name) ? emitTypedFieldLoad(name, token)
                                                     : generation.emitLocalLoad(record, false);
    if (!targetType.empty() && isIntegralTypeName(targetType) && literal != nullptr &&
        literal->token->type == TokenTypes::INT_VALUE) {
      checkIntegerLiteralAssignment(targetType, name, literal->token);
    }
  }
  if (eventOperation && operand.type != "i8*") ald2::raiseTypeError(token, "event handler must be an Object");
  if (listAppend && operand.type != "i8*") ald2::raiseTypeError(token, "list += expects a collection value");
  if (characterAppend) {
    operand = emitCharacterToString(generation, operand, valueType, token);
  } else if (!eventOperation && !listAppend) {
    operand = convertValueForAssignment(generation, std::move(operand), record.valueType, name, token,
                                        valueType.empty() ? literalType : valueType, isLocal ? std::string() : targetType);
  }
  // A global: its current value after the operand.
  if (!isLocal) {
    current = generation.hasPrimitiveBuffer(name) ? materializePrimitiveList(name, token)
                                                  : generation.emitLocalLoad(record, false);
  }
  // s += t in a loop that only appends to s: in the loop's own block.
  if (const std::string state = isLocal && op == "+=" && !eventOperation && !listAppend && operand.type == "i8*"
                                    ? generation.ownedTextAppendState(name, record.pointer)
                                    : std::string();
      !state.empty() && !generation.hasCapturedVariable(name)) {
    const std::string words = generation.newTemporary();
    generation.emit(words + " = getelementptr inbounds [2 x i64], [2 x i64]* " + state + ", i64 0, i64 0");
    const std::string joined = generation.newTemporary();
    generation.emit(joined + " = call i8* @Zolv_stringAppendOwned(i8* " + current.value + ", i8* " + operand.value +
                    ", i64* " + words + ")");
    generation.emitLocalStore(record, makeILValue("i8*", joined), false);
    generation.forgetKnownIntegerValue(name);
    return;
  }
  const ILValue combined =
      emitCompoundAssignmentOperation(generation, token, op, record.valueType, targetType, current, operand);
  if (!isLocal || !emitCapturedVariableStore(name, combined)) generation.emitLocalStore(record, combined, false);
  if (isLocal) {
    generation.forgetKnownIntegerValue(name);
    if (record.valueType == "i64" && isUnsignedIntegerTypeName(targetType)) generation.setKnownIntegerValue(name, 0);
  }
}

// A compound assignment of an atomic variable: one read-modify-write for
// "+=" and "-=", a compare-and-swap loop for "*=", every access sequentially
// consistent. The operand's type is that of a literal for a local, none for
// a global.
void AssignmentNode::emitAtomicCompoundAssignment(ILGenContext &generation, const LocalVariable &record,
                                                  const std::shared_ptr<ExpressionNode> &value,
                                                  const std::string &operandType) {
  const std::string &op = operatorText;
  if (record.valueType != "i64") {
    throw CompilerException(token, "Atomic arithmetic is currently supported only for integer scalar types",
                            CompilerException::TypeErrorKind);
  }
  ILValue operand = value->generateILValue();
  if (operand.type == "void") ald2::raiseTypeError(token, "Cannot assign void expression to variable");
  operand = convertValueForAssignment(generation, std::move(operand), "i64", text, token, operandType, std::string());
  const std::string storage = record.storageType.empty() ? std::string("i64") : record.storageType;
  const ILValue narrowed = generation.narrowToStorage(record, operand);
  const std::string &slot = record.pointer;
  if (op == "+=" || op == "-=") {
    generation.emit("atomicrmw " + std::string(op == "+=" ? "add" : "sub") + " " + storage + "* " + slot + ", " +
                    storage + " " + narrowed.value + " seq_cst");
  } else if (op == "*=") {
    const std::string loop = generation.newLabel("atomic_mul_loop");
    const std::string done = generation.newLabel("atomic_mul_done");
    const std::string alignment = storage == "i8" ? "1" : storage == "i16" ? "2" : storage == "i32" ? "4" : "8";
    generation.emit("br label %" + loop);
    generation.emitLabel(loop);
    const std::string old = generation.newTemporary();
    generation.emit(old + " = load atomic " + storage + ", " + storage + "* " + slot + " seq_cst, align " + alignment);
    const std::string product = generation.newTemporary();
    generation.emit(product + " = mul " + storage + " " + old + ", " + narrowed.value);
    const std::string pair = generation.newTemporary();
    generation.emit(pair + " = cmpxchg " + storage + "* " + slot + ", " + storage + " " + old + ", " + storage + " " +
                    product + " seq_cst seq_cst");
    const std::string ok = generation.newTemporary();
    generation.emit(ok + " = extractvalue { " + storage + ", i1 } " + pair + ", 1");
    generation.emit("br i1 " + ok + ", label %" + done + ", label %" + loop);
    generation.emitLabel(done);
  } else {
    throw CompilerException(token, "Atomic arithmetic assignment supports only +=, -= and *=",
                            CompilerException::TypeErrorKind);
  }
  generation.forgetKnownIntegerValue(text);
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
