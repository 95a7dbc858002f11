// Object fields. An object of a class with declared instance fields holds
// one slot per declared field at an offset fixed per class (the fixed
// slots, compiler/base/ObjectFieldLayout.h: an 8-byte value word each, the
// kinds and first-write numbers of four slots in one meta word, the first
// of them the record's storage word); the names of those slots live once
// per class, in a FixedFieldLayout. A FieldRef reaches a fixed slot or a
// map node's FieldSlot alike. Any other field
// (an object of a class without declarations, a name no declaration holds,
// the runtime's hidden fields) lives in a FieldMap the object gets on its
// first such write. Generated code reaches fields through eight natives, one
// per value kind and direction, four writers of a fixed slot found by its
// offset, and reads and writes fixed slots in place; a few reserved names
// ("_value", "size", the NDArray names) map onto the inline payload, the
// collection storage or the NDArray record.
//
// Fields are walked in the order of their first writes: a fixed slot takes
// the next number of its object's count of first writes when first written,
// and a map node keeps the count as it was when the node was added.
//
// All of a map's memory is collected memory, the field names included (each
// node carries its name's bytes), so dropping an object frees its fields
// without a finaliser. Nodes and slots are never removed, so a slot's
// address stays valid for the object's life.
//
// Lock: `runtimeObjectMutex` once runtime threads have started (RuntimeThreads.h);
// findFieldSlot, fieldSlotFor and FieldMap::slotFor take no lock, their
// callers do.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/base/ObjectFieldLayout.h"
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
// The write of a declared field whose fixed slot compiled code found with
// its value word at `valueOffset` (its slot of another kind, or a first
// write): the slot is written without a search by name, and numbered when
// first written. A value that is no object, or an offset its fixed region
// does not reach, takes the named setter.
void Zolv_setFixedField_i64(void *object, const char *name, std::uint64_t valueOffset, std::int64_t value);
void Zolv_setFixedField_double(void *object, const char *name, std::uint64_t valueOffset, double value);
void Zolv_setFixedField_i1(void *object, const char *name, std::uint64_t valueOffset, std::int32_t value);
void Zolv_setFixedField_ptr(void *object, const char *name, std::uint64_t valueOffset, void *value);
// Whether the object's fixed slot with its value word at `valueOffset` is
// the one compiled code of another class placed there: the object has such
// a slot and its prefix hash is `prefixHash` (the names and declared kinds
// of every slot up to and including it are the same). 1 or 0; an access site then keeps the
// object's layout word as one known good for the slot. `object` is an
// object (compiled code asks only of a receiver it read the layout word of).
std::int32_t Zolv_fixedSlotCompatible(const void *object, std::uint64_t valueOffset, std::uint32_t prefixHash);
}

namespace zolv::runtime {

enum class FieldSlotKind : std::uint8_t { Unset = 0, I64 = 1, Double = 2, I1 = 3, Pointer = 4 };

// A field's kind, order and value as one record: a map node's slot, and a
// copy of any slot (FieldRef).
struct FieldSlot {
  FieldSlotKind kind;
  // A fixed slot: the number of its first write (1 for the object's first),
  // 0 while unset. A map node: the object's count of fixed first writes when
  // the node was added.
  std::uint8_t order;
  std::uint16_t reserved;
  std::uint32_t spare;
  // The value of the kind: only the member the kind names holds it (the
  // word is zero while the slot is unset).
  union {
    std::int64_t integer;
    double number;
    void *pointer;
  };
};

// The slot of one field, wherever it lives: a fixed slot of an object (its
// kind and number bytes in its group's meta word, its value word apart,
// ObjectFieldLayout.h) or the slot of a map node. Null when there is no
// such field. `->` and `*` read a copy of the slot as it is now; the
// setters write it in place. Valid for as long as the object lives (slots
// and nodes never move).
class FieldRef {
public:
  FieldRef() = default;
  FieldRef(std::nullptr_t) {}
  explicit FieldRef(FieldSlot *node)
      : kind_(node == nullptr ? nullptr : reinterpret_cast<std::uint8_t *>(&node->kind)),
        order_(node == nullptr ? nullptr : &node->order),
        value_(node == nullptr ? nullptr : reinterpret_cast<unsigned char *>(&node->integer)) {}
  // The fixed slot at `index` of the object (the caller checked the index);
  // `declared` the kind its declaration fixes (Unset: none), which a write
  // through writeFieldSlot converts to.
  static FieldRef fixed(RuntimeObject *object, std::size_t index, FieldSlotKind declared = FieldSlotKind::Unset) {
    auto *base = reinterpret_cast<unsigned char *>(object);
    FieldRef ref;
    ref.declared_ = declared;
    ref.kind_ = base + object_field_layout::slotKindOffset(index);
    ref.order_ = base + object_field_layout::slotOrderOffset(index);
    ref.value_ = base + object_field_layout::slotValueOffset(index);
    return ref;
  }

  explicit operator bool() const { return value_ != nullptr; }
  // Where the value word is: one address per slot.
  const void *address() const { return value_; }
  bool operator==(std::nullptr_t) const { return value_ == nullptr; }
  bool operator==(const FieldRef &other) const { return value_ == other.value_; }

  FieldSlotKind kind() const { return static_cast<FieldSlotKind>(*kind_); }
  // The kind a fixed slot's declaration fixes, when the ref was found with
  // it; Unset otherwise (and for a map node).
  FieldSlotKind declaredKind() const { return declared_; }
  std::uint8_t order() const { return *order_; }
  std::uint64_t word() const {
    std::uint64_t bits;
    __builtin_memcpy(&bits, value_, sizeof bits);
    return bits;
  }
  FieldSlot operator*() const {
    FieldSlot copy{};
    copy.kind = kind();
    copy.order = order();
    const std::uint64_t bits = word();
    __builtin_memcpy(&copy.integer, &bits, sizeof bits);
    return copy;
  }
  struct Copy {
    FieldSlot slot;
    const FieldSlot *operator->() const { return &slot; }
  };
  Copy operator->() const { return Copy{**this}; }

  void setKind(FieldSlotKind kind) const { *kind_ = static_cast<std::uint8_t>(kind); }
  void setOrder(std::uint8_t order) const { *order_ = order; }
  void setWord(std::uint64_t bits) const { __builtin_memcpy(value_, &bits, sizeof bits); }

private:
  std::uint8_t *kind_ = nullptr;
  std::uint8_t *order_ = nullptr;
  unsigned char *value_ = nullptr;
  FieldSlotKind declared_ = FieldSlotKind::Unset;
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
  std::uint32_t mask;
  std::uint8_t nextRecent;

  // The slot of the name, inserted with kind Unset when absent. Throws
  // std::bad_alloc when the collector has no memory.
  FieldSlot *slotFor(std::string_view name);
  // Adds a node for a name the map does not hold yet (the caller looked).
  FieldSlot *insertAbsent(std::string_view name);
  FieldSlot *find(std::string_view name);
  // The same lookup for a NUL-terminated name, not measured on a cache hit.
  FieldSlot *findText(const char *name);

private:
  // Links a node that is in no map as the last one.
  void appendNode(FieldNode *node);
};

// The names of the fixed slots of the objects of one class, made once per
// class and layout and never freed; objects made with it carry its layout
// word (fixedFieldBytes and fixedLayoutHash).
struct FixedFieldLayout {
  std::vector<std::string> names;
  // Each slot's declared kind (object_field_layout::declaredKindOfIrType;
  // Unset for none): the kind the writers convert a value to.
  std::vector<FieldSlotKind> kinds;
  // Each slot's prefix hash: the layout hash of the names up to and
  // including it (ObjectFieldLayout.h).
  std::vector<std::uint32_t> prefixHashes;
  std::uint32_t layoutHash = 0;
  std::uint16_t bytes = 0;
  // The slot indexes by name, for a layout of more names than a search in
  // order takes fast; empty otherwise.
  std::unordered_map<std::string_view, int> index;
  // The slot index of the name, or -1.
  int indexOf(std::string_view name) const;
};

// The layout of the slots of these names and declared kinds (as many, the
// values of declaredKindOfIrType), in order, for objects of the class: one
// record per class and slot list (null for no names).
const FixedFieldLayout *fixedFieldLayoutFor(InternedName className, const std::vector<std::string> &names,
                                            const std::vector<std::uint8_t> &kinds);
// The object's layout word: its fixed region's size and layout hash
// (object_field_layout::fixedLayoutWord).
inline std::uint64_t fixedLayoutWordOf(const RuntimeObject *object) {
  return object_field_layout::fixedLayoutWord(object->fixedFieldBytes, object->fixedLayoutHash);
}
// The layout an object was made with: null when it has no fixed slots.
const FixedFieldLayout *fixedFieldLayoutOf(const RuntimeObject *object);
// The fixed slot at `index` of the object (the caller checked the index).
inline FieldRef fixedSlotAt(RuntimeObject *object, std::size_t index) { return FieldRef::fixed(object, index); }

// The object's map for fields outside its fixed slots, created on first use.
FieldMap *fieldMapOf(RuntimeObject *object);
// The slot a write of the name takes: the object's fixed slot of the name
// (numbered as first written when it was unset) or its map's node, added
// when absent. Throws std::bad_alloc when the collector has no memory.
FieldRef fieldSlotFor(RuntimeObject *object, std::string_view name);
// Lookup only: null for a null object or name, or no such field written.
FieldRef findFieldSlot(RuntimeObject *object, const char *name);
FieldRef findFieldSlotText(RuntimeObject *object, const char *name);
FieldRef findFieldSlot(RuntimeObject *object, std::string_view name);
// Every written field of the object, in the order of first writes, hidden
// fields included (the visitor skips what it does not want).
void forEachObjectField(RuntimeObject *object, const std::function<void(std::string_view, FieldRef)> &visit);
// The number of fields written so far: grows with every first write, so a
// cache of what an object holds can tell when it changed.
std::uint64_t writtenFieldCount(const RuntimeObject *object);

// Writes the value of the kind into the slot; a fixed slot found with the
// kind its declaration fixes (FieldRef::declaredKind) takes it converted to
// that kind, as the named reader of that kind would read it: a Double toward
// zero for an integer slot, a number as true when not zero for a Boolean
// one, the value of a boxed number, zero for any other reference.
void writeFieldSlot(FieldRef slot, FieldSlotKind kind, std::int64_t integer, double number, void *pointer);

// A slot's value as each getter reads it (the conversions of the named
// natives): an unset slot reads as zero, false or null.
std::int64_t slotAsInteger(const FieldSlot &slot);
double slotAsDouble(const FieldSlot &slot);
bool slotAsBoolean(const FieldSlot &slot);
inline void *slotAsPointer(const FieldSlot &slot) { return slot.kind == FieldSlotKind::Pointer ? slot.pointer : nullptr; }
inline std::int64_t slotAsInteger(FieldRef slot) { return slotAsInteger(*slot); }
inline double slotAsDouble(FieldRef slot) { return slotAsDouble(*slot); }
inline bool slotAsBoolean(FieldRef slot) { return slotAsBoolean(*slot); }
inline void *slotAsPointer(FieldRef slot) { return slotAsPointer(*slot); }
// The fixed slot whose value word is at `valueOffset` of an object whose
// fixed region reaches it (the caller checked the object's layout), written
// as the fixed-slot writers write it; false when the object's region does
// not reach it.
bool writeFixedSlotAt(void *object, std::uint64_t valueOffset, FieldSlotKind kind, std::int64_t integer, double number,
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
