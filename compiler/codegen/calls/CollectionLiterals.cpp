// The marker families of collection literals and comprehensions, slices and
// event emission: each builds its collection at run time through the
// collection natives and yields the object ("i8*").
#include "compiler/codegen/calls/CollectionLiterals.h"

#include "compiler/codegen/expressions/CallArguments.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/CollectionTypeNames.h"
#include "compiler/codegen/expressions/ComplexNumbers.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/nodes/ElementAccess.h"
#include "compiler/codegen/operators/CollectionMethodEmitters.h"
#include "compiler/codegen/expressions/PrimitiveLists.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ComprehensionVariableBinding.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/codegen/nodes/NullReceiverChecks.h"
#include "compiler/codegen/nodes/PackedIntListAccess.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/context/ShownTypeNames.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace zolv::compiler {

namespace collection_literal_detail {

// Guards installedServices: installCollectionTypingServices writes under this lock and typing()
// copies out under it. Code that reaches the services by another route would have to take the lock
// as well.
std::mutex servicesMutex;
CollectionTypingServices installedServices;

// Hands out a copy made under the lock, so the services themselves run after the lock is released.
// That matters because std::mutex is not recursive: a service that came back through
// collectionExpressionType or mapKindForLiteral would otherwise block on its own thread. An empty
// service is reported as a logic_error, not a CompilerException, since it points to a wrong
// start-up order and not to a mistake in the program being compiled. A new member of the services
// needs its test added to this condition.
CollectionTypingServices typing() {
  std::lock_guard<std::mutex> lock(servicesMutex);
  if (!installedServices.expressionType || !installedServices.elementType || !installedServices.mergeElementType ||
      !installedServices.literalElementType || !installedServices.bindingNames || !installedServices.elementTypes || !installedServices.markerClassName ||
      !installedServices.mapMarkerKind) {
    throw std::logic_error("internal error: the collection typing services are used before expression typing "
                           "installed them");
  }
  return installedServices;
}

// The noreturn mark lets callers dereference a node right after a null test that ends in this
// call, as the literal lowerings do.
[[noreturn]] void fail(const TokenPtr &token, const std::string &message, std::int32_t kind) {
  throw CompilerException(token, message, kind);
}

// Null stands for two cases, an index past the last child and a child that is not an expression,
// so callers need one test for both. The comprehensions also use it for their optional filter:
// with three children, index 3 gives null, which filtered() takes as no filter.
std::shared_ptr<ExpressionNode> expressionAt(const CallableExpressionNode &node, std::size_t index) {
  if (index >= node.children.size()) return nullptr;
  return std::dynamic_pointer_cast<ExpressionNode>(node.children[index]);
}

// Called ahead of the allocation of a class by name, so that the class is known to the loader
// before IR that refers to it is emitted. A node without a context skips the load, and the
// loader's result is dropped.
void ensureLoaded(const CallableExpressionNode &node, const std::string &className) {
  if (node.context) (void)ClassLoader::ensureClassLoaded(className, node.context, node.token);
}

// A new object of the class into `destination`.
void allocate(ILGenContext &context, const std::string &destination, const std::string &className) {
  const ILValue name = makeStringConstantValue(className);
  emitAllocObject(context, destination, name);
}

// Takes a new temporary and returns its name. The allocate function is for callers that have
// reserved the result's temporary beforehand, as the list literal does before it knows which way
// the list will be built.
std::string allocateNew(ILGenContext &context, const std::string &className) {
  const ILValue name = makeStringConstantValue(className);
  const std::string object = context.newTemporary();
  emitAllocObject(context, object, name);
  return object;
}

// A value as an object for a collection: primitives boxed by their type
// (or by the language type of their IR type); anything else must already
// be an object.
ILValue boxValue(ILGenContext &context, const TokenPtr &token, const ILValue &value, const std::string &type,
                 std::string_view message) {
  // A primitive value is boxed by its type only when that type names a
  // primitive; otherwise by the language type of its IR type.
  const bool named = !type.empty() && type != "null" && isPrimitiveScalarTypeName(simpleTypeName(type));
  const std::string boxType = named ? type : languageTypeNameForIRType(value.type);
  ILValue boxed = emitBoxPrimitive(context, value, boxType);
  // The natives that receive the result take object pointers, so a value that is still not an i8*
  // after boxing ends compilation with the caller's message instead of reaching a call with the
  // wrong argument type.
  if (boxed.type != "i8*") fail(token, std::string(message), CompilerException::TypeErrorKind);
  return boxed;
}

constexpr std::string_view unsupportedValue = "Unsupported map/list literal value type";
constexpr std::string_view unsupportedKey = "Unsupported map key type";

// One lowered entry of a list literal. In lowerListLiteral the value starts empty and is filled
// once the child is lowered; that function then builds a second vector whose values are the boxes,
// while expression and type stay the same.
struct Element {
  std::shared_ptr<ExpressionNode> expression;
  std::string type;
  ILValue value;
};

// Reads the argument from the written form first, so "ArrayList<Int>" gives "Int", and then asks
// the class loader, which knows the arguments of a generic instance by its generated name. The
// result is empty when neither yields one; callers that must name a type put "Object" in its
// place.
std::string firstTypeArgumentOf(const std::string &type) {
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(type, base, arguments) && !arguments.empty()) return arguments.front();
  if (ClassLoader::genericInstanceArguments(type, arguments) && !arguments.empty()) return arguments.front();
  return {};
}

std::vector<std::string> typeArgumentsOf(const std::string &type) {
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(type, base, arguments) && !arguments.empty()) return arguments;
  arguments.clear();
  (void)ClassLoader::genericInstanceArguments(type, arguments);
  return arguments;
}

// ---- Literals -------------------------------------------------------------------------------------

// The common type of a literal's elements, every element checked first
// ("Object" for an empty literal); a missing element fails with the message.
std::string mergedElementType(const CallableExpressionNode &node, const CollectionTypingServices &types,
                              const std::string &invalidEntry, bool allowComplex) {
  // The whole list is gathered and tested before the typing service sees it, so the service
  // receives no null entry. Callers rely on the same test: once this function has returned, they
  // dereference the children without testing them again.
  std::vector<std::shared_ptr<ExpressionNode>> elements;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    elements.push_back(expressionAt(node, i));
    if (!elements.back()) fail(node.token, invalidEntry, CompilerException::TypeErrorKind);
  }
  // The allowComplex flag is passed straight to the service. Fixed arrays pass true, since their
  // lowering can convert numbers to Complex while storing them; sets pass false and have no such
  // conversion step.
  std::string elementType = types.literalElementType(elements, node.context, node.token, allowComplex);
  if (elementType.empty()) elementType = "Object";
  return elementType;
}

// The children alternate key, value, key, value. A first pass merges the static types to name the
// map class, and a second pass lowers the entries and stores them. Two passes are needed because
// the map has to be allocated under its full generic name before the first store.
ILValue lowerMapLiteral(CallableExpressionNode &node, ILGenContext &context, const CollectionTypingServices &types) {
  const std::size_t pairs = node.children.size() / 2;
  // The key and value types.
  std::string keyType = "Object";
  std::string valueType = "Object";
  for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
    const auto key = expressionAt(node, i);
    const auto value = expressionAt(node, i + 1);
    // A malformed entry is passed over while types are merged and is reported by the second pass,
    // which fails with the map literal message.
    if (!key || !value) continue;
    types.mergeElementType(keyType, types.elementType(key, node.context), node.context, key->token, false);
    types.mergeElementType(valueType, types.elementType(value, node.context), node.context, value->token, false);
  }
  if (keyType.empty()) keyType = "Object";
  if (valueType.empty()) valueType = "Object";
  // The map, sized once.
  const std::string className = !node.mapLiteralType.empty()
                                    ? node.mapLiteralType
                                    : mapKindForLiteral(node.token->text) + "<" + keyType + ", " + valueType + ">";
  // A class chosen by typing takes precedence over the merged types. Otherwise the name is put
  // together from the marker's map class and both types, and neither can be empty here because
  // blanks were replaced by "Object" above.
  ensureLoaded(node, className);
  const std::string map = allocateNew(context, className);
  // The reserve takes the number of pairs written in the source. For six children that is 3.
  // Repeated keys are counted again, so the number is an upper limit on the entries, not the final
  // size.
  context.emit("call void @zolv_collections_Map_reserve(i8* " + map + ", i64 " + std::to_string(pairs) + ")");
  // A number key of another number type is stored as the map's key type,
  // as a store through the map would store it.
  const std::string mapKeyType = genericTypeArgument(className, 0);
  // The entries, key before value.
  for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
    const auto key = expressionAt(node, i);
    const auto value = expressionAt(node, i + 1);
    if (!key || !value) fail(node.token, "Invalid map literal entry", CompilerException::TypeErrorKind);
    // kt is a variable, unlike vt, because it goes through keyOfDeclaredType before boxValue reads
    // it. The box must therefore be made after the conversion, with kt as it stands then.
    std::string kt = types.expressionType(key);
    const ILValue keyValue = keyOfDeclaredType(node, key->generateILValue(), kt, mapKeyType);
    const ILValue k = boxValue(context, node.token, keyValue, kt, unsupportedKey);
    const std::string vt = types.expressionType(value);
    const ILValue v = boxValue(context, node.token, value->generateILValue(), vt, unsupportedValue);
    context.emit("call void @zolv_collections_Map_operator_index_eq(i8* " + map + ", i8* " + k.value + ", i8* " +
                 v.value + ")");
  }
  return makeILValue("i8*", map);
}

// The constructor receives the number of children as the array's length, and the entries are then
// stored by index from 0. The array therefore has to be constructed before the first store, and an
// empty literal gives a constructor call with length 0 and no stores.
ILValue lowerFixedArrayLiteral(CallableExpressionNode &node, ILGenContext &context,
                               const CollectionTypingServices &types) {
  const bool sync = node.token->text == "__zolv_sync_fixed_array_literal__";
  // Every element checked and typed before anything is written.
  const std::string elementType = mergedElementType(node, types, "Invalid fixed array literal entry", true);
  // An array of Complex converts its real elements.
  const bool isComplex = isComplexTypeName(elementType);
  // The array.
  const std::string className =
      std::string(sync ? "zolv.collections.ArraySync<" : "zolv.collections.Array<") + elementType + ">";
  ensureLoaded(node, className);
  const std::string array = allocateNew(context, className);
  context.emit("call void @zolv_collections_Array_ctor(i8* " + array + ", i64 " + std::to_string(node.children.size()) +
               ")");
  // The elements.
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    // No null test is needed here: mergedElementType has already failed for a missing entry.
    const auto element = expressionAt(node, i);
    const std::string type = types.expressionType(element);
    const ILValue value = element->generateILValue();
    // The choice is made per element. In an array whose merged type is Complex, an Int element
    // goes through emitComplexConversion, while an element that is Complex already is an object
    // and goes through boxValue. In an array of another type the first branch is not taken.
    const ILValue boxed = isComplex && isNumericSimpleTypeName(type)
                              ? emitComplexConversion(node.context, node.token, value, type)
                              : boxValue(context, node.token, value, type, unsupportedValue);
    context.emit("call void @zolv_collections_Array_operator_index_eq(i8* " + array + ", i64 " + std::to_string(i) +
                 ", i8* " + boxed.value + ")");
  }
  return makeILValue("i8*", array);
}

// Builds the argument text of a call: values %a and %b with type i64 give "i64 %a, i64 %b". An
// empty vector gives an empty string without a separator, so callers that put a count in front
// must add the comma themselves, and only when there are elements.
std::string joinValues(const std::vector<Element> &elements, std::string_view irType, bool boxed) {
  std::string text;
  for (const Element &element : elements) {
    if (!text.empty()) text += ", ";
    text += std::string(irType) + " " + element.value.value;
    (void)boxed;
  }
  return text;
}

// Lowers the elements first, in source order, and then picks one of three ways to build the list:
// element by element when typing chose a class, an integer literal native when the values are
// plain i64 Ints, or an object literal native on boxed values. Choosing comes last because it
// depends on the IR types the elements turned out to have.
ILValue lowerListLiteral(CallableExpressionNode &node, ILGenContext &context, const CollectionTypingServices &types) {
  const bool sync = node.token->text == "__zolv_sync_list_literal__";
  ensureLoaded(node, sync ? "zolv.collections.ArrayListSync" : "zolv.collections.ArrayList");
  // The elements, lowered one by one.
  bool allInt = !node.children.empty();
  std::vector<Element> elements;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const auto child = expressionAt(node, i);
    if (!child) fail(node.token, "Invalid list literal entry", CompilerException::TypeErrorKind);
    Element element{child, types.expressionType(child), {}};
    if (simpleTypeName(element.type) != "Int") allInt = false;
    element.value = child->generateILValue();
    // The static type is not enough: an element typed Int can be lowered to an object, and the
    // integer natives take raw i64 arguments. One such element sends the whole literal down the
    // boxed path.
    if (element.value.type != "i64") allInt = false;
    elements.push_back(std::move(element));
  }
  const std::string count = std::to_string(elements.size());
  const std::string result = context.newTemporary();
  // A class chosen by typing: made and filled element by element.
  if (!node.listLiteralType.empty()) {
    ensureLoaded(node, node.listLiteralType);
    allocate(context, result, node.listLiteralType);
    if (!elements.empty()) {
      // An element the list refuses raises at the literal.
      emitUpdateCurrentCallSite(context, node.token);
      context.emit("call void @zolv_collections_ArrayList_reserve(i8* " + result + ", i64 " + count + ")");
    }
    for (const Element &element : elements) {
      const ILValue boxed = boxValue(context, node.token, element.value, element.type, unsupportedValue);
      context.emit("call void @zolv_collections_ArrayList_add(i8* " + result + ", i8* " + boxed.value + ")");
    }
    return makeILValue("i8*", result);
  }
  // One call of a literal native.
  const std::size_t n = elements.size();
  if (!sync && n == 0) {
    context.emit(result + " = call i8* @zolv_collections_ArrayList_literal0()");
    return makeILValue("i8*", result);
  }
  if (!sync && allInt) {
    // These counts have natives of their own with a fixed number of arguments; other counts use
    // the variadic one with the count in front. Three elements give a call of intLiteral with "i64
    // 3, i64 %a, i64 %b, i64 %c". LLVM wants the full function type "(i64, ...)" written out for a
    // variadic call. A count added to this condition needs a native whose name ends in that
    // number.
    if (n == 1 || n == 5 || n == 10 || n == 20) {
      context.emit(result + " = call i8* @zolv_collections_ArrayList_intLiteral" + count + "(" +
                   joinValues(elements, "i64", false) + ")");
    } else {
      context.emit(result + " = call i8* (i64, ...) @zolv_collections_ArrayList_intLiteral(i64 " + count + ", " +
                   joinValues(elements, "i64", false) + ")");
    }
    return makeILValue("i8*", result);
  }
  // Boxing happens after the last element has been evaluated, so the boxes are made together just
  // before the call that takes them.
  std::vector<Element> boxed;
  for (const Element &element : elements) {
    boxed.push_back(
        {element.expression, element.type, boxValue(context, node.token, element.value, element.type, unsupportedValue)});
  }
  // The object natives with a fixed number of arguments cover 1, 5 and 10. Twenty is missing from
  // this list, unlike the integer case, so twenty objects go through the variadic call below.
  if (!sync && (n == 1 || n == 5 || n == 10)) {
    context.emit(result + " = call i8* @zolv_collections_ArrayList_literal" + count + "(" +
                 joinValues(boxed, "i8*", true) + ")");
    return makeILValue("i8*", result);
  }
  // Synchronized lists without a class from typing arrive here whatever their length, since the
  // shortcuts above test for !sync. An empty one passes just "i64 0", which is why the comma is
  // added only when there are boxed values.
  context.emit(result + " = call i8* (i64, ...) @" +
               (sync ? "zolv_collections_ArrayListSync_literal" : "zolv_collections_ArrayList_literal") + "(i64 " +
               count + (boxed.empty() ? "" : ", " + joinValues(boxed, "i8*", true)) + ")");
  return makeILValue("i8*", result);
}

// The elements of an ArrayList copied into another collection through the
// ArrayList add native (a linked list shares the list storage).
void emitListCopyLoop(ILGenContext &context, const std::string &source, const std::string &target,
                      std::string_view prefix) {
  // The size is read once, ahead of the loop, and the index lives in a stack slot that is loaded
  // at the head and stored at the end of the body. With a size of 2 the body runs for 0 and 1 and
  // the test fails at 2; with a size of 0 control goes straight to the end label. Source and
  // target have to be different lists, as the loop adds to one while reading the other.
  const std::string count = context.newTemporary();
  const std::string slot = context.newTemporary();
  context.emit(count + " = call i64 @zolv_collections_ArrayList_size(i8* " + source + ")");
  context.emit(slot + " = alloca i64");
  context.emit("store i64 0, i64* " + slot);
  const std::string cond = context.newLabel(std::string(prefix) + "cond_");
  const std::string body = context.newLabel(std::string(prefix) + "body_");
  const std::string end = context.newLabel(std::string(prefix) + "end_");
  context.emit("br label %" + cond);
  context.emitLabel(cond);
  const std::string index = context.newTemporary();
  const std::string test = context.newTemporary();
  context.emit(index + " = load i64, i64* " + slot);
  context.emit(test + " = icmp slt i64 " + index + ", " + count);
  context.emit("br i1 " + test + ", label %" + body + ", label %" + end);
  context.emitLabel(body);
  const std::string element = context.newTemporary();
  context.emit(element + " = call i8* @zolv_collections_ArrayList_operator_index(i8* " + source + ", i64 " + index +
               ")");
  context.emit("call void @zolv_collections_ArrayList_add(i8* " + target + ", i8* " + element + ")");
  const std::string next = context.newTemporary();
  context.emit(next + " = add i64 " + index + ", 1");
  context.emit("store i64 " + next + ", i64* " + slot);
  context.emit("br label %" + cond);
  context.emitLabel(end);
}

// A synthetic call of another marker over the same children.
std::shared_ptr<CallableExpressionNode> innerCall(const CallableExpressionNode &node, const std::string &marker) {
  // The token is copied so that its text can be changed to the other marker without renaming the
  // outer node, while the rest of the token, its position included, carries over to error
  // messages. The children are shared, not copied: a caller that lowers the inner call must not
  // lower the children itself, or their code would be emitted twice. A literal type set on the
  // outer node is not carried over.
  auto token = std::make_shared<Token>(*node.token);
  token->type = TokenTypes::IDENTIFIER;
  token->text = marker;
  auto inner = std::make_shared<CallableExpressionNode>(node.context, token);
  for (const auto &child : node.children) inner->addChild(child);
  return inner;
}

// Works in two stages: the elements become an array list through an inner list literal, and a copy
// loop then moves them into the linked list. Entry checks, boxing and the choice of literal native
// thus stay in lowerListLiteral.
ILValue lowerLinkedListLiteral(CallableExpressionNode &node, ILGenContext &context,
                               const CollectionTypingServices &types) {
  const bool sync = node.token->text == "__zolv_sync_linked_list_literal__";
  // The elements, lowered once, through a list literal.
  const std::string explicitType = node.listLiteralType;
  auto inner = innerCall(node, sync ? "__zolv_sync_list_literal__" : "__zolv_list_literal__");
  // A type chosen for the linked list is translated for the inner list, which does not get it from
  // innerCall. "zolv.collections.LinkedList<Int>" makes the inner type
  // "zolv.collections.ArrayList<Int>". Without a type argument the inner literal is left to choose
  // its own form.
  if (!explicitType.empty()) {
    const std::string element = firstTypeArgumentOf(explicitType);
    if (!element.empty()) {
      inner->listLiteralType =
          std::string(sync ? "zolv.collections.ArrayListSync<" : "zolv.collections.ArrayList<") + element + ">";
    }
  }
  const ILValue source = inner->generateILValue();
  // The linked list.
  std::string element = firstTypeArgumentOf(types.expressionType(inner));
  if (element.empty()) element = "Object";
  // The chosen type is used as written. Otherwise the element type comes from the typed inner
  // literal, so the linked list and the list it is copied from agree on their elements.
  const std::string className =
      !explicitType.empty()
          ? explicitType
          : std::string(sync ? "zolv.collections.LinkedListSync<" : "zolv.collections.LinkedList<") + element + ">";
  ensureLoaded(node, className);
  const std::string list = allocateNew(context, className);
  emitListCopyLoop(context, source.value, list, "linked_literal_");
  return makeILValue("i8*", list);
}

// Builds a mutable ArrayList from the boxed entries and passes it to the ImmutableList
// constructor. The source list must be complete before that constructor call, since nothing is
// added to it afterwards.
ILValue lowerImmutableListLiteral(CallableExpressionNode &node, ILGenContext &context,
                                  const CollectionTypingServices &types) {
  ensureLoaded(node, "zolv.collections.ArrayList");
  ensureLoaded(node, "zolv.collections.ImmutableList");
  // Every entry typed, lowered and boxed before the list is made.
  std::vector<Element> entries;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const auto child = expressionAt(node, i);
    if (!child) fail(node.token, "Invalid immutable list literal entry", CompilerException::TypeErrorKind);
    const std::string type = types.expressionType(child);
    const ILValue value = child->generateILValue();
    entries.push_back({child, type, boxValue(context, node.token, value, type, unsupportedValue)});
  }
  const std::string count = std::to_string(entries.size());
  // The source list.
  const std::string list = context.newTemporary();
  // Empty both when typing chose no class and when the chosen class carries no type argument. In
  // those cases one variadic literal call makes the list; with an element type such as Int, the
  // list is allocated as "zolv.collections.ArrayList<Int>" and filled one add at a time, so that
  // it carries its element type.
  const std::string element = node.listLiteralType.empty() ? std::string() : firstTypeArgumentOf(node.listLiteralType);
  if (element.empty()) {
    context.emit(list + " = call i8* (i64, ...) @zolv_collections_ArrayList_literal(i64 " + count +
                 (entries.empty() ? "" : ", " + joinValues(entries, "i8*", true)) + ")");
  } else {
    const std::string listType = "zolv.collections.ArrayList<" + element + ">";
    ensureLoaded(node, listType);
    allocate(context, list, listType);
    if (!entries.empty()) {
      context.emit("call void @zolv_collections_ArrayList_reserve(i8* " + list + ", i64 " + count + ")");
    }
    for (const Element &entry : entries) {
      context.emit("call void @zolv_collections_ArrayList_add(i8* " + list + ", i8* " + entry.value.value + ")");
    }
  }
  // The immutable list over it.
  const std::string immutableType = node.listLiteralType.empty() ? "ImmutableList" : node.listLiteralType;
  // The plain class was loaded at the top, so a load is needed here just for a chosen type, which
  // may be a generic instance of its own.
  if (!node.listLiteralType.empty()) ensureLoaded(node, node.listLiteralType);
  const std::string result = allocateNew(context, immutableType);
  context.emit("call void @zolv_collections_ImmutableList_ctor(i8* " + result + ", i8* " + list + ")");
  return makeILValue("i8*", result);
}

// The tuple is allocated before its entries are evaluated, and the entries are then evaluated,
// boxed and stored one after another. They become numbered fields: a pair gets "_0", "_1" and a
// size of 2.
ILValue lowerTupleLiteral(CallableExpressionNode &node, ILGenContext &context, const CollectionTypingServices &types) {
  ensureLoaded(node, "zolv.collections.Tuple");
  const std::string tuple = allocateNew(context, "Tuple");
  // One field per element.
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const auto child = expressionAt(node, i);
    if (!child) fail(node.token, "Invalid tuple literal entry", CompilerException::TypeErrorKind);
    const std::string type = types.expressionType(child);
    const ILValue boxed = boxValue(context, node.token, child->generateILValue(), type, unsupportedValue);
    const ILValue field = makeStringConstantValue("_" + std::to_string(i));
    context.emit("call void @Zolv_setField_ptr(i8* " + tuple + ", i8* " + field.value + ", i8* " + boxed.value + ")");
  }
  const ILValue size = makeStringConstantValue("size");
  // The size is written as a raw i64 through the integer setter, unlike the entries, which are
  // stored as object pointers. An empty tuple gets this field too, with the value 0.
  context.emit("call void @Zolv_setField_i64(i8* " + tuple + ", i8* " + size.value + ", i64 " +
               std::to_string(node.children.size()) + ")");
  return makeILValue("i8*", tuple);
}

// The element type is settled from the static types of the children first, so a missing entry
// fails before the set is allocated. The elements are then lowered, converted where needed, boxed
// and added in source order.
ILValue lowerSetLiteral(CallableExpressionNode &node, ILGenContext &context, const CollectionTypingServices &types) {
  const bool sync = node.token->text == "__zolv_sync_set_literal__";
  // The element type, before any IR.
  const std::string elementType = mergedElementType(node, types, "Invalid set literal entry", false);
  // The set, sized once.
  const std::string className =
      std::string(sync ? "zolv.collections.HashSetSync<" : "zolv.collections.HashSet<") + elementType + ">";
  ensureLoaded(node, className);
  const std::string set = allocateNew(context, className);
  // Repeated elements are counted here as well, so this is an upper limit on the size the set ends
  // up with.
  context.emit("call void @zolv_collections_HashSet_reserve(i8* " + set + ", i64 " +
               std::to_string(node.children.size()) + ")");
  // Each element boxed by its own type; a number of another number type
  // than the set's element type is converted to that type first.
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const auto child = expressionAt(node, i);
    std::string type = types.expressionType(child);
    // In a set whose element type is Double, an Int entry 1 is converted before it is boxed, so
    // that it is stored as the same kind of number as its neighbours. The type variable passes
    // through this call before boxValue reads it, so the two steps cannot change places.
    const ILValue element = keyOfDeclaredType(node, child->generateILValue(), type, elementType);
    const ILValue boxed = boxValue(context, node.token, element, type, unsupportedValue);
    context.emit("call void @zolv_collections_HashSet_add(i8* " + set + ", i8* " + boxed.value + ")");
  }
  return makeILValue("i8*", set);
}

// ---- Comprehension sources ------------------------------------------------------------------------

// The source as the loop reads it: its count and, per index, its item.
struct SourceReader {
  // The default also serves a source held in a primitive buffer, for which readSource is not run.
  // Such a reader tests its buffered flag before it looks at the path.
  CollectionAccessPath path = CollectionAccessPath::ArrayList;
  ILValue value;      // the collection read by index (a map's key list, a set's item list)
  ILValue original;   // the collection as evaluated (a map for value look-ups)
  bool fastArrayList = false;  // an ArrayList whose size and integer items have fast natives
  bool buffered = false;       // a local kept as a primitive buffer: read in place
  PrimitiveBufferInfo buffer;

  // For a buffer this emits no IR and returns the length value the buffer already holds. For the
  // other sources it emits one size call; the lowerings make that call before the loop opens, and
  // the value is both the loop limit and the room reserved for the result.
  std::string emitCount(ILGenContext &context) const {
    if (buffered) return buffer.lengthValue;
    const std::string count = context.newTemporary();
    switch (path) {
      case CollectionAccessPath::String:
        context.emit(count + " = call i64 @__zolv_propget_zolv_String_size(i8* " + value.value + ")");
        break;
      case CollectionAccessPath::Tuple:
        context.emit(count + " = call i64 @zolv_collections_Tuple_size(i8* " + value.value + ")");
        break;
      case CollectionAccessPath::Array:
        context.emit(count + " = call i64 @zolv_collections_Array_size(i8* " + value.value + ")");
        break;
      case CollectionAccessPath::ImmutableList:
        context.emit(count + " = call i64 @zolv_collections_ImmutableList_size(i8* " + value.value + ")");
        break;
      // Map and Set end up here on purpose. By then readSource has replaced their value with a
      // list of keys or items, so the ArrayList natives apply, here and in emitItem.
      default:
        context.emit(count + " = call i64 @" +
                     (fastArrayList ? "zolv_collections_ArrayList_sizeFast" : "zolv_collections_ArrayList_size") +
                     "(i8* " + value.value + ")");
        break;
    }
    return count;
  }

  // The item at the index: an object, or a Char code point for a string.
  ILValue emitItem(ILGenContext &context, const std::string &index) const {
    // A buffer yields its raw element and not an object, so the item's IR type follows the
    // buffer's storage.
    if (buffered) return emitPrimitiveListElementLoad(buffer, index, nullptr);
    const std::string item = context.newTemporary();
    std::string native = "zolv_collections_ArrayList_operator_index";
    switch (path) {
      case CollectionAccessPath::String:
        // A string is read as one i64 per index. assignBinding relies on that type to tell a
        // character from an object.
        context.emit(item + " = call i64 @Zolv_stringCharAt(i8* " + value.value + ", i64 " + index + ")");
        return makeILValue("i64", item);
      case CollectionAccessPath::Tuple: native = "zolv_collections_Tuple_operator_index"; break;
      case CollectionAccessPath::Array: native = "zolv_collections_Array_operator_index"; break;
      case CollectionAccessPath::ImmutableList: native = "zolv_collections_ImmutableList_operator_index"; break;
      default: break;
    }
    context.emit(item + " = call i8* @" + native + "(i8* " + value.value + ", i64 " + index + ")");
    return makeILValue("i8*", item);
  }
};

// Turns a type name into the name the table of built-in collections is searched by. The name of a
// generated generic instance is first swapped for its display name, then the type arguments are
// cut off, so "ArrayList<Int>" becomes "ArrayList", and last the loader resolves what is left. If
// there is no context or the loader raises a CompilerException, the shortened name is returned as
// it is, and callers see a lookup that does not match instead of an exception.
std::string resolvedCollectionName(const std::string &type, const std::shared_ptr<Context> &context,
                                   const TokenPtr &token) {
  std::string name = type;
  std::string display;
  if (ClassLoader::genericInstanceDisplayName(name, display) && !display.empty()) name = display;
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(name, base, arguments)) name = base;
  if (!context) return name;
  try {
    const std::string resolved = ClassLoader::resolveTypeName(name, context, token);
    return resolved.empty() ? name : resolved;
  } catch (const CompilerException &) {
    return name;
  }
}

bool isTextType(const std::string &type, const std::string &resolved) {
  return simpleTypeName(type) == "String" || resolved == "zolv.String";
}

// The object field "_value" of a boxed primitive, read as the IR type.
ILValue emitUnbox(ILGenContext &context, const ILValue &object, const std::string &irType) {
  // Nothing is read when the variable holds objects or when the item is primitive already, as from
  // a string, a buffer or the fast integer native. Calling the getter on such a number would treat
  // it as an address.
  if (irType == "i8*" || object.type != "i8*") return object;
  const ILValue field = context.stringConstant("_value");
  const std::string value = context.newTemporary();
  // The getter's name is built from the IR type: i64 calls @Zolv_getField_i64, double calls
  // @Zolv_getField_double. A new storage type returned by primitiveStorageIRType therefore needs a
  // getter of the matching name in the runtime.
  context.emit(value + " = call " + irType + " @Zolv_getField_" + irType + "(i8* " + object.value + ", i8* " +
               field.value + ")");
  return makeILValue(irType, value);
}

std::string bindingIrType(const std::string &type) {
  const std::string ir = primitiveStorageIRType(type);
  return ir;
}

// Stores an item into a loop variable: unboxed for a primitive variable,
// boxed as a Char for an object variable over a string.
void assignBinding(ILGenContext &context, ComprehensionVariableBinding &binding, const ILValue &item,
                   const std::string &irType) {
  ILValue value = item;
  // Boxing comes before emitUnbox, which then sees an object target and leaves the box alone.
  // Character 65 bound to an Object variable becomes a Char box; bound to a Char variable, whose
  // storage is i64, it passes through both steps as the number 65.
  if (value.type == "i64" && irType == "i8*") value = emitBoxPrimitive(context, value, "Char");
  value = emitUnbox(context, value, irType);
  storeBindingValue(binding, value);
}

std::string kindWordOf(std::string_view marker) {
  return marker.find("set_comprehension") != std::string_view::npos ? "set" : "list";
}

// Evaluates the source and chooses how it is read; a map is read through its
// key list, a set through its item list.
SourceReader readSource(CallableExpressionNode &node, ILGenContext &context, const std::shared_ptr<ExpressionNode> &source,
                        const std::string &type, const std::string &requiresObjectMessage,
                        const std::string &kindWord) {
  // The source is evaluated once, here, before the loop exists. Its IR type is checked ahead of
  // its static type, so a primitive source gets the caller's message about needing an object,
  // while an object that cannot be iterated gets the one that names its type.
  SourceReader reader;
  reader.value = source->generateILValue();
  if (reader.value.type != "i8*") fail(node.token, requiresObjectMessage, CompilerException::TypeErrorKind);
  // Kept before value is replaced below: a map is walked by its key list, but bindItem needs the
  // map itself to look up the value for a key.
  reader.original = reader.value;
  reader.path = collectionAccessPathOf(type, node.context, node.token);
  if (reader.path == CollectionAccessPath::None) {
    fail(node.token,
         "Cannot iterate a value of type '" + type + "' in a " + kindWord + " comprehension",
         CompilerException::TypeErrorKind);
  }
  // A null source raises at the comprehension; a null text reads as empty.
  if (reader.path != CollectionAccessPath::String) {
    // The guard is opened and finished at once with a void result because the null check is all
    // that is wanted. It has to stand before the key and item natives, which would otherwise be
    // the first to receive the null.
    NullReceiverGuard guard(context, reader.value, node.token, NullMemberAccess::Iterate, type, "");
    guard.finish(makeILValue("void", ""));
  }
  if (reader.path == CollectionAccessPath::Map) {
    const std::string keys = context.newTemporary();
    context.emit(keys + " = call i8* @zolv_collections_Map_keys(i8* " + reader.value.value + ")");
    reader.value = makeILValue("i8*", keys);
  } else if (reader.path == CollectionAccessPath::Set) {
    const std::string items = context.newTemporary();
    context.emit(items + " = call i8* @zolv_collections_HashSet_items(i8* " + reader.value.value + ")");
    reader.value = makeILValue("i8*", items);
  }
  // The fast natives are used when the static type is exactly ArrayList. A source of unknown type
  // also has the ArrayList path, and so does a class that is a list by inheritance; they do not
  // match the name here and keep the general natives.
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(resolvedCollectionName(type, node.context, node.token));
  reader.fastArrayList = reader.path == CollectionAccessPath::ArrayList && row != nullptr &&
                         row->qualifiedName == "zolv.collections.ArrayList";
  return reader;
}

// The names that openLoop hands to closeLoop. The index is the value loaded at the loop head, so
// code in the body can use it directly without loading the slot again.
struct ComprehensionLoop {
  std::string slot;
  std::string index;
  std::string cond, body, step, end;
};

// Leaves the emission point inside the body block, so whatever the caller emits before closeLoop
// is the body. The count has to be computed before this call, because the head compares against it
// on each pass and must not compute it again. A count of 0 branches to the end label without
// entering the body.
ComprehensionLoop openLoop(ILGenContext &context, const std::string &count, std::string_view prefix) {
  ComprehensionLoop loop;
  loop.slot = context.newTemporary();
  context.emit(loop.slot + " = alloca i64");
  context.emit("store i64 0, i64* " + loop.slot);
  loop.cond = context.newLabel(std::string(prefix) + "cond_");
  loop.body = context.newLabel(std::string(prefix) + "body_");
  loop.step = context.newLabel(std::string(prefix) + "step_");
  loop.end = context.newLabel(std::string(prefix) + "end_");
  context.emit("br label %" + loop.cond);
  context.emitLabel(loop.cond);
  loop.index = context.newTemporary();
  context.emit(loop.index + " = load i64, i64* " + loop.slot);
  const std::string test = context.newTemporary();
  context.emit(test + " = icmp slt i64 " + loop.index + ", " + count);
  context.emit("br i1 " + test + ", label %" + loop.body + ", label %" + loop.end);
  context.emitLabel(loop.body);
  return loop;
}

// The body may have ended in another block than it began in, such as the skip block of a filter or
// the kept block of a batch. The branch to the step label leaves from whichever block is current,
// which is why the body must not end with a branch of its own.
void closeLoop(ILGenContext &context, const ComprehensionLoop &loop) {
  context.emit("br label %" + loop.step);
  context.emitLabel(loop.step);
  const std::string next = context.newTemporary();
  context.emit(next + " = add i64 " + loop.index + ", 1");
  context.emit("store i64 " + next + ", i64* " + loop.slot);
  context.emit("br label %" + loop.cond);
  context.emitLabel(loop.end);
}

// Runs `step` when the filter holds (always without a filter).
template <typename Step>
void filtered(ILGenContext &context, const std::shared_ptr<ExpressionNode> &filter, std::string_view prefix,
              std::string_view passLabel, Step step) {
  if (!filter) {
    step();
    return;
  }
  // The filter is lowered inside the loop body, after the variables are bound. When it is false
  // control goes to the skip label and none of the code emitted by step runs for that item. A
  // return inside the step function leaves just that function, so the branch that joins the two
  // paths is still emitted after it.
  const ILValue condition = context.requireBooleanCondition(filter->generateILValue(), filter->token);
  const std::string pass = context.newLabel(std::string(prefix) + std::string(passLabel));
  const std::string skip = context.newLabel(std::string(prefix) + "skip_");
  context.emit("br i1 " + condition.value + ", label %" + pass + ", label %" + skip);
  context.emitLabel(pass);
  step();
  context.emit("br label %" + skip);
  context.emitLabel(skip);
}

// Boxed items of a hashed map or set comprehension, gathered in a frame
// buffer and handed to the collection in groups: the native then asks for
// the index slots of a whole group at once. Used only where the items'
// keys never run script code nor fail (primitive values, and texts for a
// set), so storing later in groups is the same as storing one by one.
// A map comprehension with Int keys and values, and a set comprehension
// of Int elements, gather the numbers themselves (i64 slots): the map or
// set holds them without boxes.
struct ComprehensionBatch {
  // Counted in items, not in slots. A set with width 1 gets an array of 64 slots; a map with width
  // 2 gets 128, so a key and its value are always handed over together.
  static constexpr int kItems = 64;
  std::string buffer;         // alloca of kItems * width slots
  std::string count;          // alloca i64: items gathered since the last hand-over
  int width = 1;              // slots per item: 2 for a key and its value
  std::string slot = "i8*";   // the slot type: objects, or i64 numbers
  std::string arrayType() const { return "[" + std::to_string(kItems * width) + " x " + slot + "]"; }
};

// To be called before openLoop: the buffer and its counter have to outlive one pass, and the
// counter must be set to 0 once and not per item. The slot type has to match the native used
// later, i64 for the integer natives and i8* for the object ones.
ComprehensionBatch openBatch(ILGenContext &context, int width, std::string_view slot = "i8*") {
  ComprehensionBatch batch;
  batch.width = width;
  batch.slot = std::string(slot);
  batch.buffer = context.newTemporary();
  context.emit(batch.buffer + " = alloca " + batch.arrayType());
  batch.count = context.newTemporary();
  context.emit(batch.count + " = alloca i64");
  context.emit("store i64 0, i64* " + batch.count);
  return batch;
}

// The two zero indices turn the pointer to the whole array into a pointer to its first slot, which
// is the form the natives take.
std::string batchStart(ILGenContext &context, const ComprehensionBatch &batch) {
  const std::string first = context.newTemporary();
  context.emit(first + " = getelementptr inbounds " + batch.arrayType() + ", " + batch.arrayType() + "* " +
               batch.buffer + ", i64 0, i64 0");
  return first;
}

// Adds one item; a full buffer goes to `native` (collection, first slot, count).
void appendToBatch(ILGenContext &context, const ComprehensionBatch &batch, const std::vector<std::string> &objects,
                   const std::string &collection, const std::string &native, std::string_view prefix) {
  // The number of objects must equal the batch's width, as the position is worked out from it.
  // With width 2 and 5 items gathered, the base is 10, so the key goes into slot 10 and its value
  // into slot 11.
  const std::string gathered = context.newTemporary();
  context.emit(gathered + " = load i64, i64* " + batch.count);
  const std::string base = context.newTemporary();
  context.emit(base + " = mul i64 " + gathered + ", " + std::to_string(batch.width));
  for (std::size_t j = 0; j < objects.size(); ++j) {
    std::string position = base;
    if (j != 0) {
      position = context.newTemporary();
      context.emit(position + " = add i64 " + base + ", " + std::to_string(j));
    }
    const std::string slot = context.newTemporary();
    context.emit(slot + " = getelementptr inbounds " + batch.arrayType() + ", " + batch.arrayType() + "* " +
                 batch.buffer + ", i64 0, i64 " + position);
    context.emit("store " + batch.slot + " " + objects[j] + ", " + batch.slot + "* " + slot);
  }
  const std::string now = context.newTemporary();
  context.emit(now + " = add i64 " + gathered + ", 1");
  context.emit("store i64 " + now + ", i64* " + batch.count);
  // A test for equality is enough because the counter grows by one and is set back to 0 as soon as
  // it reaches 64. The next item therefore finds a free slot, and the last slot written lies
  // within the array.
  const std::string full = context.newTemporary();
  context.emit(full + " = icmp eq i64 " + now + ", " + std::to_string(ComprehensionBatch::kItems));
  const std::string flush = context.newLabel(std::string(prefix) + "flush_");
  const std::string kept = context.newLabel(std::string(prefix) + "kept_");
  context.emit("br i1 " + full + ", label %" + flush + ", label %" + kept);
  context.emitLabel(flush);
  const std::string first = batchStart(context, batch);
  context.emit("call void @" + native + "(i8* " + collection + ", " + batch.slot + "* " + first + ", i64 " +
               std::to_string(ComprehensionBatch::kItems) + ")");
  // Without this reset the next item would be stored behind the end of the buffer. After the call,
  // emission goes on in the kept block, whether or not the buffer was handed over.
  context.emit("store i64 0, i64* " + batch.count);
  context.emit("br label %" + kept);
  context.emitLabel(kept);
}

// Hands over what is left after the loop.
void flushBatch(ILGenContext &context, const ComprehensionBatch &batch, const std::string &collection,
                const std::string &native) {
  // The rest may be 0, for an empty source, a filter that rejected everything or an exact multiple
  // of 64, and the native is then called with a count of 0. With 130 items the loop hands over at
  // 64 and at 128 and 2 are left for this call. The counter is not reset here, so a caller that
  // goes on gathering must do it.
  const std::string left = context.newTemporary();
  context.emit(left + " = load i64, i64* " + batch.count);
  const std::string first = batchStart(context, batch);
  context.emit("call void @" + native + "(i8* " + collection + ", " + batch.slot + "* " + first + ", i64 " + left +
               ")");
}

// Binds the loop variables to the item at the loop's index.
void bindItem(ILGenContext &context, const SourceReader &reader, const std::string &index,
              std::vector<std::unique_ptr<ComprehensionVariableBinding>> &bindings,
              const std::vector<std::string> &irTypes, const std::string &sourceElementType) {
  // One name: the item itself, integers of an ArrayList through the fast
  // native (Ints of a list packed as Int read in place).
  if (bindings.size() == 1) {
    const std::string &irType = irTypes[0];
    // This avoids a box: the fast native returns an i64, so it is used when the variable is stored
    // as i64 and the list's elements are integers or characters. If either does not hold, the item
    // is read as an object below and assignBinding unboxes it as needed.
    if (!reader.buffered && reader.fastArrayList && irType == "i64" &&
        isIntegralOrCharTypeName(simpleTypeName(sourceElementType))) {
      const auto readByNative = [&] {
        const std::string value = context.newTemporary();
        context.emit(value + " = call i64 @zolv_collections_ArrayList_getIntFast(i8* " + reader.value.value +
                     ", i64 " + index + ")");
        return value;
      };
      // Int elements go through the packed read, which is given the native call as its
      // alternative. The other integer types call the native directly.
      const ILValue item = simpleTypeName(sourceElementType) == "Int"
                               ? emitPackedIntListRead(context, reader.value.value, index, readByNative)
                               : makeILValue("i64", readByNative());
      assignBinding(context, *bindings[0], item, irType);
      return;
    }
    // With one name over a map the item is the key, since the reader walks the key list.
    assignBinding(context, *bindings[0], reader.emitItem(context, index), irType);
    return;
  }
  // Several names: a map's key and value, or the elements of a tuple item.
  const ILValue item = reader.emitItem(context, index);
  for (std::size_t k = 0; k < bindings.size(); ++k) {
    std::string part = context.newTemporary();
    if (reader.path == CollectionAccessPath::Map) {
      // The first name takes the key as read from the key list, with no further call; the second
      // is looked up.
      if (k != 1) {
        part = item.value;
      } else {
        // The lookup goes to the map itself. The reader's value is the key list at this point and
        // cannot answer it.
        context.emit(part + " = call i8* @zolv_collections_Map_operator_index(i8* " + reader.original.value +
                     ", i8* " + item.value + ")");
      }
    } else {
      // The item must be a tuple here, and the name at position k takes its element k. The parts
      // are objects, so assignBinding unboxes them for primitive variables.
      context.emit(part + " = call i8* @zolv_collections_Tuple_operator_index(i8* " + item.value + ", i64 " +
                   std::to_string(k) + ")");
    }
    assignBinding(context, *bindings[k], makeILValue("i8*", part), irTypes[k]);
  }
}

// The children are the source, a string token holding the loop variable names, the element
// expression and an optional filter. The source is lowered first, the result is then prepared in
// one of three forms, and the loop binds, filters and appends. The form depends on the static
// types of source and element, so both are known before the loop opens.
ILValue lowerListOrSetComprehension(CallableExpressionNode &node, ILGenContext &context,
                                    const CollectionTypingServices &types) {
  const std::string &marker = node.token->text;
  const bool isSet = marker.find("set_comprehension") != std::string::npos;
  const bool sync = marker.rfind("__zolv_sync_", 0) == 0;
  const std::string kind = kindWordOf(marker);
  // Shape and operands.
  if (node.children.size() != 3 && node.children.size() != 4) {
    fail(node.token, "Invalid " + kind + " comprehension shape", CompilerException::SyntaxErrorKind);
  }
  const auto source = expressionAt(node, 0);
  const auto binding = std::dynamic_pointer_cast<ValueExpressionNode>(node.children[1]);
  const auto element = expressionAt(node, 2);
  const auto filter = expressionAt(node, 3);
  if (!source || !binding || !element) {
    fail(node.token, "Invalid " + kind + " comprehension", CompilerException::SyntaxErrorKind);
  }
  if (!binding->token || binding->token->type != TokenTypes::STRING || binding->token->text.empty()) {
    fail(node.token, "Invalid loop variable in " + kind + " comprehension", CompilerException::SyntaxErrorKind);
  }
  const std::vector<std::string> names = types.bindingNames(binding->token);
  ensureLoaded(node, isSet ? (sync ? "zolv.collections.HashSetSync" : "zolv.collections.HashSet")
                           : (sync ? "zolv.collections.ArrayListSync" : "zolv.collections.ArrayList"));
  // The source: a local kept as a primitive buffer is read in place,
  // anything else by its static type.
  std::string sourceType;
  SourceReader reader;
  const auto sourceName = std::dynamic_pointer_cast<ValueExpressionNode>(source);
  // A name that stands for a primitive buffer is not lowered as an expression; the lookup fills
  // reader.buffer and the loop reads from it. Its type is written as an ArrayList of the buffer's
  // element type, and with fastArrayList set the result can be stored as primitives just as for a
  // real ArrayList.
  if (sourceName && sourceName->token && sourceName->token->type == TokenTypes::IDENTIFIER &&
      lookupReadableBuffer(sourceName->token->text, reader.buffer)) {
    reader.buffered = true;
    reader.fastArrayList = true;
    sourceType = "zolv.collections.ArrayList<" + reader.buffer.elementTypeName + ">";
  } else {
    sourceType = types.expressionType(source);
    reader = readSource(node, context, source, sourceType,
                        std::string(isSet ? "Set" : "List") + " comprehension requires an object collection", kind);
  }
  const std::vector<std::string> elementTypes =
      types.elementTypes(node.context, binding->token, sourceType, names.size());
  std::string sourceElement = firstTypeArgumentOf(sourceType);
  // A string has no type argument, so the type of its items has to be named here.
  if (reader.path == CollectionAccessPath::String) sourceElement = "Char";
  // The loop variables.
  ILGenContext::ScopeGuard scope(context);
  // The source has been lowered above, outside this scope, so the loop variables are not yet bound
  // while it is evaluated. The bindings are declared after the scope guard and are therefore
  // destroyed before it.
  std::vector<std::unique_ptr<ComprehensionVariableBinding>> bindings;
  std::vector<std::string> irTypes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A name for which the typing service returned no type is treated as an object, so it is
    // stored as i8* and needs no unboxing.
    const std::string type = i < elementTypes.size() ? elementTypes[i] : std::string("Object");
    irTypes.push_back(bindingIrType(type));
    bindings.push_back(makeComprehensionVariableBinding(node.context, binding->token, i, type, irTypes.back()));
  }
  // The element's type.
  std::string elementType = types.expressionType(element);
  // The element is typed after the bindings have been made, because its expression may use the
  // loop variables.
  const std::string elementSimple = simpleTypeName(elementType);
  // Together with primitiveDouble this picks direct storage: the numbers are written into the
  // list's own memory without boxes. Sets are left out because they have to go through their add
  // natives, and other sources take the general path with a list that grows by add.
  const bool primitiveInt = !isSet && reader.fastArrayList &&
                            (elementSimple == "Boolean" || isIntegralOrCharTypeName(elementSimple));
  const bool primitiveDouble = !isSet && reader.fastArrayList && (elementSimple == "Float" || elementSimple == "Double");
  // The count.
  const std::string count = reader.emitCount(context);
  // The result.
  std::string result;
  std::string storage;
  std::string written;
  std::optional<ComprehensionBatch> batch;
  if (primitiveInt || primitiveDouble) {
    result = context.newTemporary();
    // The native has two results: it returns the data pointer and writes the list object through
    // this slot. The object can therefore be loaded only after the call.
    const std::string out = context.newTemporary();
    context.emit(out + " = alloca i8*");
    written = context.newTemporary();
    const ILValue name = makeStringConstantValue(elementSimple);
    const std::string data = context.newTemporary();
    context.emit(data + " = call i8* @" +
                 (sync ? "zolv_collections_ArrayListSync_newPrimitiveData" : "zolv_collections_ArrayList_newPrimitiveData") +
                 "(i64 " + count + ", i8* " + name.value + ", i8** " + out + ")");
    storage = emitBitcast(data, elementSimple);
    context.emit(result + " = load i8*, i8** " + out);
    // Counts the elements written, apart from the loop index, because a filter leaves gaps in the
    // index. For the items 1 to 5 with a filter for even numbers, the loop index is 1 and 3 at the
    // accepted items, while they are written to positions 0 and 1.
    context.emit(written + " = alloca i64");
    context.emit("store i64 0, i64* " + written);
  } else if (isSet) {
    if (elementType.empty()) elementType = "Object";
    const std::string className =
        std::string(sync ? "zolv.collections.HashSetSync<" : "zolv.collections.HashSet<") + elementType + ">";
    ensureLoaded(node, className);
    result = context.newTemporary();
    allocate(context, result, className);
    context.emit("call void @zolv_collections_HashSet_reserve(i8* " + result + ", i64 " + count + ")");
    // Int elements are gathered as numbers, other primitives and strings as boxes. A set of
    // another element type gets no batch and adds its elements one at a time, since hashing those
    // may run script code whose order would show.
    if (elementSimple == "Int") batch = openBatch(context, 1, "i64");
    else if (isPrimitiveScalarTypeName(elementSimple) || elementSimple == "String") batch = openBatch(context, 1);
  } else {
    result = context.newTemporary();
    const std::string prefix = sync ? "zolv_collections_ArrayListSync_" : "zolv_collections_ArrayList_";
    // The empty list is created by a native that matches the element type, so the list knows its
    // kind of element before the first add.
    if (elementSimple == "Int") {
      context.emit(result + " = call i8* @" + prefix + "intLiteral0()");
    } else if (isPrimitiveScalarTypeName(elementSimple)) {
      const ILValue name = makeStringConstantValue(elementSimple);
      context.emit(result + " = call i8* @" + prefix + "primitiveLiteral0(i8* " + name.value + ")");
    } else {
      context.emit(result + " = call i8* @" + prefix + "literal0()");
    }
    context.emit("call void @zolv_collections_ArrayList_reserve(i8* " + result + ", i64 " + count + ")");
  }
  // The loop and the item.
  const ComprehensionLoop loop = openLoop(context, count, "listcomp_");
  // Binding comes before the filter, which may read the loop variables.
  bindItem(context, reader, loop.index, bindings, irTypes, sourceElement);
  // Filter and append.
  filtered(context, filter, "listcomp_", "append_", [&] {
    const ILValue value = element->generateILValue();
    if (isSet) {
      if (batch && batch->slot == "i64") {
        if (value.type == "i64") {
          appendToBatch(context, *batch, {value.value}, result, "zolv_collections_HashSet_addIntsFast", "listcomp_");
          return;
        }
        // An Int that arrives as an object (it may be null) goes in on its
        // own, after the numbers gathered before it.
        flushBatch(context, *batch, result, "zolv_collections_HashSet_addIntsFast");
        // flushBatch leaves the counter as it is, so it is cleared here. Otherwise the numbers
        // just handed over would be passed to the set a second time by a later flush.
        context.emit("store i64 0, i64* " + batch->count);
      }
      const ILValue boxed = boxValue(context, node.token, value, elementType, unsupportedValue);
      if (batch && batch->slot == "i8*") {
        appendToBatch(context, *batch, {boxed.value}, result, "zolv_collections_HashSet_addAllFast", "listcomp_");
        return;
      }
      // Reached for sets without a batch, and for an Int that arrived as an object after the
      // gathered numbers have been handed over.
      context.emit("call void @zolv_collections_HashSet_add(i8* " + result + ", i8* " + boxed.value + ")");
      return;
    }
    if (primitiveInt || primitiveDouble) {
      // The storage takes raw values, so the IR type has to fit it: i1 for Boolean, i64 for
      // integers and characters, double for Float and Double. An element typed Int that is lowered
      // to an object ends compilation here, as there is no box in this form to hold it.
      const bool accepted = primitiveInt ? (value.type == "i1" && elementSimple == "Boolean") ||
                                               (value.type == "i64" && elementSimple != "Boolean")
                                         : value.type == "double";
      if (!accepted) {
        fail(node.token,
             primitiveInt ? "Primitive integer list comprehension result type mismatch"
                          : "Primitive floating list comprehension result type mismatch",
             CompilerException::TypeErrorKind);
      }
      const std::string position = context.newTemporary();
      const std::string next = context.newTemporary();
      context.emit(position + " = load i64, i64* " + written);
      // The store uses the position loaded before the counter is raised, so the first accepted
      // element lands at 0.
      emitPrimitiveStorageStore(storage, position, elementSimple, value, node.token);
      context.emit(next + " = add i64 " + position + ", 1");
      context.emit("store i64 " + next + ", i64* " + written);
      return;
    }
    const ILValue boxed = boxValue(context, node.token, value, elementType, unsupportedValue);
    context.emit("call void @zolv_collections_ArrayList_add(i8* " + result + ", i8* " + boxed.value + ")");
  });
  // Step, end and the commit of a primitive result.
  closeLoop(context, loop);
  // Stands after closeLoop, so it is emitted in the end block and runs once, also when the body
  // was not entered. The native has to be the one the batch was filled for, which the slot type
  // tells.
  if (batch)
    flushBatch(context, *batch, result,
               batch->slot == "i64" ? "zolv_collections_HashSet_addIntsFast" : "zolv_collections_HashSet_addAllFast");
  if (primitiveInt || primitiveDouble) {
    const std::string size = context.newTemporary();
    // The list learns its length from this call. It is given the number of elements written, not
    // the count that sized the storage: in the example with even numbers the storage has room for
    // 5 and the committed size is 2.
    context.emit(size + " = load i64, i64* " + written);
    context.emit("call void @zolv_collections_ArrayList_commitPrimitiveDataSizeFast(i8* " + result + ", i64 " + size +
                 ")");
  }
  return makeILValue("i8*", result);
}

// Linked-list, immutable-list and fixed-array comprehensions: a list
// comprehension converted into the requested collection.
ILValue lowerConvertedComprehension(CallableExpressionNode &node, ILGenContext &context,
                                    const CollectionTypingServices &types) {
  // The inner list comprehension does the looping, binding and filtering; this function just moves
  // the finished list into the requested class. Unlike a literal, the element type is read from
  // the typed inner call.
  const std::string &marker = node.token->text;
  const bool sync = marker.rfind("__zolv_sync_", 0) == 0;
  const bool linked = marker.find("linked_list") != std::string::npos;
  const bool immutable = marker.find("immutable_list") != std::string::npos;
  // Shape.
  if (!linked && node.children.size() != 3 && node.children.size() != 4) {
    // A linked list does not take this test. Its children are passed on unchanged, and the inner
    // list comprehension checks their number with its own message.
    fail(node.token,
         immutable ? "Invalid immutable list comprehension shape" : "Invalid fixed array comprehension shape",
         CompilerException::SyntaxErrorKind);
  }
  // The inner list comprehension.
  auto inner = innerCall(node, linked && sync ? "__zolv_sync_list_comprehension__" : "__zolv_list_comprehension__");
  // The inner list is synchronized just for a synchronized linked list. A synchronized fixed array
  // is filled from a plain list, which serves here as an intermediate and is not the result.
  const ILValue list = inner->generateILValue();
  // The target type.
  std::string element = firstTypeArgumentOf(types.expressionType(inner));
  if (element.empty()) element = "Object";
  std::string target;
  if (linked) {
    target = std::string(sync ? "zolv.collections.LinkedListSync<" : "zolv.collections.LinkedList<") + element + ">";
  } else if (immutable) {
    target = "zolv.collections.ImmutableList<" + element + ">";
  } else {
    target = std::string(sync ? "zolv.collections.ArraySync<" : "zolv.collections.Array<") + element + ">";
  }
  ensureLoaded(node, target);
  if (linked) {
    const std::string result = allocateNew(context, target);
    emitListCopyLoop(context, list.value, result, "linked_comp_");
    return makeILValue("i8*", result);
  }
  if (immutable) {
    const std::string result = allocateNew(context, target);
    context.emit("call void @zolv_collections_ImmutableList_ctor(i8* " + result + ", i8* " + list.value + ")");
    return makeILValue("i8*", result);
  }
  // The length is taken from the finished list and not from the source, because a filter may have
  // dropped items. Four accepted out of ten give an array of length 4 with no unused places.
  const std::string count = context.newTemporary();
  context.emit(count + " = call i64 @zolv_collections_ArrayList_size(i8* " + list.value + ")");
  const std::string result = allocateNew(context, target);
  context.emit("call void @zolv_collections_Array_ctor(i8* " + result + ", i64 " + count + ")");
  const ComprehensionLoop loop = openLoop(context, count, "arraycomp_");
  const std::string item = context.newTemporary();
  // The items come out of the list as objects and go into the array as they are, without another
  // box.
  context.emit(item + " = call i8* @zolv_collections_ArrayList_operator_index(i8* " + list.value + ", i64 " + loop.index +
               ")");
  context.emit("call void @zolv_collections_Array_operator_index_eq(i8* " + result + ", i64 " + loop.index + ", i8* " +
               item + ")");
  closeLoop(context, loop);
  return makeILValue("i8*", result);
}

// The children are the source, the key variable, the value variable, the key expression, the value
// expression and an optional filter. It follows the same course as the list comprehension, with
// bindItem, filtered and the batch doing the same work, but stores pairs.
ILValue lowerMapComprehension(CallableExpressionNode &node, ILGenContext &context,
                              const CollectionTypingServices &types) {
  // Shape and operands.
  if (node.children.size() != 5 && node.children.size() != 6) {
    fail(node.token, "Invalid map comprehension shape", CompilerException::SyntaxErrorKind);
  }
  const auto source = expressionAt(node, 0);
  const auto keyVariable = std::dynamic_pointer_cast<ValueExpressionNode>(node.children[1]);
  const auto valueVariable = std::dynamic_pointer_cast<ValueExpressionNode>(node.children[2]);
  const auto key = expressionAt(node, 3);
  const auto value = expressionAt(node, 4);
  const auto filter = expressionAt(node, 5);
  if (!source || !keyVariable || !valueVariable || !key || !value) {
    fail(node.token, "Invalid map comprehension", CompilerException::SyntaxErrorKind);
  }
  if (!keyVariable->token || keyVariable->token->type != TokenTypes::STRING || keyVariable->token->text.empty()) {
    fail(node.token, "Invalid key loop variable in map comprehension", CompilerException::SyntaxErrorKind);
  }
  // An empty value variable means that one name was given. That name is then bound to the whole
  // item, or to the key when the source is a map.
  const bool two = valueVariable->token && valueVariable->token->type == TokenTypes::STRING &&
                   !valueVariable->token->text.empty();
  ensureLoaded(node, "zolv.collections.Map");
  // The source, read by its static type.
  const std::string sourceType = types.expressionType(source);
  const SourceReader reader =
      readSource(node, context, source, sourceType, "Map comprehension requires an object collection", "map");
  const std::vector<std::string> elementTypes =
      types.elementTypes(node.context, keyVariable->token, sourceType, two ? 2 : 1);
  // The loop variables.
  ILGenContext::ScopeGuard scope(context);
  std::vector<std::unique_ptr<ComprehensionVariableBinding>> bindings;
  std::vector<std::string> irTypes;
  irTypes.push_back(bindingIrType(elementTypes[0]));
  bindings.push_back(makeComprehensionVariableBinding(node.context, keyVariable->token, 0, elementTypes[0], irTypes[0]));
  if (two) {
    const std::string valueType = elementTypes.size() > 1 ? elementTypes[1] : std::string("Object");
    irTypes.push_back(bindingIrType(valueType));
    // The position passed is 0 for both variables because each has a token of its own. A list
    // comprehension keeps its names in one token and passes the position within it.
    bindings.push_back(makeComprehensionVariableBinding(node.context, valueVariable->token, 0, valueType, irTypes[1]));
  }
  // The map.
  std::string keyType = types.expressionType(key);
  // Key and value are typed after the variables exist, since both expressions may use them. An
  // empty type is written as "Object" in the class name.
  std::string valueType = types.expressionType(value);
  const std::string className = mapKindForLiteral(node.token->text) + "<" + (keyType.empty() ? "Object" : keyType) +
                                ", " + (valueType.empty() ? "Object" : valueType) + ">";
  ensureLoaded(node, className);
  const std::string map = allocateNew(context, className);
  // Count and loop head. A hashed map takes room for one entry per
  // item at once, as a set comprehension does, instead of growing its table
  // step by step (a sorted map has no table to size).
  const std::string count = reader.emitCount(context);
  std::optional<ComprehensionBatch> batch;
  const bool intPairs = simpleTypeName(keyType) == "Int" && simpleTypeName(valueType) == "Int";
  // The native has to agree with the slot type: number pairs are gathered in i64 slots when both
  // key and value are Int, objects in i8* slots otherwise.
  const std::string batchNative = intPairs ? "zolv_collections_Map_putIntPairsFast" : "zolv_collections_Map_putPairsFast";
  // Matched by the start of the class name, so longer names that begin this way are included.
  // Other map classes get neither the reserve call nor a batch, and their entries are stored one
  // at a time.
  if (className.rfind("zolv.collections.HashMap", 0) == 0) {
    context.emit("call void @zolv_collections_Map_reserve(i8* " + map + ", i64 " + count + ")");
    if (intPairs) batch = openBatch(context, 2, "i64");
    else if (isPrimitiveScalarTypeName(simpleTypeName(keyType))) batch = openBatch(context, 2);
  }
  const ComprehensionLoop loop = openLoop(context, count, "mapcomp_");
  // The item.
  bindItem(context, reader, loop.index, bindings, irTypes, firstTypeArgumentOf(sourceType));
  // Filter and store.
  filtered(context, filter, "mapcomp_", "put_", [&] {
    // Key and value are both evaluated before either is boxed, and the key comes first, as in the
    // map literal.
    const ILValue keyValue = key->generateILValue();
    const ILValue valueValue = value->generateILValue();
    // The static types said Int, but the lowered values decide: both must be i64 for the pair to
    // go into number slots.
    if (batch && batch->slot == "i64" && keyValue.type == "i64" && valueValue.type == "i64") {
      appendToBatch(context, *batch, {keyValue.value, valueValue.value}, map, batchNative, "mapcomp_");
      return;
    }
    const ILValue k = boxValue(context, node.token, keyValue, keyType, unsupportedKey);
    const ILValue v = boxValue(context, node.token, valueValue, valueType, unsupportedValue);
    if (batch && batch->slot == "i8*") {
      appendToBatch(context, *batch, {k.value, v.value}, map, batchNative, "mapcomp_");
      return;
    }
    context.emit("call void @zolv_collections_Map_operator_index_eq(i8* " + map + ", i8* " + k.value + ", i8* " +
                 v.value + ")");
  });
  closeLoop(context, loop);
  // Hands over the pairs left in the buffer once the loop has ended. Without this call a source of
  // fewer than 64 items would give an empty map whenever a batch is in use.
  if (batch) flushBatch(context, *batch, map, batchNative);
  return makeILValue("i8*", map);
}

// ---- Slices and event emission --------------------------------------------------------------------

// Only the parser's identifier counts: a string literal of the same text is a bound.
bool isSliceMissing(const std::shared_ptr<ExpressionNode> &bound, std::string_view marker) {
  return sliceMissingMarkerOf(bound) == marker;
}

std::shared_ptr<ExpressionNode> integerLiteral(const CallableExpressionNode &node, const std::string &text) {
  auto token = std::make_shared<Token>(*node.token);
  token->type = TokenTypes::INT_VALUE;
  token->text = text;
  return makeValueNode(node.context, token);
}

// The children are the target, the start, the stop and an optional step. Omitted parts are
// replaced by literals, the target's static type then selects one of three natives, and the
// operands are lowered in source order before the call.
ILValue lowerSlice(CallableExpressionNode &node, ILGenContext &context, const CollectionTypingServices &types) {
  // Operands; an omitted bound is its placeholder.
  if (node.children.size() < 3 || node.children.size() > 4) {
    fail(node.token, "Invalid slice expression", CompilerException::SyntaxErrorKind);
  }
  const auto target = expressionAt(node, 0);
  if (!target) fail(node.token, "Slice target is required", CompilerException::SyntaxErrorKind);
  auto start = expressionAt(node, 1);
  auto stop = expressionAt(node, 2);
  auto step = node.children.size() == 4 ? expressionAt(node, 3) : integerLiteral(node, "1");
  // The flags tell an omitted bound from a written 0, which the substituted literal alone could
  // not do. x[:3] passes start 0 with flag 0 and stop 3 with flag 1; x[0:3] passes the same
  // numbers with both flags 1.
  bool hasStart = true;
  bool hasStop = true;
  if (isSliceMissing(start, "__zolv_slice_missing_start__")) {
    hasStart = false;
    start = integerLiteral(node, "0");
  }
  if (isSliceMissing(stop, "__zolv_slice_missing_stop__")) {
    hasStop = false;
    stop = integerLiteral(node, "0");
  }
  // No flag is kept for the step, because leaving it out means the same as writing 1.
  if (isSliceMissing(step, "__zolv_slice_missing_step__")) step = integerLiteral(node, "1");
  if (!start || !stop || !step) fail(node.token, "Invalid slice expression", CompilerException::SyntaxErrorKind);
  // Arrays, lists and strings.
  const std::string targetType = types.expressionType(target);
  std::string resolved = targetType.empty() ? std::string() : resolvedCollectionName(targetType, node.context, node.token);
  CollectionKind kind = builtinCollectionClassKind(resolved);
  // A class of the program extending ArrayList slices as that list does.
  if (kind != CollectionKind::Array && kind != CollectionKind::List && !targetType.empty() &&
      !arrayListAncestorOf(targetType, node.context, node.token).empty()) {
    kind = CollectionKind::List;
  }
  if (kind != CollectionKind::Array && kind != CollectionKind::List) {
    // What is left at this point must be a string. A target of unknown type has no kind and no
    // name that fits, so it fails here at compile time instead of being tried at run time.
    if (targetType != "String" && targetType != "zolv.String" && resolved != "zolv.String") {
      // A generic instance by its source-level name, not its generated one.
      const std::string shown = shownTypeName(targetType);
      fail(node.token, "Type '" + (shown.empty() ? std::string("<unknown>") : shown) + "' does not support slice syntax",
           CompilerException::TypeErrorKind);
    }
  }
  // After the check above, neither Array nor List can mean just a string.
  const bool text = kind != CollectionKind::Array && kind != CollectionKind::List;
  const ILValue object = coerceArgument(context, target->generateILValue(), "i8*", node.token, targetType, "slice", 0, "");
  const ILValue from = coerceArgument(context, start->generateILValue(), "i64", node.token, "Int", "slice", 1, "");
  const ILValue to = coerceArgument(context, stop->generateILValue(), "i64", node.token, "Int", "slice", 2, "");
  const ILValue by = coerceArgument(context, step->generateILValue(), "i64", node.token, "Int", "slice", 3, "");
  const std::string result = context.newTemporary();
  // The parenthesis stays open because the callers append the two flags in different forms: i1 for
  // the string native, i64 for the list and array natives.
  const std::string bounds = "(i8* " + object.value + ", i64 " + from.value + ", i64 " + to.value + ", i64 " + by.value;
  // The slice natives raise (a zero step): their trace names this line.
  emitUpdateCurrentCallSite(context, node.token);
  if (text) {
    // The native behind String._slice, which takes the two flags as Booleans.
    context.emit(result + " = call i8* @zolv_String__slice" + bounds + ", i1 zeroext " + (hasStart ? "1" : "0") +
                 ", i1 zeroext " + (hasStop ? "1" : "0") + ")");
    return makeILValue("i8*", result);
  }
  // A class derived from ArrayList was given the List kind above, so it uses the ArrayList native.
  const std::string native =
      kind == CollectionKind::Array ? "zolv_collections_Array_slice" : "zolv_collections_ArrayList_slice";
  // A null list or array raises at the slice (the native would give an empty list).
  NullReceiverGuard guard(context, object, node.token, NullMemberAccess::Call, targetType, "operator[]");
  // The call is emitted between opening and finishing the guard, so it stands on the path where
  // the object is not null. The guard's finish then provides the value that the rest of the code
  // uses.
  context.emit(result + " = call i8* @" + native + bounds + ", i64 " + (hasStart ? "1" : "0") + ", i64 " +
               (hasStop ? "1" : "0") + ")");
  return guard.finish(makeILValue("i8*", result));
}

ILValue lowerEventEmission(CallableExpressionNode &node, ILGenContext &context,
                           const CollectionTypingServices &types) {
  // Both operands are checked before either is lowered, so a malformed emission fails without
  // leaving half of its code behind.
  if (node.children.size() != 2 || !expressionAt(node, 0) || !expressionAt(node, 1)) {
    fail(node.token, "Invalid event emission", CompilerException::SyntaxErrorKind);
  }
  ILValue operands[2];
  for (std::size_t i = 0; i < 2; ++i) {
    const auto operand = expressionAt(node, i);
    const std::string type = types.expressionType(operand);
    // Coerced to objects in source order, since the native takes two object pointers. The
    // operand's static type is passed along for the conversion.
    operands[i] = coerceArgument(context, operand->generateILValue(), "i8*", node.token, "Object", "emit", i, type);
  }
  context.emit("call void @zolv_events_EventSupport_emitRaw(i8* " + operands[0].value + ", i8* " + operands[1].value +
               ")");
  // The result carries the void type, so an emission can stand as a statement but has no value to
  // use.
  return makeILValue("void", "");
}

// Set markers belong to this group because one function lowers both kinds and tells them apart by
// the marker text.
bool isListComprehensionMarker(std::string_view text) {
  return text == "__zolv_list_comprehension__" || text == "__zolv_sync_list_comprehension__" ||
         text == "__zolv_set_comprehension__" || text == "__zolv_sync_set_comprehension__";
}

// The markers whose result is first built as a list and then converted. A new marker added here
// also needs its target class in lowerConvertedComprehension, where a name that is neither linked
// nor immutable is taken for a fixed array.
bool isConvertedComprehensionMarker(std::string_view text) {
  return text == "__zolv_linked_list_comprehension__" || text == "__zolv_sync_linked_list_comprehension__" ||
         text == "__zolv_immutable_list_comprehension__" || text == "__zolv_fixed_array_comprehension__" ||
         text == "__zolv_sync_fixed_array_comprehension__";
}

} // namespace collection_literal_detail

namespace cold = collection_literal_detail;

// Replaces the whole set of services at once. A lowering that is already running keeps the copy it
// took from typing(). This has to run before the first collection marker is lowered.
void installCollectionTypingServices(const CollectionTypingServices &services) {
  std::lock_guard<std::mutex> lock(cold::servicesMutex);
  cold::installedServices = services;
}

std::string collectionExpressionType(const std::shared_ptr<ExpressionNode> &expression) {
  return cold::typing().expressionType(expression);
}

std::string primitiveStorageIRType(const std::string &typeName) {
  // The type arguments are cut before the package name is removed, and that order matters. For
  // "zolv.collections.ArrayList<zolv.Int>" it leaves "ArrayList", which is stored as an object;
  // cutting at the last dot first would leave "Int>".
  std::string name = typeName.substr(0, typeName.find('<'));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  if (name == "Double" || name == "Float") return "double";
  if (name == "Boolean") return "i1";
  static constexpr std::string_view integers[] = {"Char", "CodeUnit", "Int", "UInt", "Long",
                                                  "ULong", "Short", "UShort", "Byte", "SByte"};
  for (std::string_view integer : integers) {
    if (name == integer) return "i64";
  }
  // Names not listed above, the empty name included, are stored as object pointers. Float shares
  // double with Double, and the integer and character types share i64, so the IR type alone does
  // not give back the language type.
  return "i8*";
}

std::string mapKindForLiteral(std::string_view marker) {
  const CollectionTypingServices types = cold::typing();
  // A marker that is not a map marker gives an empty name. The map lowerings in this file are
  // reached after the same test in lowerCollectionMarkerCall, so they can append the type
  // arguments without checking for it.
  if (types.mapMarkerKind(marker) == 0) return {};
  return std::string(types.markerClassName(marker));
}

// Decides which natives read a value of this static type. Unknown types come first, then text,
// then the built-in classes by name, and last inheritance. None means the value cannot be
// iterated, which readSource turns into an error.
CollectionAccessPath collectionAccessPathOf(const std::string &type, const std::shared_ptr<Context> &context,
                                            const TokenPtr &token) {
  if (type.empty() || simpleTypeName(type) == "Object" || type == "### auto typed var ###") {
    // A value whose class is not known at compile time is read through the general ArrayList
    // natives.
    return CollectionAccessPath::ArrayList;
  }
  const std::string resolved = cold::resolvedCollectionName(type, context, token);
  if (cold::isTextType(type, resolved)) return CollectionAccessPath::String;
  const BuiltinCollectionClass *row = findBuiltinCollectionClass(resolved);
  // Tested ahead of the kinds below, so that ImmutableList gets its own natives whatever kind the
  // table lists it under.
  if (row != nullptr && row->qualifiedName == "zolv.collections.ImmutableList") {
    return CollectionAccessPath::ImmutableList;
  }
  switch (builtinCollectionClassKind(resolved)) {
    case CollectionKind::Array: return CollectionAccessPath::Array;
    case CollectionKind::Map: return CollectionAccessPath::Map;
    case CollectionKind::Set: return CollectionAccessPath::Set;
    case CollectionKind::Tuple: return CollectionAccessPath::Tuple;
    case CollectionKind::List: return CollectionAccessPath::ArrayList;
    default: break;
  }
  // A class that is a map or a list by inheritance.
  if (context) {
    try {
      // The map test comes before the list test, so a class that passes both would be read as a
      // map. A CompilerException from either test is swallowed and the function goes on to return
      // None.
      if (context->isAssignable("zolv.collections.Map", type)) return CollectionAccessPath::Map;
      if (context->isAssignable("zolv.collections.ArrayList", type)) return CollectionAccessPath::ArrayList;
    } catch (const CompilerException &) {
    }
  }
  return CollectionAccessPath::None;
}

// Returns false for a call that is not one of the markers and leaves result untouched, so the
// caller can go on to treat the node as something else. On true, result holds the lowered value,
// which is void for an event emission.
bool lowerCollectionMarkerCall(CallableExpressionNode &node, ILValue &result) {
  if (!node.token) return false;
  const std::string &text = node.token->text;
  // The prefix has seven characters, so a size of at least eight means that something follows it.
  // The rfind at position 0 is a test for the start of the text.
  if (text.size() < 8 || text.rfind("__zolv_", 0) != 0) return false;
  // A rough filter on the text, made before the services are fetched. Names that do not pass cost
  // neither the lock nor the copy, and they can be looked at even while no services are installed.
  const bool isMarker = text == "__zolv_emit_event__" || text == "__zolv_slice_expr__" ||
                        text.find("_literal__") != std::string::npos ||
                        text.find("_comprehension__") != std::string::npos;
  if (!isMarker) return false;
  const CollectionTypingServices types = cold::typing();
  ILGenContext &context = currentILGenContext();
  if (text == "__zolv_emit_event__") {
    result = cold::lowerEventEmission(node, context, types);
  } else if (text == "__zolv_slice_expr__") {
    result = cold::lowerSlice(node, context, types);
  } else if (types.mapMarkerKind(text) != 0 && text.find("_literal__") != std::string::npos) {
    // Map literals are recognised through the typing services and not by a fixed marker text, so a
    // map kind known to the services needs no new branch here. The text has to say literal,
    // because the same services also recognise the map comprehensions.
    result = cold::lowerMapLiteral(node, context, types);
  } else if (text == "__zolv_fixed_array_literal__" || text == "__zolv_sync_fixed_array_literal__") {
    result = cold::lowerFixedArrayLiteral(node, context, types);
  } else if (text == "__zolv_linked_list_literal__" || text == "__zolv_sync_linked_list_literal__") {
    result = cold::lowerLinkedListLiteral(node, context, types);
  } else if (text == "__zolv_list_literal__" || text == "__zolv_sync_list_literal__") {
    result = cold::lowerListLiteral(node, context, types);
  } else if (text == "__zolv_immutable_list_literal__") {
    result = cold::lowerImmutableListLiteral(node, context, types);
  } else if (cold::isListComprehensionMarker(text)) {
    result = cold::lowerListOrSetComprehension(node, context, types);
  } else if (cold::isConvertedComprehensionMarker(text)) {
    result = cold::lowerConvertedComprehension(node, context, types);
  } else if (types.mapMarkerKind(text) != 0) {
    // The literal form of a map marker was taken further up, so what arrives here is a map
    // comprehension.
    result = cold::lowerMapComprehension(node, context, types);
  } else if (text == "__zolv_tuple_literal__") {
    result = cold::lowerTupleLiteral(node, context, types);
  } else if (text == "__zolv_set_literal__" || text == "__zolv_sync_set_literal__") {
    result = cold::lowerSetLiteral(node, context, types);
  } else {
    // A name can pass the rough filter and still match no marker; it is then reported as not
    // handled, with no IR emitted for it.
    return false;
  }
  return true;
}

} // namespace zolv::compiler
