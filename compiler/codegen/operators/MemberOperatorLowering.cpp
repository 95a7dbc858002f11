// The member operator read as a value (receiver.name), and "++"/"--" on a
// field or property: of this by its bare name, or at the end of a dotted name.
#include "compiler/codegen/operators/OperatorLowering.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/MemberTargets.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/DispatchClassification.h"
#include "compiler/codegen/expressions/GenericNameSplitting.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/TypeNameQualification.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/FixedFieldAccess.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/MemberReads.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

namespace zolv::compiler {

namespace member_operator_detail {

constexpr std::string_view typeExpressionPrefix = "__zolv_typeexpr__";

[[noreturn]] void raise(const TokenPtr &token, std::string message, std::int32_t kind = CompilerException::TypeErrorKind) {
  throw CompilerException(token, std::move(message), kind);
}

bool knownOrLoadable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  return !type.empty() && (ClassLoader::ensureClassLoaded(type, context, token) || context->isKnownType(type));
}

std::string instanceOrSelf(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  return instance.empty() ? type : instance;
}

// What the receiver of a member operator is.
struct Receiver {
  bool isTypeReference = false;
  std::string type;
  ILValue value = makeILValue("void", "");
  // A value that may be null (not this or super): its type as written, for
  // the message of a read through null.
  std::string nullableType;
};

// receiver.name: the run-time type of a class, Application's properties, a
// field or property, an inlined constant, or a member found at run time.
ILValue lowerMemberRead(OperatorExpressionNode &node, const Receiver &receiver, const std::shared_ptr<ValueExpressionNode> &member) {
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  const std::string &name = member->token->text;
  if (receiver.isTypeReference && name == "type") return emitTypeByName(context, member->token, receiver.type);
  if (receiver.isTypeReference && (receiver.type == "Application" || receiver.type == "zolv.Application") &&
      isApplicationPropertyName(name)) {
    return emitApplicationPropertyGet(name, context, member->token);
  }
  // The class that has the member: the type as written, else its canonical name.
  const std::string &type = receiver.type;
  const std::string canonical = memberOwnerTypeName(context, token, type);
  (void)ClassLoader::ensureClassLoaded(type, context, token);
  if (canonical != type) (void)ClassLoader::ensureClassLoaded(canonical, context, token);
  std::string owner;
  if (!type.empty() && context->hasField(type, name)) owner = type;
  else if (!canonical.empty() && context->hasField(canonical, name)) owner = canonical;
  // A field or property.
  if (!owner.empty()) {
    const FieldInfo record = context->findField(owner, name);
    const std::string declaring = declaringClassOf(context, owner, name);
    checkMemberAccess(context, token, declaring, name, record, type);
    if (receiver.isTypeReference != record.flag(FieldInfo::Static)) {
      raise(token, "Invalid member access for " + type + "." + name);
    }
    const bool tested = !receiver.isTypeReference && !receiver.nullableType.empty();
    NullReceiverGuard guard(currentILGenContext(), tested ? receiver.value : makeILValue("void", ""), token,
                            NullMemberAccess::Read, receiver.nullableType, name);
    return guard.finish(emitPropertyRead(declaring, name, record, receiver.isTypeReference, receiver.value, token,
                                         context, type, false));
  }
  // A constant member with a literal initializer.
  std::shared_ptr<ExpressionNode> initializer = type.empty() ? nullptr : context->fieldInitializer(type, name);
  if (!initializer && !canonical.empty()) initializer = context->fieldInitializer(canonical, name);
  if (initializer && initializer->token) return makeValueNode(context, initializer->token)->generateILValue();
  // A member found at run time.
  const std::string unknown = "Unknown member " + shownTypeName(type) + "." + name;
  if (!(name.starts_with("_") || isReflectionKindTypeName(type))) raise(token, unknown);
  ILValue object = receiver.value;
  if (object.type != "i8*") object = emitBoxPrimitive(currentILGenContext(), object, type);
  if (object.type != "i8*") raise(token, unknown);
  ILGenContext &generation = currentILGenContext();
  const ILValue key = generation.stringConstant(name);
  const std::string result = generation.newTemporary();
  // The read may raise: its error shows this position.
  emitUpdateCurrentCallSite(generation, token);
  generation.emit(result + " = call i8* @Zolv_getMemberDynamic(i8* " + object.value + ", i8* " + key.value + ")");
  return makeILValue("i8*", result);
}

} // namespace member_operator_detail

namespace mod = member_operator_detail;

void lookupMethodForCall(const std::shared_ptr<ExpressionNode> &expression, const std::shared_ptr<Context> &context) {
  // A "." node with a receiver and a call.
  const auto *member = dynamic_cast<const OperatorExpressionNode *>(expression.get());
  if (!context || member == nullptr || !member->token || member->token->text != "." || member->children.size() != 2)
    return;
  const auto receiver = std::dynamic_pointer_cast<ExpressionNode>(member->children[0]);
  const auto call = std::dynamic_pointer_cast<CallableExpressionNode>(member->children[1]);
  if (!receiver || !call || !call->token) return;
  const TokenPtr &token = call->token;
  // The receiver's type: a class written as the receiver, a generic
  // application made concrete.
  std::string type = inferExpressionType(receiver);
  if (type.empty() || type == "Void" || type == AutoTypedMarker) return;
  const auto *value = dynamic_cast<const ValueExpressionNode *>(receiver.get());
  if (value != nullptr && value->token && value->token->type == TokenTypes::IDENTIFIER &&
      (context->isKnownType(value->token->text) ||
       ClassLoader::ensureClassLoaded(value->token->text, context, value->token))) {
    if (std::string instance = ClassLoader::instantiateTypeName(value->token->text, context, value->token);
        !instance.empty())
      type = std::move(instance);
  }
  if (type.find('<') != std::string::npos) {
    if (std::string instance = ClassLoader::instantiateTypeName(type, context, token); !instance.empty())
      type = std::move(instance);
  }
  const std::string canonical = resolveCanonicalTypeName(type, context, token);
  // Only a class the compiler knows can tell that a method is missing.
  const auto known = [&](const std::string &name) {
    return !name.empty() && (context->isKnownType(name) || ClassLoader::ensureClassLoaded(name, context, token));
  };
  const bool typeKnown = known(type);
  const bool canonicalKnown = known(canonical);
  if (!typeKnown && !canonicalKnown) return;
  // The method without explicit type arguments.
  std::string method = token->text;
  std::string base;
  std::vector<std::string> arguments;
  if (splitGenericTypeName(method, base, arguments, false)) method = base;
  const auto declares = [&](const std::string &name) {
    return context->hasMethod(name, method) || context->hasGenericMethod(name, method);
  };
  if ((typeKnown && declares(type)) || (canonicalKnown && declares(canonical))) return;
  throw CompilerException(token, "Unknown method " + shownTypeName(type) + "." + method, CompilerException::TypeErrorKind);
}

ILValue lowerMemberOperator(OperatorExpressionNode &node) {
  const auto &context = node.context;
  // The receiver and the diagnostic token.
  auto receiverNode = std::dynamic_pointer_cast<ExpressionNode>(node.children[0]);
  TokenPtr token = node.token;
  if (node.children[1] && node.children[1]->token) token = node.children[1]->token;
  if (!receiverNode) mod::raise(token, "Invalid member access");
  // A call on the right: the method of the receiver evaluated here.
  const auto call = std::dynamic_pointer_cast<CallableExpressionNode>(node.children[1]);
  // (super).m(): the superclass's method, called directly.
  if (call && receiverNode->token && receiverNode->token->type == TokenTypes::IDENTIFIER &&
      receiverNode->token->text == "super" && std::dynamic_pointer_cast<ValueExpressionNode>(receiverNode)) {
    MemberCallReceiver superReceiver;
    superReceiver.throughSuper = true;
    return call->generateMemberCallValue(superReceiver);
  }
  mod::Receiver receiver;
  // A class written as the receiver.
  const auto asTypeReference = [&](const std::string &text) {
    const std::string qualified = context->qualifyTypeName(text);
    if (!qualified.empty() && context->isKnownType(qualified)) {
      receiver.isTypeReference = true;
      receiver.type = mod::instanceOrSelf(context, token, qualified);
      return;
    }
    if (mod::knownOrLoadable(context, token, text)) {
      receiver.isTypeReference = true;
      receiver.type = mod::instanceOrSelf(context, token, text);
    }
  };
  const auto valueReceiver = std::dynamic_pointer_cast<ValueExpressionNode>(receiverNode);
  const bool identifier = valueReceiver && valueReceiver->token->type == TokenTypes::IDENTIFIER;
  std::string variableName;
  if (identifier && context) {
    const std::string &text = valueReceiver->token->text;
    if (text.starts_with(mod::typeExpressionPrefix)) {
      receiver.isTypeReference = true;
      receiver.type = mod::instanceOrSelf(context, token, text.substr(mod::typeExpressionPrefix.size()));
    } else if (!context->isVariableDeclared(text) && !currentILGenContext().hasLocal(text) &&
               !isImplicitThisMember(context, token, text)) {
      asTypeReference(text);
    }
  }
  if (!receiver.isTypeReference && context) {
    const auto callReceiver = std::dynamic_pointer_cast<CallableExpressionNode>(receiverNode);
    if (callReceiver && !callReceiver->token->isCall) asTypeReference(callReceiver->token->text);
  }
  // The receiver's static type.
  if (!receiver.isTypeReference) {
    if (identifier && context) {
      variableName = valueReceiver->token->text;
      // A member of this that shadows a global is typed as the member.
      if (currentILGenContext().hasLocal(variableName) || !isImplicitThisMember(context, token, variableName))
        receiver.type = context->variableType(variableName);
    }
    if (receiver.type.empty()) receiver.type = callArgumentTypeName(receiverNode);
    if (receiver.type == "null") receiver.type.clear();
  }
  if (receiver.type.empty() || receiver.type == "Void" || receiver.type == AutoTypedMarker) {
    // A receiver that is itself the call of a missing method says so.
    lookupMethodForCall(receiverNode, context);
    mod::raise(token, "Unknown type for member access");
  }
  const std::string writtenType = receiver.type;  // as the program wrote it, for messages
  if (!receiver.isTypeReference && variableName != "this" && variableName != "super") receiver.nullableType = writtenType;
  if (!receiver.isTypeReference && receiver.type.find('<') != std::string::npos) {
    receiver.type = mod::instanceOrSelf(context, token, receiver.type);
  }
  // The receiver's class must be known.
  if (!context) mod::raise(token, "Unknown class '" + receiver.type + "' for member access");
  if (!mod::knownOrLoadable(context, token, receiver.type)) {
    if (receiver.type.find('.') == std::string::npos &&
        mod::knownOrLoadable(context, token, "zolv.reflection." + receiver.type)) {
      receiver.type = "zolv.reflection." + receiver.type;
    }
    if (const std::size_t cut = receiver.type.find("__T_"); cut != std::string::npos &&
        mod::knownOrLoadable(context, token, receiver.type.substr(0, cut))) {
      receiver.type = receiver.type.substr(0, cut);
    }
    if (!mod::knownOrLoadable(context, token, receiver.type)) {
      mod::raise(token, "Unknown class '" + receiver.type + "' for member access");
    }
  }
  // The receiver's value, once.
  if (!receiver.isTypeReference) {
    ILGenContext &generation = currentILGenContext();
    if (!variableName.empty() &&
        (generation.hasLocal(variableName) || reachesGlobal(context, node.token, variableName))) {
      receiver.value = emitTypedFieldLoad(variableName, node.token);
    } else {
      receiver.value = receiverNode->generateILValue();
    }
  }
  if (call) {
    ILValue result;
    if (!receiver.isTypeReference &&
        lowerBuiltinCollectionMethod(node, writtenType, std::string(), receiver.value, *call, result)) {
      return result;
    }
    MemberCallReceiver callReceiver;
    callReceiver.type = receiver.type;
    callReceiver.value = receiver.value;
    callReceiver.isStatic = receiver.isTypeReference;
    if (!variableName.empty() && !receiver.isTypeReference) callReceiver.variableName = variableName;
    return call->generateMemberCallValue(callReceiver);
  }
  // A member read.
  auto member = std::dynamic_pointer_cast<ValueExpressionNode>(node.children[1]);
  if (!member) mod::raise(node.token, "Invalid member access");
  return mod::lowerMemberRead(node, receiver, member);
}

// ---- Increment and decrement of members ---------------------------------------------------------------

namespace member_operator_detail {

// The new value written back through the member's own write path; the new
// value (prefix) or the old one (postfix).
ILValue writeBackIncrement(OperatorExpressionNode &node, bool prefix, const std::string &owner,
                           const std::string &receiverClass, const std::string &memberName, const FieldInfo &record,
                           const ILValue &object, ILValue current, bool throughSuper) {
  ILGenContext &generation = currentILGenContext();
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  const bool increment = node.token->text == "++";
  const std::string unsupported = "Increment/decrement not supported for this type";
  // The new value, wrapped to the member's width.
  if (current.type == "i1") {
    const std::string widened = generation.newTemporary();
    generation.emit(widened + " = zext i1 " + current.value + " to i64");
    current = makeILValue("i64", widened);
  }
  if (current.type != "i64" && current.type != "double") raise(token, unsupported);
  const std::string updated = generation.newTemporary();
  if (current.type == "double") {
    generation.emit(updated + (increment ? " = fadd double " : " = fsub double ") + current.value + ", 1.0");
  } else {
    generation.emit(updated + (increment ? " = add i64 " : " = sub i64 ") + current.value + ", 1");
  }
  const std::string memberIrType = irTypeOf(record.type);
  if (memberIrType != "double" && memberIrType != "i64") raise(token, unsupported);
  ILValue written = makeILValue(memberIrType, updated);
  if (memberIrType == "i64" && isCheckedCharacterType(simpleTypeName(record.type)))
    written = emitCheckedCharacter(generation, token, written, simpleTypeName(record.type));
  else if (memberIrType == "i64")
    written = emitIntegerWidthConversion(generation, written, record.type);
  // A property is written as an assignment writes it: the setter of the
  // object's run-time class (an override of a subclass, an interface's
  // implementer), then the test of the error its code may raise.
  const bool isProperty = record.flag(FieldInfo::Property);
  const bool isStatic = record.flag(FieldInfo::Static);
  if (isProperty) {
    emitMemberStore(owner, receiverClass, memberName, record, isStatic, object, written, token, context, throughSuper);
    return prefix ? makeILValue(current.type, written.value) : current;
  }
  // The write of a field.
  const ILValue key = generation.stringConstant(memberName);
  if (isStatic) {
    const ILValue className = generation.stringConstant(staticFieldClassName(owner, context, token, memberName));
    generation.emit("call void @Zolv_setStaticField_" + memberIrType + "(i8* " + className.value + ", i8* " +
                    key.value + ", " + memberIrType + " " + written.value + ")");
  } else if (const FixedFieldPlace place = fixedFieldPlace(context, owner, memberName); place.offset != 0) {
    emitFixedFieldWrite(generation, object.value, place, fixedLayoutWordOf(context, owner), memberIrType, key.value,
                        written.value);
  } else {
    generation.emit("call void @Zolv_setField_" + memberIrType + "(i8* " + object.value + ", i8* " + key.value +
                    ", " + memberIrType + " " + written.value + ")");
  }
  return prefix ? makeILValue(current.type, written.value) : current;
}

ILValue incrementMemberOf(OperatorExpressionNode &node, const ILValue &object, std::string type,
                          const std::string &memberName, bool prefix, bool testedObject, bool throughSuper);

} // namespace member_operator_detail

bool lowerThisFieldIncrement(OperatorExpressionNode &node, const std::string &name, bool prefix, ILValue &result) {
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  // The class of this, or the class of a static method (which reaches only
  // the static members).
  if (!context) return false;
  const std::string type = thisOwnerTypeName(context, token);
  if (type.empty() || type == AutoTypedMarker) return false;
  if (!context->hasField(type, name)) return false;
  const FieldInfo record = context->findField(type, name);
  if (!record.flag(FieldInfo::Static) && !context->isVariableDeclared("this")) return false;
  const std::string owner = declaringClassOf(context, type, name);
  if (record.flag(FieldInfo::Readonly) || (record.flag(FieldInfo::Property) && !record.flag(FieldInfo::Writable))) {
    throwReadOnlyMemberAssignment(token, type, name);
  }
  const bool isStatic = record.flag(FieldInfo::Static);
  const ILValue object = isStatic ? makeILValue("i8*", "") : emitTypedFieldLoad("this", token);
  const ILValue current = emitPropertyRead(owner, name, record, isStatic, object, token, context, type, false);
  result = mod::writeBackIncrement(node, prefix, owner, type, name, record, object, current, false);
  return true;
}

ILValue lowerDottedMemberIncrement(OperatorExpressionNode &node, const std::string &name, bool prefix) {
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  // The object, evaluated once.
  std::vector<std::string> parts = splitQualifiedName(name);
  if (parts.size() < 2) mod::raise(token, "Increment/decrement requires a valid member access");
  const std::string memberName = parts.back();
  parts.pop_back();
  std::string type;
  const ILValue object = emitMemberAccess(context, token, parts, type);
  // Through a null object neither the read nor the write runs.
  const bool tested = parts.size() > 1 || (parts.front() != "this" && parts.front() != "super");
  // Through super both the read and the write are the superclass's own.
  const bool throughSuper = parts.size() == 1 && parts.front() == "super";
  return mod::incrementMemberOf(node, object, type, memberName, prefix, tested, throughSuper);
}

ILValue lowerExpressionMemberIncrement(OperatorExpressionNode &node, const std::shared_ptr<ExpressionNode> &objectNode,
                                       const std::string &memberName, bool prefix) {
  // The object, evaluated once; its static type names the member.
  std::string type = inferExpressionType(objectNode);
  if (type.find('<') != std::string::npos) type = mod::instanceOrSelf(node.context, node.token, type);
  const ILValue object = objectNode->generateILValue();
  if (object.type != "i8*") mod::raise(node.token, "Increment/decrement requires a valid member access");
  return mod::incrementMemberOf(node, object, type, memberName, prefix, true, false);
}

namespace member_operator_detail {

// The member of an object already evaluated, read, changed by one and
// written back (a getter runs once, read and write reach the same object).
ILValue incrementMemberOf(OperatorExpressionNode &node, const ILValue &object, std::string type,
                          const std::string &memberName, bool prefix, bool testedObject, bool throughSuper) {
  const auto &context = node.context;
  const TokenPtr &token = node.token;
  if (context && !context->hasField(type, memberName)) {
    if (const std::string canonical = memberOwnerTypeName(context, token, type);
        context->hasField(canonical, memberName)) {
      type = canonical;
    }
  }
  if (!context || !context->hasField(type, memberName)) mod::raise(token, "Unknown member " + shownTypeName(type) + "." + memberName);
  const FieldInfo record = context->findField(type, memberName);
  const std::string owner = declaringClassOf(context, type, memberName);
  checkMemberAccess(context, token, owner, memberName, record, type);
  if (record.flag(FieldInfo::Readonly) || (record.flag(FieldInfo::Property) && !record.flag(FieldInfo::Writable))) {
    throwReadOnlyMemberAssignment(token, owner, memberName);
  }
  // The member read from the object already evaluated (a getter runs
  // once, read and write reach the same object).
  if (node.children.empty() || !std::dynamic_pointer_cast<ExpressionNode>(node.children.front())) {
    mod::raise(token, "Increment/decrement requires a valid member expression");
  }
  const bool isStatic = record.flag(FieldInfo::Static);
  const bool staticReceiver = object.type == "i8*" && object.value == "null" && isStatic;
  const ILValue receiver = isStatic || staticReceiver ? makeILValue("i8*", "") : object;
  const bool tested = !isStatic && testedObject;
  NullReceiverGuard guard(currentILGenContext(), tested ? receiver : makeILValue("void", ""), token,
                          NullMemberAccess::Read, type, memberName);
  const ILValue current =
      emitPropertyRead(owner, memberName, record, isStatic, receiver, token, context, type, throughSuper);
  return guard.finish(writeBackIncrement(node, prefix, owner, type, memberName, record, receiver, current, throughSuper));
}

} // namespace member_operator_detail

} // namespace zolv::compiler
