// Inline list algorithms on primitive buffers and the one materialiser that
// turns a buffer into its list object.
#include "compiler/codegen/expressions/PrimitiveLists.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/NumericConversions.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/context/TypeNameGrammar.h"
#include "compiler/base/CompilerException.h"

#include <cstdint>
#include <string_view>

namespace zolv::compiler {

namespace primitive_list_detail {

// Gives the literal that stands for the missing element in the phi of emitPrimitiveListElement
// when the index was out of range. It must be spelled for the logical type, since LLVM takes
// neither "0" for a double nor "0.0" for an i64. It goes by the widened type, so "i64" and any
// other integer type share "0".
std::string zeroOf(const std::string &logicalType) {
  if (logicalType == "double") return "0.0";
  if (logicalType == "i1") return "false";
  return "0";
}

// The list class's simple name: cut at '<' and "__T_", the part after the
// last '.'.
std::string listClassSimpleName(const std::string &type) {
  // The cut at '<' comes before the search for the last dot, because generic arguments can hold
  // dots of their own: "a.ArrayList<b.Item>" becomes "a.ArrayList" and then "ArrayList". Searching
  // first would give "Item>". When a marker is absent, find returns npos and substr keeps the
  // whole string.
  std::string name = type.substr(0, type.find('<'));
  name = name.substr(0, name.find("__T_"));
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// One element copied from the buffer into the new list's storage.
void copyElement(ILGenContext &context, const PrimitiveBufferInfo &buffer, const std::string &target,
                 const std::string &index) {
  // Works on the element's storage type, not on the logical type, so the bits are moved as they
  // are and nothing is widened. The same index serves source and target, and target must already
  // be a pointer to that storage type. No bounds check is written; the caller keeps the index
  // below the length.
  const std::string &type = buffer.elementIrType;
  const std::string from = context.newTemporary();
  const std::string value = context.newTemporary();
  const std::string to = context.newTemporary();
  context.emit(from + " = getelementptr " + type + ", " + type + "* " + buffer.dataPointer + ", i64 " + index);
  context.emit(value + " = load " + type + ", " + type + "* " + from);
  context.emit(to + " = getelementptr " + type + ", " + type + "* " + target + ", i64 " + index);
  context.emit("store " + type + " " + value + ", " + type + "* " + to);
}

// The array object of an NDArray buffer: a copy of the doubles with their
// sum, the one kept with the buffer when it has one.
std::string buildArrayObject(ILGenContext &context, const PrimitiveBufferInfo &buffer, const TokenPtr &token) {
  // A compile-time refusal: the native called below takes a double*, so a buffer of another
  // element type cannot be handed over.
  if (buffer.elementIrType != "double") {
    throw CompilerException(token, "Only NDArray<Double> scalar materialization is supported",
                            CompilerException::TypeErrorKind);
  }
  const ILValue typeName =
      makeStringConstantValue(buffer.ndArrayTypeName.empty() ? "zolv.math.NDArray<Double>" : buffer.ndArrayTypeName);
  // Without a kept sum, emitPrimitiveListSum may write a whole loop here and leave another block
  // current. A caller that joins this path with a phi therefore has to ask for the block label
  // after this function, not before.
  const ILValue sum = buffer.sumValue.empty() ? emitPrimitiveListSum(buffer, token) : makeILValue("double", buffer.sumValue);
  const std::string array = context.newTemporary();
  context.emit(array + " = call i8* @zolv_math_NDArray_fromDoubleBufferFastNative(i8* " + typeName.value +
               ", double* " + buffer.dataPointer + ", i64 " + buffer.lengthValue + ", double " + sum.value + ")");
  return array;
}

// The list object of the buffer (copy strategy by the known count).
std::string buildListObject(ILGenContext &context, const PrimitiveBufferInfo &buffer) {
  // The native hands back two things: the raw element storage as its result and the list object
  // through the i8** slot. The elements are written straight into the storage, and the object is
  // loaded from the slot once the copy is done.
  const std::string out = context.newTemporary();
  const std::string data = context.newTemporary();
  context.emit(out + " = alloca i8*");
  const ILValue elementName = context.stringConstant(buffer.elementTypeName);
  // Both list classes are told apart by simple name only, so the package and the generic arguments
  // don't matter: "x.ArrayListSync<Byte>" selects the Sync native, and every other name selects
  // the ArrayList one.
  const bool sync = listClassSimpleName(buffer.listType) == "ArrayListSync";
  context.emit(data + " = call i8* @" +
               (sync ? "zolv_collections_ArrayListSync_newPrimitiveData" : "zolv_collections_ArrayList_newPrimitiveData") +
               "(i64 " + buffer.lengthValue + ", i8* " + elementName.value + ", i8** " + out + ")");
  const std::string target = emitBitcast(data, buffer.elementTypeName);
  // The cast folds the unknown length into the large case: a negative knownLength such as -1
  // becomes 18446744073709551615, which is above 128, and so takes the loop that reads the length
  // at run time. Without the cast, -1 would fall into the unrolled branch and copy nothing.
  const auto known = static_cast<std::uint64_t>(buffer.knownLength);
  if (known > 128) {
    const std::string slot = context.newTemporary();
    const std::string cond = context.newLabel("plist_materialize_cond_");
    const std::string body = context.newLabel("plist_materialize_body_");
    const std::string end = context.newLabel("plist_materialize_end_");
    // The loop keeps its counter in a stack slot instead of a phi, so it doesn't need to know the
    // label of the block it is entered from. The test stands before the body, so a length of 0
    // copies nothing.
    context.emit(slot + " = alloca i64");
    context.emit("store i64 0, i64* " + slot);
    context.emit("br label %" + cond);
    context.emitLabel(cond);
    const std::string index = context.newTemporary();
    const std::string test = context.newTemporary();
    context.emit(index + " = load i64, i64* " + slot);
    context.emit(test + " = icmp slt i64 " + index + ", " + buffer.lengthValue);
    context.emit("br i1 " + test + ", label %" + body + ", label %" + end);
    context.emitLabel(body);
    copyElement(context, buffer, target, index);
    const std::string next = context.newTemporary();
    context.emit(next + " = add i64 " + index + ", 1");
    context.emit("store i64 " + next + ", i64* " + slot);
    context.emit("br label %" + cond);
    context.emitLabel(end);
  } else {
    // Up to 128 elements are copied one after the other with constant indices, without a branch: a
    // known length of 3 writes copies for 0, 1 and 2. A length of 0 writes none, yet the list
    // object is still created and returned.
    for (std::uint64_t k = 0; k < known; ++k) copyElement(context, buffer, target, std::to_string(k));
  }
  const std::string list = context.newTemporary();
  context.emit(list + " = load i8*, i8** " + out);
  // The size is committed after the last element has been stored, so the list is not given its
  // length while its storage is still being filled.
  context.emit("call void @zolv_collections_ArrayList_commitPrimitiveDataSizeFast(i8* " + list + ", i64 " +
               buffer.lengthValue + ")");
  return list;
}

// An index wrapped once when negative and checked against the buffer's
// size: the error block raises IndexException "Index out of bounds: index "
// + the index as written + ", size " + the size, and
// goes to the end label; the caller writes the in-range block (label ok)
// and the end, where its phi joins the two.
struct CheckedIndex {
  // The i64 index after wrapping; it lies inside the buffer only in the ok block and in code
  // reached through it.
  std::string position;
  std::string ok;
  std::string error;
  std::string end;
};

CheckedIndex emitCheckedIndex(ILGenContext &context, const PrimitiveBufferInfo &buffer, const ILValue &index,
                              const TokenPtr &token) {
  // Everything below compares signed 64-bit values, so an index of another type is converted
  // first. The unconverted-by-wrapping value stays in raw, because the exception reports the index
  // the program used.
  const std::string raw = emitConversionToInt64(index).value;
  const std::string &size = buffer.lengthValue;
  // A list counts a negative index from its end; an array's flat index has
  // no negative form.
  std::string position = raw;
  // The size is added once, without a branch. With size 5, index -2 becomes 3, while -6 becomes -1
  // and is then caught by the low test. For an array buffer the step is left out, so -1 reaches
  // the low test unchanged and raises.
  if (!buffer.isNDArrayBuffer) {
    const std::string negative = context.newTemporary();
    const std::string wrapped = context.newTemporary();
    position = context.newTemporary();
    context.emit(negative + " = icmp slt i64 " + raw + ", 0");
    context.emit(wrapped + " = add i64 " + size + ", " + raw);
    context.emit(position + " = select i1 " + negative + ", i64 " + wrapped + ", i64 " + raw);
  }
  const std::string low = context.newTemporary();
  const std::string high = context.newTemporary();
  const std::string outside = context.newTemporary();
  // Both bounds are needed after wrapping: low catches what is still negative, high catches index
  // 5 in a size of 5. With size 0 even index 0 fails the high test, so an empty buffer has no
  // valid position.
  context.emit(low + " = icmp slt i64 " + position + ", 0");
  context.emit(high + " = icmp sge i64 " + position + ", " + size);
  context.emit(outside + " = or i1 " + low + ", " + high);
  CheckedIndex checked{position, context.newLabel("plist_index_ok_"), context.newLabel("plist_index_err_"),
                       context.newLabel("plist_index_end_")};
  context.emit("br i1 " + outside + ", label %" + checked.error + ", label %" + checked.ok);
  context.emitLabel(checked.error);
  // The call site is updated before the raise, so that the exception is raised with the position
  // of this token as the current one.
  emitUpdateCurrentCallSite(context, token);
  // IndexException naming the index as written and the size.
  context.emit("call void @Zolv_raiseIndexOutOfBounds(i64 " + raw + ", i64 " + size + ")");
  // The raising call is followed by a normal branch, so the error block is a real predecessor of
  // the end block. Each phi placed there must have an entry for it, which is why callers supply a
  // zero for that edge.
  context.emit("br label %" + checked.end);
  return checked;
}

} // namespace primitive_list_detail

namespace pld = primitive_list_detail;

std::string primitiveListLogicalType(const PrimitiveBufferInfo &buffer) {
  // The boolean flag is tested first, so a Boolean buffer gets "i1" whatever its other flags say.
  if (buffer.isBoolean) return "i1";
  if (buffer.isFloatingPoint) return "double";
  return "i64";
}

// The ok block holds nothing but a branch; it exists to give the phi a second predecessor,
// distinct from the error block. The 0 on the error path only fills the phi and is no valid
// position in an empty buffer, so an element should be read through emitPrimitiveListElement,
// which keeps its load off that path.
std::string emitPrimitiveListIndex(const PrimitiveBufferInfo &buffer, const ILValue &index, const TokenPtr &token) {
  ILGenContext &context = currentILGenContext();
  const pld::CheckedIndex checked = pld::emitCheckedIndex(context, buffer, index, token);
  context.emitLabel(checked.ok);
  context.emit("br label %" + checked.end);
  context.emitLabel(checked.end);
  const std::string result = context.newTemporary();
  context.emit(result + " = phi i64 [0, %" + checked.error + "], [" + checked.position + ", %" + checked.ok + "]");
  return result;
}

ILValue emitPrimitiveListElement(const PrimitiveBufferInfo &buffer, const ILValue &index, const TokenPtr &token) {
  ILGenContext &context = currentILGenContext();
  const pld::CheckedIndex checked = pld::emitCheckedIndex(context, buffer, index, token);
  // The element is read on the in-range path only.
  context.emitLabel(checked.ok);
  const ILValue element = emitPrimitiveListElementLoad(buffer, checked.position, token);
  // The load may itself leave another block current, and a phi must name the block that really
  // branches to it. The label is therefore read after the load, with the ok label used when the
  // context reports none.
  const std::string loaded = context.currentBlockLabel().empty() ? checked.ok : context.currentBlockLabel();
  context.emit("br label %" + checked.end);
  context.emitLabel(checked.end);
  const std::string result = context.newTemporary();
  context.emit(result + " = phi " + element.type + " [" + pld::zeroOf(element.type) + ", %" + checked.error + "], [" +
               element.value + ", %" + loaded + "]");
  return makeILValue(element.type, result);
}

ILValue emitPrimitiveListElementLoad(const PrimitiveBufferInfo &buffer, const std::string &index,
                                     const TokenPtr &token) {
  // No check is written here. The index is IR text, either a constant such as "7" or the name of
  // an i64 temporary, and the caller has to have proved it in range, as the unrolled sum does with
  // its known length.
  return emitPrimitiveStorageLoad(buffer.dataPointer, index, buffer.elementTypeName, primitiveListLogicalType(buffer),
                                  token);
}

// Writes no instruction; the length is IR text already, so the value can be used wherever
// lengthValue is defined.
ILValue primitiveListSizeValue(const PrimitiveBufferInfo &buffer) { return makeILValue("i64", buffer.lengthValue); }

void emitPrimitiveListSort(const PrimitiveBufferInfo &buffer) {
  const auto known = static_cast<std::uint64_t>(buffer.knownLength);
  // Nothing to order, so no code is written. An unknown length is negative and turns into a huge
  // unsigned number, so it passes this test; the loops below then handle a run-time size of 0 or 1
  // by leaving at the first outer test.
  if (known == 0 || known == 1) return;
  ILGenContext &context = currentILGenContext();
  const std::string &type = buffer.elementIrType;
  const std::string &data = buffer.dataPointer;
  const std::string &size = buffer.lengthValue;
  // Both counters live in stack slots because they are changed in several blocks; each block loads
  // what it needs. Example with 3, 1, 2: for i = 1 the key 1 moves 3 right and lands at 0, giving
  // 1, 3, 2; for i = 2 the key 2 moves 3 right and stops at 1, giving 1, 2, 3.
  const std::string iSlot = context.newTemporary();
  const std::string jSlot = context.newTemporary();
  context.emit(iSlot + " = alloca i64");
  context.emit(jSlot + " = alloca i64");
  context.emit("store i64 1, i64* " + iSlot);
  const std::string outerCond = context.newLabel("plist_sort_outer_cond_");
  const std::string outerBody = context.newLabel("plist_sort_outer_body_");
  const std::string innerCond = context.newLabel("plist_sort_inner_cond_");
  const std::string compare = context.newLabel("plist_sort_compare_");
  const std::string shift = context.newLabel("plist_sort_shift_");
  const std::string place = context.newLabel("plist_sort_place_");
  const std::string outerStep = context.newLabel("plist_sort_outer_step_");
  const std::string end = context.newLabel("plist_sort_end_");
  // The outer loop over i = 1 .. size - 1.
  context.emit("br label %" + outerCond);
  context.emitLabel(outerCond);
  const std::string i = context.newTemporary();
  const std::string iLess = context.newTemporary();
  context.emit(i + " = load i64, i64* " + iSlot);
  context.emit(iLess + " = icmp slt i64 " + i + ", " + size);
  context.emit("br i1 " + iLess + ", label %" + outerBody + ", label %" + end);
  // The key.
  context.emitLabel(outerBody);
  const std::string keyPointer = context.newTemporary();
  const std::string key = context.newTemporary();
  const std::string j0 = context.newTemporary();
  // The key is loaded before anything is shifted, since the first shift overwrites position i. The
  // temporary keeps the value until it is stored again in the place block.
  context.emit(keyPointer + " = getelementptr " + type + ", " + type + "* " + data + ", i64 " + i);
  context.emit(key + " = load " + type + ", " + type + "* " + keyPointer);
  context.emit(j0 + " = sub i64 " + i + ", 1");
  context.emit("store i64 " + j0 + ", i64* " + jSlot);
  context.emit("br label %" + innerCond);
  context.emitLabel(innerCond);
  const std::string j = context.newTemporary();
  const std::string jAtLeast = context.newTemporary();
  context.emit(j + " = load i64, i64* " + jSlot);
  // The test for j >= 0 has a block of its own ahead of the comparison, so element -1 is never
  // read. The comparison must be signed, because j does reach -1 when the key is smaller than
  // everything before it.
  context.emit(jAtLeast + " = icmp sge i64 " + j + ", 0");
  context.emit("br i1 " + jAtLeast + ", label %" + compare + ", label %" + place);
  // Whether element j moves right past the key.
  context.emitLabel(compare);
  const std::string elementPointer = context.newTemporary();
  const std::string element = context.newTemporary();
  const std::string greater = context.newTemporary();
  context.emit(elementPointer + " = getelementptr " + type + ", " + type + "* " + data + ", i64 " + j);
  context.emit(element + " = load " + type + ", " + type + "* " + elementPointer);
  if (buffer.isFloatingPoint) {
    const std::string ordered = context.newTemporary();
    const std::string elementNaN = context.newTemporary();
    const std::string keyOrdered = context.newTemporary();
    const std::string nanMoves = context.newTemporary();
    // An ordered comparison is false as soon as a NaN takes part, so NaN needs its own rule: a NaN
    // element moves right past a key that is a number, but not past another NaN. For NaN, 1 the
    // first test is false, nanMoves is true, and the result is 1, NaN. A NaN key moves nothing and
    // stays behind the numbers.
    context.emit(ordered + " = fcmp ogt " + type + " " + element + ", " + key);
    context.emit(elementNaN + " = fcmp uno " + type + " " + element + ", " + element);
    context.emit(keyOrdered + " = fcmp ord " + type + " " + key + ", " + key);
    context.emit(nanMoves + " = and i1 " + elementNaN + ", " + keyOrdered);
    context.emit(greater + " = or i1 " + ordered + ", " + nanMoves);
  } else {
    // The predicate has to fit how the stored bits are read. An unsigned 8-bit 200 would count as
    // -56 under "sgt" and sort before 1, and a signed i1 reads true as -1, which would put true
    // before false.
    const std::string predicate = buffer.isUnsigned || buffer.isBoolean ? "ugt" : "sgt";
    context.emit(greater + " = icmp " + predicate + " " + type + " " + element + ", " + key);
  }
  // Only a strictly greater element is shifted. Equal elements stop the search and the key lands
  // behind them, which keeps the sort stable; with a "greater or equal" test equal values would
  // change places.
  context.emit("br i1 " + greater + ", label %" + shift + ", label %" + place);
  context.emitLabel(shift);
  const std::string j1 = context.newTemporary();
  const std::string destination = context.newTemporary();
  const std::string jNext = context.newTemporary();
  context.emit(j1 + " = add i64 " + j + ", 1");
  context.emit(destination + " = getelementptr " + type + ", " + type + "* " + data + ", i64 " + j1);
  // The element goes one place to the right, from j to j + 1. What stood there is the key's old
  // place or an element already shifted, so no value is lost.
  context.emit("store " + type + " " + element + ", " + type + "* " + destination);
  context.emit(jNext + " = sub i64 " + j + ", 1");
  context.emit("store i64 " + jNext + ", i64* " + jSlot);
  context.emit("br label %" + innerCond);
  context.emitLabel(place);
  const std::string jPlace = context.newTemporary();
  const std::string jPlace1 = context.newTemporary();
  const std::string keyDestination = context.newTemporary();
  // Both ways into this block leave j one below the free place: at -1 when the front was passed,
  // so the key goes to 0, or at the last element that is not greater, so the key goes right after
  // it.
  context.emit(jPlace + " = load i64, i64* " + jSlot);
  context.emit(jPlace1 + " = add i64 " + jPlace + ", 1");
  context.emit(keyDestination + " = getelementptr " + type + ", " + type + "* " + data + ", i64 " + jPlace1);
  context.emit("store " + type + " " + key + ", " + type + "* " + keyDestination);
  context.emit("br label %" + outerStep);
  context.emitLabel(outerStep);
  const std::string iNext = context.newTemporary();
  context.emit(iNext + " = add i64 " + i + ", 1");
  context.emit("store i64 " + iNext + ", i64* " + iSlot);
  context.emit("br label %" + outerCond);
  context.emitLabel(end);
}

ILValue emitPrimitiveListSum(const PrimitiveBufferInfo &buffer, const TokenPtr &token) {
  ILGenContext &context = currentILGenContext();
  const bool floating = buffer.isFloatingPoint;
  const std::string resultType = floating ? "double" : "i64";
  // A sum kept with the buffer is returned as it is and no code is written, so whatever changes an
  // element must not leave an outdated sumValue in the record.
  if (!buffer.sumValue.empty()) return makeILValue(resultType, buffer.sumValue);
  // Booleans are widened without sign before they are added, so each true counts 1: true, false,
  // true gives 2. With sign extension it would give -2. The integer add carries no overflow flag
  // and therefore wraps.
  const auto addElement = [&](const std::string &accumulator, ILValue element, const std::string &into) {
    if (!floating && element.type == "i1") {
      const std::string widened = context.newTemporary();
      context.emit(widened + " = zext i1 " + element.value + " to i64");
      element = makeILValue("i64", widened);
    }
    context.emit(into + (floating ? " = fadd double " : " = add i64 ") + accumulator + ", " + element.value);
  };
  // Unrolled up to 128 known elements.
  if (buffer.knownLength >= 0 && buffer.knownLength <= 128) {
    std::string accumulator = floating ? "0.0" : "0";
    for (std::int64_t k = 0; k < buffer.knownLength; ++k) {
      const ILValue element = emitPrimitiveListElementLoad(buffer, std::to_string(k), token);
      const std::string next = context.newTemporary();
      addElement(accumulator, element, next);
      accumulator = next;
    }
    return makeILValue(resultType, accumulator);
  }
  // A loop.
  const std::string entry = context.currentBlockLabel().empty() ? "entry" : context.currentBlockLabel();
  const std::string zero = floating ? "0.0" : "0";
  const std::string cond = context.newLabel("plist_sum_cond_");
  const std::string body = context.newLabel("plist_sum_body_");
  const std::string end = context.newLabel("plist_sum_end_");
  const std::string index = context.newTemporary();
  const std::string accumulator = context.newTemporary();
  // These names are reserved ahead of their definitions, since the phis at the top of the loop
  // refer to values that are only computed in the body.
  const std::string nextIndex = context.newTemporary();
  const std::string nextAccumulator = context.newTemporary();
  context.emit("br label %" + cond);
  context.emitLabel(cond);
  context.emit(index + " = phi i64 [0, %" + entry + "], [" + nextIndex + ", %" + body + "]");
  context.emit(accumulator + " = phi " + resultType + " [" + zero + ", %" + entry + "], [" + nextAccumulator + ", %" +
               body + "]");
  const std::string less = context.newTemporary();
  context.emit(less + " = icmp slt i64 " + index + ", " + buffer.lengthValue);
  context.emit("br i1 " + less + ", label %" + body + ", label %" + end);
  context.emitLabel(body);
  const ILValue element = emitPrimitiveListElementLoad(buffer, index, token);
  addElement(accumulator, element, nextAccumulator);
  context.emit(nextIndex + " = add i64 " + index + ", 1");
  context.emit("br label %" + cond);
  context.emitLabel(end);
  // The accumulator phi is the result, not nextAccumulator: the condition block is the one that
  // leads to the end, and the body may never have run. For a run-time length of 0 the phi holds
  // the starting zero.
  return makeILValue(resultType, accumulator);
}

std::string sortRoutineFor(const std::string &listType) {
  std::string element;
  std::string base;
  std::vector<std::string> arguments;
  // Only the first generic argument decides, by its simple name: an element Char or Boolean takes
  // the integer routine, Float and Double the floating one, and a class such as String the general
  // one. A type without generic arguments leaves the element empty and takes the integer routine.
  if (splitBaseAndGenericArguments(listType, base, arguments) && !arguments.empty()) {
    element = simpleTypeName(arguments.front());
  }
  if (element.empty() || isIntegralOrCharTypeName(element) || element == "Boolean") {
    return "zolv_collections_ArrayList_sortI64Fast";
  }
  if (element == "Float" || element == "Double") return "zolv_collections_ArrayList_sortF64Fast";
  return "zolv_collections_ArrayList_sort";
}

bool lookupReadableBuffer(const std::string &name, PrimitiveBufferInfo &buffer) {
  // A name with a dot is a path to a member, not a local, so it has no buffer record.
  if (name.empty() || name.find('.') != std::string::npos) return false;
  if (!currentILGenContext().lookupPrimitiveBuffer(name, buffer)) return false;
  // The caller's record is already filled when this returns false for an object that may exist; it
  // must not be used then, as the buffer can be out of date against the object.
  return !buffer.objectMayExist;
}

// False means that no code has been written, so the caller can go on with the ordinary call of the
// sort method.
bool tryEmitInlinePrimitiveSort(const std::string &name, const TokenPtr &) {
  PrimitiveBufferInfo buffer;
  if (!lookupReadableBuffer(name, buffer)) return false;
  // An array of any length sorts through its native (the inline sort is
  // quadratic), on the object made from the buffer.
  if (buffer.isNDArrayBuffer) return false;
  emitPrimitiveListSort(buffer);
  return true;
}

void releasePrimitiveBuffer(const std::string &name) {
  ILGenContext &context = currentILGenContext();
  // Changes only the compiler's records and writes no code. A marked record makes
  // lookupReadableBuffer refuse the name from then on, while materializePrimitiveList still
  // accepts it and decides at run time, by the slot, whether the object has to be built.
  if (!context.hasPrimitiveBuffer(name)) return;
  if (context.isPrimitiveBufferInCurrentScope(name)) {
    context.forgetPrimitiveBuffer(name);
  } else {
    context.markPrimitiveBufferObjectMayExist(name);
  }
}

ILValue materializePrimitiveList(const std::string &name, const TokenPtr &token) {
  ILGenContext &context = currentILGenContext();
  PrimitiveBufferInfo buffer;
  if (!context.lookupPrimitiveBuffer(name, buffer)) {
    throw CompilerException(token, "Unknown primitive list local '" + name + "'", CompilerException::GeneralErrorKind);
  }
  // The object slot.
  std::string slot;
  if (context.hasLocal(name)) {
    const LocalVariable local = context.lookupLocal(name);
    // The slot is usable only when the variable holds an object pointer. A local hides a global of
    // the same name: when the local has another value type, the global is not tried and the slot
    // stays empty.
    if (local.valueType == "i8*") slot = local.pointer;
  } else if (context.hasGlobal(name)) {
    const LocalVariable global = context.lookupGlobal(name);
    if (global.valueType == "i8*") slot = global.pointer;
  }
  // Without a slot the object is the value itself.
  const auto buildObject = [&] {
    return buffer.isNDArrayBuffer ? pld::buildArrayObject(context, buffer, token) : pld::buildListObject(context, buffer);
  };
  if (slot.empty()) {
    const std::string list = buildObject();
    // With no slot to remember the object, the record goes away whatever its scope. The returned
    // value is then the only handle on the list, and a second call for the name would throw the
    // unknown local error.
    context.forgetPrimitiveBuffer(name);
    return makeILValue("i8*", list);
  }
  // The guarded form: a slot that already holds the list skips the building.
  const std::string held = context.newTemporary();
  const std::string isNull = context.newTemporary();
  const std::string build = context.newLabel("plist_materialize_object_");
  const std::string merge = context.newLabel("plist_materialize_merge_");
  // Taken before the branch is written, since the phi below needs the block that tests the slot.
  // The building may open blocks of its own, so its last label is read separately, after the
  // object is made.
  const std::string origin = context.currentBlockLabel().empty() ? "entry" : context.currentBlockLabel();
  context.emit(held + " = load i8*, i8** " + slot);
  // The whole form rests on one rule: the slot is null until the object exists. A branch that
  // built the list earlier left it in the slot, and that same object is used again, so changes
  // made to it are kept and no second copy appears.
  context.emit(isNull + " = icmp eq i8* " + held + ", null");
  context.emit("br i1 " + isNull + ", label %" + build + ", label %" + merge);
  context.emitLabel(build);
  const std::string list = buildObject();
  context.emit("store i8* " + list + ", i8** " + slot);
  const std::string built = context.currentBlockLabel();
  context.emit("br label %" + merge);
  context.emitLabel(merge);
  const std::string object = context.newTemporary();
  // Each edge brings its own object: the one loaded from the slot when the building was skipped,
  // or the new one. The new one cannot be used directly here, because its definition doesn't
  // dominate the merge block.
  context.emit(object + " = phi i8* [" + held + ", %" + origin + "], [" + list + ", %" + built + "]");
  // A record of an enclosing scope stays, marked: the paths that skip this
  // scope still hold null in the slot.
  if (context.isPrimitiveBufferInCurrentScope(name)) {
    context.forgetPrimitiveBuffer(name);
  } else {
    context.markPrimitiveBufferObjectMayExist(name);
  }
  return makeILValue("i8*", object);
}

} // namespace zolv::compiler
