// Where compiled code finds the declared fields of an object. An object of a
// class with declared instance fields is one block: the object record, its
// field map and, right after the map, one node for each declared field, laid
// out by the class chain from the root class down (a class's own fields in
// byte order of their names, a name met again further down skipped), so a
// field of a base class sits at one offset in every subclass. The nodes are
// made with the object but join the map, in the order of first writes, only
// when first written; until then they hold kind 0 (unset) and zero values.
//
// Compiled code reads and writes such a node's value directly after checking
// that the object's fixed region reaches the node and that the node carries
// the field's name (its hash-and-length word and its name words); every
// other object takes the named-field natives. An object also carries its
// layout word: a hash of every fixed node's name in order, beside the fixed
// region's size. Where it equals the layout word of the receiver's static
// class, every node of that class is where the compiler put it, and the
// per-node name tests are skipped: one test per object instead of one per
// field. A first write of a node takes it into the map in place (below)
// where the map needs no lock nor growth. Cached objects
// carry these offsets in their code: a change here is a change of the
// compiler's ABI (compilerAbiNumber). The runtime checks them against its own
// records at compile time.
#pragma once

#include <cstdint>
#include <string_view>

namespace zolv::object_field_layout {

// The object's fixed-region size in bytes (16 bits): zero when the object has
// no fixed nodes.
inline constexpr std::uint64_t kObjectFixedBytesOffset = 10;
// The layout hash (32 bits), right after the fixed-region size: the word at
// byte 8, shifted right by 16 bits, is the size and the hash together
// (fixedLayoutWord).
inline constexpr std::uint64_t kObjectLayoutHashOffset = 12;
inline constexpr std::uint64_t kObjectLayoutWordOffset = 8;
inline constexpr std::uint64_t kObjectLayoutWordShift = 16;
// The first fixed node: after the 112-byte object and its 64-byte map.
inline constexpr std::uint64_t kFixedNodesOffset = 176;
// The largest fixed region.
inline constexpr std::uint64_t kLargestFixedBytes = 4096;

// Inside a node: the hash (low half of the name's FNV-1a 64 hash) and the
// name's length as one little-endian word, the slot's kind (32 bits) and
// value words, and the name's bytes (NUL and zero bytes up to the node's end).
inline constexpr std::uint64_t kNodeHashLengthOffset = 16;
inline constexpr std::uint64_t kNodeKindOffset = 24;
inline constexpr std::uint64_t kNodeIntegerOffset = 32;
inline constexpr std::uint64_t kNodeNumberOffset = 40;
inline constexpr std::uint64_t kNodePointerOffset = 48;
inline constexpr std::uint64_t kNodeNameOffset = 56;

// A first write links the node into the object's map in place, as the last
// node, while no language thread has started (the byte
// Zolv_runtimeThreadsStarted is 0), the map is small (no bucket array, fewer
// than kMapLinearLimit nodes) and the node is in no map (no successor and
// not the map's last node) and the map is the one made with the object,
// right after it (the object's map pointer points there): the object's map
// pointer, the map's words and the node's link to its successor.
inline constexpr std::uint64_t kObjectFieldMapOffset = 48;
// The map made with its object follows the object record.
inline constexpr std::uint64_t kObjectInlineMapOffset = 112;
inline constexpr std::uint64_t kMapFirstOffset = 0;
inline constexpr std::uint64_t kMapLastOffset = 8;
inline constexpr std::uint64_t kMapCountOffset = 16;
inline constexpr std::uint64_t kMapBucketsOffset = 24;
// The two most recently found nodes, and the byte (0 or 1) that names the
// one to fill next.
inline constexpr std::uint64_t kMapRecentOffset = 32;
inline constexpr std::uint64_t kMapNextRecentOffset = 62;
inline constexpr std::uint64_t kMapLinearLimit = 8;
inline constexpr std::uint64_t kNodeNextInOrderOffset = 8;

// Slot kinds.
inline constexpr std::uint32_t kKindUnset = 0;
inline constexpr std::uint32_t kKindI64 = 1;
inline constexpr std::uint32_t kKindDouble = 2;
inline constexpr std::uint32_t kKindI1 = 3;
inline constexpr std::uint32_t kKindPointer = 4;

// The bytes a node of a name of that length takes (8-byte aligned).
constexpr std::uint64_t fixedNodeBytes(std::uint64_t nameLength) {
  return (kNodeNameOffset + nameLength + 1 + 7) & ~std::uint64_t{7};
}

constexpr std::uint64_t nameHash64(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The node's hash-and-length word.
constexpr std::uint64_t hashLengthWord(std::string_view name) {
  return (nameHash64(name) & 0xFFFFFFFFULL) | (static_cast<std::uint64_t>(name.size()) << 32);
}

// The name word at byte `offset` of the name (little endian, zero after the end).
constexpr std::uint64_t nameWord(std::string_view name, std::uint64_t offset) {
  std::uint64_t word = 0;
  for (std::uint64_t i = 0; i < 8; ++i)
    if (offset + i < name.size()) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[offset + i])) << (8 * i);
  return word;
}

// The layout hash of fixed nodes of these names, in order: FNV-1a over each
// name and a NUL, folded to 32 bits; never 0, which an object without fixed
// nodes holds. Fed one name at a time from kLayoutHashSeed.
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
