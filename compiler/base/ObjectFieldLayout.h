// Where compiled code finds the declared fields of an object. An object of a
// class with declared instance fields is one block: the object record and,
// right after it, one slot of 16 bytes for each declared field, laid out by
// the class chain from the root class down (a class's own fields in byte
// order of their names, a name met again further down skipped), so a field
// of a base class sits at one offset in every subclass. The names live once
// per class, in the runtime's layout record; an object holds only its
// slots. A slot holds kind 0 (unset) and zero values until it is first
// written; its first write gives it the next number of the object's count of
// first writes, which keeps the order in which fields were first written.
//
// Compiled code reads and writes such a slot's value directly after checking
// that the object's fixed region reaches the slot and that the slot carries
// the check word of the static class's slot at that place (the layout hash
// of the names of every slot up to and including it, which the slots of a
// subclass share); every other object takes the named-field natives. An
// object also carries its layout word: the hash of every slot's name in
// order, beside the fixed region's size. Where it equals the layout word of
// the receiver's static class, every slot of that class is where the
// compiler put it, and the per-slot check is skipped: one test per object
// instead of one per field. Cached objects carry these offsets in their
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
inline constexpr std::uint64_t kFixedSlotBytes = 16;
// The largest fixed region: 128 slots, so that a slot's first-write number
// and the count of first writes fit in a byte.
inline constexpr std::uint64_t kLargestFixedBytes = 2048;

// Inside a slot: the kind (8 bits), the number of its first write (8 bits,
// 0 while unset), the check word (32 bits) and the value word, which holds
// the Int (or Boolean, 0 or 1), the Double or the pointer the kind names, and
// zero while the slot is unset.
inline constexpr std::uint64_t kSlotKindOffset = 0;
inline constexpr std::uint64_t kSlotOrderOffset = 1;
inline constexpr std::uint64_t kSlotCheckOffset = 4;
inline constexpr std::uint64_t kSlotValueOffset = 8;

// Slot kinds.
inline constexpr std::uint32_t kKindUnset = 0;
inline constexpr std::uint32_t kKindI64 = 1;
inline constexpr std::uint32_t kKindDouble = 2;
inline constexpr std::uint32_t kKindI1 = 3;
inline constexpr std::uint32_t kKindPointer = 4;

// The layout hash of slots of these names, in order: FNV-1a over each name
// and a NUL, folded to 32 bits; never 0, which an object without fixed
// slots holds. Fed one name at a time from kLayoutHashSeed; the folded hash
// after a slot's name is that slot's check word.
inline constexpr std::uint64_t kLayoutHashSeed = 14695981039346656037ULL;
constexpr std::uint64_t layoutHashStep(std::uint64_t hash, std::string_view name) {
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash * 1099511628211ULL; // the NUL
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
