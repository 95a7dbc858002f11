#include "runtime/core/eval/SpecFieldCache.h"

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
  FieldSlot *slot;         // null: the object has no such field
  const void *checkedText; // the last pointer value found to be a text
  std::size_t textLength;  // and its length
};

struct ObjectEntry {
  const void *object; // null: free
  FieldMap *map;
  std::uint64_t fieldCount;
  bool plain; // read through the slots (else through the natives)
  int used;
  FieldEntry fields[kFieldsPerEntry];
};

struct Table {
  ObjectEntry *entries = nullptr; // scanned by the collector, never collected
  ObjectEntry *last = nullptr;    // the entry found last
  std::uint64_t filled = 0;
  ~Table() {
    if (entries != nullptr) gcFreeRooted(entries);
  }
};

thread_local Table table;

std::uint64_t slotIndex(const void *object) {
  auto bits = reinterpret_cast<std::uintptr_t>(object);
  bits ^= bits >> 17;
  bits *= 0x9E3779B97F4A7C15ULL;
  return (bits >> 32) & (kEntryCount - 1);
}

void reset(ObjectEntry &entry, RuntimeObject *object) {
  entry.map = object->fields;
  entry.fieldCount = object->fields == nullptr ? 0 : object->fields->count;
  entry.plain = object->primitiveKind == PrimitiveKind::None && object->ndarray == nullptr;
  entry.used = 0;
}

// The entry of a runtime object, entered on first sight; null for a value
// that is no runtime object, or when no table memory could be had.
ObjectEntry *entryOf(const void *object) {
  if (object == nullptr) return nullptr;
  if (table.entries == nullptr) {
    void *block = nullptr;
    try {
      block = gcAllocRooted(kEntryCount * sizeof(ObjectEntry));
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
    std::memset(block, 0, kEntryCount * sizeof(ObjectEntry));
    table.entries = static_cast<ObjectEntry *>(block);
  }
  // Reads come in runs on one node: its entry is tried first.
  if (ObjectEntry *last = table.last; last != nullptr && last->object == object) {
    auto *runtimeObject = static_cast<RuntimeObject *>(const_cast<void *>(object));
    if (runtimeObject->fields != last->map || (last->map != nullptr && last->map->count != last->fieldCount))
      reset(*last, runtimeObject);
    return last;
  }
  for (std::uint64_t i = slotIndex(object);; i = (i + 1) & (kEntryCount - 1)) {
    ObjectEntry &entry = table.entries[i];
    if (entry.object == object) {
      table.last = &entry;
      auto *runtimeObject = static_cast<RuntimeObject *>(const_cast<void *>(object));
      // A map made or grown since: the remembered slots may miss fields.
      if (runtimeObject->fields != entry.map ||
          (entry.map != nullptr && entry.map->count != entry.fieldCount))
        reset(entry, runtimeObject);
      return &entry;
    }
    if (entry.object == nullptr) break;
  }
  RuntimeObject *runtimeObject = asRuntimeObject(object);
  if (runtimeObject == nullptr) return nullptr;
  if (table.filled >= kEntryCount / 2) {
    std::memset(static_cast<void *>(table.entries), 0, kEntryCount * sizeof(ObjectEntry));
    table.filled = 0;
    table.last = nullptr;
  }
  for (std::uint64_t i = slotIndex(object);; i = (i + 1) & (kEntryCount - 1)) {
    ObjectEntry &entry = table.entries[i];
    if (entry.object != nullptr) continue;
    entry.object = object;
    reset(entry, runtimeObject);
    ++table.filled;
    table.last = &entry;
    return &entry;
  }
}

// The remembered field of the entry, looked up by name on first use; null
// when the entry has no room left (the caller reads through the natives).
FieldEntry *fieldOf(ObjectEntry &entry, const char *name) {
  for (int i = 0; i < entry.used; ++i)
    if (entry.fields[i].name == name) return &entry.fields[i];
  if (entry.used == kFieldsPerEntry) return nullptr;
  auto *object = static_cast<RuntimeObject *>(const_cast<void *>(entry.object));
  FieldEntry &field = entry.fields[entry.used++];
  field.name = name;
  field.slot = findFieldSlotText(object, name);
  field.checkedText = nullptr;
  return &field;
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
        const FieldSlot *slot = field->slot;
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
        const FieldSlot *slot = field->slot;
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
      const FieldSlot *slot = field->slot;
      if (slot == nullptr || slot->kind != FieldSlotKind::Pointer || slot->pointer == nullptr) return {};
      value = slot->pointer;
      if (value == field->checkedText) return {static_cast<const char *>(value), field->textLength};
      // Tested and measured once per value the slot holds: the entry keeps
      // the text alive (its memory is scanned), so its address stays its own.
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
