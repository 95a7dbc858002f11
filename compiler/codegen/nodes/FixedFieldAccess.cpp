#include "compiler/codegen/nodes/FixedFieldAccess.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/base/ObjectFieldLayout.h"
#include "compiler/codegen/ir/AccessTags.h"
#include "compiler/codegen/ir/SharedHelpers.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/OffsetAccessIr.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeNameGrammar.h"

namespace zolv::compiler {

std::string slotCacheName(const FixedFieldPlace &place) {
  return std::string(slotCachePrefix) + std::to_string(place.check) + "." + std::to_string(place.offset);
}

namespace fixed_field_detail {

namespace field_layout = zolv::object_field_layout;

// The instance fields the type itself declares (not its properties), in
// byte order of their names, under every spelling its members are kept by,
// each with the kind its declared type fixes for its slot.
std::vector<std::pair<std::string, std::uint32_t>> ownFields(const Context &context, const std::string &typeName) {
  std::vector<std::string> spellings = context.memberOwnerNames(typeName);
  spellings.push_back(simpleTypeName(typeName));
  std::sort(spellings.begin(), spellings.end());
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  const auto &table = context.fieldTable();
  std::vector<std::pair<std::string, std::uint32_t>> fields;
  for (const std::string &spelling : spellings) {
    if (spelling.empty() || !sameTypeName(spelling, typeName)) continue;
    const std::string prefix = spelling + ".";
    for (auto it = table.lower_bound(prefix); it != table.end() && it->first.starts_with(prefix); ++it) {
      if (it->first.find('.', prefix.size()) != std::string::npos) continue;
      const FieldInfo &field = it->second;
      if (field.flag(FieldInfo::Property) || field.flag(FieldInfo::Static)) continue;
      fields.emplace_back(it->first.substr(prefix.size()), field_layout::declaredKindOfIrType(irTypeOf(field.type)));
    }
  }
  // One entry a name: its spellings name one declaration; should two kinds
  // be met, the slot fixes none.
  std::sort(fields.begin(), fields.end());
  std::vector<std::pair<std::string, std::uint32_t>> unique;
  for (auto &field : fields) {
    if (!unique.empty() && unique.back().first == field.first) {
      if (unique.back().second != field.second) unique.back().second = field_layout::kKindUnset;
      continue;
    }
    unique.push_back(std::move(field));
  }
  return unique;
}

std::string emitCompare(ILGenContext &context, const std::string &predicate, const std::string &type,
                        const std::string &left, const std::string &right) {
  const std::string result = context.newTemporary();
  context.emit(result + " = icmp " + predicate + " " + type + " " + left + ", " + right);
  return result;
}

std::string emitOr(ILGenContext &context, const std::string &left, const std::string &right) {
  const std::string either = context.newTemporary();
  context.emit(either + " = or i1 " + left + ", " + right);
  return either;
}

std::string emitAnd(ILGenContext &context, const std::string &left, const std::string &right) {
  const std::string both = context.newTemporary();
  context.emit(both + " = and i1 " + left + ", " + right);
  return both;
}

// Branches to `fast` when the object's fixed region holds the field's slot
// as the static class lays it out (the object has the class's layout word,
// or the word the site's cache holds, or the runtime finds its layout
// compatible at the slot and the cache takes its word) and the slot's kind
// passes `kindTest`, else to `general` (to `otherKind`, when given, for the
// field's slot whose kind fails). With `writtenSlots` (not 0, the count of
// the static class's slots), the first test also passes when the object has
// the class's layout and has written that many slots: each of its slots is
// numbered at its first write, which gives it a kind, and a slot of a
// declared kind only ever holds that kind, so the slot holds its declared
// kind.
void emitSlotTest(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                  std::uint64_t layoutWord, const std::string &fast, const std::string &general,
                  const std::function<std::string(const std::string &)> &kindTest, const std::string &otherKind = {},
                  std::uint64_t writtenSlots = 0) {
  const std::string kinded = context.newLabel("fixed_field_kind");
  const std::string bySlot = context.newLabel("fixed_field_by_slot");
  const std::string word = emitLoadAtOffset(context, object, field_layout::kObjectLayoutWordOffset, "i64", true);
  const std::string shifted = context.newTemporary();
  context.emit(shifted + " = lshr i64 " + word + ", " + std::to_string(field_layout::kObjectLayoutWordShift));
  if (layoutWord != 0) {
    // The layout of the static class: every slot is in its place. The word
    // never changes, so LLVM tests it once for all the object's fields.
    const std::string exact =
        emitCompare(context, "eq", "i64", shifted, std::to_string(static_cast<std::int64_t>(layoutWord)));
    // The kind is read from the object when it has the layout, else from
    // bytes no kind test passes: one test and no branch on the layout on the
    // way to `fast` (the select is made once per object).
    const std::string base = context.newTemporary();
    context.emit(base + " = select i1 " + exact + ", i8* " + object + ", i8* @" + std::string(foreignKindsName));
    const std::string quick8 = emitLoadAtOffset(context, base, place.kindOffset, "i8", false, kFieldKindTag);
    const std::string quick = context.newTemporary();
    context.emit(quick + " = zext i8 " + quick8 + " to i32");
    std::string quickTest = kindTest(quick);
    if (writtenSlots != 0) {
      // Or the count of first writes (the bytes there are no count: the
      // largest is kLargestSlotCount) is full, in the same branch: where
      // the count is known full the kind byte is not read.
      const std::string writes8 =
          emitLoadAtOffset(context, base, field_layout::kObjectFixedWritesOffset, "i8", false, kFieldLinkTag);
      quickTest = emitOr(context, emitCompare(context, "eq", "i8", writes8, std::to_string(writtenSlots)), quickTest);
    }
    const std::string byLayout = context.newLabel("fixed_field_by_layout");
    context.emit("br i1 " + quickTest + ", label %" + fast + ", label %" + byLayout + kLikelyFirstBranch);
    context.emitLabel(byLayout);
    context.emit("br i1 " + exact + ", label %" + kinded + ", label %" + bySlot + kLikelyFirstBranch);
  } else {
    context.emit("br label %" + bySlot);
  }
  context.emitLabel(bySlot);
  // Another layout: one the two cache words of its layout hash hold
  // (SharedHelpers.h), else the runtime's answer, remembered in one of them.
  const std::string cache = "@" + slotCacheName(place);
  const std::string masked = context.newTemporary();
  context.emit(masked + " = and i64 " + word + ", " +
               std::to_string(-(std::int64_t{1} << field_layout::kObjectLayoutWordShift)));
  const std::string key = context.newTemporary();
  context.emit(key + " = or i64 " + masked + ", 1");
  const std::string hash = context.newTemporary();
  context.emit(hash + " = lshr i64 " + masked + ", 32");
  const std::string hash1 = context.newTemporary();
  context.emit(hash1 + " = lshr i64 " + hash + ", " + std::to_string(kSlotCacheIndexBits));
  std::string entries[2];
  std::string cached[2];
  std::string same[2];
  for (int way = 0; way < 2; ++way) {
    const std::string index = context.newTemporary();
    context.emit(index + " = and i64 " + (way == 0 ? hash : hash1) + ", " + std::to_string(kSlotCacheWords - 1));
    entries[way] = context.newTemporary();
    context.emit(entries[way] + " = getelementptr inbounds i64, i64* " + cache + ", i64 " + index);
    cached[way] = context.newTemporary();
    context.emit(cached[way] + " = load atomic i64, i64* " + entries[way] + " unordered, align 8" + kSlotCacheTag);
    same[way] = emitCompare(context, "eq", "i64", key, cached[way]);
  }
  const std::string known = context.newTemporary();
  context.emit(known + " = or i1 " + same[0] + ", " + same[1]);
  const std::string ask = context.newLabel("fixed_field_ask");
  context.emit("br i1 " + known + ", label %" + kinded + ", label %" + ask + kLikelyFirstBranch);
  context.emitLabel(ask);
  const std::string answer = context.newTemporary();
  context.emit(answer + " = call i32 @Zolv_fixedSlotCompatible(i8* " + object + ", i64 " + std::to_string(place.offset) +
               ", i32 " + std::to_string(static_cast<std::int32_t>(place.check)) +
               ") cold nounwind memory(read, inaccessiblemem: readwrite)");
  const std::string compatible = emitCompare(context, "ne", "i32", answer, "0");
  const std::string remember = context.newLabel("fixed_field_remember");
  context.emit("br i1 " + compatible + ", label %" + remember + ", label %" + general);
  context.emitLabel(remember);
  const std::string firstFree = emitCompare(context, "eq", "i64", cached[0], "0");
  const std::string entry = context.newTemporary();
  context.emit(entry + " = select i1 " + firstFree + ", i64* " + entries[0] + ", i64* " + entries[1]);
  context.emit("store atomic i64 " + key + ", i64* " + entry + " unordered, align 8" + kSlotCacheTag);
  context.emit("br label %" + kinded);
  context.emitLabel(kinded);
  const std::string kind8 = emitLoadAtOffset(context, object, place.kindOffset, "i8", false, kFieldKindTag);
  const std::string kind = context.newTemporary();
  context.emit(kind + " = zext i8 " + kind8 + " to i32");
  context.emit("br i1 " + kindTest(kind) + ", label %" + fast + ", label %" + (otherKind.empty() ? general : otherKind) +
               kLikelyFirstBranch);
}

std::string kindIs(ILGenContext &context, const std::string &kind, std::uint32_t expected) {
  return emitCompare(context, "eq", "i32", kind, std::to_string(expected));
}

// The first write of the slot at `slotOffset`, whose `kind` is not the
// written one: an unset slot takes the next number of the object's count of
// first writes and the value, in place, while no language thread has
// started; then to `done`. Any other case goes to `otherwise`.
// The value word a write of the helper kind `suffix` stores, and its IR
// type: a Boolean is widened to 64 bits.
std::pair<std::string, std::string> slotValueWord(ILGenContext &context, const std::string &suffix,
                                                  const std::string &value) {
  std::string word = value;
  if (suffix == "i1") {
    word = context.newTemporary();
    context.emit(word + " = zext i1 " + value + " to i64");
  }
  return {word, suffix == "ptr" ? "i8*" : suffix == "double" ? "double" : "i64"};
}

void emitFirstWrite(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                    const std::string &kind, std::uint32_t writtenKind, const std::string &suffix,
                    const std::string &value, const std::string &done, const std::string &otherwise) {
  const std::string numbering = context.newLabel("fixed_field_first_write");
  const std::string unset = emitCompare(context, "eq", "i32", kind, std::to_string(field_layout::kKindUnset));
  // The flag is read without ordering: a thread that reads it clear is the
  // only one running language code (a thread that starts one sets it before),
  // and one that reads it set takes the native, which reads it again. An
  // ordered read would be, for LLVM, a write of any word.
  const std::string started = context.newTemporary();
  context.emit(started + " = load atomic i8, i8* @Zolv_runtimeThreadsStarted monotonic, align 1");
  const std::string alone = emitCompare(context, "eq", "i8", started, "0");
  context.emit("br i1 " + emitAnd(context, unset, alone) + ", label %" + numbering + ", label %" + otherwise +
               kLikelyFirstBranch);
  context.emitLabel(numbering);
  const std::string writes =
      emitLoadAtOffset(context, object, field_layout::kObjectFixedWritesOffset, "i8", false, kFieldLinkTag);
  const std::string counted = context.newTemporary();
  context.emit(counted + " = add i8 " + writes + ", 1");
  emitStoreAtOffset(context, object, field_layout::kObjectFixedWritesOffset, "i8", counted, kFieldLinkTag);
  emitStoreAtOffset(context, object, place.kindOffset + field_layout::kMetaOrderOffset, "i8", counted, kFieldKindTag);
  // The slot as the native writes it: the kind, then the value word.
  emitStoreAtOffset(context, object, place.kindOffset, "i8", std::to_string(writtenKind), kFieldKindTag);
  const auto [word, wordType] = slotValueWord(context, suffix, value);
  emitStoreAtOffset(context, object, place.offset, wordType, word, kFieldValueTag);
  context.emit("br label %" + done);
}

// The write of a constructor's fresh object (ILGenContext::freshObject) to
// the slot its statement writes: the slots written so far and the count of
// first writes are known, so the write is what the general road would do
// there, without its tests. A first write of the slot numbers it with the
// next count, as the general road does; a later one of the same kind stores
// the value. False, with nothing emitted, for any other write.
bool emitFreshObjectWrite(ILGenContext &context, const std::string &object, std::uint64_t slotOffset,
                          const std::string &suffix, const std::string &value) {
  if (!context.freshObject || slotOffset == 0 || context.freshWriteOffset != slotOffset || context.freshWriteDone ||
      !isFieldHelperKind(suffix))
    return false;
  const std::uint32_t writtenKind = suffix == "double" ? field_layout::kKindDouble
                                    : suffix == "ptr"  ? field_layout::kKindPointer
                                    : suffix == "i1"   ? field_layout::kKindI1
                                                       : field_layout::kKindI64;
  const auto known = std::find_if(context.freshWrites.begin(), context.freshWrites.end(),
                                  [&](const auto &written) { return written.first == slotOffset; });
  if (known != context.freshWrites.end() && known->second != writtenKind) return false;
  const std::size_t limit = field_layout::kLargestSlotCount;
  const std::int64_t index = field_layout::slotIndexOfValueOffset(slotOffset);
  if (index < 0) return false;
  const std::uint64_t kindOffset = field_layout::slotKindOffset(static_cast<std::uint64_t>(index));
  if (known == context.freshWrites.end()) {
    if (context.freshWrites.size() >= limit) return false;
    context.freshWrites.emplace_back(slotOffset, writtenKind);
    const std::string counted = std::to_string(context.freshWrites.size());
    emitStoreAtOffset(context, object, field_layout::kObjectFixedWritesOffset, "i8", counted, kFieldLinkTag);
    emitStoreAtOffset(context, object, kindOffset + field_layout::kMetaOrderOffset, "i8", counted, kFieldKindTag);
    emitStoreAtOffset(context, object, kindOffset, "i8", std::to_string(writtenKind), kFieldKindTag);
  }
  const auto [word, wordType] = slotValueWord(context, suffix, value);
  // A pointer with a volatile store, as the shared writer stores it.
  const std::string byte = context.newTemporary();
  const std::string typed = context.newTemporary();
  context.emit(byte + " = getelementptr inbounds i8, i8* " + object + ", i64 " + std::to_string(slotOffset));
  context.emit(typed + " = bitcast i8* " + byte + " to " + wordType + "*");
  context.emit(std::string(suffix == "ptr" ? "store volatile " : "store ") + wordType + " " + word + ", " + wordType +
               "* " + typed + kFieldValueTag);
  context.freshWriteDone = true;
  return true;
}

} // namespace fixed_field_detail

namespace ffd = fixed_field_detail;

namespace fixed_field_detail {

// The fixed slots of an object of the class, in order, each a name and the
// kind its declaration fixes: the classes from the root of its chain of
// superclasses down, each one's fields by name, a name met again skipped
// (it keeps its slot; the lowest class declaring it fixes the kind).
// `complete` is false when they do not all fit in the largest fixed region
// (the list then stops before the first that does not).
std::vector<std::pair<std::string, std::uint32_t>> fixedSlots(const Context &context, const std::string &className,
                                                              bool &complete) {
  complete = true;
  std::vector<std::string> chain;
  for (std::string type = className; !type.empty() && chain.size() < 256; type = context.superClassOf(type)) {
    if (std::find(chain.begin(), chain.end(), type) != chain.end()) break;
    chain.push_back(type);
  }
  std::vector<std::pair<std::string, std::uint32_t>> slots;
  constexpr std::size_t kLargestSlotCount = field_layout::kLargestSlotCount;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (auto &field : ownFields(context, *it)) {
      const auto met = std::find_if(slots.begin(), slots.end(), [&](const auto &slot) { return slot.first == field.first; });
      if (met != slots.end()) {
        met->second = field.second;
        continue;
      }
      if (slots.size() == kLargestSlotCount) {
        complete = false;
        return slots;
      }
      slots.push_back(std::move(field));
    }
  }
  return slots;
}

} // namespace fixed_field_detail

FixedFieldPlace fixedFieldPlace(const std::shared_ptr<Context> &context, const std::string &className,
                                const std::string &fieldName) {
  if (!context || className.empty() || fieldName.empty()) return {};
  // The names the natives map onto an object's payload, storage or NDArray
  // record are never read in place.
  static constexpr std::string_view reserved[] = {"size", "_value", "_ndim", "_size", "_shape", "_strides", "_data"};
  if (std::find(std::begin(reserved), std::end(reserved), fieldName) != std::end(reserved)) return {};
  bool complete = true;
  std::uint64_t hash = ffd::field_layout::kLayoutHashSeed;
  std::uint64_t index = 0;
  for (const auto &[name, kind] : ffd::fixedSlots(*context, className, complete)) {
    hash = ffd::field_layout::layoutHashStep(hash, name, kind);
    if (name == fieldName)
      return {ffd::field_layout::slotValueOffset(index), ffd::field_layout::slotKindOffset(index),
              ffd::field_layout::foldedLayoutHash(hash), kind};
    ++index;
  }
  return {};
}

std::uint64_t fixedFieldNodeOffset(const std::shared_ptr<Context> &context, const std::string &className,
                                   const std::string &fieldName) {
  return fixedFieldPlace(context, className, fieldName).offset;
}

std::uint64_t fixedLayoutWordOf(const std::shared_ptr<Context> &context, const std::string &className) {
  if (!context || className.empty()) return 0;
  bool complete = true;
  const auto slots = ffd::fixedSlots(*context, className, complete);
  if (!complete || slots.empty()) return 0;
  std::uint64_t hash = ffd::field_layout::kLayoutHashSeed;
  for (const auto &[name, kind] : slots) hash = ffd::field_layout::layoutHashStep(hash, name, kind);
  return ffd::field_layout::fixedLayoutWord(ffd::field_layout::fixedRegionBytes(slots.size()),
                                            ffd::field_layout::foldedLayoutHash(hash));
}

std::vector<std::uint32_t> fixedSlotChecks(const std::shared_ptr<Context> &context, const std::string &className) {
  if (!context || className.empty()) return {};
  bool complete = true;
  const auto slots = ffd::fixedSlots(*context, className, complete);
  if (!complete) return {};
  std::vector<std::uint32_t> checks;
  std::uint64_t hash = ffd::field_layout::kLayoutHashSeed;
  for (const auto &[name, kind] : slots) {
    hash = ffd::field_layout::layoutHashStep(hash, name, kind);
    checks.push_back(ffd::field_layout::foldedLayoutHash(hash));
  }
  return checks;
}

std::uint32_t declaredSlotKind(const std::shared_ptr<Context> &context, const std::string &className,
                               const std::string &fieldName) {
  if (!context || className.empty()) return ffd::field_layout::kKindUnset;
  for (const auto &[name, kind] : ffd::ownFields(*context, className))
    if (name == fieldName) return kind;
  return ffd::field_layout::kKindUnset;
}

namespace fixed_field_detail {

// The arguments the field helpers take after the object and the name.
std::string helperPlaceArguments(const FixedFieldPlace &place, std::uint64_t layoutWord) {
  return "i64 " + std::to_string(place.offset) + ", i64 " + std::to_string(place.kindOffset) + ", i32 " +
         std::to_string(static_cast<std::int32_t>(place.check)) + ", i64 " +
         std::to_string(static_cast<std::int64_t>(layoutWord)) + ", i64* @" + slotCacheName(place);
}

} // namespace fixed_field_detail

ILValue emitFixedFieldRead(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                           std::uint64_t layoutWord, const std::string &suffix, const std::string &nameConstant) {
  if (isFieldHelperKind(suffix)) {
    // The slot tests, the read in place and the named native's read, by
    // the shared helper of the kind.
    const std::string type = suffix == "ptr" ? "i8*" : suffix;
    const bool declared =
        place.kind != ffd::field_layout::kKindUnset && ffd::field_layout::declaredKindOfIrType(suffix) == place.kind;
    const std::string value = context.newTemporary();
    context.emit(value + " = call " + type + " @" +
                 std::string(declared ? fieldDeclaredReadHelperPrefix : fieldReadHelperPrefix) + suffix + "(i8* " + object +
                 ", i8* " + nameConstant + ", " + ffd::helperPlaceArguments(place, layoutWord) + ")");
    return makeILValue(type, value);
  }
  const std::uint64_t nodeOffset = place.offset;
  namespace field_layout = ffd::field_layout;
  const std::string fast = context.newLabel("fixed_field_read");
  const std::string general = context.newLabel("fixed_field_read_general");
  const std::string end = context.newLabel("fixed_field_read_end");
  const std::string type = suffix == "ptr" ? "i8*" : suffix;
  // The kinds whose value word the native returns as it stands (an unset
  // slot holds zero): the one word holds what the kind names.
  ffd::emitSlotTest(context, object, place, layoutWord, fast, general, [&](const std::string &kind) {
    if (suffix == "double") {
      // Unset (0) or Double (2): no bit but the Double bit.
      const std::string others = context.newTemporary();
      context.emit(others + " = and i32 " + kind + ", " + std::to_string(static_cast<std::int32_t>(~field_layout::kKindDouble)));
      return ffd::emitCompare(context, "eq", "i32", others, "0");
    }
    if (suffix == "ptr") {
      // Unset (0) or Pointer (4): no bit but the Pointer bit.
      const std::string others = context.newTemporary();
      context.emit(others + " = and i32 " + kind + ", " + std::to_string(static_cast<std::int32_t>(~field_layout::kKindPointer)));
      return ffd::emitCompare(context, "eq", "i32", others, "0");
    }
    // Int and Boolean reads take the integer word of unset, I64 and I1 slots.
    return ffd::emitAnd(context, ffd::emitCompare(context, "ult", "i32", kind, std::to_string(field_layout::kKindPointer)),
                        ffd::emitCompare(context, "ne", "i32", kind, std::to_string(field_layout::kKindDouble)));
  });
  context.emitLabel(fast);
  std::string value;
  if (suffix == "double") {
    value = emitLoadAtOffset(context, object, nodeOffset, "double", false, kFieldValueTag);
  } else if (suffix == "ptr") {
    value = emitLoadAtOffset(context, object, nodeOffset, "i8*", false, kFieldValueTag);
  } else if (suffix == "i1") {
    const std::string word =
        emitLoadAtOffset(context, object, nodeOffset, "i64", false, kFieldValueTag);
    value = ffd::emitCompare(context, "ne", "i64", word, "0");
  } else {
    value = emitLoadAtOffset(context, object, nodeOffset, "i64", false, kFieldValueTag);
  }
  const std::string fastBlock = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(general);
  const std::string slow = context.newTemporary();
  // The named reader changes nothing compiled code reads (it takes the
  // object lock and notes the node it found in the map's own words), raises
  // nothing and allocates nothing: LLVM may keep loaded words, the pending
  // error test among them, across it.
  context.emit(slow + " = call " + type + " @Zolv_getField_" + suffix + "(i8* " + object + ", i8* " + nameConstant +
               ") cold nounwind memory(read, inaccessiblemem: readwrite)");
  const std::string &slowValue = slow;
  const std::string slowBlock = context.currentBlockLabel();
  context.emit("br label %" + end);
  context.emitLabel(end);
  const std::string joined = context.newTemporary();
  context.emit(joined + " = phi " + type + " [" + value + ", %" + fastBlock + "], [" + slowValue + ", %" + slowBlock +
               "]");
  return makeILValue(type, joined);
}

void emitFixedFieldWrite(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                         std::uint64_t layoutWord, const std::string &suffix, const std::string &nameConstant,
                         const std::string &value) {
  if (place.kind != ffd::field_layout::kKindUnset && ffd::field_layout::declaredKindOfIrType(suffix) != place.kind) {
    // A value of another kind than the slot's declaration fixes: the named
    // setter converts it to the slot's kind.
    const std::string type = suffix == "ptr" ? "i8*" : suffix;
    context.emit("call void @Zolv_setField_" + suffix + "(i8* " + object + ", i8* " + nameConstant + ", " + type + " " +
                 value + ")");
    emitPendingErrorCheck(context);
    return;
  }
  if (ffd::emitFreshObjectWrite(context, object, place.offset, suffix, value)) return;
  if (isFieldHelperKind(suffix)) {
    // The slot tests, the write in place (a first write linking the node)
    // and the natives' writes, by the shared helper of the kind. Only the
    // natives may leave an error pending (memory ran out): the helper says
    // when one wrote, and only then is the word tested; after the store in
    // place the statement's own test finds the word as the test before it
    // left it.
    const std::string type = suffix == "ptr" ? "i8*" : suffix;
    const std::string named = context.newLabel("fixed_field_written");
    const std::string end = context.newLabel("fixed_field_write_end");
    const std::string byNative = context.newTemporary();
    context.emit(byNative + " = call i1 @" + std::string(fieldWriteHelperPrefix) + suffix + "(i8* " + object +
                 ", i8* " + nameConstant + ", " + ffd::helperPlaceArguments(place, layoutWord) + ", " + type + " " +
                 value + ")");
    context.emit("br i1 " + byNative + ", label %" + named + ", label %" + end);
    context.emitLabel(named);
    emitPendingErrorCheck(context);
    context.emit("br label %" + end);
    context.emitLabel(end);
    return;
  }
  const std::uint64_t nodeOffset = place.offset;
  namespace field_layout = ffd::field_layout;
  const std::string fast = context.newLabel("fixed_field_write");
  const std::string general = context.newLabel("fixed_field_write_general");
  const std::string byOffset = context.newLabel("fixed_field_write_slot");
  const std::string end = context.newLabel("fixed_field_write_end");
  const std::uint32_t expected = suffix == "double" ? field_layout::kKindDouble
                                 : suffix == "ptr"  ? field_layout::kKindPointer
                                 : suffix == "i1"   ? field_layout::kKindI1
                                                    : field_layout::kKindI64;
  // Only a slot of the written kind takes the value in place: for the node
  // of the name a first write links it in place where it can, else the
  // native by offset sets the kind (and clears the other words) or links
  // the node; any other object takes the named one.
  std::string kind;
  ffd::emitSlotTest(
      context, object, place, layoutWord, fast, general,
      [&](const std::string &loaded) {
        kind = loaded;
        return ffd::kindIs(context, loaded, expected);
      },
      byOffset);
  context.emitLabel(fast);
  if (suffix == "double") {
    emitStoreAtOffset(context, object, nodeOffset, "double", value, kFieldValueTag);
  } else if (suffix == "ptr") {
    emitStoreAtOffset(context, object, nodeOffset, "i8*", value, kFieldValueTag);
  } else if (suffix == "i1") {
    const std::string word = context.newTemporary();
    context.emit(word + " = zext i1 " + value + " to i64");
    emitStoreAtOffset(context, object, nodeOffset, "i64", word, kFieldValueTag);
  } else {
    emitStoreAtOffset(context, object, nodeOffset, "i64", value, kFieldValueTag);
  }
  const std::string valueArgument = (suffix == "ptr" ? std::string("i8*") : suffix) + " " + value;
  const std::string named = context.newLabel("fixed_field_written");
  context.emit("br label %" + end);
  context.emitLabel(byOffset);
  const std::string byNative = context.newLabel("fixed_field_write_native");
  ffd::emitFirstWrite(context, object, place, kind, expected, suffix, value, end, byNative);
  context.emitLabel(byNative);
  context.emit("call void @Zolv_setFixedField_" + suffix + "(i8* " + object + ", i8* " + nameConstant + ", i64 " +
               std::to_string(nodeOffset) + ", " + valueArgument + ")");
  context.emit("br label %" + named);
  context.emitLabel(general);
  context.emit("call void @Zolv_setField_" + suffix + "(i8* " + object + ", i8* " + nameConstant + ", " +
               valueArgument + ") cold");
  context.emit("br label %" + named);
  // Only the natives may leave an error pending (memory ran out): they test
  // it on their own road, so the statement's own test after the store in
  // place finds the word as the test before it left it.
  context.emitLabel(named);
  emitPendingErrorCheck(context);
  context.emit("br label %" + end);
  context.emitLabel(end);
}

void emitFixedFieldUpdate(ILGenContext &context, const std::string &object, const FixedFieldPlace &place,
                          std::uint64_t layoutWord, const std::string &suffix, const std::string &nameConstant,
                          const std::function<std::string(const std::string &)> &update) {
  const std::uint64_t nodeOffset = place.offset;
  namespace field_layout = ffd::field_layout;
  const bool number = suffix == "double";
  const std::uint64_t valueOffset = nodeOffset;
  const std::string fast = context.newLabel("fixed_field_update");
  const std::string general = context.newLabel("fixed_field_update_general");
  const std::string named = context.newLabel("fixed_field_updated");
  const std::string end = context.newLabel("fixed_field_update_end");
  // The written kind is one the read takes as it stands too. A slot whose
  // declaration fixes another kind is updated by name (the setter converts).
  // A slot of the written kind's declaration holds that kind once written:
  // an object of the class's layout that has written all its slots needs no
  // kind test.
  if (place.kind != field_layout::kKindUnset && field_layout::declaredKindOfIrType(suffix) != place.kind) {
    context.emit("br label %" + general);
  } else {
    const std::uint64_t written = place.kind == field_layout::kKindUnset ? 0 : field_layout::slotCountOfRegionBytes(layoutWord & 0xFFFF);
    ffd::emitSlotTest(
        context, object, place, layoutWord, fast, general,
        [&](const std::string &kind) {
          return ffd::kindIs(context, kind, number ? field_layout::kKindDouble : field_layout::kKindI64);
        },
        {}, written);
  }
  context.emitLabel(fast);
  const std::string current = emitLoadAtOffset(context, object, valueOffset, suffix, false, kFieldValueTag);
  emitStoreAtOffset(context, object, valueOffset, suffix, update(current), kFieldValueTag);
  context.emit("br label %" + end);
  context.emitLabel(general);
  const std::string read = context.newTemporary();
  context.emit(read + " = call " + suffix + " @Zolv_getField_" + suffix + "(i8* " + object + ", i8* " + nameConstant +
               ") cold nounwind memory(read, inaccessiblemem: readwrite)");
  context.emit("call void @Zolv_setField_" + suffix + "(i8* " + object + ", i8* " + nameConstant + ", " + suffix + " " +
               update(read) + ") cold");
  context.emit("br label %" + named);
  context.emitLabel(named);
  emitPendingErrorCheck(context);
  context.emit("br label %" + end);
  context.emitLabel(end);
}

} // namespace zolv::compiler
