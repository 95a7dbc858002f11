// Object fields: each object keeps its named fields in a FieldMap created on
// the first write. Generated code reaches fields through eight natives, one
// per value kind and direction (and four writers of a fixed node found by
// its offset); a few reserved names ("_value", "size", the
// NDArray names) map onto the inline payload, the collection storage or the
// NDArray record. An object of a class with declared fields also carries one
// node per declared field at an offset fixed per class (the fixed nodes,
// compiler/base/ObjectFieldLayout.h): a fixed node joins the map when its
// name is first written, and compiled code reads and writes the node's slot
// in place once it checked the node's name. Compiled code also links a node
// first written into a small map made with its object in place, as
// takeUpFixedNode does, while no language thread has started: what that
// road does to the map and the node (appendNode, remember, writeFieldSlot)
// is part of the compiler's ABI.
//
// All of a map's memory is collected memory, the field names included (each
// node carries its name's bytes), so dropping an object frees its fields
// without a finaliser. Nodes are never removed, so a slot's address stays
// valid for the object's life.
//
// Lock: `runtimeObjectMutex` once runtime threads have started (RuntimeThreads.h);
// findFieldSlot and FieldMap::slotFor take no lock, their callers do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/objects/RuntimeObject.h"

extern "C" {
std::int64_t Zolv_getField_i64(const void *object, const char *name);
double Zolv_getField_double(const void *object, const char *name);
std::int32_t Zolv_getField_i1(const void *object, const char *name);
void *Zolv_getField_ptr(const void *object, const char *name);
void Zolv_setField_i64(void *object, const char *name, std::int64_t value);
void Zolv_setField_double(void *object, const char *name, double value);
void Zolv_setField_i1(void *object, const char *name, std::int32_t value);
void Zolv_setField_ptr(void *object, const char *name, void *value);
// The write of a declared field whose fixed node compiled code found at
// `nodeOffset` carrying the name (its slot of another kind, or a first
// write): the node is written without a search by name, and joins the map
// when first written. A value that is no object, or an offset its fixed
// region does not reach, takes the named setter.
void Zolv_setFixedField_i64(void *object, const char *name, std::uint64_t nodeOffset, std::int64_t value);
void Zolv_setFixedField_double(void *object, const char *name, std::uint64_t nodeOffset, double value);
void Zolv_setFixedField_i1(void *object, const char *name, std::uint64_t nodeOffset, std::int32_t value);
void Zolv_setFixedField_ptr(void *object, const char *name, std::uint64_t nodeOffset, void *value);
}

namespace zolv::runtime {

enum class FieldSlotKind : std::int32_t { Unset = 0, I64 = 1, Double = 2, I1 = 3, Pointer = 4 };

struct FieldSlot {
  FieldSlotKind kind;
  std::int64_t integer;
  double number;
  void *pointer;
};

// One field; the name's bytes and a NUL follow the node in the same block.
struct FieldNode {
  FieldNode *nextInBucket;
  FieldNode *nextInOrder;
  std::uint32_t hash; // the low half of the name's FNV-1a hash
  std::uint32_t keyLength;
  FieldSlot slot;
  const char *keyText() const { return reinterpret_cast<const char *>(this + 1); }
  std::string_view key() const { return {keyText(), keyLength}; }
};

// A small map keeps no bucket array: its few nodes are searched in order.
// The array is built when the map outgrows kFieldMapLinearLimit nodes.
inline constexpr std::uint64_t kFieldMapLinearLimit = 8;

struct FieldMap {
  FieldNode *first;
  FieldNode *last;
  std::uint64_t count;
  // Null while the map is small; else mask + 1 buckets, at most one node per
  // bucket on average.
  FieldNode **buckets;
  // The two most recently found or inserted nodes, filled alternately.
  FieldNode *recent[2];
  // Room for nodes inside the block that holds the map (a map made with its
  // object, see initializeInlineFieldMap): arenaLeft bytes from arenaNext.
  unsigned char *arenaNext;
  std::uint32_t mask;
  std::uint16_t arenaLeft;
  std::uint8_t nextRecent;
  // 1: the map follows its object in one block, and the object's
  // fixedFieldBytes of fixed nodes follow the map.
  std::uint8_t holdsFixedNodes;

  // The slot of the name, inserted with kind Unset when absent. Throws
  // std::bad_alloc when the collector has no memory.
  FieldSlot *slotFor(std::string_view name);
  // Adds a node for a name the map does not hold yet (the caller looked).
  FieldSlot *insertAbsent(std::string_view name);
  // The slot of one of the fixed nodes that follow this map, which joins the
  // map (as its last node) unless it is in it already. Throws like slotFor.
  FieldSlot *takeUpFixedNode(FieldNode *node);
  // Whether the node is in this map: its last node, or one with a successor.
  bool linksNode(const FieldNode *node) const { return node->nextInOrder != nullptr || last == node; }
  FieldSlot *find(std::string_view name);
  // The same lookup for a NUL-terminated name, not measured on a cache hit.
  FieldSlot *findText(const char *name);

private:
  // Links a node that is in no map as the last one.
  void appendNode(FieldNode *node);
};
static_assert(sizeof(FieldMap) == 64, "a field map is one 64-byte record");
// The largest arena a map made with its object gets.
inline constexpr std::uint64_t kLargestFieldArena = 4096;

// The object's map, created on first use.
FieldMap *fieldMapOf(RuntimeObject *object);
// The bytes a node for a field name of that length takes from a map's arena.
std::uint64_t fieldNodeArenaBytes(std::uint64_t nameLength);
// Builds an empty map at `map` whose nodes are taken from the `arenaBytes`
// that follow it (same block) while they last, and hands it to the object.
// The first `fixedBytes` of them hold the fixed nodes already (made by
// writeFixedFieldImage); the map takes them up when their names are written.
void initializeInlineFieldMap(RuntimeObject *object, FieldMap *map, std::uint64_t arenaBytes,
                              std::uint64_t fixedBytes = 0);
// Appends the unlinked, unset node of a field name to a fixed-node image.
void appendFixedFieldNode(std::string &image, std::string_view name);
// The layout hash of a fixed-node image (compiler/base/ObjectFieldLayout.h):
// an object made with the image carries it; 0 for an empty image.
std::uint32_t fixedImageLayoutHash(std::string_view image);
// Lookup only: null for a null object or name, no map or no such field.
FieldSlot *findFieldSlot(RuntimeObject *object, const char *name);
FieldSlot *findFieldSlotText(RuntimeObject *object, const char *name);
FieldSlot *findFieldSlot(RuntimeObject *object, std::string_view name);

void writeFieldSlot(FieldSlot &slot, FieldSlotKind kind, std::int64_t integer, double number, void *pointer);

// A slot's value as each getter reads it (the conversions of the named
// natives): an unset slot reads as zero, false or null.
std::int64_t slotAsInteger(const FieldSlot &slot);
double slotAsDouble(const FieldSlot &slot);
bool slotAsBoolean(const FieldSlot &slot);
inline void *slotAsPointer(const FieldSlot &slot) { return slot.kind == FieldSlotKind::Pointer ? slot.pointer : nullptr; }
// The fixed node at `nodeOffset` of an object whose fixed region reaches it
// (the caller checked the object's layout), written as the fixed-node
// writers write it; false when the object's region does not reach it.
bool writeFixedNodeAt(void *object, std::uint64_t nodeOffset, FieldSlotKind kind, std::int64_t integer, double number,
                      void *pointer);

// A field the runtime keeps for itself in an object (a relationship's loading
// state, say): its name starts with the unit separator, which no declared
// name holds, and its slot may point at a raw block rather than an object.
// Every walker over an object's fields (equality, hashing, copies, JSON,
// listings) skips such fields.
inline constexpr char kHiddenFieldMark = '\x1f';
inline bool isHiddenFieldName(std::string_view name) { return !name.empty() && name.front() == kHiddenFieldMark; }

// One entry of an object's field map, copied for comparison, hashing and copies.
struct FieldSnapshot {
  std::string name;
  FieldSlotKind kind;
  std::int64_t integer;
  double number;
  void *pointer;
};

} // namespace zolv::runtime
