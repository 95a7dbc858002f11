#include "compiler/codegen/calls/ConstructionSiteAllocation.h"

#include "compiler/base/AllocationSiteLayout.h"
#include "compiler/base/PackedListLayout.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"

namespace zolv::compiler {

namespace {

namespace layout = zolv::allocation_site_layout;

// The byte at `offset` past the thread pointer `thread` plus entry `entry`
// of the runtime's offsets, as an "i8*".
std::string emitThreadRecord(ILGenContext &generation, const std::string &thread, std::uint64_t entry) {
  const std::string entryAddress = generation.newTemporary();
  generation.emit(entryAddress + " = getelementptr [" + std::to_string(layout::kOffsetEntries) +
                  " x i64], [" + std::to_string(layout::kOffsetEntries) +
                  " x i64]* @Zolv_siteAllocationOffsets, i64 0, i64 " + std::to_string(entry));
  const std::string offset = generation.newTemporary();
  generation.emit(offset + " = load i64, i64* " + entryAddress + ", !invariant.load !{}");
  const std::string record = generation.newTemporary();
  generation.emit(record + " = getelementptr i8, i8* " + thread + ", i64 " + offset);
  return record;
}

std::string emitAddressAt(ILGenContext &generation, const std::string &base, const std::string &offset,
                          const std::string &type) {
  const std::string byte = generation.newTemporary();
  generation.emit(byte + " = getelementptr inbounds i8, i8* " + base + ", i64 " + offset);
  const std::string typed = generation.newTemporary();
  generation.emit(typed + " = bitcast i8* " + byte + " to " + type + "*");
  return typed;
}

} // namespace

std::string emitConstructionSiteAllocation(ILGenContext &generation, const std::string &classNameText,
                                           const std::string &siteWord, std::uint64_t recordBytes) {
  const std::string object = generation.newTemporary();
  constexpr std::uint64_t kLargestListedBytes = layout::kListCount * 16;
  if (recordBytes < 16 || recordBytes > kLargestListedBytes || recordBytes % 16 != 0) {
    generation.emit(object + " = call i8* @Zolv_allocObjectAtSite(i8* " + classNameText + ", i8** " + siteWord + ")");
    return object;
  }
  const std::string known = generation.newLabel("alloc_site_known");
  const std::string take = generation.newLabel("alloc_take");
  const std::string inlineMade = generation.newLabel("alloc_inline");
  const std::string called = generation.newLabel("alloc_call");
  const std::string done = generation.newLabel("alloc_done");
  // The site's class record, published by the runtime with a release store.
  const std::string record = generation.newTemporary();
  generation.emit(record + " = load atomic i8*, i8** " + siteWord + " acquire, align 8");
  const std::string hasRecord = generation.newTemporary();
  generation.emit(hasRecord + " = icmp ne i8* " + record + ", null");
  generation.emit("br i1 " + hasRecord + ", label %" + known + ", label %" + called + kLikelyFirstBranch);

  // Of this generation, listed and of the size this code copies, and the
  // thread has its lists and its ring.
  generation.emitLabel(known);
  const std::string generationAddress =
      emitAddressAt(generation, record, std::to_string(layout::kRecordGenerationOffset), "i64");
  const std::string recordGeneration = generation.newTemporary();
  generation.emit(recordGeneration + " = load atomic i64, i64* " + generationAddress + " monotonic, align 8");
  const std::string now = generation.newTemporary();
  generation.emit(now + " = load atomic i64, i64* @Zolv_registryGeneration monotonic, align 8");
  const std::string current = generation.newTemporary();
  generation.emit(current + " = icmp eq i64 " + recordGeneration + ", " + now);
  const std::string bytes = emitLoadAtOffset(generation, record, layout::kRecordBytesOffset, "i32");
  const std::string sized = generation.newTemporary();
  generation.emit(sized + " = icmp eq i32 " + bytes + ", " + std::to_string(recordBytes));
  const std::string list = emitLoadAtOffset(generation, record, layout::kRecordListOffset, "i32");
  const std::string listed = generation.newTemporary();
  generation.emit(listed + " = icmp ult i32 " + list + ", " + std::to_string(layout::kListCount));
  const std::string thread = generation.newTemporary();
  generation.emit(thread + " = call i8* @llvm.thread.pointer.p0()");
  const std::string lists = emitThreadRecord(generation, thread, layout::kListHeadsEntry);
  const std::string heads = emitLoadAtOffset(generation, lists, 0, "i8**");
  const std::string hasHeads = generation.newTemporary();
  generation.emit(hasHeads + " = icmp ne i8** " + heads + ", null");
  const std::string ring = emitThreadRecord(generation, thread, layout::kRecentRingEntry);
  const std::string ringSlots = emitLoadAtOffset(generation, ring, 0, "i8**");
  const std::string hasRing = generation.newTemporary();
  generation.emit(hasRing + " = icmp ne i8** " + ringSlots + ", null");
  // Read before the block is taken, as the runtime remembers its objects.
  const std::string epoch = generation.newTemporary();
  generation.emit(epoch + " = load atomic i64, i64* @Zolv_gcEpochCounter monotonic, align 8");
  std::string ready = current;
  for (const std::string &test : {sized, listed, hasHeads, hasRing}) {
    const std::string both = generation.newTemporary();
    generation.emit(both + " = and i1 " + ready + ", " + test);
    ready = both;
  }
  generation.emit("br i1 " + ready + ", label %" + take + ", label %" + called + kLikelyFirstBranch);

  // The first block of the list, unless it is empty.
  generation.emitLabel(take);
  const std::string listIndex = generation.newTemporary();
  generation.emit(listIndex + " = zext i32 " + list + " to i64");
  const std::string headAddress = generation.newTemporary();
  generation.emit(headAddress + " = getelementptr inbounds i8*, i8** " + heads + ", i64 " + listIndex);
  const std::string block = generation.newTemporary();
  generation.emit(block + " = load i8*, i8** " + headAddress);
  const std::string hasBlock = generation.newTemporary();
  generation.emit(hasBlock + " = icmp ne i8* " + block + ", null");
  generation.emit("br i1 " + hasBlock + ", label %" + inlineMade + ", label %" + called + kLikelyFirstBranch);

  // Unlinked, its first word cleared, the image's other words copied, then
  // the tag: a collection that stops the thread at any store finds either a
  // block whose first word is no tag (only that word is followed) or the
  // whole object.
  generation.emitLabel(inlineMade);
  const std::string linkAddress = generation.newTemporary();
  generation.emit(linkAddress + " = bitcast i8* " + block + " to i8**");
  const std::string next = generation.newTemporary();
  generation.emit(next + " = load i8*, i8** " + linkAddress);
  generation.emit("store i8* " + next + ", i8** " + headAddress);
  const std::string tagAddress = generation.newTemporary();
  generation.emit(tagAddress + " = bitcast i8* " + block + " to i64*");
  generation.emit("store i64 0, i64* " + tagAddress);
  const std::string words = "[" + std::to_string(recordBytes / 8 - 1) + " x i64]";
  const std::string imageAddress =
      emitAddressAt(generation, record, std::to_string(layout::kRecordImageOffset + 8), words);
  const std::string image = generation.newTemporary();
  generation.emit(image + " = load " + words + ", " + words + "* " + imageAddress + ", align 8");
  const std::string bodyAddress = emitAddressAt(generation, block, "8", words);
  generation.emit("store " + words + " " + image + ", " + words + "* " + bodyAddress + ", align 8");
  generation.emit("fence syncscope(\"singlethread\") seq_cst");
  generation.emit("store i64 " + std::to_string(static_cast<std::int64_t>(packed_list_layout::kObjectTag)) +
                  ", i64* " + tagAddress);
  generation.emit("fence syncscope(\"singlethread\") seq_cst");
  // Remembered as an object of this epoch.
  const std::string address = generation.newTemporary();
  generation.emit(address + " = ptrtoint i8* " + block + " to i64");
  const std::string low = generation.newTemporary();
  generation.emit(low + " = lshr i64 " + address + ", 4");
  const std::string high = generation.newTemporary();
  generation.emit(high + " = lshr i64 " + address + ", 12");
  const std::string mixed = generation.newTemporary();
  generation.emit(mixed + " = xor i64 " + low + ", " + high);
  const std::string slot = generation.newTemporary();
  generation.emit(slot + " = and i64 " + mixed + ", " + std::to_string(layout::kKnownObjectSlots - 1));
  const std::string slotOffset = generation.newTemporary();
  generation.emit(slotOffset + " = mul i64 " + slot + ", " + std::to_string(layout::kKnownObjectSlotBytes));
  const std::string known2 = emitThreadRecord(generation, thread, layout::kKnownObjectsEntry);
  const std::string slotObject = emitAddressAt(generation, known2, slotOffset, "i8*");
  generation.emit("store i8* " + block + ", i8** " + slotObject);
  const std::string epochOffset = generation.newTemporary();
  generation.emit(epochOffset + " = add i64 " + slotOffset + ", " + std::to_string(layout::kKnownObjectEpochOffset));
  const std::string slotEpoch = emitAddressAt(generation, known2, epochOffset, "i64");
  generation.emit("store i64 " + epoch + ", i64* " + slotEpoch);
  // Pinned in the thread's ring of recent allocations.
  const std::string counterAddress = emitAddressAt(generation, ring, std::to_string(layout::kRecentRingCounterOffset), "i64");
  const std::string counter = generation.newTemporary();
  generation.emit(counter + " = load i64, i64* " + counterAddress);
  const std::string ringIndex = generation.newTemporary();
  generation.emit(ringIndex + " = and i64 " + counter + ", " + std::to_string(layout::kRecentRingSlots - 1));
  const std::string ringSlot = generation.newTemporary();
  generation.emit(ringSlot + " = getelementptr inbounds i8*, i8** " + ringSlots + ", i64 " + ringIndex);
  generation.emit("store i8* " + block + ", i8** " + ringSlot);
  const std::string counted = generation.newTemporary();
  generation.emit(counted + " = add i64 " + counter + ", 1");
  generation.emit("store i64 " + counted + ", i64* " + counterAddress);
  // The object leaves through a barrier the optimiser cannot see through:
  // no read of it (an invariant one included) is placed before its stores.
  const std::string made = generation.newTemporary();
  generation.emit(made + " = call i8* asm sideeffect \"\", \"=r,0,~{memory}\"(i8* " + block + ")");
  generation.emit("br label %" + done);

  generation.emitLabel(called);
  const std::string madeByCall = generation.newTemporary();
  generation.emit(madeByCall + " = call i8* @Zolv_allocObjectAtSite(i8* " + classNameText + ", i8** " + siteWord + ")");
  generation.emit("br label %" + done);

  generation.emitLabel(done);
  generation.emit(object + " = phi i8* [" + made + ", %" + inlineMade + "], [" + madeByCall + ", %" + called + "]");
  return object;
}

} // namespace zolv::compiler
