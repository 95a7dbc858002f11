#include "runtime/core/objects/ObjectFields.h"

#include "runtime/core/objects/ByteCompare.h"

#include <cstddef>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "compiler/base/ObjectFieldLayout.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/NDArrayRecords.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"

namespace zolv::runtime {

namespace field_layout = zolv::object_field_layout;
static_assert(offsetof(RuntimeObject, fixedFieldBytes) == field_layout::kObjectFixedBytesOffset);
static_assert(offsetof(RuntimeObject, fixedLayoutHash) == field_layout::kObjectLayoutHashOffset);
static_assert(offsetof(RuntimeObject, primitiveKind) == field_layout::kObjectLayoutWordOffset &&
              field_layout::kObjectFixedBytesOffset - field_layout::kObjectLayoutWordOffset == field_layout::kObjectLayoutWordShift / 8);
static_assert(sizeof(RuntimeObject) + sizeof(FieldMap) == field_layout::kFixedNodesOffset);
static_assert(kLargestFieldArena == field_layout::kLargestFixedBytes);
static_assert(offsetof(FieldNode, hash) == field_layout::kNodeHashLengthOffset);
static_assert(offsetof(FieldNode, keyLength) == field_layout::kNodeHashLengthOffset + 4);
static_assert(offsetof(FieldNode, slot) + offsetof(FieldSlot, kind) == field_layout::kNodeKindOffset);
static_assert(offsetof(FieldNode, slot) + offsetof(FieldSlot, integer) == field_layout::kNodeIntegerOffset);
static_assert(offsetof(FieldNode, slot) + offsetof(FieldSlot, number) == field_layout::kNodeNumberOffset);
static_assert(offsetof(FieldNode, slot) + offsetof(FieldSlot, pointer) == field_layout::kNodePointerOffset);
static_assert(sizeof(FieldNode) == field_layout::kNodeNameOffset);
static_assert(offsetof(RuntimeObject, fields) == field_layout::kObjectFieldMapOffset &&
              sizeof(RuntimeObject) == field_layout::kObjectInlineMapOffset);
static_assert(offsetof(FieldMap, first) == field_layout::kMapFirstOffset && offsetof(FieldMap, last) == field_layout::kMapLastOffset &&
              offsetof(FieldMap, count) == field_layout::kMapCountOffset &&
              offsetof(FieldMap, buckets) == field_layout::kMapBucketsOffset &&
              offsetof(FieldMap, recent) == field_layout::kMapRecentOffset &&
              offsetof(FieldMap, nextRecent) == field_layout::kMapNextRecentOffset);
static_assert(kFieldMapLinearLimit == field_layout::kMapLinearLimit);
static_assert(offsetof(FieldNode, nextInOrder) == field_layout::kNodeNextInOrderOffset);
static_assert(static_cast<std::uint32_t>(FieldSlotKind::I64) == field_layout::kKindI64 &&
              static_cast<std::uint32_t>(FieldSlotKind::Double) == field_layout::kKindDouble &&
              static_cast<std::uint32_t>(FieldSlotKind::I1) == field_layout::kKindI1 &&
              static_cast<std::uint32_t>(FieldSlotKind::Pointer) == field_layout::kKindPointer);

namespace fields_detail {

// The first bucket array, built when a map outgrows its linear search.
constexpr std::uint64_t kInitialBuckets = 2 * kFieldMapLinearLimit;

FieldNode **newBucketArray(std::uint64_t count) {
  auto **buckets = static_cast<FieldNode **>(Zolv_gcAlloc(count * sizeof(FieldNode *)));
  if (buckets == nullptr) throw std::bad_alloc();
  return buckets;
}

void growIfNeeded(FieldMap &map) {
  std::uint64_t newCount = 0;
  if (map.buckets == nullptr) {
    if (map.count + 1 <= kFieldMapLinearLimit) return;
    newCount = kInitialBuckets;
  } else {
    const std::uint64_t bucketCount = std::uint64_t{map.mask} + 1;
    if (map.count + 1 <= bucketCount) return;
    newCount = bucketCount * 2;
  }
  FieldNode **buckets = newBucketArray(newCount);
  for (FieldNode *node = map.first; node != nullptr; node = node->nextInOrder) {
    FieldNode *&head = buckets[node->hash & (newCount - 1)];
    node->nextInBucket = head;
    head = node;
  }
  map.buckets = buckets;
  map.mask = static_cast<std::uint32_t>(newCount - 1);
}

void remember(FieldMap &map, FieldNode *node) {
  map.recent[map.nextRecent] = node;
  map.nextRecent = map.nextRecent == 0 ? 1 : 0;
}

// Two NUL-terminated texts, byte by byte: field names are short, and this
// beats a library call that first sizes both.
inline bool sameText(const char *a, const char *b) {
  while (*a == *b) {
    if (*a == '\0') return true;
    ++a;
    ++b;
  }
  return false;
}

bool keyEquals(const FieldNode *node, std::string_view name) {
  return node->keyLength == name.size() && sameBytes(node + 1, name.data(), name.size());
}

// The fixed node of the name, or null: the nodes that follow a map made with
// its object, not yet in the map (the caller found no node of the name).
FieldNode *fixedNodeNamed(FieldMap &map, std::string_view name) {
  const auto *object = reinterpret_cast<const RuntimeObject *>(&map) - 1;
  unsigned char *at = reinterpret_cast<unsigned char *>(&map + 1);
  unsigned char *const end = at + object->fixedFieldBytes;
  while (at < end) {
    auto *node = reinterpret_cast<FieldNode *>(at);
    if (keyEquals(node, name)) return node;
    at += fieldNodeArenaBytes(node->keyLength);
  }
  return nullptr;
}

// Double to a 64-bit integer, truncated; NaN and values outside the range
// give the most negative value.
std::int64_t truncateDouble(double value) {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

struct ReadValue {
  FieldSlotKind kind = FieldSlotKind::Unset;
  std::int64_t integer = 0;
  double number = 0.0;
  void *pointer = nullptr;
};

std::int64_t asInteger(const ReadValue &value) {
  switch (value.kind) {
  case FieldSlotKind::I64:
  case FieldSlotKind::I1: return value.integer;
  case FieldSlotKind::Double: return truncateDouble(value.number);
  default: return 0;
  }
}

double asDouble(const ReadValue &value) {
  switch (value.kind) {
  case FieldSlotKind::I64:
  case FieldSlotKind::I1: return static_cast<double>(value.integer);
  case FieldSlotKind::Double: return value.number;
  default: return 0.0;
  }
}

bool asBoolean(const ReadValue &value) {
  switch (value.kind) {
  case FieldSlotKind::I64:
  case FieldSlotKind::I1: return value.integer != 0;
  case FieldSlotKind::Double: return value.number != 0.0 || std::isnan(value.number);
  default: return false;
  }
}

// "_value" of a primitive object (kind not None) and the map fields, read
// under the object lock the caller holds.
// Reserved names are matched whole; the first byte rules most names out.
[[gnu::always_inline]] inline bool isReservedName(const char *name, const char *reserved) {
  return name[0] == reserved[0] && sameText(name, reserved);
}

[[gnu::always_inline]] inline ReadValue readValueField(RuntimeObject *object, const char *name) {
  ReadValue value;
  if (object->primitiveKind != PrimitiveKind::None && isReservedName(name, "_value")) {
    if (object->primitiveKind == PrimitiveKind::Floating) {
      value.kind = FieldSlotKind::Double;
      value.number = object->doubleValue;
    } else {
      value.kind = FieldSlotKind::I64;
      value.integer = object->intValue;
    }
    return value;
  }
  if (const FieldSlot *slot = findFieldSlotText(object, name)) {
    value.kind = slot->kind;
    value.integer = slot->integer;
    value.number = slot->number;
    value.pointer = slot->pointer;
  }
  return value;
}

void writeMapField(RuntimeObject *object, const char *name, FieldSlotKind kind, std::int64_t integer, double number,
                   void *pointer) {
  FieldMap *map = fieldMapOf(object);
  FieldSlot *slot = map->findText(name);
  if (slot == nullptr) slot = map->insertAbsent(name);
  writeFieldSlot(*slot, kind, integer, number, pointer);
}

// The setters' entry: the object (null when untagged) and the name.
RuntimeObject *writableObject(void *object, const char *name) {
  if (name == nullptr) return nullptr;
  return asRuntimeObject(object);
}

// Writes a fixed node of the object under the object lock, taking it into
// the map first when it is not in it yet.
void writeFixedNodeLocked(RuntimeObject *object, FieldNode *node, FieldSlotKind kind, std::int64_t integer,
                          double number, void *pointer) {
  try {
    auto lock = lockIfThreadsStarted();
    writeFieldSlot(*object->fields->takeUpFixedNode(node), kind, integer, number, pointer);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  }
}

// Writes the fixed node at `nodeOffset` of the object, which compiled code
// found to carry the field's name; a node not yet in its object's map joins
// it first (first writes keep their order). False, with nothing written,
// when the value is not an object or its fixed region does not reach that
// far: the named native then decides. Each setter gets its own copy, the
// kind a constant: while no language thread has started (nothing else can
// read the map), a node already in the map or joining a small one is written
// without a further call or the lock.
[[gnu::always_inline]] inline bool writeFixedNode(void *objectPointer, std::uint64_t nodeOffset, FieldSlotKind kind,
                                                  std::int64_t integer, double number, void *pointer) {
  RuntimeObject *object = asRuntimeObject(objectPointer);
  if (object == nullptr || object->fields == nullptr || nodeOffset < field_layout::kFixedNodesOffset ||
      nodeOffset + sizeof(FieldNode) > field_layout::kFixedNodesOffset + object->fixedFieldBytes)
    return false;
  auto *node = reinterpret_cast<FieldNode *>(reinterpret_cast<unsigned char *>(object) + nodeOffset);
  FieldMap &map = *object->fields;
  // A node in the map, or joining a small one, needs no allocation, so
  // nothing can fail on that road.
  if (!runtimeThreadsStarted() &&
      (map.linksNode(node) || (map.buckets == nullptr && map.count < kFieldMapLinearLimit))) {
    writeFieldSlot(*map.takeUpFixedNode(node), kind, integer, number, pointer);
    return true;
  }
  writeFixedNodeLocked(object, node, kind, integer, number, pointer);
  return true;
}

} // namespace fields_detail

void writeFieldSlot(FieldSlot &slot, FieldSlotKind kind, std::int64_t integer, double number, void *pointer) {
  slot.kind = kind;
  slot.integer = kind == FieldSlotKind::I64 || kind == FieldSlotKind::I1 ? integer : 0;
  slot.number = kind == FieldSlotKind::Double ? number : 0.0;
  slot.pointer = kind == FieldSlotKind::Pointer ? pointer : nullptr;
}

std::int64_t slotAsInteger(const FieldSlot &slot) {
  return fields_detail::asInteger(fields_detail::ReadValue{slot.kind, slot.integer, slot.number, slot.pointer});
}
double slotAsDouble(const FieldSlot &slot) {
  return fields_detail::asDouble(fields_detail::ReadValue{slot.kind, slot.integer, slot.number, slot.pointer});
}
bool slotAsBoolean(const FieldSlot &slot) {
  return fields_detail::asBoolean(fields_detail::ReadValue{slot.kind, slot.integer, slot.number, slot.pointer});
}
bool writeFixedNodeAt(void *object, std::uint64_t nodeOffset, FieldSlotKind kind, std::int64_t integer, double number,
                      void *pointer) {
  try {
    return fields_detail::writeFixedNode(object, nodeOffset, kind, integer, number, pointer);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
    return true;
  }
}

FieldSlot *FieldMap::findText(const char *name) {
  for (FieldNode *node : recent)
    if (node != nullptr && fields_detail::sameText(node->keyText(), name)) return &node->slot;
  if (buckets == nullptr) {
    // A small map: comparing the few names costs less than hashing one.
    for (FieldNode *node = first; node != nullptr; node = node->nextInOrder) {
      if (fields_detail::sameText(node->keyText(), name)) {
        fields_detail::remember(*this, node);
        return &node->slot;
      }
    }
    return nullptr;
  }
  return find(name);
}

FieldSlot *FieldMap::find(std::string_view name) {
  for (FieldNode *node : recent)
    if (node != nullptr && fields_detail::keyEquals(node, name)) return &node->slot;
  if (buckets == nullptr) {
    for (FieldNode *node = first; node != nullptr; node = node->nextInOrder) {
      if (fields_detail::keyEquals(node, name)) {
        fields_detail::remember(*this, node);
        return &node->slot;
      }
    }
    return nullptr;
  }
  const std::uint64_t hash = fnv1a64(name);
  for (FieldNode *node = buckets[hash & mask]; node != nullptr; node = node->nextInBucket) {
    if (node->hash == static_cast<std::uint32_t>(hash) && fields_detail::keyEquals(node, name)) {
      fields_detail::remember(*this, node);
      return &node->slot;
    }
  }
  return nullptr;
}

FieldSlot *FieldMap::slotFor(std::string_view name) {
  if (FieldSlot *slot = find(name)) return slot;
  return insertAbsent(name);
}

FieldSlot *FieldMap::insertAbsent(std::string_view name) {
  if (name.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  fields_detail::growIfNeeded(*this);
  const std::uint64_t arenaBytes = fieldNodeArenaBytes(name.size());
  void *block = nullptr;
  FieldNode *const fixed = holdsFixedNodes != 0 ? fields_detail::fixedNodeNamed(*this, name) : nullptr;
  if (fixed != nullptr) {
    block = fixed;
  } else if (arenaLeft >= arenaBytes) {
    block = arenaNext;
    arenaLeft = static_cast<std::uint16_t>(arenaLeft - arenaBytes);
    // A used-up arena ends where the block ends, which is where the next
    // block of the page starts: a pointer kept there would hold that block
    // (and whatever it holds) alive as long as this map lives.
    arenaNext = arenaLeft == 0 ? nullptr : arenaNext + arenaBytes;
  } else {
    block = Zolv_gcAlloc(sizeof(FieldNode) + name.size() + 1);
    if (block == nullptr) throw std::bad_alloc();
  }
  FieldNode *node = nullptr;
  if (fixed != nullptr) {
    // A fixed node keeps its name and hash as made: compiled code reads them.
    node = fixed;
  } else {
    node = new (block) FieldNode{nullptr, nullptr, static_cast<std::uint32_t>(fnv1a64(name)),
                                 static_cast<std::uint32_t>(name.size()), FieldSlot{}};
    std::memcpy(node + 1, name.data(), name.size());
    reinterpret_cast<char *>(node + 1)[name.size()] = '\0';
  }
  appendNode(node);
  return &node->slot;
}

void FieldMap::appendNode(FieldNode *node) {
  if (buckets != nullptr) {
    FieldNode *&head = buckets[node->hash & mask];
    node->nextInBucket = head;
    head = node;
  }
  if (last == nullptr) first = node;
  else last->nextInOrder = node;
  last = node;
  ++count;
  fields_detail::remember(*this, node);
}

FieldSlot *FieldMap::takeUpFixedNode(FieldNode *node) {
  if (linksNode(node)) return &node->slot;
  fields_detail::growIfNeeded(*this);
  appendNode(node);
  return &node->slot;
}

namespace fields_detail {

void initializeEmptyMap(FieldMap *map, unsigned char *arena, std::uint64_t arenaBytes) {
  map->first = nullptr;
  map->last = nullptr;
  map->count = 0;
  map->buckets = nullptr;
  map->mask = 0;
  map->recent[0] = nullptr;
  map->recent[1] = nullptr;
  map->nextRecent = 0;
  map->holdsFixedNodes = 0;
  map->arenaNext = arenaBytes == 0 ? nullptr : arena;
  map->arenaLeft = static_cast<std::uint16_t>(arenaBytes < kLargestFieldArena ? arenaBytes : kLargestFieldArena);
}

} // namespace fields_detail

std::uint64_t fieldNodeArenaBytes(std::uint64_t nameLength) {
  // Nodes hold pointers: each starts on an 8-byte boundary.
  return (sizeof(FieldNode) + nameLength + 1 + 7) & ~std::uint64_t{7};
}

void initializeInlineFieldMap(RuntimeObject *object, FieldMap *map, std::uint64_t arenaBytes,
                              std::uint64_t fixedBytes) {
  fields_detail::initializeEmptyMap(map, reinterpret_cast<unsigned char *>(map + 1) + fixedBytes,
                                    arenaBytes - fixedBytes);
  if (fixedBytes != 0) {
    map->holdsFixedNodes = 1;
    object->fixedFieldBytes = static_cast<std::uint16_t>(fixedBytes);
  }
  object->fields = map;
}

void appendFixedFieldNode(std::string &image, std::string_view name) {
  const std::size_t at = image.size();
  image.resize(at + fieldNodeArenaBytes(name.size()), '\0');
  FieldNode node{nullptr, nullptr, static_cast<std::uint32_t>(fnv1a64(name)), static_cast<std::uint32_t>(name.size()),
                 FieldSlot{}};
  std::memcpy(image.data() + at, &node, sizeof(FieldNode));
  std::memcpy(image.data() + at + sizeof(FieldNode), name.data(), name.size());
}

std::uint32_t fixedImageLayoutHash(std::string_view image) {
  if (image.empty()) return 0;
  std::uint64_t hash = field_layout::kLayoutHashSeed;
  for (std::size_t at = 0; at + sizeof(FieldNode) <= image.size();) {
    FieldNode node;
    std::memcpy(&node, image.data() + at, sizeof(FieldNode));
    hash = field_layout::layoutHashStep(hash, image.substr(at + sizeof(FieldNode), node.keyLength));
    at += fieldNodeArenaBytes(node.keyLength);
  }
  return field_layout::foldedLayoutHash(hash);
}

FieldMap *fieldMapOf(RuntimeObject *object) {
  if (object->fields != nullptr) return object->fields;
  void *block = Zolv_gcAlloc(sizeof(FieldMap));
  if (block == nullptr) throw std::bad_alloc();
  auto *map = static_cast<FieldMap *>(block);
  fields_detail::initializeEmptyMap(map, nullptr, 0);
  object->fields = map;
  return map;
}

FieldSlot *findFieldSlot(RuntimeObject *object, const char *name) {
  if (object == nullptr || name == nullptr) return nullptr;
  return findFieldSlot(object, std::string_view(name));
}

FieldSlot *findFieldSlotText(RuntimeObject *object, const char *name) {
  if (object == nullptr || name == nullptr || object->fields == nullptr) return nullptr;
  return object->fields->findText(name);
}

FieldSlot *findFieldSlot(RuntimeObject *object, std::string_view name) {
  if (object == nullptr || object->fields == nullptr) return nullptr;
  return object->fields->find(name);
}

} // namespace zolv::runtime

namespace fields = zolv::runtime::fields_detail;
namespace rt = zolv::runtime;

extern "C" {

std::int64_t Zolv_getField_i64(const void *objectPointer, const char *name) {
  if (name == nullptr) return 0;
  if (fields::isReservedName(name, "size")) {
    std::int64_t count = 0;
    if (rt::storageElementCount(objectPointer, count)) return count;
  }
  rt::RuntimeObject *object = rt::asRuntimeObject(objectPointer);
  if (object == nullptr) return 0;
  auto lock = rt::lockIfThreadsStarted();
  if (object->ndarray != nullptr) {
    if (fields::isReservedName(name, "_ndim")) return object->ndarray->rank;
    if (fields::isReservedName(name, "_size")) return object->ndarray->size;
  }
  return fields::asInteger(fields::readValueField(object, name));
}

double Zolv_getField_double(const void *objectPointer, const char *name) {
  rt::RuntimeObject *object = rt::asRuntimeObject(objectPointer);
  if (object == nullptr || name == nullptr) return 0.0;
  auto lock = rt::lockIfThreadsStarted();
  return fields::asDouble(fields::readValueField(object, name));
}

std::int32_t Zolv_getField_i1(const void *objectPointer, const char *name) {
  rt::RuntimeObject *object = rt::asRuntimeObject(objectPointer);
  if (object == nullptr || name == nullptr) return 0;
  auto lock = rt::lockIfThreadsStarted();
  return fields::asBoolean(fields::readValueField(object, name)) ? 1 : 0;
}

void *Zolv_getField_ptr(const void *objectPointer, const char *name) {
  rt::RuntimeObject *object = rt::asRuntimeObject(objectPointer);
  if (object == nullptr || name == nullptr) return nullptr;
  auto lock = rt::lockIfThreadsStarted();
  if (object->ndarray != nullptr) {
    if (fields::isReservedName(name, "_shape")) return object->ndarray->shape;
    if (fields::isReservedName(name, "_strides")) return object->ndarray->strides;
    if (fields::isReservedName(name, "_data")) return object->ndarray->data;
  }
  const fields::ReadValue value = fields::readValueField(object, name);
  return value.kind == rt::FieldSlotKind::Pointer ? value.pointer : nullptr;
}

void Zolv_setFixedField_i64(void *objectPointer, const char *name, std::uint64_t nodeOffset, std::int64_t value) {
  if (!fields::writeFixedNode(objectPointer, nodeOffset, rt::FieldSlotKind::I64, value, 0.0, nullptr))
    Zolv_setField_i64(objectPointer, name, value);
}

void Zolv_setFixedField_double(void *objectPointer, const char *name, std::uint64_t nodeOffset, double value) {
  if (!fields::writeFixedNode(objectPointer, nodeOffset, rt::FieldSlotKind::Double, 0, value, nullptr))
    Zolv_setField_double(objectPointer, name, value);
}

void Zolv_setFixedField_i1(void *objectPointer, const char *name, std::uint64_t nodeOffset, std::int32_t value) {
  if (!fields::writeFixedNode(objectPointer, nodeOffset, rt::FieldSlotKind::I1, value != 0 ? 1 : 0, 0.0, nullptr))
    Zolv_setField_i1(objectPointer, name, value);
}

void Zolv_setFixedField_ptr(void *objectPointer, const char *name, std::uint64_t nodeOffset, void *value) {
  if (!fields::writeFixedNode(objectPointer, nodeOffset, rt::FieldSlotKind::Pointer, 0, 0.0, value))
    Zolv_setField_ptr(objectPointer, name, value);
}

void Zolv_setField_i64(void *objectPointer, const char *name, std::int64_t value) {
  rt::RuntimeObject *object = fields::writableObject(objectPointer, name);
  if (object == nullptr) return;
  try {
    auto lock = rt::lockIfThreadsStarted();
    if ((fields::isReservedName(name, "_ndim") || fields::isReservedName(name, "_size")) && rt::isNDArrayObject(object)) {
      rt::NDArrayRecord *record = rt::ndarrayStorageOf(object);
      if (fields::isReservedName(name, "_ndim")) {
        record->rank = value;
        if (record->shape != nullptr) rt::refreshNDArrayShapeCache(*record);
      } else {
        record->size = value;
        rt::NDArrayDoubleCache *cache = object->ndarrayViewCache != nullptr ? object->ndarrayViewCache : object->ndarrayCache;
        if (cache != nullptr && cache->length != static_cast<std::uint64_t>(value < 0 ? 0 : value)) {
          cache->valid = 0;
          cache->sumValid = 0;
        }
      }
      return;
    }
    if (fields::isReservedName(name, "_value")) {
      const std::string_view simple = rt::runtimeSimpleTypeNameView(rt::classNameText(object));
      if (simple == "CodeUnit" || simple == "Char") {
        value = simple == "CodeUnit" ? Zolv_intToCodeUnit(value) : Zolv_intToChar(value);
        if (Zolv_hasPendingError() != 0) return;
      }
      if (object->primitiveKind == rt::PrimitiveKind::Integer || object->primitiveKind == rt::PrimitiveKind::Boolean) {
        object->intValue = value;
        return;
      }
    }
    fields::writeMapField(object, name, rt::FieldSlotKind::I64, value, 0.0, nullptr);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  }
}

void Zolv_setField_double(void *objectPointer, const char *name, double value) {
  rt::RuntimeObject *object = fields::writableObject(objectPointer, name);
  if (object == nullptr) return;
  try {
    auto lock = rt::lockIfThreadsStarted();
    if (fields::isReservedName(name, "_value") && object->primitiveKind == rt::PrimitiveKind::Floating) {
      object->doubleValue = value;
      return;
    }
    fields::writeMapField(object, name, rt::FieldSlotKind::Double, 0, value, nullptr);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  }
}

void Zolv_setField_i1(void *objectPointer, const char *name, std::int32_t value) {
  rt::RuntimeObject *object = fields::writableObject(objectPointer, name);
  if (object == nullptr) return;
  const std::int64_t bit = value != 0 ? 1 : 0;
  try {
    auto lock = rt::lockIfThreadsStarted();
    if (fields::isReservedName(name, "_value") && object->primitiveKind == rt::PrimitiveKind::Boolean) {
      object->intValue = bit;
      return;
    }
    fields::writeMapField(object, name, rt::FieldSlotKind::I1, bit, 0.0, nullptr);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  }
}

void Zolv_setField_ptr(void *objectPointer, const char *name, void *value) {
  rt::RuntimeObject *object = fields::writableObject(objectPointer, name);
  if (object == nullptr) return;
  try {
    auto lock = rt::lockIfThreadsStarted();
    if ((fields::isReservedName(name, "_shape") || fields::isReservedName(name, "_strides") || fields::isReservedName(name, "_data")) && rt::isNDArrayObject(object)) {
      rt::NDArrayRecord *record = rt::ndarrayStorageOf(object);
      if (fields::isReservedName(name, "_shape")) {
        record->shape = value;
        rt::refreshNDArrayShapeCache(*record);
      } else if (fields::isReservedName(name, "_strides")) {
        record->strides = value;
      } else {
        record->data = value;
      }
      return;
    }
    fields::writeMapField(object, name, rt::FieldSlotKind::Pointer, 0, 0.0, value);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  }
}

} // extern "C"
