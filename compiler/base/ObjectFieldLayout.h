// Where compiled code finds the declared fields of an object. An object of a
// class with declared instance fields is one block: the object record and
// its fixed slots, one 8-byte value word per declared field, laid out by the
// class chain from the root class down (a class's own fields in byte order
// of their names, a name met again further down skipped), so a field of a
// base class sits at one offset in every subclass. The names live once per
// class, in the runtime's layout record; an object holds only its slots.
//
// Slots come in groups of four, each group with one meta word: the kinds of
// its four slots in bytes 0-3 and the numbers of their first writes in bytes
// 4-7. Group 0's meta word is the record's storage word (byte 16: an object
// with fixed slots keeps its list or array storage in its side records), its
// values follow the record at 32, 40, 48 and 56; group g >= 1 is its meta
// word at 64 + 40 (g - 1) and its four values right after it. A slot holds
// kind 0 (unset) and a zero value until it is first written; its first write
// gives it the next number of the object's count of first writes, which
// keeps the order in which fields were first written.
//
// Compiled code reads and writes a slot's value directly after checking that
// the object has the layout word of the receiver's static class (the hash of
// every slot's name and declared kind in order, beside the fixed region's
// size: every slot of that class is where the compiler put it and holds the
// kind it declared, one test per object), or one of the layout words its
// slot's cache last found compatible (a subclass's, whose slots keep the
// base's offsets), or that the runtime finds the object's layout compatible
// at the slot (the hash of the names and kinds up to and including it, the
// slot's prefix hash, is the static class's); every other object takes the
// named-field natives. A read of a slot of a fixed kind (declaredKindOfIrType)
// of its own kind then needs no test of the slot's kind. Cached objects carry these offsets in their
// code: a change here is a change of the compiler's ABI (compilerAbiNumber).
#pragma once

#include <cstdint>
#include <string_view>

namespace zolv::object_field_layout {

// The count of first writes of the object's fixed slots (8 bits): a byte no
// load of the layout word covers, since it changes; the record's last, the
// top byte of its side records word.
inline constexpr std::uint64_t kObjectFixedWritesOffset = 31;
// The object's fixed-region size in bytes (16 bits): zero when the object has
// no fixed slots.
inline constexpr std::uint64_t kObjectFixedBytesOffset = 10;
// The layout hash (32 bits), right after the fixed-region size: the word at
// byte 8, shifted right by 16 bits, is the size and the hash together
// (fixedLayoutWord). The two bytes shifted out are the primitive kind and
// the storage kind (PackedListLayout.h); the storage kind changes once, when
// a storage is attached, which the shifted word never shows.
inline constexpr std::uint64_t kObjectLayoutHashOffset = 12;
inline constexpr std::uint64_t kObjectLayoutWordOffset = 8;
inline constexpr std::uint64_t kObjectLayoutWordShift = 16;
// The first fixed slot: right after the 32-byte object record.
inline constexpr std::uint64_t kFixedSlotsOffset = 32;
inline constexpr std::uint64_t kSlotBytes = 8;
inline constexpr std::uint64_t kSlotsPerGroup = 4;
// Group 0's meta word: the record's storage word.
inline constexpr std::uint64_t kFirstMetaOffset = 16;
// Groups 1 up: each a meta word and four values, from the end of group 0.
inline constexpr std::uint64_t kLaterGroupsOffset = kFixedSlotsOffset + kSlotsPerGroup * kSlotBytes;
inline constexpr std::uint64_t kLaterGroupBytes = kSlotBytes + kSlotsPerGroup * kSlotBytes;
// Inside a meta word: the kind bytes of the group's slots, then their
// first-write numbers.
inline constexpr std::uint64_t kMetaOrderOffset = 4;
// The most slots an object has: a slot's first-write number and the count
// of first writes fit in a byte.
inline constexpr std::uint64_t kLargestSlotCount = 128;

// The meta word of slot `index`'s group.
constexpr std::uint64_t slotMetaOffset(std::uint64_t index) {
  const std::uint64_t group = index / kSlotsPerGroup;
  return group == 0 ? kFirstMetaOffset : kLaterGroupsOffset + (group - 1) * kLaterGroupBytes;
}
// The value word of slot `index`.
constexpr std::uint64_t slotValueOffset(std::uint64_t index) {
  const std::uint64_t lane = index % kSlotsPerGroup;
  return index < kSlotsPerGroup ? kFixedSlotsOffset + lane * kSlotBytes
                                : slotMetaOffset(index) + kSlotBytes + lane * kSlotBytes;
}
// The kind byte and the first-write number byte of slot `index`.
constexpr std::uint64_t slotKindOffset(std::uint64_t index) { return slotMetaOffset(index) + index % kSlotsPerGroup; }
constexpr std::uint64_t slotOrderOffset(std::uint64_t index) { return slotKindOffset(index) + kMetaOrderOffset; }
// The bytes past the record that `count` slots take (the fixed region).
constexpr std::uint64_t fixedRegionBytes(std::uint64_t count) {
  return count == 0 ? 0 : slotValueOffset(count - 1) + kSlotBytes - kFixedSlotsOffset;
}
// The count of slots whose fixed region takes `bytes`, or 0 when none does.
constexpr std::uint64_t slotCountOfRegionBytes(std::uint64_t bytes) {
  for (std::uint64_t count = 1; bytes != 0 && count <= kLargestSlotCount; ++count)
    if (fixedRegionBytes(count) == bytes) return count;
  return 0;
}
// The index of the slot whose value word is at `offset`, or -1.
constexpr std::int64_t slotIndexOfValueOffset(std::uint64_t offset) {
  if (offset < kFixedSlotsOffset) return -1;
  if (offset < kLaterGroupsOffset) return offset % kSlotBytes == 0 ? static_cast<std::int64_t>((offset - kFixedSlotsOffset) / kSlotBytes) : -1;
  const std::uint64_t within = (offset - kLaterGroupsOffset) % kLaterGroupBytes;
  if (within == 0 || within % kSlotBytes != 0) return -1;
  return static_cast<std::int64_t>(kSlotsPerGroup * (1 + (offset - kLaterGroupsOffset) / kLaterGroupBytes) +
                                   within / kSlotBytes - 1);
}
// The largest fixed region.
inline constexpr std::uint64_t kLargestFixedBytes = fixedRegionBytes(kLargestSlotCount);
// The block an object of `count` slots is made in: the record and its fixed
// region, in whole 16-byte granules of the collector.
constexpr std::uint64_t objectBlockBytes(std::uint64_t count) {
  return (kFixedSlotsOffset + fixedRegionBytes(count) + 15) / 16 * 16;
}

static_assert(slotValueOffset(0) == 32 && slotValueOffset(3) == 56 && slotMetaOffset(4) == 64 &&
              slotValueOffset(4) == 72 && slotValueOffset(7) == 96 && slotMetaOffset(8) == 104 &&
              slotValueOffset(8) == 112 && slotKindOffset(5) == 65 && slotOrderOffset(5) == 69 &&
              slotOrderOffset(0) == 20 && fixedRegionBytes(2) == 16 && fixedRegionBytes(7) == 64 &&
              slotIndexOfValueOffset(72) == 4 && slotIndexOfValueOffset(64) == -1 &&
              slotIndexOfValueOffset(104) == -1 && slotIndexOfValueOffset(136) == 11 &&
              slotCountOfRegionBytes(64) == 7 && slotCountOfRegionBytes(16) == 2 && slotCountOfRegionBytes(60) == 0);
static_assert(kLargestFixedBytes <= 0xFFFF);

// Slot kinds. A slot's value word holds the Int (or Boolean, 0 or 1), the
// Double or the pointer its kind names, and zero while the slot is unset.
inline constexpr std::uint32_t kKindUnset = 0;
inline constexpr std::uint32_t kKindI64 = 1;
inline constexpr std::uint32_t kKindDouble = 2;
inline constexpr std::uint32_t kKindI1 = 3;
inline constexpr std::uint32_t kKindPointer = 4;

// The kind a slot's declaring class fixes for it: the kind of the value
// word compiled code reads and writes it with (kKindI64 for the integer
// types, kKindDouble, kKindI1), or kKindUnset when the declared type fixes
// none (Object, interfaces, a generic parameter, text and every other
// reference type). A slot of a fixed kind only ever holds that kind or is
// unset: the runtime's writers convert what they are given to it. The
// compiler says which when it registers the field, in the registered flags
// at kDeclaredKindFlagShift (the runtime takes them out again).
inline constexpr std::uint32_t kDeclaredKindFlagShift = 24;
inline constexpr std::uint32_t kDeclaredKindFlagMask = 0x7u << kDeclaredKindFlagShift;
constexpr std::uint32_t declaredKindOfIrType(std::string_view irType) {
  return irType == "i64" ? kKindI64 : irType == "double" ? kKindDouble : irType == "i1" ? kKindI1 : kKindUnset;
}

// The layout hash of slots of these names and declared kinds, in order:
// FNV-1a over each name, a NUL and the slot's declared kind as one byte,
// folded to 32 bits; never 0, which an object without fixed slots holds.
// Fed one slot at a time from kLayoutHashSeed; the folded hash after a
// slot is that slot's prefix hash. Two classes whose slots hold the same
// names but another declared kind somewhere differ from that slot on.
inline constexpr std::uint64_t kLayoutHashSeed = 14695981039346656037ULL;
constexpr std::uint64_t layoutHashStep(std::uint64_t hash, std::string_view name, std::uint32_t declaredKind) {
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  hash *= 1099511628211ULL; // the NUL
  hash ^= declaredKind & 0xFFu;
  return hash * 1099511628211ULL;
}
constexpr std::uint32_t foldedLayoutHash(std::uint64_t hash) {
  const auto folded = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  return folded == 0 ? 1 : folded;
}

// What the word at kObjectLayoutWordOffset, shifted right by
// kObjectLayoutWordShift, holds for an object whose fixed region of
// `fixedBytes` bytes has the layout hash `hash`.
constexpr std::uint64_t fixedLayoutWord(std::uint64_t fixedBytes, std::uint32_t hash) {
  return fixedBytes | (static_cast<std::uint64_t>(hash) << 16);
}

} // namespace zolv::object_field_layout
