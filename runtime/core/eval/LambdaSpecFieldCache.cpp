#include "runtime/core/eval/LambdaSpecFieldCache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"

namespace zolv::runtime {

namespace spec_fields_detail {

// Fields remembered per object; a lambda node has at most a handful.
constexpr int kFieldsPerEntry = 8;
// Entries per thread (a power of two); the table is emptied at half full.
constexpr std::uint64_t kEntryCount = 1024;

struct FieldEntry {
  const char *name;
  FieldRef slot;           // null: the object has no such field
  const void *checkedText; // the last pointer value found to be a text
  std::size_t textLength;  // and its length
};

struct ObjectEntry {
  const void *object; // null: free
  std::uint64_t epoch; // the collector's epoch when the entry was made
  FieldMap *map;
  std::uint64_t fieldCount;
  bool plain; // read through the slots (else through the natives)
  int used;
  FieldEntry fields[kFieldsPerEntry];
};

// The hot part is plain thread-local data (read without a guard); the
// owner frees the block at the thread's end. The block is ordinary memory:
// the collector does not scan it, so an entry keeps nothing alive.
struct Table {
  ObjectEntry *entries;
  ObjectEntry *last;    // the entry found last
  std::uint64_t filled;
};
thread_local constinit Table table{nullptr, nullptr, 0};

struct TableOwner {
  bool armed = false;
  ~TableOwner() {
    std::free(table.entries);
    table = Table{nullptr, nullptr, 0};
  }
};
thread_local TableOwner tableOwner;

std::uint64_t slotIndex(const void *object) {
  auto bits = reinterpret_cast<std::uintptr_t>(object);
  bits ^= bits >> 17;
  bits *= 0x9E3779B97F4A7C15ULL;
  return (bits >> 32) & (kEntryCount - 1);
}

[[gnu::noinline]] void reset(ObjectEntry &entry, RuntimeObject *object, std::uint64_t epoch) {
  entry.epoch = epoch;
  entry.map = existingFieldMap(object);
  entry.fieldCount = writtenFieldCount(object);
  entry.plain = object->primitiveKind == PrimitiveKind::None && sideRecordsOf(object).ndarray == nullptr;
  entry.used = 0;
}

// The entry made again from the object when what it remembers may be stale:
// after a collection or an explicit free (the epoch moved) the address may
// hold another block than the one entered, and the caller's value is then
// tested afresh; a map made or grown since may hold fields the remembered
// slots miss. Null when the address holds no runtime object any more.
[[gnu::noinline]] ObjectEntry *renewEntry(ObjectEntry &entry, const void *object, std::uint64_t epoch) {
  RuntimeObject *runtimeObject = asRuntimeObject(object);
  if (runtimeObject == nullptr) {
    entry.epoch = 0; // tested again at every use
    return nullptr;
  }
  reset(entry, runtimeObject, epoch);
  return &entry;
}

inline ObjectEntry *checkedEntry(ObjectEntry &entry, const void *object) {
  const std::uint64_t epoch = gcEpoch();
  if (entry.epoch != epoch) return renewEntry(entry, object, epoch);
  const auto *runtimeObject = static_cast<const RuntimeObject *>(object);
  if (existingFieldMap(runtimeObject) != entry.map || writtenFieldCount(runtimeObject) != entry.fieldCount)
    reset(entry, const_cast<RuntimeObject *>(runtimeObject), epoch);
  return &entry;
}

// Enters an object not in the table (making the table on first use); null
// for a value that is no runtime object, or when no table memory could be
// had.
[[gnu::noinline]] ObjectEntry *enterObject(const void *object) {
  const std::uint64_t epoch = gcEpoch();
  RuntimeObject *runtimeObject = asRuntimeObject(object);
  if (runtimeObject == nullptr) return nullptr;
  if (table.entries == nullptr) {
    void *block = std::calloc(kEntryCount, sizeof(ObjectEntry));
    if (block == nullptr) return nullptr;
    table.entries = static_cast<ObjectEntry *>(block);
    tableOwner.armed = true;
  }
  if (table.filled >= kEntryCount / 2) {
    std::memset(static_cast<void *>(table.entries), 0, kEntryCount * sizeof(ObjectEntry));
    table.filled = 0;
    table.last = nullptr;
  }
  for (std::uint64_t i = slotIndex(object);; i = (i + 1) & (kEntryCount - 1)) {
    ObjectEntry &entry = table.entries[i];
    if (entry.object != nullptr) continue;
    entry.object = object;
    reset(entry, runtimeObject, epoch);
    ++table.filled;
    table.last = &entry;
    return &entry;
  }
}

// The entry of a runtime object, entered on first sight.
inline ObjectEntry *entryOf(const void *object) {
  if (object == nullptr) return nullptr;
  // Reads come in runs on one node: its entry is tried first.
  if (ObjectEntry *last = table.last; last != nullptr && last->object == object) return checkedEntry(*last, object);
  if (table.entries != nullptr) {
    for (std::uint64_t i = slotIndex(object);; i = (i + 1) & (kEntryCount - 1)) {
      ObjectEntry &entry = table.entries[i];
      if (entry.object == object) {
        table.last = &entry;
        return checkedEntry(entry, object);
      }
      if (entry.object == nullptr) break;
    }
  }
  return enterObject(object);
}

// The remembered field of the entry, looked up by name on first use; null
// when the entry has no room left (the caller reads through the natives).
[[gnu::noinline]] FieldEntry *addField(ObjectEntry &entry, const char *name) {
  if (entry.used == kFieldsPerEntry) return nullptr;
  auto *object = static_cast<RuntimeObject *>(const_cast<void *>(entry.object));
  FieldEntry &field = entry.fields[entry.used++];
  field.name = name;
  field.slot = findFieldSlotText(object, name);
  field.checkedText = nullptr;
  return &field;
}

inline FieldEntry *fieldOf(ObjectEntry &entry, const char *name) {
  for (int i = 0; i < entry.used; ++i)
    if (entry.fields[i].name == name) return &entry.fields[i];
  return addField(entry, name);
}

} // namespace spec_fields_detail

namespace sfd = spec_fields_detail;

bool specIsObject(const void *object) {
  if (object == nullptr) return false;
  {
    auto lock = lockIfThreadsStarted();
    if (sfd::entryOf(object) != nullptr) return true;
  }
  return isRuntimeObject(object);
}

void *specPointerField(const void *object, const char *name) {
  {
    auto lock = lockIfThreadsStarted();
    sfd::ObjectEntry *entry = sfd::entryOf(object);
    if (entry != nullptr && entry->plain) {
      if (const sfd::FieldEntry *field = sfd::fieldOf(*entry, name)) {
        const FieldRef slot = field->slot;
        return slot != nullptr && slot->kind == FieldSlotKind::Pointer ? slot->pointer : nullptr;
      }
    }
  }
  return Zolv_getField_ptr(object, name);
}

std::int64_t specIntegerField(const void *object, const char *name) {
  {
    auto lock = lockIfThreadsStarted();
    sfd::ObjectEntry *entry = sfd::entryOf(object);
    if (entry != nullptr && entry->plain) {
      if (const sfd::FieldEntry *field = sfd::fieldOf(*entry, name)) {
        const FieldRef slot = field->slot;
        if (slot == nullptr) return 0;
        if (slot->kind == FieldSlotKind::I64 || slot->kind == FieldSlotKind::I1) return slot->integer;
        if (slot->kind != FieldSlotKind::Double) return 0;
      }
    }
  }
  return Zolv_getField_i64(object, name);
}

std::string_view specTextField(const void *object, const char *name) {
  const void *value = nullptr;
  {
    auto lock = lockIfThreadsStarted();
    sfd::ObjectEntry *entry = sfd::entryOf(object);
    sfd::FieldEntry *field = entry != nullptr && entry->plain ? sfd::fieldOf(*entry, name) : nullptr;
    if (field != nullptr) {
      const FieldRef slot = field->slot;
      if (slot == nullptr || slot->kind != FieldSlotKind::Pointer || slot->pointer == nullptr) return {};
      value = slot->pointer;
      if (value == field->checkedText) return {static_cast<const char *>(value), field->textLength};
      // Tested and measured once per value the slot holds within an epoch:
      // no block was freed since, so the address is still that text's.
      if (!isRuntimeText(value)) return {};
      field->checkedText = value;
      field->textLength = std::strlen(static_cast<const char *>(value));
      return {static_cast<const char *>(value), field->textLength};
    }
  }
  if (!isRuntimeObject(object)) return {};
  value = Zolv_getField_ptr(object, name);
  if (value == nullptr || !isRuntimeText(value)) return {};
  return static_cast<const char *>(value);
}

void clearSpecFieldCache() {
  if (sfd::table.entries == nullptr) return;
  std::memset(static_cast<void *>(sfd::table.entries), 0, sfd::kEntryCount * sizeof(sfd::ObjectEntry));
  sfd::table.filled = 0;
  sfd::table.last = nullptr;
}

} // namespace zolv::runtime
