// Where compiled code finds the elements of an array list: the byte offsets
// of the fields it reads inside a runtime object and its list storage, and
// the form codes it compares. Generated IR reads these fields directly for
// the inline element reads, stores and appends of lists packed as Int and
// for the inline reads of lists of runtime values; every other form takes
// the list natives. The runtime checks each
// offset against its own records at compile time, so the two cannot drift.
// Cached objects carry these offsets in their code: a change here is a change
// of the compiler's ABI (compilerAbiNumber), so that they are rebuilt.
#pragma once

#include <cstdint>

namespace zolv::packed_list_layout {

// The object tag (the record's first 32 bits) and the largest raw value,
// below which a pointer is never an object.
inline constexpr std::uint32_t kObjectTag = 0xFF4FC131u;
inline constexpr std::uint64_t kLargestRawValue = 0x10000;

// A boxed number: its primitive kind byte (1 integer, 2 floating) and the
// payload word, which holds the Int or the Double the kind names. Boxes are
// immutable once made. The same word of an object that is no box (kind 0)
// holds its list or array storage, as the storage kind byte says.
inline constexpr std::uint64_t kObjectPrimitiveKindOffset = 8;
inline constexpr std::uint8_t kIntegerPrimitiveKind = 1;
inline constexpr std::uint8_t kFloatingPrimitiveKind = 2;
inline constexpr std::uint64_t kObjectIntValueOffset = 16;
inline constexpr std::uint64_t kObjectDoubleValueOffset = 16;

// The object's storage kind byte (kListStorageKind: the storage word holds
// its list storage; kArrayStorageKind: its array storage; set once, after
// the word) and its storage word. A list or array whose storage is not in
// that word (none yet, or kept elsewhere) takes the natives.
inline constexpr std::uint64_t kObjectStorageKindOffset = 9;
inline constexpr std::uint8_t kListStorageKind = 1;
inline constexpr std::uint8_t kArrayStorageKind = 2;
inline constexpr std::uint64_t kObjectListStorageOffset = 16;

// The storage's four form bytes, read as one little-endian 32-bit word:
// owner-linked flag (byte 0, ignored), synchronised (1), linked (2) and the
// scalar kind (3). An unsynchronised array list packed as Int reads
// kPackedIntFormWord once byte 0 is masked off.
inline constexpr std::uint64_t kStorageFormWordOffset = 8;
inline constexpr std::uint32_t kFormWordMask = 0xFFFFFF00u;
// The synchronised and linked bytes alone.
inline constexpr std::uint32_t kSynchronisedOrLinkedMask = 0x00FFFF00u;
inline constexpr std::uint32_t kPackedIntFormWord = 5u << 24;
// The same for an array list packed as Double (8-byte elements).
inline constexpr std::uint32_t kPackedDoubleFormWord = 10u << 24;

// The declared element type and the packed scalar type: interned names, so
// equal texts are equal pointers.
inline constexpr std::uint64_t kStorageElementTypeOffset = 16;
inline constexpr std::uint64_t kStorageScalarTypeOffset = 24;

// The packed buffer: data pointer, used count, capacity (elements) and the
// element size in bytes (4 for Int).
inline constexpr std::uint64_t kStorageDataOffset = 64;
inline constexpr std::uint64_t kStorageCountOffset = 72;
inline constexpr std::uint64_t kStorageCapacityOffset = 80;
inline constexpr std::uint64_t kStorageElementSizeOffset = 88;
inline constexpr std::uint64_t kPackedIntElementSize = 4;
inline constexpr std::uint64_t kPackedDoubleElementSize = 8;

// An unsynchronised array list of runtime values (no scalar kind, not
// linked) reads 0 once byte 0 is masked off; its values sit in the slot
// buffer: data pointer and used count.
inline constexpr std::uint32_t kSlotFormWord = 0u;
inline constexpr std::uint64_t kStorageSlotDataOffset = 128;
inline constexpr std::uint64_t kStorageSlotCountOffset = 136;

// An array of primitives (Int[], Double[] ...): the object's array storage
// (in its storage word, kind kArrayStorageKind), the storage's synchronised flag and element kind, and its scalar
// buffer's data pointer and element count. An unsynchronised storage whose
// kind is below kArrayValueElementKind keeps its elements in that buffer.
inline constexpr std::uint64_t kObjectArrayStorageOffset = 16;
inline constexpr std::uint64_t kArrayStorageSynchronisedOffset = 9;
inline constexpr std::uint64_t kArrayStorageElementKindOffset = 48;
inline constexpr std::uint64_t kArrayStorageDataOffset = 88;
inline constexpr std::uint64_t kArrayStorageCountOffset = 96;
inline constexpr std::uint8_t kArrayValueElementKind = 11;

} // namespace zolv::packed_list_layout
