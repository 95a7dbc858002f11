/*
 * Writes LLVM IR that reads, stores into, appends to or measures a list inline when its storage
 * has the expected form, and otherwise runs code the caller supplies. Each access makes its
 * labels, emits a chain of tests whose misses all branch to one general block, then a fast block,
 * and both paths meet in an end block. The general block is entered from several points, so the
 * caller's callback may use only values that existed before the first test. Reads join their two
 * results in a phi; the store and the append yield nothing and just meet.
 */
#include "compiler/codegen/nodes/PackedIntListAccess.h"

#include "compiler/base/PackedListLayout.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"

namespace zolv::compiler {

namespace packed_int_list_detail {

namespace packed_layout = zolv::packed_list_layout;

std::string emitAnd(ILGenContext &context, const std::string &left, const std::string &right) {
  const std::string both = context.newTemporary();
  context.emit(both + " = and i1 " + left + ", " + right);
  return both;
}

// The storage of the list, or a branch to `general`: the value is an aligned
// address above the raw values, carries the object tag and has a list
// storage. Yields the storage and whether its form word (byte 0 masked off)
// is `form`, in the open block that passed the other tests (and the loaded
// word itself through `formWord`).
struct ListFormTest {
  std::string storage;  // "i8*"
  std::string sameForm; // "i1"
};
// The order of the tests is what makes the loads valid: the address test comes before the tag is
// read, the tag before the kind, and the kind before the storage pointer is followed. The form is
// compared but not branched on, so a caller has to test sameForm itself or, as the size read does,
// decide from formWord. Code emitted after the call lands in the block where the storage is known.
ListFormTest emitListStorageOfForm(ILGenContext &context, const std::string &list, const std::string &general,
                                   std::uint32_t form, const std::string &labelPrefix,
                                   std::string *formWord = nullptr) {
  const std::string readable = emitObjectAddressTest(context, list);
  const std::string objectLabel = context.newLabel(labelPrefix + "_object");
  context.emit("br i1 " + readable + ", label %" + objectLabel + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(objectLabel);
  const std::string tag = emitLoadAtOffset(context, list, 0, "i32", false, kListWordMark);
  const std::string tagged = context.newTemporary();
  // The cast to a signed type prints a constant with its top bit set as a negative number of the
  // same 32 bits, for example 0xFFFFFF00 as -256.
  context.emit(tagged + " = icmp eq i32 " + tag + ", " + std::to_string(static_cast<std::int32_t>(packed_layout::kObjectTag)));
  const std::string storageLabel = context.newLabel(labelPrefix + "_storage");
  context.emit("br i1 " + tagged + ", label %" + storageLabel + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(storageLabel);
  // The storage word holds a list storage only under its kind: of a box it
  // is the payload, of an array its array storage.
  const std::string kind = emitLoadAtOffset(context, list, packed_layout::kObjectStorageKindOffset, "i8", false, kListWordMark);
  const std::string present = context.newTemporary();
  context.emit(present + " = icmp eq i8 " + kind + ", " + std::to_string(packed_layout::kListStorageKind));
  const std::string formLabel = context.newLabel(labelPrefix + "_form");
  context.emit("br i1 " + present + ", label %" + formLabel + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(formLabel);
  // Only the kind test just passed allows this word to be followed as a storage pointer, so the
  // load has to stay behind that branch.
  const std::string storage = emitLoadAtOffset(context, list, packed_layout::kObjectListStorageOffset, "i8*", false, kListWordMark);
  const std::string word = emitLoadAtOffset(context, storage, packed_layout::kStorageFormWordOffset, "i32", false, kListWordMark);
  const std::string masked = context.newTemporary();
  // With byte 0 masked off, the words 0x01000003 and 0x010000FF both compare as 0x01000000. The
  // unmasked word is what goes out through formWord, so a caller can still test bits the mask
  // drops.
  context.emit(masked + " = and i32 " + word + ", " + std::to_string(static_cast<std::int32_t>(packed_layout::kFormWordMask)));
  const std::string sameForm = context.newTemporary();
  context.emit(sameForm + " = icmp eq i32 " + masked + ", " + std::to_string(form));
  if (formWord != nullptr) *formWord = word;
  return {storage, sameForm};
}

// The packed storage of the list, or a branch to `general`: an
// unsynchronised, unlinked list packed as Int with 4-byte elements.
std::string emitPackedIntStorage(ILGenContext &context, const std::string &list, const std::string &general) {
  const auto [storage, packedInt] = emitListStorageOfForm(context, list, general, packed_layout::kPackedIntFormWord, "packed_int");
  // The width is a field of the storage record itself, so it can be read before the form is known;
  // the element buffer is not touched until both tests have passed.
  const std::string width = emitLoadAtOffset(context, storage, packed_layout::kStorageElementSizeOffset, "i64", false, kListWordMark);
  const std::string fourBytes = context.newTemporary();
  // The form alone is not enough: element addresses are stepped as i32, which is right only when
  // elements are 4 bytes wide.
  context.emit(fourBytes + " = icmp eq i64 " + width + ", " + std::to_string(packed_layout::kPackedIntElementSize));
  const std::string readyLabel = context.newLabel("packed_int_ready");
  // emitAnd emits its own line while this text is being built, so the "and" stands ahead of the
  // branch that uses it. The same holds for the other tests written inside a branch text in this
  // code.
  context.emit("br i1 " + emitAnd(context, packedInt, fourBytes) + ", label %" + readyLabel + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(readyLabel);
  return storage;
}

// The address of element `position` of the packed buffer ("i32*").
std::string emitElementAddress(ILGenContext &context, const std::string &storage, const std::string &position) {
  // The buffer pointer is loaded anew for each access and not carried over from an earlier one, so
  // a buffer replaced in between is picked up. The position must already be proved to lie inside
  // the buffer, as no test is made here.
  const std::string data = emitLoadAtOffset(context, storage, packed_layout::kStorageDataOffset, "i8*", false, kListWordMark);
  const std::string elements = context.newTemporary();
  context.emit(elements + " = bitcast i8* " + data + " to i32*");
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr inbounds i32, i32* " + elements + ", i64 " + position);
  return address;
}

// 0 <= index < count, as one unsigned compare: a negative index (counted
// from the end by the natives) goes to the general code.
std::string emitIndexInRange(ILGenContext &context, const std::string &storage, const std::string &index) {
  const std::string count = emitLoadAtOffset(context, storage, packed_layout::kStorageCountOffset, "i64", false, kListWordMark);
  const std::string inRange = context.newTemporary();
  // With a count of 3, the indexes 0, 1 and 2 pass and 3 fails. Index -1 reads as
  // 18446744073709551615 when unsigned, so it fails as well, and an empty list fails for every
  // index.
  context.emit(inRange + " = icmp ult i64 " + index + ", " + count);
  return inRange;
}

// Ends a read whose fast block `fast` holds `value`: branches to `end`, emits
// the general block with the caller's reader and joins the two there.
ILValue joinWithGeneralRead(ILGenContext &context, const std::string &type, const std::string &value,
                            const std::string &fast, const std::string &general, const std::string &end,
                            const std::function<std::string()> &generalRead) {
  // The block named by fast must still be the open one here, since the phi names it as the
  // predecessor that brings value. Code that computes the value may therefore not open further
  // blocks.
  context.emit("br label %" + end);
  context.emitLabel(general);
  const std::string slow = generalRead();
  // The caller's reader may have opened blocks of its own, so the phi takes the block that is open
  // after it ran. Using the general label instead would give invalid IR for such a reader.
  const std::string slowBlock = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi " + type + " [" + value + ", %" + fast + "], [" + slow + ", %" + slowBlock + "]");
  return makeILValue(type, joined);
}

} // namespace packed_int_list_detail

namespace pild = packed_int_list_detail;

ILValue emitPackedIntListRead(ILGenContext &context, const std::string &list, const std::string &index,
                              const std::function<std::string()> &generalRead) {
  const std::string general = context.newLabel("packed_int_read_general");
  const std::string fast = context.newLabel("packed_int_read");
  const std::string end = context.newLabel("packed_int_read_end");
  // Storage and index are tested in two branches, and the count is read only once the storage has
  // proved to be a packed Int list. Both misses go to the same general block, which does the whole
  // read again from the list and the index.
  const std::string storage = pild::emitPackedIntStorage(context, list, general);
  context.emit("br i1 " + pild::emitIndexInRange(context, storage, index) + ", label %" + fast + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(fast);
  const std::string address = pild::emitElementAddress(context, storage, index);
  const std::string loaded = context.newTemporary();
  context.emit(loaded + " = load i32, i32* " + address);
  const std::string widened = context.newTemporary();
  // Elements are kept in 32 bits while generated code works with i64, so the sign has to be
  // extended: the stored bits 0xFFFFFFFF come back as -1, not 4294967295.
  context.emit(widened + " = sext i32 " + loaded + " to i64");
  return pild::joinWithGeneralRead(context, "i64", widened, fast, general, end, generalRead);
}

ILValue emitPackedDoubleListRead(ILGenContext &context, const std::string &list, const std::string &index,
                                 const std::function<std::string()> &generalRead) {
  const std::string general = context.newLabel("packed_double_read_general");
  const std::string fast = context.newLabel("packed_double_read");
  const std::string end = context.newLabel("packed_double_read_end");
  // Form, width and index are folded into one branch here. The width and the count are fields of
  // the storage record, so reading them before the form is decided is fine; the data pointer and
  // the element wait for the fast block.
  const auto [storage, packedDouble] =
      pild::emitListStorageOfForm(context, list, general, pild::packed_layout::kPackedDoubleFormWord, "packed_double");
  const std::string width = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageElementSizeOffset, "i64", false, kListWordMark);
  // The element address below steps over doubles, so a storage with any other element width must
  // not reach it.
  const std::string eightBytes = context.newTemporary();
  context.emit(eightBytes + " = icmp eq i64 " + width + ", " +
               std::to_string(pild::packed_layout::kPackedDoubleElementSize));
  const std::string ready = pild::emitAnd(context, packedDouble, eightBytes);
  const std::string inRange = pild::emitIndexInRange(context, storage, index);
  context.emit("br i1 " + pild::emitAnd(context, ready, inRange) + ", label %" + fast + ", label %" + general +
               kLikelyFirstBranch);
  context.emitLabel(fast);
  const std::string data = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageDataOffset, "i8*", false, kListWordMark);
  const std::string elements = context.newTemporary();
  context.emit(elements + " = bitcast i8* " + data + " to double*");
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr inbounds double, double* " + elements + ", i64 " + index);
  const std::string loaded = context.newTemporary();
  context.emit(loaded + " = load double, double* " + address);
  return pild::joinWithGeneralRead(context, "double", loaded, fast, general, end, generalRead);
}

ILValue emitSlotListRead(ILGenContext &context, const std::string &list, const std::string &index,
                         const std::function<std::string()> &generalRead) {
  const std::string general = context.newLabel("slot_list_read_general");
  const std::string fast = context.newLabel("slot_list_read");
  const std::string end = context.newLabel("slot_list_read_end");
  const auto [storage, slotForm] =
      pild::emitListStorageOfForm(context, list, general, pild::packed_layout::kSlotFormWord, "slot_list");
  // Slots have a count of their own, apart from the packed count that the other reads use; the
  // bound has to match the buffer that is indexed.
  const std::string count = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageSlotCountOffset, "i64", false, kListWordMark);
  const std::string inRange = context.newTemporary();
  context.emit(inRange + " = icmp ult i64 " + index + ", " + count);
  context.emit("br i1 " + pild::emitAnd(context, slotForm, inRange) + ", label %" + fast + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(fast);
  // The field's type is "i8**", so the address helper casts to "i8***" and the load yields the
  // slot array. The bound test above has to come first, since the index is used on it unchecked.
  const std::string data = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageSlotDataOffset, "i8**", false, kListWordMark);
  const std::string address = context.newTemporary();
  context.emit(address + " = getelementptr inbounds i8*, i8** " + data + ", i64 " + index);
  const std::string loaded = context.newTemporary();
  // The slot's pointer is the result just as it is stored. It is not compared with null, so a null
  // slot gives null on the fast path and does not go to the general code.
  context.emit(loaded + " = load i8*, i8** " + address);
  return pild::joinWithGeneralRead(context, "i8*", loaded, fast, general, end, generalRead);
}

ILValue emitListSizeRead(ILGenContext &context, const std::string &list,
                         const std::function<std::string()> &generalRead) {
  const std::string general = context.newLabel("list_size_general");
  const std::string fast = context.newLabel("list_size");
  const std::string end = context.newLabel("list_size_end");
  // Any form but a synchronised or linked one.
  std::string word;
  // The form argument 0 is a filler, because the sameForm result is dropped: a size can be read
  // from packed and slot storages alike. What decides is the raw word, tested against the mask
  // next.
  const std::string storage = pild::emitListStorageOfForm(context, list, general, 0, "list_size", &word).storage;
  const std::string shared = context.newTemporary();
  context.emit(shared + " = and i32 " + word + ", " + std::to_string(pild::packed_layout::kSynchronisedOrLinkedMask));
  const std::string plain = context.newTemporary();
  context.emit(plain + " = icmp eq i32 " + shared + ", 0");
  context.emit("br i1 " + plain + ", label %" + fast + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(fast);
  // Packed scalars count in the packed buffer, runtime values in the slots.
  const std::string kind = context.newTemporary();
  // The top byte tells the two kinds apart: 0x02000000 shifted by 24 gives 2, so the packed count
  // is taken, while 0x00000010 gives 0 and the slot count is taken.
  context.emit(kind + " = lshr i32 " + word + ", 24");
  const std::string packed = context.newTemporary();
  context.emit(packed + " = icmp ne i32 " + kind + ", 0");
  const std::string scalars = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageCountOffset, "i64", false, kListWordMark);
  const std::string slots = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageSlotCountOffset, "i64", false, kListWordMark);
  const std::string count = context.newTemporary();
  // Both counts are loaded and one is selected, which needs no further branch. This works because
  // both are fields of the same storage record, whichever buffer is in use.
  context.emit(count + " = select i1 " + packed + ", i64 " + scalars + ", i64 " + slots);
  return pild::joinWithGeneralRead(context, "i64", count, fast, general, end, generalRead);
}

void emitPackedIntListStore(ILGenContext &context, const std::string &list, const std::string &index,
                            const std::string &value, const std::function<void()> &generalStore) {
  const std::string general = context.newLabel("packed_int_store_general");
  const std::string fast = context.newLabel("packed_int_store");
  const std::string end = context.newLabel("packed_int_store_end");
  const std::string storage = pild::emitPackedIntStorage(context, list, general);
  // An index that passes names an element that already exists, so the fast store leaves the count
  // alone. An index equal to the count goes to the general code.
  context.emit("br i1 " + pild::emitIndexInRange(context, storage, index) + ", label %" + fast + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(fast);
  const std::string address = pild::emitElementAddress(context, storage, index);
  const std::string narrowed = context.newTemporary();
  // The buffer keeps the low 32 bits. Values from -2147483648 to 2147483647 come back unchanged
  // through the sign extension of the read.
  context.emit(narrowed + " = trunc i64 " + value + " to i32");
  context.emit("store i32 " + narrowed + ", i32* " + address);
  context.emit("br label %" + end);
  context.emitLabel(general);
  // The callback emits the complete store, since the fast path has written nothing when this block
  // is reached. It may open blocks, as no phi names them, but its last block must be left open for
  // the branch to the end.
  generalStore();
  context.emit("br label %" + end);
  context.emitLabel(end);
}

void emitPackedIntListAppend(ILGenContext &context, const std::string &list, const std::string &value,
                             const std::function<void()> &generalAppend) {
  const std::string general = context.newLabel("packed_int_append_general");
  const std::string fast = context.newLabel("packed_int_append");
  const std::string end = context.newLabel("packed_int_append_end");
  const std::string storage = pild::emitPackedIntStorage(context, list, general);
  // Room in the buffer, and a declared element type that takes an Int as it
  // stands: none, or the packed type itself.
  const std::string count = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageCountOffset, "i64", false, kListWordMark);
  const std::string capacity = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageCapacityOffset, "i64", false, kListWordMark);
  const std::string room = context.newTemporary();
  // A full buffer, such as count 8 with capacity 8, fails this test and is left to the general
  // code; the fast path never grows the buffer.
  context.emit(room + " = icmp ult i64 " + count + ", " + capacity);
  const std::string declared = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageElementTypeOffset, "i8*", false, kListWordMark);
  const std::string packed = emitLoadAtOffset(context, storage, pild::packed_layout::kStorageScalarTypeOffset, "i8*", false, kListWordMark);
  const std::string sameType = context.newTemporary();
  // The types are compared by pointer, so a declared type that is not the very same pointer as the
  // packed one goes to the general code unless it is null.
  context.emit(sameType + " = icmp eq i8* " + declared + ", " + packed);
  const std::string undeclared = context.newTemporary();
  context.emit(undeclared + " = icmp eq i8* " + declared + ", null");
  const std::string takesInt = context.newTemporary();
  context.emit(takesInt + " = or i1 " + sameType + ", " + undeclared);
  context.emit("br i1 " + pild::emitAnd(context, room, takesInt) + ", label %" + fast + ", label %" + general + kLikelyFirstBranch);
  context.emitLabel(fast);
  // The old count is the position of the new element: with count 5 and capacity 8, element 5 is
  // written and the count becomes 6. This index would fail the range test of a read or a store,
  // which is why the room test stands in for it.
  const std::string address = pild::emitElementAddress(context, storage, count);
  const std::string narrowed = context.newTemporary();
  context.emit(narrowed + " = trunc i64 " + value + " to i32");
  context.emit("store i32 " + narrowed + ", i32* " + address);
  const std::string grown = context.newTemporary();
  context.emit(grown + " = add i64 " + count + ", 1");
  // The count is raised after the element is written, from the value loaded before the tests. No
  // line emitted on the fast path in between may change the count, or that change would be lost.
  emitStoreAtOffset(context, storage, pild::packed_layout::kStorageCountOffset, "i64", grown, kListWordMark);
  context.emit("br label %" + end);
  context.emitLabel(general);
  generalAppend();
  context.emit("br label %" + end);
  context.emitLabel(end);
}

} // namespace zolv::compiler
