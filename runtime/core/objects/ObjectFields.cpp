/*
 * Stores, finds and converts the named fields of runtime objects, which live in fixed slots inside
 * the object or in a FieldMap hung from its side records, while reserved names map onto a
 * primitive payload, a storage count or an NDArray record. A named read tries the reserved names,
 * then the class layout's fixed slots, then the map, and converts what it finds; writes of
 * ordinary fields end in writeFieldSlot, which keeps each slot to its declared kind. Layouts must
 * be registered through fixedFieldLayoutFor before an object's header can be matched to one. First
 * writes are numbered so that forEachObjectField can merge both places in writing order. The
 * extern "C" getters and setters take the object lock once threads run, while the slot finders
 * leave it to their caller.
 */
#include "runtime/core/objects/ObjectFields.h"

#include "runtime/core/objects/ByteCompare.h"

#include <bit>
#include <cstddef>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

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
// Compiled code reaches the object header through the constants of ObjectFieldLayout.h, so these
// assertions tie the struct to them. The count of fixed writes is one byte inside sideWord, and
// its place depends on the byte order.
static_assert(offsetof(RuntimeObject, sideWord) + object_detail::kFixedWritesByte == field_layout::kObjectFixedWritesOffset &&
              std::endian::native == std::endian::little);
static_assert(offsetof(RuntimeObject, fixedFieldBytes) == field_layout::kObjectFixedBytesOffset);
static_assert(offsetof(RuntimeObject, fixedLayoutHash) == field_layout::kObjectLayoutHashOffset);
// The byte distance between the two members must match the shift in bits, or the size would sit at
// another bit position when the header is read as one word.
static_assert(offsetof(RuntimeObject, primitiveKind) == field_layout::kObjectLayoutWordOffset &&
              field_layout::kObjectFixedBytesOffset - field_layout::kObjectLayoutWordOffset == field_layout::kObjectLayoutWordShift / 8);
// Slot 0 begins right where the header ends, so a member added to RuntimeObject moves every fixed
// slot.
static_assert(sizeof(RuntimeObject) == field_layout::kFixedSlotsOffset);
static_assert(offsetof(RuntimeObject, storage) == field_layout::kFirstMetaOffset);
// First writes are numbered in a std::uint8_t, with 0 kept for a slot never written, so 255 slots
// are the most it can count. FieldSite also packs a slot index plus one into 8 bits.
static_assert(field_layout::kLargestSlotCount <= 255);
// The layout code casts kind numbers straight to FieldSlotKind, which holds only while both lists
// agree.
static_assert(static_cast<std::uint32_t>(FieldSlotKind::I64) == field_layout::kKindI64 &&
              static_cast<std::uint32_t>(FieldSlotKind::Double) == field_layout::kKindDouble &&
              static_cast<std::uint32_t>(FieldSlotKind::I1) == field_layout::kKindI1 &&
              static_cast<std::uint32_t>(FieldSlotKind::Pointer) == field_layout::kKindPointer);

namespace fields_detail {

// The first bucket array, built when a map outgrows its linear search.
constexpr std::uint64_t kInitialBuckets = 2 * kFieldMapLinearLimit;

// The bucket heads are read without being set first, so growIfNeeded relies on the block arriving
// zeroed.
FieldNode **newBucketArray(std::uint64_t count) {
  auto **buckets = static_cast<FieldNode **>(Zolv_gcAlloc(count * sizeof(FieldNode *)));
  if (buckets == nullptr) throw std::bad_alloc();
  return buckets;
}

// Makes room for one more node before it is added. Up to kFieldMapLinearLimit nodes the map has no
// buckets; the next one brings kInitialBuckets, and from then on the array doubles whenever the
// nodes would outnumber the buckets: with 32 buckets the 33rd node makes 64. The counts must be
// powers of two, because a bucket is picked by masking.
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
  // Walks the insertion list, not the old buckets, so nextInBucket can be overwritten on the way.
  // The stored hash is enough; no name is hashed again.
  for (FieldNode *node = map.first; node != nullptr; node = node->nextInOrder) {
    FieldNode *&head = buckets[node->hash & (newCount - 1)];
    node->nextInBucket = head;
    head = node;
  }
  // The new array is put in place only once all nodes are linked. A failed allocation above leaves
  // the map as it was.
  map.buckets = buckets;
  map.mask = static_cast<std::uint32_t>(newCount - 1);
}

// Keeps the last two nodes found, replacing them in turn. Lookups call this too, so even a read of
// a field changes the map and needs the object lock.
void remember(FieldMap &map, FieldNode *node) {
  map.recent[map.nextRecent] = node;
  map.nextRecent = map.nextRecent == 0 ? 1 : 0;
}

// Two NUL-terminated texts, byte by byte: field names are short, and this
// beats a library call that first sizes both.
inline bool sameText(const char *a, const char *b) {
  while (*a == *b) {
    // Both bytes are equal here, so one test finds the end of both texts.
    if (*a == '\0') return true;
    ++a;
    ++b;
  }
  return false;
}

// The key's bytes lie directly behind the node, hence node + 1. The length is compared first, so a
// name that is only a prefix of the key does not match.
bool keyEquals(const FieldNode *node, std::string_view name) {
  return node->keyLength == name.size() && sameBytes(node + 1, name.data(), name.size());
}

// Double to a 64-bit integer, truncated; NaN and values outside the range
// give the most negative value.
std::int64_t truncateDouble(double value) {
  // The test is negated so that NaN, for which both comparisons are false, takes this branch too.
  // The upper bound is excluded because 2 to the 63rd does not fit the result, and casting a value
  // out of range is undefined. So -2.9 gives -2, and 1e19 gives the most negative value.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// A field's value outside its slot; kind says which of the other members counts. Left at Unset, it
// reads as 0, 0.0 or false, which is how a missing field gets its default.
struct ReadValue {
  FieldSlotKind kind = FieldSlotKind::Unset;
  std::int64_t integer = 0;
  double number = 0.0;
  void *pointer = nullptr;
};

// A pointer reads as 0 here, even one to a boxed number; boxes are opened only by
// convertToDeclared, when a value is written to a slot of a declared kind.
std::int64_t asInteger(const ReadValue &value) {
  switch (value.kind) {
  case FieldSlotKind::I64:
  case FieldSlotKind::I1: return value.integer;
  case FieldSlotKind::Double: return truncateDouble(value.number);
  default: return 0;
  }
}

// Integers beyond 2 to the 53rd may be rounded, since a double cannot hold all of them.
double asDouble(const ReadValue &value) {
  switch (value.kind) {
  case FieldSlotKind::I64:
  case FieldSlotKind::I1: return static_cast<double>(value.integer);
  case FieldSlotKind::Double: return value.number;
  default: return 0.0;
  }
}

// NaN counts as true and -0.0 as false. A pointer is false even when it is not null.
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

// The payload of a primitive wins over an ordinary field called "_value", and every kind but
// Floating is read from intValue. The lock is needed for reading as well, because the lookup below
// may update the map's recent nodes.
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
  // A slot never written comes back as null, so the value stays Unset and the caller's conversion
  // gives the default.
  if (const FieldRef found = findFieldSlotText(object, name)) {
    const FieldSlot slot = *found;
    value.kind = slot.kind;
    value.integer = slot.integer;
    value.number = slot.number;
    value.pointer = slot.pointer;
  }
  return value;
}

// Reaches fixed slots as well as the map, since fieldSlotFor asks the layout first. It may throw
// std::bad_alloc when a map or node has to be made, which the setters catch.
void writeMapField(RuntimeObject *object, const char *name, FieldSlotKind kind, std::int64_t integer, double number,
                   void *pointer) {
  writeFieldSlot(fieldSlotFor(object, name), kind, integer, number, pointer);
}

// The setters' entry: the object (null when untagged) and the name.
RuntimeObject *writableObject(void *object, const char *name) {
  if (name == nullptr) return nullptr;
  return asRuntimeObject(object);
}

// Numbers an unset fixed slot as the object's next first write.
inline void numberFirstWrite(RuntimeObject *object, FieldRef slot) {
  // A slot keeps its first number for good: after two other slots were written a third gets 3, and
  // writing it again, even after it was set back to Unset, leaves 3. As each slot is counted once,
  // the counter cannot pass the number of slots.
  if (slot.kind() != FieldSlotKind::Unset || slot.order() != 0) return;
  const auto counted = static_cast<std::uint8_t>(fixedWritesOf(object) + 1);
  setFixedWrites(object, counted);
  slot.setOrder(counted);
}

// Writes the fixed slot whose value word is at `valueOffset` of the object,
// which compiled code found to be the field's; a first write numbers it. False, with nothing
// written, when the value is not an object or its fixed region does not
// reach that far: the named native then decides. Each setter gets its own
// copy, the kind a constant; the lock is taken once language threads run.
[[gnu::always_inline]] inline bool writeFixedSlot(void *objectPointer, std::uint64_t valueOffset, FieldSlotKind kind,
                                                  std::int64_t integer, double number, void *pointer) {
  RuntimeObject *object = asRuntimeObject(objectPointer);
  if (object == nullptr) return false;
  const std::int64_t index = field_layout::slotIndexOfValueOffset(valueOffset);
  // Slot i needs a region of i + 1 slots. This test keeps the write inside the object when its
  // class has fewer fixed slots than the offset supposes.
  if (index < 0 || field_layout::fixedRegionBytes(static_cast<std::uint64_t>(index) + 1) > object->fixedFieldBytes)
    return false;
  const FixedFieldLayout *layout = fixedFieldLayoutOf(object);
  // With no layout found, the slot counts as undeclared and takes the value in the kind it came
  // in.
  const FieldSlotKind declared = layout != nullptr && static_cast<std::size_t>(index) < layout->kinds.size()
                                     ? layout->kinds[static_cast<std::size_t>(index)]
                                     : FieldSlotKind::Unset;
  const FieldRef slot = FieldRef::fixed(object, static_cast<std::size_t>(index), declared);
  // Taken before the numbering, because the object's write count is read, raised and stored again.
  auto lock = lockIfThreadsStarted();
  // Must come before the write: once the kind is set, the slot would no longer pass for unwritten,
  // would keep order 0, and the finders would go on reporting the field as absent.
  numberFirstWrite(object, slot);
  writeFieldSlot(slot, kind, integer, number, pointer);
  return true;
}

// The value of the kind as a slot declared `declared` holds it: what the
// named reader of that kind reads of it (a boxed number as its value).
void convertToDeclared(FieldSlotKind declared, FieldSlotKind &kind, std::int64_t &integer, double &number,
                       void *&pointer) {
  ReadValue value{kind, integer, number, pointer};
  // A pointer carries no number itself, so the value starts as Unset and is filled only from a
  // boxed primitive. A box of 2.7 written to an I64 slot stores 2; a pointer to some other object,
  // or null, stores 0.
  if (kind == FieldSlotKind::Pointer) {
    value = ReadValue{};
    if (const RuntimeObject *box = asRuntimeObject(pointer)) {
      if (box->primitiveKind == PrimitiveKind::Floating)
        value = ReadValue{FieldSlotKind::Double, 0, box->doubleValue, nullptr};
      else if (box->primitiveKind != PrimitiveKind::None)
        value = ReadValue{FieldSlotKind::I64, box->intValue, 0.0, nullptr};
    }
  }
  pointer = nullptr;
  switch (declared) {
  case FieldSlotKind::I64: integer = asInteger(value); number = 0.0; break;
  case FieldSlotKind::Double: number = asDouble(value); integer = 0; break;
  case FieldSlotKind::I1: integer = asBoolean(value) ? 1 : 0; number = 0.0; break;
  default: return;
  }
  // Changed last, since the conversions above depend on the kind the value came with.
  kind = declared;
}

} // namespace fields_detail

// Stores a value as a kind and one 64-bit word. It neither locks nor numbers the write: the caller
// holds the object lock and has numbered a fixed slot beforehand. Unset passes without conversion
// and empties the slot, even one of a declared kind.
void writeFieldSlot(FieldRef slot, FieldSlotKind kind, std::int64_t integer, double number, void *pointer) {
  // A slot of a declared kind holds only that kind (or is unset): compiled
  // code reads it with no test of its kind.
  if (const FieldSlotKind declared = slot.declaredKind(); declared != FieldSlotKind::Unset && kind != declared &&
                                                          kind != FieldSlotKind::Unset)
    fields_detail::convertToDeclared(declared, kind, integer, number, pointer);
  // The kind first: a collection that stops the thread in between finds the
  // word of the old kind under the new one, which at worst keeps a block
  // alive one collection longer (a pointer word read as no pointer would
  // still be in the caller's hands).
  std::uint64_t bits = 0;
  switch (kind) {
  case FieldSlotKind::I64:
  case FieldSlotKind::I1: bits = static_cast<std::uint64_t>(integer); break;
  // Copies the bit pattern, not the numeric value, so 0.5 is not cut to 0 and -0.0 keeps its sign.
  case FieldSlotKind::Double: __builtin_memcpy(&bits, &number, sizeof bits); break;
  case FieldSlotKind::Pointer: bits = reinterpret_cast<std::uintptr_t>(pointer); break;
  default: break;
  }
  slot.setKind(kind);
  slot.setWord(bits);
}

// Works on a copied slot, so no lock is needed. It shares its rules with the named getters, so a
// field reads the same through a NativeField key as through its name.
std::int64_t slotAsInteger(const FieldSlot &slot) {
  return fields_detail::asInteger(fields_detail::ReadValue{slot.kind, slot.integer, slot.number, slot.pointer});
}
double slotAsDouble(const FieldSlot &slot) {
  return fields_detail::asDouble(fields_detail::ReadValue{slot.kind, slot.integer, slot.number, slot.pointer});
}
bool slotAsBoolean(const FieldSlot &slot) {
  return fields_detail::asBoolean(fields_detail::ReadValue{slot.kind, slot.integer, slot.number, slot.pointer});
}
// Lets other sources, such as the typed writers in NativeFields.cpp, use the fixed-slot path.
// Unlike writeFieldSlot it takes the object lock itself and numbers a first write; on false the
// caller has to write by name.
bool writeFixedSlotAt(void *object, std::uint64_t valueOffset, FieldSlotKind kind, std::int64_t integer, double number,
                      void *pointer) {
  return fields_detail::writeFixedSlot(object, valueOffset, kind, integer, number, pointer);
}

// Looks a name up without measuring it first: the recent nodes, then the whole list of a small
// map. Only a map with buckets needs the length, for hashing, and goes on to find.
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

// The slot returned stays valid when the map grows, because growth replaces only the bucket array
// and never moves a node.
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
  // Nodes store just the low 32 bits of the hash. The mask is 32 bits wide as well, so the full
  // hash and the stored one choose the same bucket.
  const std::uint64_t hash = fnv1a64(name);
  for (FieldNode *node = buckets[hash & mask]; node != nullptr; node = node->nextInBucket) {
    // The hash test spares most comparisons of text, but different names may share a hash, so the
    // key still decides.
    if (node->hash == static_cast<std::uint32_t>(hash) && fields_detail::keyEquals(node, name)) {
      fields_detail::remember(*this, node);
      return &node->slot;
    }
  }
  return nullptr;
}

// Does not set the order of a slot it adds; fieldSlotFor does that for fields of an object.
FieldSlot *FieldMap::slotFor(std::string_view name) {
  if (FieldSlot *slot = find(name)) return slot;
  return insertAbsent(name);
}

// The name must not be in the map yet, as no check is made here: a second node would be counted
// and visited as another field.
FieldSlot *FieldMap::insertAbsent(std::string_view name) {
  // The node keeps the key's length in 32 bits, so a longer name is refused as if memory had run
  // out.
  if (name.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  // Grown before the node exists, so appendNode finds buckets of the right size. If the node's
  // allocation then fails, the map has more buckets but the same fields.
  fields_detail::growIfNeeded(*this);
  // Node, key and closing NUL share one block: the name "abc" needs 4 bytes behind the node.
  void *block = Zolv_gcAlloc(sizeof(FieldNode) + name.size() + 1);
  if (block == nullptr) throw std::bad_alloc();
  auto *node = new (block) FieldNode{nullptr, nullptr, static_cast<std::uint32_t>(fnv1a64(name)),
                                     static_cast<std::uint32_t>(name.size()), FieldSlot{}};
  std::memcpy(node + 1, name.data(), name.size());
  // sameText reads up to this byte, since it is given no length.
  reinterpret_cast<char *>(node + 1)[name.size()] = '\0';
  appendNode(node);
  return &node->slot;
}

// Links a finished node into its bucket, when there are buckets, and at the end of the insertion
// list, which forEachObjectField and growIfNeeded walk. The count is raised here and nowhere else.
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

// The hash index is filled only for layouts longer than kFieldMapLinearLimit, so an empty one
// means that the names are scanned. A name the layout lacks gives -1.
int FixedFieldLayout::indexOf(std::string_view name) const {
  if (!index.empty()) {
    const auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

namespace fields_detail {

// Layout records, one per class and list of names; never freed, so objects
// and compiled sites may keep pointers to them.
struct LayoutKey {
  // Compared as a pointer, which is enough because class names are interned.
  InternedName className;
  std::uint64_t word;
  bool operator==(const LayoutKey &) const = default;
};
struct LayoutKeyHash {
  std::size_t operator()(const LayoutKey &key) const {
    return std::hash<const void *>()(key.className) ^ std::hash<std::uint64_t>()(key.word * 0x9E3779B97F4A7C15ULL);
  }
};
// May be taken while the object lock is held, as the named setters look up layouts under that
// lock. Code that holds this one must therefore not ask for the object lock.
std::mutex layoutMutex;
std::unordered_map<LayoutKey, std::unique_ptr<FixedFieldLayout>, LayoutKeyHash> &layoutTable() {
  // Allocated and never deleted, so no destructor runs at exit while other threads may still look
  // up layouts. The records sit behind unique_ptr and keep their addresses when the table
  // rehashes.
  static auto *table = new std::unordered_map<LayoutKey, std::unique_ptr<FixedFieldLayout>, LayoutKeyHash>();
  return *table;
}

// The layout an object was made with, remembered per thread by its class and
// layout word.
struct LayoutCacheEntry {
  InternedName className;
  std::uint64_t word;
  const FixedFieldLayout *layout;
};
// Each entry holds one class and layout word, and a null layout marks it empty. The plain pointers
// stay valid because layout records are never freed.
thread_local constinit LayoutCacheEntry layoutCache[64] = {};

// Null means that no layout was registered for this class and word.
const FixedFieldLayout *findLayout(InternedName className, std::uint64_t word) {
  std::lock_guard<std::mutex> guard(layoutMutex);
  auto it = layoutTable().find(LayoutKey{className, word});
  return it == layoutTable().end() ? nullptr : it->second.get();
}

// The mask has no meaning until there are buckets; the null bucket pointer is what makes lookups
// scan the list.
void initializeEmptyMap(FieldMap *map) {
  map->first = nullptr;
  map->last = nullptr;
  map->count = 0;
  map->buckets = nullptr;
  map->mask = 0;
  map->recent[0] = nullptr;
  map->recent[1] = nullptr;
  map->nextRecent = 0;
}

// Also returns a slot that was never written. Readers must test its order themselves, while
// fieldSlotFor needs exactly such a slot for a first write.
FieldRef findFixedSlot(RuntimeObject *object, std::string_view name) {
  const FixedFieldLayout *layout = fixedFieldLayoutOf(object);
  if (layout == nullptr) return nullptr;
  const int index = layout->indexOf(name);
  return index < 0 ? nullptr
                   : FieldRef::fixed(object, static_cast<std::size_t>(index), layout->kinds[static_cast<std::size_t>(index)]);
}

} // namespace fields_detail

// Returns the layout record for a class and its list of field names and kinds, making it on the
// first call and giving the same record for the same list later. Null means that this list gets no
// fixed slots: it is empty, too long, or has not one kind for each name.
const FixedFieldLayout *fixedFieldLayoutFor(InternedName className, const std::vector<std::string> &names,
                                            const std::vector<std::uint8_t> &kinds) {
  if (names.empty() || kinds.size() != names.size()) return nullptr;
  if (names.size() > field_layout::kLargestSlotCount) return nullptr;
  std::uint64_t hash = field_layout::kLayoutHashSeed;
  std::vector<std::uint32_t> prefixHashes;
  std::vector<FieldSlotKind> slotKinds;
  prefixHashes.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A kind no declaration fixes is no kind.
    const std::uint8_t kind = kinds[i] == field_layout::kKindI64 || kinds[i] == field_layout::kKindDouble ||
                                      kinds[i] == field_layout::kKindI1
                                  ? kinds[i]
                                  : field_layout::kKindUnset;
    // The hash runs on from slot to slot, so prefixHashes[i] covers slots 0 to i. Lists (a, b) and
    // (a, c) with equal kinds share the first entry and part at the second, which is what
    // Zolv_fixedSlotCompatible compares.
    hash = field_layout::layoutHashStep(hash, names[i], kind);
    prefixHashes.push_back(field_layout::foldedLayoutHash(hash));
    slotKinds.push_back(static_cast<FieldSlotKind>(kind));
  }
  const std::uint32_t layoutHash = field_layout::foldedLayoutHash(hash);
  const auto bytes = static_cast<std::uint16_t>(field_layout::fixedRegionBytes(names.size()));
  const std::uint64_t word = field_layout::fixedLayoutWord(bytes, layoutHash);
  std::lock_guard<std::mutex> guard(fields_detail::layoutMutex);
  // On a first call this adds an empty entry, which is filled below under the same lock, so
  // findLayout does not meet it half made.
  std::unique_ptr<FixedFieldLayout> &record = fields_detail::layoutTable()[fields_detail::LayoutKey{className, word}];
  // Two lists of names with one layout word under one class: the object
  // could not tell which it was made with, so the later list gets none.
  if (record != nullptr) return record->names == names && record->kinds == slotKinds ? record.get() : nullptr;
  record = std::make_unique<FixedFieldLayout>();
  record->names = names;
  record->kinds = std::move(slotKinds);
  record->prefixHashes = std::move(prefixHashes);
  record->layoutHash = layoutHash;
  record->bytes = bytes;
  // The index's keys are views into record->names, so the names must not change from here on. Of
  // two equal names emplace keeps the first, as the linear scan would.
  if (record->names.size() > kFieldMapLinearLimit)
    for (std::size_t i = 0; i < record->names.size(); ++i)
      record->index.emplace(std::string_view(record->names[i]), static_cast<int>(i));
  return record.get();
}

// Finds the layout through the object's class and header word, first in the thread's cache and
// then in the shared table.
const FixedFieldLayout *fixedFieldLayoutOf(const RuntimeObject *object) {
  if (object == nullptr || object->fixedFieldBytes == 0) return nullptr;
  const std::uint64_t word = fixedLayoutWordOf(object);
  // The low bits of an address vary little, so they are shifted out before the cache entry is
  // chosen. Different pairs can land on one entry, so both class and word are checked below.
  auto &entry = fields_detail::layoutCache[((reinterpret_cast<std::uintptr_t>(object->className()) >> 4) ^ word) % 64];
  if (entry.layout != nullptr && entry.className == object->className() && entry.word == word) return entry.layout;
  const FixedFieldLayout *layout = fields_detail::findLayout(object->className(), word);
  // Only a hit is remembered. A miss goes to the table each time, so a layout registered later is
  // still found.
  if (layout != nullptr) entry = {object->className(), word, layout};
  return layout;
}

FieldMap *fieldMapOf(RuntimeObject *object) {
  if (FieldMap *existing = existingFieldMap(object)) return existing;
  ObjectSideRecords &side = sideRecordsFor(object);
  void *block = Zolv_gcAlloc(sizeof(FieldMap));
  if (block == nullptr) throw std::bad_alloc();
  auto *map = static_cast<FieldMap *>(block);
  // The map is set up before it is hung from the object, so no lookup meets unset members.
  fields_detail::initializeEmptyMap(map);
  side.fields = map;
  return map;
}

// Finds or makes the slot for a write. A fixed slot is numbered here and counts as written from
// then on, so code that only reads must use findFieldSlot.
FieldRef fieldSlotFor(RuntimeObject *object, std::string_view name) {
  if (const FieldRef slot = fields_detail::findFixedSlot(object, name)) {
    fields_detail::numberFirstWrite(object, slot);
    return slot;
  }
  FieldMap *map = fieldMapOf(object);
  if (FieldSlot *slot = map->find(name)) return FieldRef(slot);
  FieldSlot *slot = map->insertAbsent(name);
  // Records how many fixed slots had been written when the map field was added. Write fixed a
  // (number 1), map field m (order 1), then fixed b (number 2): forEachObjectField visits a, m, b.
  slot->order = fixedWritesOf(object);
  return FieldRef(slot);
}

FieldRef findFieldSlot(RuntimeObject *object, const char *name) {
  if (object == nullptr || name == nullptr) return nullptr;
  return findFieldSlot(object, std::string_view(name));
}

// The same answer as findFieldSlot, but the map is searched with findText, which need not measure
// the name.
FieldRef findFieldSlotText(RuntimeObject *object, const char *name) {
  if (object == nullptr || name == nullptr) return nullptr;
  if (object->fixedFieldBytes != 0) {
    // A name the layout knows ends the search here, even if unwritten: fieldSlotFor puts such a
    // name in its fixed slot, so the map is not asked.
    if (const FieldRef slot = fields_detail::findFixedSlot(object, name)) return slot.order() != 0 ? slot : nullptr;
  }
  FieldMap *map = existingFieldMap(object);
  if (map == nullptr) return nullptr;
  return FieldRef(map->findText(name));
}

FieldRef findFieldSlot(RuntimeObject *object, std::string_view name) {
  if (object == nullptr) return nullptr;
  if (object->fixedFieldBytes != 0) {
    if (const FieldRef slot = fields_detail::findFixedSlot(object, name)) return slot.order() != 0 ? slot : nullptr;
  }
  FieldMap *map = existingFieldMap(object);
  if (map == nullptr) return nullptr;
  return FieldRef(map->find(name));
}

// Visits the written fields in the order of their first writes, merging the fixed slots with the
// map's insertion list. It takes no lock itself. The fixed slots are gathered before the first
// visit, so one that visit writes for the first time is not reported.
void forEachObjectField(RuntimeObject *object, const std::function<void(std::string_view, FieldRef)> &visit) {
  if (object == nullptr) return;
  // The written fixed slots by the number of their first writes.
  std::vector<std::pair<std::uint8_t, std::size_t>> fixed;
  const FixedFieldLayout *layout = fixedFieldLayoutOf(object);
  if (layout != nullptr) {
    for (std::size_t i = 0; i < layout->names.size(); ++i)
      if (const std::uint8_t order = fixedSlotAt(object, i).order(); order != 0) fixed.emplace_back(order, i);
    // The numbers differ from slot to slot, so the index in the pair does not affect the order.
    std::sort(fixed.begin(), fixed.end());
  }
  auto next = fixed.begin();
  FieldMap *map = existingFieldMap(object);
  for (FieldNode *node = map == nullptr ? nullptr : map->first; node != nullptr;
       node = node->nextInOrder) {
    // A slot first written before the node was added comes before it.
    for (; next != fixed.end() && next->first <= node->slot.order; ++next)
      visit(layout->names[next->second], fixedSlotAt(object, next->second));
    visit(node->key(), FieldRef(&node->slot));
  }
  // What remains was first written after the last map field, or is everything when the object has
  // no map.
  for (; next != fixed.end(); ++next) visit(layout->names[next->second], fixedSlotAt(object, next->second));
}

std::uint64_t writtenFieldCount(const RuntimeObject *object) {
  if (object == nullptr) return 0;
  const FieldMap *map = existingFieldMap(object);
  // Rewriting a fixed slot does not raise its count, so this is the number of distinct fields
  // written.
  return fixedWritesOf(object) + (map == nullptr ? 0 : map->count);
}

} // namespace zolv::runtime

namespace fields = zolv::runtime::fields_detail;
namespace rt = zolv::runtime;

extern "C" {

// Reads a field as an integer; a null name, a value that is no object and a missing field all give
// 0.
std::int64_t Zolv_getField_i64(const void *objectPointer, const char *name) {
  if (name == nullptr) return 0;
  if (fields::isReservedName(name, "size")) {
    std::int64_t count = 0;
    // When the value has no element count to give, "size" is looked up below like any other field.
    if (rt::storageElementCount(objectPointer, count)) return count;
  }
  rt::RuntimeObject *object = rt::asRuntimeObject(objectPointer);
  if (object == nullptr) return 0;
  auto lock = rt::lockIfThreadsStarted();
  // For an object with an NDArray record these names are answered from the record, before any
  // field of the same name.
  if (const rt::NDArrayRecord *record = rt::sideRecordsOf(object).ndarray) {
    if (fields::isReservedName(name, "_ndim")) return record->rank;
    if (fields::isReservedName(name, "_size")) return record->size;
  }
  return fields::asInteger(fields::readValueField(object, name));
}

// Converts whatever kind is stored, so a field holding the integer 3 reads as 3.0.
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
  // The answer is exactly 0 or 1, whatever number the field holds.
  return fields::asBoolean(fields::readValueField(object, name)) ? 1 : 0;
}

void *Zolv_getField_ptr(const void *objectPointer, const char *name) {
  rt::RuntimeObject *object = rt::asRuntimeObject(objectPointer);
  if (object == nullptr || name == nullptr) return nullptr;
  auto lock = rt::lockIfThreadsStarted();
  if (const rt::NDArrayRecord *record = rt::sideRecordsOf(object).ndarray) {
    if (fields::isReservedName(name, "_shape")) return record->shape;
    if (fields::isReservedName(name, "_strides")) return record->strides;
    if (fields::isReservedName(name, "_data")) return record->data;
  }
  const fields::ReadValue value = fields::readValueField(object, name);
  // Numbers are not boxed on the way out: a field that holds one reads as null.
  return value.kind == rt::FieldSlotKind::Pointer ? value.pointer : nullptr;
}

// Tells whether an object keeps, up to and including the slot at valueOffset, the fields the
// caller was compiled for. For slot 2 it compares prefixHashes[2], which covers the names and
// kinds of slots 0, 1 and 2; later slots may differ. An object without a known layout gives 0.
std::int32_t Zolv_fixedSlotCompatible(const void *objectPointer, std::uint64_t valueOffset, std::uint32_t prefixHash) {
  // Compiled code asks only of an object it read the layout word of (a
  // receiver of a class type, not null): no test of the block.
  const auto *object = static_cast<const rt::RuntimeObject *>(objectPointer);
  const std::int64_t index = zolv::object_field_layout::slotIndexOfValueOffset(valueOffset);
  if (object == nullptr || index < 0) return 0;
  const rt::FixedFieldLayout *layout = rt::fixedFieldLayoutOf(object);
  if (layout == nullptr || static_cast<std::uint64_t>(index) >= layout->prefixHashes.size()) return 0;
  return layout->prefixHashes[static_cast<std::size_t>(index)] == prefixHash ? 1 : 0;
}

// Tries the slot directly and turns to the name only when the object has no such slot. The setters
// below for the other kinds work the same way.
void Zolv_setFixedField_i64(void *objectPointer, const char *name, std::uint64_t valueOffset, std::int64_t value) {
  if (!fields::writeFixedSlot(objectPointer, valueOffset, rt::FieldSlotKind::I64, value, 0.0, nullptr))
    Zolv_setField_i64(objectPointer, name, value);
}

void Zolv_setFixedField_double(void *objectPointer, const char *name, std::uint64_t valueOffset, double value) {
  if (!fields::writeFixedSlot(objectPointer, valueOffset, rt::FieldSlotKind::Double, 0, value, nullptr))
    Zolv_setField_double(objectPointer, name, value);
}

void Zolv_setFixedField_i1(void *objectPointer, const char *name, std::uint64_t valueOffset, std::int32_t value) {
  // Reduced to 0 or 1 first, because writeFieldSlot stores the integer as it comes.
  if (!fields::writeFixedSlot(objectPointer, valueOffset, rt::FieldSlotKind::I1, value != 0 ? 1 : 0, 0.0, nullptr))
    Zolv_setField_i1(objectPointer, name, value);
}

void Zolv_setFixedField_ptr(void *objectPointer, const char *name, std::uint64_t valueOffset, void *value) {
  if (!fields::writeFixedSlot(objectPointer, valueOffset, rt::FieldSlotKind::Pointer, 0, 0.0, value))
    Zolv_setField_ptr(objectPointer, name, value);
}

void Zolv_setField_i64(void *objectPointer, const char *name, std::int64_t value) {
  rt::RuntimeObject *object = fields::writableObject(objectPointer, name);
  if (object == nullptr) return;
  // Making a map or node may throw, and the exception must not pass into the callers of a C
  // function; it becomes an out-of-memory error of the language.
  try {
    auto lock = rt::lockIfThreadsStarted();
    if ((fields::isReservedName(name, "_ndim") || fields::isReservedName(name, "_size")) && rt::isNDArrayObject(object)) {
      rt::NDArrayRecord *record = rt::ndarrayStorageOf(object);
      if (fields::isReservedName(name, "_ndim")) {
        record->rank = value;
        // The cached leading extents are read again after a change of rank. Without a shape there
        // is nothing to read, and setting "_shape" refreshes them later.
        if (record->shape != nullptr) rt::refreshNDArrayShapeCache(*record);
      } else {
        record->size = value;
        rt::NDArrayDoubleCache *cache = rt::ndarrayDoublesOf(object);
        // Cached values stay usable only while their number matches the size, with a negative size
        // counted as 0. For a cache of length 6, writing 6 changes nothing, while writing 8 marks
        // both the values and their sum as stale.
        if (cache != nullptr && cache->length != static_cast<std::uint64_t>(value < 0 ? 0 : value)) {
          cache->valid = 0;
          cache->sumValid = 0;
        }
      }
      return;
    }
    if (fields::isReservedName(name, "_value")) {
      // These two classes are told by name, as their values must go through a conversion before
      // they are stored.
      const std::string_view simple = rt::runtimeSimpleTypeNameView(rt::classNameText(object));
      if (simple == "CodeUnit" || simple == "Char") {
        value = simple == "CodeUnit" ? Zolv_intToCodeUnit(value) : Zolv_intToChar(value);
        // With an error pending after the conversion nothing is stored, and the object keeps its
        // old value.
        if (Zolv_hasPendingError() != 0) return;
      }
      // An object of another primitive kind, or of none, goes on to the ordinary field below.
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
    // Writes the payload that readValueField returns for "_value", so a later read sees the new
    // number.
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
  // Any nonzero argument becomes 1, both in the payload and in an ordinary field.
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
        // The cached extents come from the shape list, so they are read again at once, also when
        // the new shape is null.
        rt::refreshNDArrayShapeCache(*record);
      } else if (fields::isReservedName(name, "_strides")) {
        record->strides = value;
      } else {
        record->data = value;
      }
      return;
    }
    // A pointer written to a slot declared as a number is turned into that number by
    // writeFieldSlot, so the object itself is not kept there.
    fields::writeMapField(object, name, rt::FieldSlotKind::Pointer, 0, 0.0, value);
  } catch (const std::bad_alloc &) {
    rt::raiseOutOfMemoryError();
  }
}

} // extern "C"
