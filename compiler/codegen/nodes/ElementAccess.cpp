/*
 * Writes the IR text for reading array elements, finishing list materialisation, and converting
 * map keys and values; the C++ runs at compile time, while the tests and branches it emits run in
 * the generated program. An inline array read goes from rawElementIRType through
 * emitArrayBoundsTest, which calls emitArrayRawBuffer when no buffer is recorded, to a load;
 * emitArrayWithoutBufferBranch and emitArrayAccessFailure serve the failing side. For map keys,
 * keyOfDeclaredType works on unboxed numbers and so belongs before boxMapKey. The shared state is
 * the ILGenContext: emitted text goes into its current block, so the order of calls is the order
 * of the generated instructions.
 */
#include "compiler/codegen/nodes/ElementAccess.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/PackedListLayout.h"
#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/ValueBoxing.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/nodes/ExpressionNode.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/sources/ClassLoader.h"

namespace zolv::compiler {

// The result also sets the stride of the address arithmetic: an Int at position 3 lies 12 bytes
// into the buffer, a Double 24. Storage can be narrower than the register type, so a Boolean takes
// a whole i8 here and becomes an i1 only after its load.
std::string rawElementIRType(std::string_view elementTypeName) {
  const std::string_view name = elementTypeName;
  if (name == "Byte" || name == "SByte" || name == "Boolean") return "i8";
  if (name == "Short" || name == "UShort" || name == "CodeUnit") return "i16";
  if (name == "Char" || name == "Int" || name == "UInt") return "i32";
  if (name == "Long" || name == "ULong") return "i64";
  if (name == "Float") return "float";
  if (name == "Double") return "double";
  return {};
}

// Emits a chain of tests, each in its own block, and sends a failed one to the native block. The
// order matters, because a test makes the loads of the next block valid: address, then object tag,
// then storage kind, then the storage's own fields. On return the current block is the end block,
// where data and size are ready for use.
ArrayRawBuffer emitArrayRawBuffer(ILGenContext &context, const std::string &array) {
  namespace packed_layout = zolv::packed_list_layout;
  const auto temporary = [&](const std::string &text) {
    const std::string name = context.newTemporary();
    context.emit(name + " = " + text);
    return name;
  };
  // The offset counts bytes, since the address is computed over i8, and the pointer is cast to the
  // field's type only afterwards.
  const auto fieldLoad = [&](const std::string &base, std::uint64_t offset, const std::string &type) {
    const std::string address = temporary("getelementptr inbounds i8, i8* " + base + ", i64 " + std::to_string(offset));
    const std::string typed = temporary("bitcast i8* " + address + " to " + type + "*");
    return temporary("load " + type + ", " + type + "* " + typed);
  };
  const std::string objectLabel = context.newLabel("array_raw_object");
  const std::string storageLabel = context.newLabel("array_raw_storage");
  const std::string formLabel = context.newLabel("array_raw_form");
  const std::string inlineLabel = context.newLabel("array_raw_inline");
  const std::string nativeLabel = context.newLabel("array_raw_native");
  const std::string endLabel = context.newLabel("array_raw_end");
  // An aligned address above the raw values that carries the object tag.
  const std::string candidate = emitObjectAddressTest(context, array);
  context.emit("br i1 " + candidate + ", label %" + objectLabel + ", label %" + nativeLabel);
  context.emitLabel(objectLabel);
  // Loaded only once the address test has passed; before that the value may not point at an object
  // at all.
  const std::string tag = fieldLoad(array, 0, "i32");
  // The tag is printed as a signed 32-bit number, so a constant with its top bit set appears
  // negative; the equality test compares the same bits either way.
  const std::string tagged =
      temporary("icmp eq i32 " + tag + ", " + std::to_string(static_cast<std::int32_t>(packed_layout::kObjectTag)));
  context.emit("br i1 " + tagged + ", label %" + storageLabel + ", label %" + nativeLabel);
  // Its array storage (in the storage word under its kind: of a box the
  // word is the payload, of a list its list storage), unsynchronised, of
  // primitives.
  context.emitLabel(storageLabel);
  const std::string storageKind = fieldLoad(array, packed_layout::kObjectStorageKindOffset, "i8");
  const std::string present =
      temporary("icmp eq i8 " + storageKind + ", " + std::to_string(packed_layout::kArrayStorageKind));
  context.emit("br i1 " + present + ", label %" + formLabel + ", label %" + nativeLabel);
  context.emitLabel(formLabel);
  // This word is followed as a pointer to array storage only after the kind byte has said that it
  // is one.
  const std::string storage = fieldLoad(array, packed_layout::kObjectArrayStorageOffset, "i8*");
  const std::string synchronised = fieldLoad(storage, packed_layout::kArrayStorageSynchronisedOffset, "i8");
  const std::string plain = temporary("icmp eq i8 " + synchronised + ", 0");
  const std::string kind = fieldLoad(storage, packed_layout::kArrayStorageElementKindOffset, "i8");
  // One unsigned comparison accepts all scalar kinds, which relies on their numbers lying below
  // kArrayValueElementKind. A scalar kind numbered above it would go to the natives.
  const std::string scalar =
      temporary("icmp ult i8 " + kind + ", " + std::to_string(static_cast<int>(packed_layout::kArrayValueElementKind)));
  // Both conditions are needed for a direct read: a synchronised storage goes to the natives even
  // when its elements are scalars.
  const std::string readable = temporary("and i1 " + plain + ", " + scalar);
  context.emit("br i1 " + readable + ", label %" + inlineLabel + ", label %" + nativeLabel);
  // The scalar buffer where it lies.
  context.emitLabel(inlineLabel);
  const std::string inlineData = fieldLoad(storage, packed_layout::kArrayStorageDataOffset, "i8*");
  const std::string inlineSize = fieldLoad(storage, packed_layout::kArrayStorageCountOffset, "i64");
  context.emit("br label %" + endLabel);
  // Anything else: the natives decide.
  context.emitLabel(nativeLabel);
  // Data and size are both asked for here, because the end block needs a value for each from
  // either predecessor.
  const std::string nativeData = temporary("call i8* @zolv_collections_Array_rawDataPtr(i8* " + array + ")");
  const std::string nativeSize = temporary("call i64 @zolv_collections_Array_rawSize(i8* " + array + ")");
  context.emit("br label %" + endLabel);
  context.emitLabel(endLabel);
  ArrayRawBuffer buffer;
  // The two phis must stay the first instructions of the end block and follow each other directly.
  // The inline and native blocks open no further labels, so their own labels are the right
  // predecessors.
  buffer.data = temporary("phi i8* [" + inlineData + ", %" + inlineLabel + "], [" + nativeData + ", %" + nativeLabel +
                          "]");
  buffer.size = temporary("phi i64 [" + inlineSize + ", %" + inlineLabel + "], [" + nativeSize + ", %" + nativeLabel +
                          "]");
  return buffer;
}

// Emits straight-line tests and no branch of its own; the caller branches on inRange. With size 5,
// index -2 gives position 3 and passes, while index -7 gives position -2 and fails the test
// against zero. The position must not be used for an access before inRange has been tested.
ArrayBoundsTest emitArrayBoundsTest(ILGenContext &context, const std::string &array, const std::string &index,
                                    bool indexKnownNonNegative, const ArrayFastPathInfo *cached) {
  ArrayBoundsTest test;
  std::string size;
  if (cached != nullptr) {
    // A recorded buffer is taken as it stands: nothing is fetched, and the null test at the end is
    // left out too.
    test.data = cached->dataPointer;
    size = cached->lengthValue;
  } else {
    const ArrayRawBuffer buffer = emitArrayRawBuffer(context, array);
    test.data = buffer.data;
    size = buffer.size;
  }
  test.size = size;
  // A negative index counts from the end.
  test.position = index;
  std::string nonNegative;
  if (!indexKnownNonNegative) {
    // The sum is computed for non-negative indexes as well; the select then drops it, which avoids
    // a branch.
    const std::string fromEnd = context.newTemporary();
    context.emit(fromEnd + " = add i64 " + size + ", " + index);
    const std::string negative = context.newTemporary();
    context.emit(negative + " = icmp slt i64 " + index + ", 0");
    test.position = context.newTemporary();
    context.emit(test.position + " = select i1 " + negative + ", i64 " + fromEnd + ", i64 " + index);
    nonNegative = context.newTemporary();
    context.emit(nonNegative + " = icmp sge i64 " + test.position + ", 0");
  }
  // Below the size; a known non-negative index is compared unsigned, since
  // arithmetic that wrapped may have made it negative after all.
  const std::string below = context.newTemporary();
  // Under the unsigned comparison an index of -1 reads as the largest 64-bit value and fails
  // against any size that is not negative. The signed comparison would accept it, which is why the
  // other path also needs its test against zero.
  context.emit(below + " = icmp " + (indexKnownNonNegative ? "ult" : "slt") + " i64 " + test.position + ", " + size);
  test.inRange = below;
  if (!indexKnownNonNegative) {
    test.inRange = context.newTemporary();
    context.emit(test.inRange + " = and i1 " + nonNegative + ", " + below);
  }
  // A fetched buffer may be null (no raw storage, or no array).
  if (cached == nullptr) {
    const std::string present = context.newTemporary();
    context.emit(present + " = icmp ne i8* " + test.data + ", null");
    const std::string both = context.newTemporary();
    context.emit(both + " = and i1 " + present + ", " + test.inRange);
    test.inRange = both;
  }
  return test;
}

// Ends the current block, so the caller must open a label next. With data null and the array
// present it goes to general; a null array, or an array with data whose index was out of range,
// goes to raise.
void emitArrayWithoutBufferBranch(ILGenContext &context, const std::string &array, const std::string &data,
                                  const std::string &general, const std::string &raise) {
  const std::string lacking = context.newTemporary();
  context.emit(lacking + " = icmp eq i8* " + data + ", null");
  const std::string held = context.newTemporary();
  context.emit(held + " = icmp ne i8* " + array + ", null");
  const std::string both = context.newTemporary();
  context.emit(both + " = and i1 " + lacking + ", " + held);
  context.emit("br i1 " + both + ", label %" + general + ", label %" + raise);
}

// Leaves the current block closed on either path, so the caller must emit a label before anything
// else. The index is reported as the program wrote it: -7 on an array of 5 is named as -7, not as
// the computed position -2.
void emitArrayAccessFailure(ILGenContext &context, const std::string &array, const std::string &index,
                            const std::string &size, const std::string &nullMessage) {
  if (!nullMessage.empty()) {
    const std::string isNull = context.newTemporary();
    context.emit(isNull + " = icmp eq i8* " + array + ", null");
    const std::string nullLabel = context.newLabel("array_null");
    const std::string indexLabel = context.newLabel("array_index_out");
    context.emit("br i1 " + isNull + ", label %" + nullLabel + ", label %" + indexLabel);
    context.emitLabel(nullLabel);
    const ILValue type = context.stringConstant("NullException");
    const ILValue message = context.stringConstant(nullMessage);
    // The call is an ordinary instruction and does not end the block; the branch to the error
    // handler after it does.
    context.emit("call void @Zolv_raise(i8* " + type.value + ", i8* " + message.value + ")");
    context.emitBranchToErrorHandler();
    context.emitLabel(indexLabel);
  }
  context.emit("call void @Zolv_raiseIndexOutOfBounds(i64 " + index + ", i64 " + size + ")");
  context.emitBranchToErrorHandler();
}

// Builds three main blocks: ok loads and widens the element, out-of-bounds reads through the
// natives or raises, and end continues with the result. The current block on return is end. The
// array must be an i8* and the index an i64, because both are written into the IR without
// conversion.
FastIndexResult emitArrayFastIndex(const ArrayFastIndexRequest &request, std::string_view elementTypeName) {
  FastIndexResult result;
  // No raw storage: the caller's general read.
  const std::string storage = rawElementIRType(elementTypeName);
  // Leaves before any IR is written, so the caller can emit its general read as if nothing had
  // been tried.
  if (storage.empty()) return result;
  ILGenContext &context = request.ilContext != nullptr ? *request.ilContext : currentILGenContext();
  // The recorded buffer, else the data and size fetched here; the
  //       bounds test.
  const bool cached = request.hasCachedArray && request.cachedArray.elementTypeName == elementTypeName &&
                      request.cachedArray.elementIrType == storage;
  const ArrayBoundsTest bounds = emitArrayBoundsTest(context, request.array.value, request.index.value,
                                                     request.indexKnownNonNegative,
                                                     cached ? &request.cachedArray : nullptr);
  const std::string &data = bounds.data;
  const std::string &position = bounds.position;
  const std::string &inRange = bounds.inRange;
  const std::string okLabel = context.newLabel("array_fast_ok");
  const std::string outOfBoundsLabel = context.newLabel("array_fast_oob");
  const std::string endLabel = context.newLabel("array_fast_end");
  context.emit("br i1 " + inRange + ", label %" + okLabel + ", label %" + outOfBoundsLabel);
  context.emitLabel(okLabel);
  // The element.
  const std::string typed = context.newTemporary();
  context.emit(typed + " = bitcast i8* " + data + " to " + storage + "*");
  const std::string address = context.newTemporary();
  // The position is used here, not the written index, so an index from the end has already been
  // resolved.
  context.emit(address + " = getelementptr inbounds " + storage + ", " + storage + "* " + typed + ", i64 " + position);
  const std::string loaded = context.newTemporary();
  context.emit(loaded + " = load " + storage + ", " + storage + "* " + address + kArrayElementTag);
  // Widened to its register type.
  ILValue value;
  if (elementTypeName == "Boolean") {
    // Any non-zero byte counts as true.
    const std::string widened = context.newTemporary();
    context.emit(widened + " = icmp ne i8 " + loaded + ", 0");
    value = makeILValue("i1", widened);
  } else if (elementTypeName == "Float") {
    const std::string widened = context.newTemporary();
    context.emit(widened + " = fpext float " + loaded + " to double");
    value = makeILValue("double", widened);
  } else if (elementTypeName == "Double") {
    value = makeILValue("double", loaded);
  } else if (storage != "i64") {
    // The sign decides how the upper bits are filled: the byte 0xC8 becomes 200 as a Byte but -56
    // as an SByte. Short, Int and SByte are the sign-extended ones.
    const bool unsignedElement = elementTypeName == "Byte" || elementTypeName == "UShort" || elementTypeName == "UInt" ||
                                 elementTypeName == "CodeUnit" || elementTypeName == "Char";
    const std::string widened = context.newTemporary();
    context.emit(widened + " = " + (unsignedElement ? "zext " : "sext ") + storage + " " + loaded + " to i64");
    value = makeILValue("i64", widened);
  } else {
    // A Long or ULong already fills the register, so its 64 bits pass on unchanged.
    value = makeILValue("i64", loaded);
  }
  // The out-of-bounds block: an array without an inline buffer is
  //         read by the natives, anything else raises.
  context.emit("br label %" + endLabel);
  context.emitLabel(outOfBoundsLabel);
  ILValue general;
  // Stays empty when no natives' read is emitted, and serves below as the sign that the end block
  // has a single predecessor.
  std::string generalBlock;
  // A recorded array gets this path only if its record says that it may lack a buffer; otherwise a
  // failed test leads straight to the raise.
  if (request.generalRead && (!cached || request.cachedArray.mayLackBuffer)) {
    const std::string generalLabel = context.newLabel("array_fast_general");
    const std::string raiseLabel = context.newLabel("array_fast_raise");
    emitArrayWithoutBufferBranch(context, request.array.value, data, generalLabel, raiseLabel);
    context.emitLabel(generalLabel);
    general = request.generalRead();
    // A raise of the natives leaves here, with the locals as they are.
    emitPendingErrorCheck(context);
    // The label is taken only now, because the read and the error check may have opened further
    // blocks, and the phi must name the block that really branches to the end.
    generalBlock = context.currentBlockLabel();
    context.emit("br label %" + endLabel);
    context.emitLabel(raiseLabel);
  }
  // Recorded only on the failing path, so an access within range does not pay for it.
  emitUpdateCurrentCallSite(context, request.node != nullptr ? request.node->token : TokenPtr());
  // NullException for a null array, else IndexException naming the index as
  // written and the size.
  emitArrayAccessFailure(context, request.array.value, request.index.value, bounds.size, request.nullMessage);
  // END is reached from the ok block and the natives' read.
  context.emitLabel(endLabel);
  result.value = value;
  if (!generalBlock.empty()) {
    // A phi needs one type for all its inputs, so a natives' read that yields another type, such
    // as i8* against an inline i64, stops the compilation here.
    if (general.type != value.type)
      throw CompilerException(request.node != nullptr ? request.node->token : TokenPtr(),
                              "Invalid array element read type", CompilerException::TypeErrorKind);
    const std::string joined = context.newTemporary();
    // The ok block opened no further label after its own, so okLabel is still the block that the
    // inline value comes from.
    context.emit(joined + " = phi " + value.type + " [" + value.value + ", %" + okLabel + "], [" + general.value +
                 ", %" + generalBlock + "]");
    result.value = makeILValue(value.type, joined);
  }
  result.handled = true;
  return result;
}

// Emits no bounds test, so the caller must ensure that the index is valid in both buffers. Both
// pointers must already have the element's pointer type, and the value moves in its storage type,
// without widening.
void emitIndexedElementAccess(ILGenContext &context, const PrimitiveBufferInfo &source,
                              const std::string &destinationData, const std::string &index) {
  const std::string &type = source.elementIrType;
  const std::string sourceAddress = context.newTemporary();
  const std::string destinationAddress = context.newTemporary();
  const std::string loaded = context.newTemporary();
  context.emit(sourceAddress + " = getelementptr " + type + ", " + type + "* " + source.dataPointer + ", i64 " + index);
  context.emit(loaded + " = load " + type + ", " + type + "* " + sourceAddress);
  context.emit(destinationAddress + " = getelementptr " + type + ", " + type + "* " + destinationData + ", i64 " +
               index);
  context.emit("store " + type + " " + loaded + ", " + type + "* " + destinationAddress);
}

// Must be called with the materialising path as the current block. When there is a slot, the path
// that skips materialisation must branch from valueBeforeLabel to endLabel, or the phi would name
// a block that is not a predecessor.
ILValue emitMaterializedListJoin(const MaterializedListJoin &join, const std::string &materialized) {
  ILGenContext &context = join.ilContext != nullptr ? *join.ilContext : currentILGenContext();
  // Without a slot there are no paths to join: the materialised list is the result, and endLabel
  // is not emitted.
  if (join.storagePointer.empty()) {
    context.forgetPrimitiveBuffer(join.variableName);
    return makeILValue("i8*", materialized);
  }
  context.emit("store i8* " + materialized + ", i8** " + join.storagePointer);
  // Read before the branch, because materialisation may have ended in a different block from the
  // one it began in.
  const std::string from = context.currentBlockLabel();
  context.emit("br label %" + join.endLabel);
  context.emitLabel(join.endLabel);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi i8* [" + join.valueBefore + ", %" + join.valueBeforeLabel + "], [" + materialized +
               ", %" + from + "]");
  // The record described the buffer used before materialisation; if it stayed, later accesses
  // could still go to that buffer instead of the list.
  context.forgetPrimitiveBuffer(join.variableName);
  return makeILValue("i8*", joined);
}

// For children a, i, j the loop builds a[i] and then (a[i])[j], and only the outermost node is
// asked for its value. The node's first child is not read; base stands in its place. With fewer
// than two children base is lowered as it is. The given node itself stays unchanged.
ILValue lowerNestedIndexChain(std::shared_ptr<AbstractNode> base, const OperatorExpressionNode &node) {
  for (std::size_t i = 1; node.children.size() >= 2 && i < node.children.size(); ++i) {
    // The new nodes share the token of the original, so errors raised on them point to the same
    // place in the source.
    auto nested = std::make_shared<OperatorExpressionNode>(node.context, node.token);
    nested->children.push_back(base);
    nested->children.push_back(node.children[i]);
    base = nested;
  }
  if (auto expression = std::dynamic_pointer_cast<ExpressionNode>(base)) return expression->generateILValue();
  throw CompilerException(node.token, "Invalid nested index access", CompilerException::TypeErrorKind);
}

namespace element_access_detail {

// The check is on the IR type that boxing hands back: anything but i8* is a compile error at the
// node's token, with the message telling keys from values.
ILValue boxChecked(const AbstractNode &node, const ILValue &value, std::string_view typeName,
                   const char *message) {
  const ILValue boxed = emitBoxPrimitive(currentILGenContext(), value, typeName);
  if (boxed.type != "i8*") throw CompilerException(node.token, message, CompilerException::TypeErrorKind);
  return boxed;
}

} // namespace element_access_detail

ILValue boxMapKey(const AbstractNode &node, const ILValue &key, std::string_view keyTypeName) {
  return element_access_detail::boxChecked(node, key, keyTypeName, "Invalid map key type");
}

ILValue keyOfDeclaredType(const AbstractNode &node, const ILValue &key, std::string &keyType,
                          const std::string &declaredKeyType) {
  return keyOfDeclaredType(node.context, node.token, key, keyType, declaredKeyType);
}

// Compares simple names, and answers false for equal types, for a type that is not a number, and
// when there is no context to ask. The last test puts the declared type first, as the target of
// the assignment.
bool numberKeyConvertsTo(const std::shared_ptr<Context> &context, const std::string &declaredKeyType,
                         const std::string &givenKeyType) {
  const std::string declared = simpleTypeName(declaredKeyType);
  const std::string given = simpleTypeName(givenKeyType);
  return declared != given && isNumericPrimitiveTypeName(declared) && isNumericPrimitiveTypeName(given) && context &&
         context->isAssignable(declared, given);
}

// Must run before boxing, since an i8* key is returned untouched. keyType is both input and
// output: an Int key for a HashSet<Double> comes back converted with keyType set to Double, and
// boxing must use that new name.
ILValue keyOfDeclaredType(const std::shared_ptr<Context> &context, const TokenPtr &token, const ILValue &key,
                          std::string &keyType, const std::string &declaredKeyType) {
  if (key.type == "i8*" || !numberKeyConvertsTo(context, declaredKeyType, keyType)) return key;
  const std::string declared = simpleTypeName(declaredKeyType);
  const std::string given = simpleTypeName(keyType);
  const ILValue converted =
      coerceArgument(currentILGenContext(), key, irTypeOf(declared), token, declared, "operator[]", 0, given);
  // Changed only after the conversion, so a coercion that throws leaves the caller's type name as
  // it was.
  keyType = declared;
  return converted;
}

ILValue boxMapGetKey(const AbstractNode &node, const ILValue &key, std::string_view keyTypeName) {
  return boxMapKey(node, key, keyTypeName);
}

ILValue boxMapValue(const AbstractNode &node, const ILValue &value, std::string_view valueTypeName) {
  return element_access_detail::boxChecked(node, value, valueTypeName, "Invalid map value type");
}

// Tries the cases in order: Boolean by name, then the number registers, then objects that need a
// class test. The request's node must be set, because it is dereferenced at once.
ILValue emitMapGetWithCast(const MapCastRequest &request, const ILValue &found) {
  ILGenContext &context = currentILGenContext();
  const AbstractNode &node = *request.node;
  const std::string simple = simpleTypeName(request.valueTypeName);
  // A Boolean's payload, read directly.
  if (simple == "Boolean") {
    const ILValue field = context.stringConstant("_value");
    const std::string value = context.newTemporary();
    context.emit(value + " = call i1 @Zolv_getField_i1(i8* " + found.value + ", i8* " + field.value + ")");
    return makeILValue("i1", value);
  }
  // Numbers.
  if (request.valueIRType == "i64") return emitConversionToInt64(found);
  if (request.valueIRType == "double") return emitConversionToDouble(found, "");
  // An object of the value's class, or null.
  if (request.valueIRType == "i8*" && simple != "Object") {
    std::string className;
    // The class name is resolved in the node's context when there is one; if that gives nothing,
    // the declared name is tested as written.
    if (node.context) className = ClassLoader::instantiateTypeName(request.valueTypeName, node.context, node.token);
    if (className.empty()) className = request.valueTypeName;
    const ILValue classConstant = context.stringConstant(className);
    const std::string instance = context.newTemporary();
    context.emit(instance + " = call i1 @Zolv_isInstanceOf(i8* " + found.value + ", i8* " + classConstant.value + ")");
    const std::string isNull = context.newTemporary();
    context.emit(isNull + " = icmp eq i8* " + found.value + ", null");
    const std::string passes = context.newTemporary();
    // The or lets null through whatever the class test answers for it.
    context.emit(passes + " = or i1 " + isNull + ", " + instance);
    const std::string okLabel = context.newLabel("map_get_cast_ok");
    const std::string failLabel = context.newLabel("map_get_cast_fail");
    context.emit("br i1 " + passes + ", label %" + okLabel + ", label %" + failLabel);
    context.emitLabel(failLabel);
    emitUpdateCurrentCallSite(context, node.token);
    const ILValue errorType = context.stringConstant("TypeError");
    const ILValue message = context.stringConstant("Cannot cast map value to " + request.valueTypeName);
    context.emit("call void @Zolv_raise(i8* " + errorType.value + ", i8* " + message.value + ")");
    // Both paths meet in the ok block without a phi, because the found object is the same value on
    // either.
    context.emit("br label %" + okLabel);
    context.emitLabel(okLabel);
  }
  // Reached by objects that went through the class test, by values declared as Object, which need
  // none, and by the remaining IR types.
  return coerceArgument(context, found, request.valueIRType, node.token, request.valueTypeName, request.methodName, 0,
                        "");
}

} // namespace zolv::compiler
