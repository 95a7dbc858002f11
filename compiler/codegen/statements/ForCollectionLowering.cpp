// The IR of the collection form of a for loop: an index loop over the
// elements of a string, tuple, array, immutable list, array list (maps by
// their key list, sets by their item list), an IList implementation reached
// through its members, or a value whose class is known only at run time.
#include "compiler/codegen/statements/ForNode.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/PackedIntListAccess.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/operators/IndexLowering.h"
#include "compiler/codegen/statements/IterationMessages.h"
#include "compiler/codegen/statements/LoopElementTypes.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <vector>

namespace zolv::compiler {

namespace for_collection_detail {

enum class AccessPath { String, Tuple, Array, ImmutableList, DynamicList, RuntimeClass, ArrayList };

[[noreturn]] void raise(const TokenPtr &token, const std::string &message, std::int32_t kind) {
  throw CompilerException(token, message, kind);
}

// The iterable's type with a generated instance named by its generic base,
// resolved against the loop's Context; the base itself when nothing resolves.
std::string resolvedIterableName(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  std::string base;
  std::vector<std::string> arguments;
  splitBaseAndGenericArguments(type, base, arguments);
  if (base.empty()) base = type;
  std::string generic;
  if (ClassLoader::genericInstanceDisplayName(base, generic)) base = generic.substr(0, generic.find('<'));
  std::string resolved = ClassLoader::resolveTypeName(base, context, token);
  return resolved.empty() ? base : resolved;
}

bool isObjectOrUnknown(const std::string &type) {
  return type.empty() || type == AutoTypedMarker || type == "Object" || type == "zolv.Object";
}

// Whether the type is a query source that is not a collection (a query's
// result, a class implementing Queryable only).
bool isQueryResult(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  if (!context || isObjectOrUnknown(type)) return false;
  std::string resolved = ClassLoader::instantiateTypeName(type, context, token);
  if (resolved.empty()) resolved = type;
  std::string base;
  std::vector<std::string> arguments;
  if (!splitBaseAndGenericArguments(resolved, base, arguments) || base.empty()) base = resolved;
  if (std::string registered; ClassLoader::genericInstanceDisplayName(base, registered) && !registered.empty()) {
    std::string registeredBase;
    base = splitBaseAndGenericArguments(registered, registeredBase, arguments) && !registeredBase.empty()
               ? registeredBase
               : registered;
  }
  if (const std::string qualified = ClassLoader::resolveTypeName(base, context, token); !qualified.empty())
    base = qualified;
  return base == "zolv.data.Query" || context->isAssignable("zolv.data.Queryable", resolved);
}

// An implementation of IList that is not a built-in list: reached through
// its members. Failures of instantiating or loading the class are ignored.
bool isIListIterable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type,
                     const std::string &resolved) {
  if (!context || type.empty() || type == AutoTypedMarker) return false;
  try {
    const std::string instance = ClassLoader::instantiateTypeName(type, context, token);
    ClassLoader::ensureClassLoaded(instance.empty() ? type : instance, context, token);
  } catch (const CompilerException &) {
  }
  return resolved == "zolv.collections.IList" || context->isAssignable("zolv.collections.IList", type);
}

// The statically known shape of the iterable.
struct IterableKind {
  bool isMap = false;
  bool isSet = false;
  AccessPath path = AccessPath::ArrayList;
};

IterableKind classifyIterable(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  IterableKind kind;
  if (isObjectOrUnknown(type)) {
    kind.path = AccessPath::RuntimeClass;
    return kind;
  }
  // A class of the program reading its elements as the ArrayList it
  // extends is walked as that list.
  if (!arrayListReaderAncestorOf(type, context, token).empty()) return kind;
  const std::string resolved = resolvedIterableName(context, token, type);
  const CollectionKind family = builtinCollectionClassKind(resolved);
  kind.isMap = family == CollectionKind::Map || (context && context->isAssignable("zolv.collections.Map", type));
  kind.isSet = resolved == "zolv.collections.Set" || resolved == "zolv.collections.HashSet" ||
               resolved == "zolv.collections.HashSetSync";
  const bool concreteList = family == CollectionKind::List && resolved != "zolv.collections.Collection" &&
                            resolved != "zolv.collections.IList" && resolved != "zolv.collections.List" &&
                            resolved != "zolv.collections.ImmutableList";
  if (isStringIterable(context, token, type)) kind.path = AccessPath::String;
  else if (resolved == "zolv.collections.Tuple") kind.path = AccessPath::Tuple;
  else if (resolved == "zolv.collections.Array") kind.path = AccessPath::Array;
  else if (resolved == "zolv.collections.ImmutableList") kind.path = AccessPath::ImmutableList;
  else if (concreteList || kind.isMap || kind.isSet) kind.path = AccessPath::ArrayList;
  // The list interfaces may hold any list, built-in or not: the run-time
  // class decides.
  else if (resolved == "zolv.collections.IList" || resolved == "zolv.collections.List" ||
           resolved == "zolv.collections.Collection")
    kind.path = AccessPath::RuntimeClass;
  else if (isIListIterable(context, token, type, resolved)) kind.path = AccessPath::DynamicList;
  // Any other class: the run-time class decides, so an object that is no
  // collection is refused at the loop instead of read as an empty list.
  else
    kind.path = AccessPath::RuntimeClass;
  return kind;
}

// A loop variable that cannot take the elements is refused before any IR.
void checkElementFits(const ForLoopVariable &variable, const std::string &elementType, const TokenPtr &token) {
  if (elementType.empty() || isObjectOrUnknown(elementType) || isObjectOrUnknown(variable.type)) return;
  const std::string variableIr = forLoopIrType(variable.type);
  const std::string elementIr = forLoopIrType(elementType);
  if (variableIr == elementIr) return;
  raise(token,
        IterationMessages::elementMismatchPrefix + variable.name + IterationMessages::elementMismatchType +
            variable.type + IterationMessages::elementMismatchHold + elementType +
            IterationMessages::elementMismatchSuffix,
        CompilerException::TypeErrorKind);
}

// The element object stored into a variable, unboxed by the variable's type.
void storeLoopElement(ILGenContext &generation, const std::string &element, const LocalVariable &variable) {
  const std::string &type = variable.valueType;
  if (type != "i64" && type != "double" && type != "i1") {
    generation.emitLocalStore(variable, makeILValue("i8*", element), false);
    return;
  }
  const std::string field = emitStringConstantRef(generation, "_value");
  const std::string value = generation.newTemporary();
  generation.emit(value + " = call " + type + " @Zolv_getField_" + type + "(i8* " + element + ", i8* " + field + ")");
  generation.emitLocalStore(variable, makeILValue(type, value), false);
}

// The iterable evaluated once: a variable is read from its slot (a buffered
// list first becomes its object). A member of this named by its bare name
// shadows a global of that name and is read as the expression.
ILValue evaluateIterable(const std::shared_ptr<ExpressionNode> &iterable) {
  ILGenContext &generation = currentILGenContext();
  const auto *named = dynamic_cast<const ValueExpressionNode *>(iterable.get());
  if (named && named->token && named->token->type == TokenTypes::IDENTIFIER) {
    const std::string &name = named->token->text;
    if (generation.hasPrimitiveBuffer(name)) return materializePrimitiveList(name, named->token);
    if (generation.hasLocal(name)) return generation.emitLocalLoad(generation.lookupLocal(name), generation.isAtomic(name));
    if (reachesGlobal(named->context, named->token, name))
      return generation.emitLocalLoad(generation.lookupGlobal(name), generation.isAtomic(name));
  }
  return iterable->generateILValue();
}

// A class of the program that implements IList, read through its own
// members: the size property and operator[] taking an Int. Not usable when
// it lacks either; the loop then asks the object at run time.
struct ClassListAccess {
  bool usable = false;
  std::string type;
  std::string sizeOwner;
  FieldInfo sizeRecord;
  std::string indexOwner;
  MethodOverload indexOverload;
};

ClassListAccess classListAccess(const std::shared_ptr<Context> &context, const TokenPtr &token, const std::string &type) {
  ClassListAccess access;
  if (!context) return access;
  std::string instance = ClassLoader::instantiateTypeName(type, context, token);
  if (instance.empty()) instance = type;
  // A class of the script is registered under its canonical name.
  if (!context->hasField(instance, "size")) instance = memberOwnerTypeName(context, token, instance);
  if (instance.empty() || !context->hasField(instance, "size")) return access;
  access.sizeRecord = context->findField(instance, "size");
  access.sizeOwner = declaringClassOf(context, instance, "size");
  std::string owner = instance;
  MethodOverload overload;
  if (!context->resolveMethodPositional(instance, "operator[]", {"Int"}, owner, overload)) return access;
  access.indexOverload = rewriteOverloadForReceiver(context, token, instance, overload);
  access.indexOwner = owner;
  access.type = instance;
  access.usable = !access.indexOverload.isStatic && access.indexOverload.parameterTypes.size() == 1 &&
                  !access.sizeRecord.flag(FieldInfo::Static);
  return access;
}

}  // namespace for_collection_detail

namespace fcd = for_collection_detail;

void ForNode::generateCollectionLoop(std::ostream &out) {
  ILGenContext &generation = currentILGenContext();
  // Checks.
  if (!iterable) fcd::raise(token, IterationMessages::forInNeedsCollection, CompilerException::SyntaxErrorKind);
  if (loopVariables.empty()) fcd::raise(token, IterationMessages::forInNeedsVariable, CompilerException::SyntaxErrorKind);
  // The iterable's type and the variables' types.
  const std::string iterableType = inferExpressionType(iterable);
  const auto retype = [&](ForLoopVariable &variable, const std::string &type) {
    variable.type = type;
    if (context) context->setVariableType(variable.name, type);
  };
  const bool destructuring = loopVariables.size() > 1;
  DestructuringSource source;
  if (destructuring) {
    source = classifyDestructuringSource(context, token, iterableType);
    if (source.kind == 0 && !fcd::isObjectOrUnknown(iterableType))
      fcd::raise(token, IterationMessages::forDestructuringSource, CompilerException::TypeErrorKind);
    checkDestructuringArity(source, loopVariables.size(), token);
    for (std::size_t i = 0; i < loopVariables.size(); ++i) {
      ForLoopVariable &variable = loopVariables[i];
      if (!variable.hasExplicitType && i < source.elementTypes.size()) retype(variable, source.elementTypes[i]);
      if (variable.type.empty() || variable.type == AutoTypedMarker) retype(variable, "Object");
      if (variable.hasExplicitType && i < source.elementTypes.size())
        fcd::checkElementFits(variable, source.elementTypes[i], token);
    }
  } else {
    ForLoopVariable &variable = loopVariables.front();
    const std::string element = iterationElementType(context, token, iterableType);
    // A query's result is no collection: its rows are iterated through a
    // list of them, which the loop is told to take.
    if (element.empty() && fcd::isQueryResult(context, token, iterableType)) {
      // (named as the library's own classes are shown, without their package)
      std::string shown = shownTypeName(iterableType);
      if (shown.starts_with("zolv.data.")) shown.erase(0, std::string_view("zolv.data.").size());
      fcd::raise(token, shown + IterationMessages::queryNotIterable, CompilerException::TypeErrorKind);
    }
    if (!variable.hasExplicitType) {
      const std::string type = element.empty() ? variable.type : element;
      if (!type.empty() && type != variable.type) retype(variable, type);
      if (variable.type.empty() || variable.type == AutoTypedMarker) retype(variable, "Object");
    } else {
      fcd::checkElementFits(variable, element, token);
    }
  }
  const fcd::IterableKind kind = fcd::classifyIterable(context, token, iterableType);
  // A list of primitive elements read straight into a primitive variable:
  // the typed read, no boxed element in between.
  std::string typedRead;
  bool intElements = false;
  if (!destructuring && kind.path == fcd::AccessPath::ArrayList && !kind.isMap && !kind.isSet) {
    const std::string element = simpleTypeName(iterationElementType(context, token, iterableType));
    const std::string variableIr = forLoopIrType(loopVariables.front().type);
    intElements = element == "Int";
    if (variableIr == "i64" && isIntegralOrCharTypeName(element)) typedRead = "i64";
    else if (variableIr == "double" && (element == "Double" || element == "Float")) typedRead = "double";
  }
  forgetFactsAssignedInLoop(children);
  std::vector<std::shared_ptr<AbstractNode>> ownedAppendParts{children.begin(), children.end()};
  std::vector<std::string> ownedAppendVariables;
  for (const ForLoopVariable &loopVariable : loopVariables) ownedAppendVariables.push_back(loopVariable.name);
  const OwnedTextAppendLoop ownedAppends(ownedAppendParts, ownedAppendVariables);
  const fcd::ClassListAccess classList = kind.path == fcd::AccessPath::DynamicList
                                             ? fcd::classListAccess(context, token, iterableType)
                                             : fcd::ClassListAccess{};

  // The iterable, once.
  const ILValue collection = fcd::evaluateIterable(iterable);
  if (collection.type != "i8*") fcd::raise(token, IterationMessages::forInNeedsObject, CompilerException::TypeErrorKind);
  // A null collection raises at the loop, before anything of it is read; a
  // null text is walked as the empty text it reads as.
  if (kind.path != fcd::AccessPath::String) {
    NullReceiverGuard guard(generation, collection, token, NullMemberAccess::Iterate, iterableType, "");
    guard.finish(makeILValue("void", ""));
  }
  // A map walks its key list, a set its item list, a value of a class
  // known only at run time the list of its own elements.
  ILValue walked = collection;
  const auto listOf = [&](const char *native) {
    const std::string list = generation.newTemporary();
    generation.emit(list + " = call i8* @" + native + "(i8* " + walked.value + ")");
    walked = makeILValue("i8*", list);
    emitPendingErrorCheck(generation);
  };
  if (kind.path == fcd::AccessPath::RuntimeClass) {
    // A value that is no collection is refused at the loop's own line.
    emitUpdateCurrentCallSite(generation, token);
    listOf("zolv_collections_ArrayList_elementsOf");
  }
  if (kind.isMap) listOf("zolv_collections_Map_keys");
  if (kind.isSet) listOf("zolv_collections_HashSet_items");
  const std::string &value = walked.value;

  // The size, read once.
  const std::string size = generation.newTemporary();
  switch (kind.path) {
  case fcd::AccessPath::String:
    generation.emit(size + " = call i64 @__zolv_propget_zolv_String_size(i8* " + value + ")");
    break;
  case fcd::AccessPath::Tuple: {
    const std::string field = emitStringConstantRef(generation, "size");
    generation.emit(size + " = call i64 @Zolv_getField_i64(i8* " + value + ", i8* " + field + ")");
    break;
  }
  case fcd::AccessPath::Array:
    generation.emit(size + " = call i64 @zolv_collections_Array_size(i8* " + value + ")");
    break;
  case fcd::AccessPath::ImmutableList:
    generation.emit(size + " = call i64 @zolv_collections_ImmutableList_size(i8* " + value + ")");
    break;
  case fcd::AccessPath::DynamicList: {
    if (classList.usable) {
      ILValue count = emitPropertyRead(classList.sizeOwner, "size", classList.sizeRecord, false, collection, token,
                                       context, classList.type, false);
      if (count.type == "i8*") {
        const std::string field = emitStringConstantRef(generation, "_value");
        generation.emit(size + " = call i64 @Zolv_getField_i64(i8* " + count.value + ", i8* " + field + ")");
      } else if (count.type == "i64") {
        generation.emit(size + " = add i64 " + count.value + ", 0");
      } else {
        fcd::raise(token, IterationMessages::forInNeedsObject, CompilerException::TypeErrorKind);
      }
      break;
    }
    const std::string member = emitStringConstantRef(generation, "size");
    const std::string boxed = generation.newTemporary();
    generation.emit(boxed + " = call i8* @Zolv_getMemberDynamic(i8* " + value + ", i8* " + member + ")");
    const std::string field = emitStringConstantRef(generation, "_value");
    generation.emit(size + " = call i64 @Zolv_getField_i64(i8* " + boxed + ", i8* " + field + ")");
    break;
  }
  case fcd::AccessPath::RuntimeClass:
    generation.emit(size + " = call i64 @zolv_collections_ArrayList_size(i8* " + value + ")");
    break;
  case fcd::AccessPath::ArrayList: {
    const ILValue count = emitListSizeRead(generation, value, [&] {
      const std::string asked = generation.newTemporary();
      generation.emit(asked + " = call i64 @zolv_collections_ArrayList_size(i8* " + value + ")");
      return asked;
    });
    generation.emit(size + " = add i64 " + count.value + ", 0");
    break;
  }
  }
  emitPendingErrorCheck(generation);

  // The variables' slots.
  ILGenContext::ScopeGuard scope(generation);
  std::vector<LocalVariable> variables;
  for (const ForLoopVariable &variable : loopVariables) {
    const std::string irType = forLoopIrType(variable.type);
    const std::string storage = primitiveStorageType(variable.type, irType);
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca " + storage);
    generation.declareLocal(variable.name, irType, slot, storage, isUnsignedPrimitiveName(variable.type));
    variables.push_back(generation.lookupLocal(variable.name));
  }
  // The index.
  const std::string index = generation.newTemporary();
  generation.emit(index + " = alloca i64");
  generation.emit("store i64 0, i64* " + index);

  // The condition.
  const std::string conditionLabel = generation.newLabel("foreach_cond_");
  const std::string bodyLabel = generation.newLabel("foreach_body_");
  const std::string stepLabel = generation.newLabel("foreach_step_");
  const std::string endLabel = generation.newLabel("foreach_end_");
  generation.emit("br label %" + conditionLabel);
  generation.emitLabel(conditionLabel);
  const std::string position = generation.newTemporary();
  generation.emit(position + " = load i64, i64* " + index);
  const std::string more = generation.newTemporary();
  generation.emit(more + " = icmp slt i64 " + position + ", " + size);
  generation.emit("br i1 " + more + ", label %" + bodyLabel + ", label %" + endLabel);

  // The element at the index. A list the body shortened raises at the read:
  // the reads of lists and of user classes name the loop's own line first,
  // not the body's last call (a string, tuple, array or immutable list keeps
  // its size, and the in-place reads of a list cannot raise).
  generation.emitLabel(bodyLabel);
  std::string element = generation.newTemporary();
  const auto atLoopLine = [&] { emitUpdateCurrentCallSite(generation, token); };
  const auto indexCall = [&](const char *native) {
    generation.emit(element + " = call i8* @" + native + "(i8* " + value + ", i64 " + position + ")");
  };
  switch (kind.path) {
  case fcd::AccessPath::String:
    generation.emit(element + " = call i64 @Zolv_stringCharAt(i8* " + value + ", i64 " + position + ")");
    break;
  case fcd::AccessPath::Tuple: indexCall("zolv_collections_Tuple_operator_index"); break;
  case fcd::AccessPath::Array: indexCall("zolv_collections_Array_operator_index"); break;
  case fcd::AccessPath::ImmutableList: indexCall("zolv_collections_ImmutableList_operator_index"); break;
  case fcd::AccessPath::DynamicList: {
    if (classList.usable) {
      atLoopLine();
      ILValue read = emitOperatorIndexCall(context, token, classList.type, classList.indexOwner, classList.indexOverload,
                                           collection, {makeILValue("i64", position)}, false);
      // The element as an object, as every binding below takes it.
      read = emitBoxPrimitive(generation, read, classList.indexOverload.returnType);
      if (read.type != "i8*") fcd::raise(token, IterationMessages::forInNeedsObject, CompilerException::TypeErrorKind);
      element = read.value;
      break;
    }
    atLoopLine();
    const std::string boxedIndex = generation.newTemporary();
    generation.emit(boxedIndex + " = call i8* @Zolv_boxInt(i64 " + position + ")");
    const std::string arguments = generation.newTemporary();
    generation.emit(arguments + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 1, i8* " + boxedIndex +
                    ")");
    const std::string method = emitStringConstantRef(generation, "operator[]");
    const std::string signature = emitStringConstantRef(generation, "Int");
    generation.emit(element + " = call i8* @Zolv_invokeReflectedMethodSig(i8* " + value + ", i8* " + method + ", i8* " +
                    signature + ", i8* " + arguments + ")");
    break;
  }
  case fcd::AccessPath::RuntimeClass:
  case fcd::AccessPath::ArrayList:
    if (typedRead.empty()) {
      // The walked value is an array list (the iterable, a map's keys, a
      // set's items or a run-time class's elements): a list of runtime
      // values is read in place when its form allows.
      element = emitSlotListRead(generation, value, position, [&] {
        atLoopLine();
        const std::string read = generation.newTemporary();
        generation.emit(read + " = call i8* @zolv_collections_ArrayList_operator_index(i8* " + value + ", i64 " +
                        position + ")");
        return read;
      }).value;
    } else if (typedRead == "i64" && intElements && kind.path == fcd::AccessPath::ArrayList) {
      // Ints of a list packed as Int are read in place.
      element = emitPackedIntListRead(generation, value, position, [&] {
        atLoopLine();
        const std::string read = generation.newTemporary();
        generation.emit(read + " = call i64 @zolv_collections_ArrayList_getInt(i8* " + value + ", i64 " + position + ")");
        return read;
      }).value;
    } else {
      atLoopLine();
      generation.emit(element + " = call " + typedRead + " @zolv_collections_ArrayList_get" +
                      (typedRead == "i64" ? "Int" : "Double") + "(i8* " + value + ", i64 " + position + ")");
    }
    break;
  }
  // An element read that raised (the list was shortened in the body, say)
  // leaves through the error handler before anything is bound.
  emitPendingErrorCheck(generation);

  // The binding.
  if (!destructuring) {
    const LocalVariable &target = variables.front();
    if (!typedRead.empty()) {
      generation.emitLocalStore(target, makeILValue(typedRead, element), false);
    } else if (kind.path != fcd::AccessPath::String) {
      fcd::storeLoopElement(generation, element, target);
    } else if (target.valueType == "i64") {
      generation.emitLocalStore(target, makeILValue("i64", element), false);
    } else {
      // An Object variable holds the character boxed.
      const ILValue boxed = emitBoxPrimitive(generation, makeILValue("i64", element), "Char");
      generation.emitLocalStore(target, boxed, false);
    }
  } else if (kind.isMap) {
    fcd::storeLoopElement(generation, element, variables[0]);
    const std::string mapped = generation.newTemporary();
    generation.emit(mapped + " = call i8* @zolv_collections_Map_operator_index(i8* " + collection.value + ", i8* " +
                    element + ")");
    fcd::storeLoopElement(generation, mapped, variables[1]);
  } else {
    for (std::size_t j = 0; j < variables.size(); ++j) {
      const std::string part = generation.newTemporary();
      generation.emit(part + " = call i8* @zolv_collections_Tuple_operator_index(i8* " + element + ", i64 " +
                      std::to_string(j) + ")");
      fcd::storeLoopElement(generation, part, variables[j]);
    }
  }
  if ((kind.path != fcd::AccessPath::String && typedRead.empty()) || destructuring) emitPendingErrorCheck(generation);

  // The body.
  generation.pushLoop(endLabel, stepLabel);
  bool exited = false;
  try {
    exited = emitLoopBodyStatements(children, out);
  } catch (...) {
    generation.popLoop();
    throw;
  }
  generation.popLoop();
  if (!exited) generation.emit("br label %" + stepLabel);

  // The next index, the back-edge poll and the way back.
  generation.emitLabel(stepLabel);
  const std::string next = generation.newTemporary();
  generation.emit(next + " = add i64 " + position + ", 1");
  generation.emit("store i64 " + next + ", i64* " + index);
  generation.emitLoopTimeoutPoll();
  generation.emit("br label %" + conditionLabel);
  generation.emitLabel(endLabel);
}

} // namespace zolv::compiler
