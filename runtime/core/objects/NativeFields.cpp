#include "runtime/core/objects/NativeFields.h"

#include <cstring>

#include "compiler/base/ObjectFieldLayout.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"

namespace zolv::runtime {

namespace native_fields_detail {

namespace field_layout = zolv::object_field_layout;

// The names the named natives map onto an object's payload, storage or
// NDArray record: never read at a node.
bool isReservedName(std::string_view name) {
  static constexpr std::string_view reserved[] = {"size", "_value", "_ndim", "_size", "_shape", "_strides", "_data"};
  for (std::string_view word : reserved)
    if (name == word) return true;
  return false;
}

// What a thread knows of one key: where the last class it met keeps the
// field (0: at no node, take the named native).
struct ResolvedKey {
  InternedName className = nullptr;
  std::uint64_t layoutWord = 0;
  std::uint32_t nodeOffset = 0;
};
thread_local constinit ResolvedKey resolvedKeys[kNativeFieldCount]{};
thread_local constinit std::uint64_t resolutionCount = 0;

// The offset of the value word of the fixed slot of the name in the object,
// or 0.
std::uint32_t fixedSlotOffsetOf(const RuntimeObject *object, std::string_view name) {
  if (isReservedName(name)) return 0;
  const FixedFieldLayout *layout = fixedFieldLayoutOf(object);
  const int index = layout == nullptr ? -1 : layout->indexOf(name);
  if (index < 0) return 0;
  return static_cast<std::uint32_t>(field_layout::slotValueOffset(static_cast<std::uint64_t>(index)));
}

// The thread's answer for the key in a class it had not met last.
[[gnu::noinline]] std::uint32_t resolveKey(const RuntimeObject *object, NativeField key, ResolvedKey &resolved) {
  ++resolutionCount;
  resolved = {object->className(), fixedLayoutWordOf(object), fixedSlotOffsetOf(object, nativeFieldName(key))};
  return resolved.nodeOffset;
}

// The node offset of the key in the object (0: none), resolved once per
// class while the thread meets objects of that class.
[[gnu::always_inline]] inline std::uint32_t nodeOffsetOf(const RuntimeObject *object, NativeField key) {
  if (object->fixedFieldBytes == 0) return 0;
  ResolvedKey &resolved = resolvedKeys[static_cast<std::size_t>(key)];
  if (resolved.className == object->className() && resolved.layoutWord == fixedLayoutWordOf(object)) [[likely]]
    return resolved.nodeOffset;
  return resolveKey(object, key, resolved);
}

// The object's slot of the key, copied under the object lock; false when the
// object keeps the field at no fixed node (then `object` is still set when
// the value is an object).
[[gnu::always_inline]] inline bool readNode(const void *value, NativeField key, RuntimeObject *&object,
                                            FieldSlot &slot) {
  object = asRuntimeObject(value);
  if (object == nullptr) return false;
  const std::uint32_t offset = nodeOffsetOf(object, key);
  if (offset == 0) return false;
  const FieldRef fixed =
      fixedSlotAt(object, static_cast<std::size_t>(field_layout::slotIndexOfValueOffset(offset)));
  auto lock = lockIfThreadsStarted();
  slot = *fixed;
  return true;
}

} // namespace native_fields_detail

namespace nfd = native_fields_detail;
namespace field_layout = zolv::object_field_layout;

std::int64_t readIntField(const void *value, NativeField key) {
  RuntimeObject *object = nullptr;
  FieldSlot slot{};
  if (nfd::readNode(value, key, object, slot)) return slotAsInteger(slot);
  return object == nullptr ? 0 : Zolv_getField_i64(object, nativeFieldName(key));
}

double readDoubleField(const void *value, NativeField key) {
  RuntimeObject *object = nullptr;
  FieldSlot slot{};
  if (nfd::readNode(value, key, object, slot)) return slotAsDouble(slot);
  return object == nullptr ? 0.0 : Zolv_getField_double(object, nativeFieldName(key));
}

bool readBooleanField(const void *value, NativeField key) {
  RuntimeObject *object = nullptr;
  FieldSlot slot{};
  if (nfd::readNode(value, key, object, slot)) return slotAsBoolean(slot);
  return object != nullptr && Zolv_getField_i1(object, nativeFieldName(key)) != 0;
}

void *readReferenceField(const void *value, NativeField key) {
  RuntimeObject *object = nullptr;
  FieldSlot slot{};
  if (nfd::readNode(value, key, object, slot)) return slotAsPointer(slot);
  return object == nullptr ? nullptr : Zolv_getField_ptr(object, nativeFieldName(key));
}

char *readTextFieldPointer(const void *value, NativeField key) {
  return static_cast<char *>(readReferenceField(value, key));
}

std::string readTextField(const void *value, NativeField key) {
  const char *text = readTextFieldPointer(value, key);
  return text == nullptr ? std::string() : std::string(text);
}

namespace native_fields_detail {

// Writes the key's fixed node in the object; false (nothing written) when
// the object keeps the field at no fixed node.
[[gnu::always_inline]] inline bool writeNode(RuntimeObject *object, NativeField key, FieldSlotKind kind,
                                             std::int64_t integer, double number, void *pointer) {
  const std::uint32_t offset = nodeOffsetOf(object, key);
  return offset != 0 && writeFixedSlotAt(object, offset, kind, integer, number, pointer);
}

} // namespace native_fields_detail

void writeIntField(void *value, NativeField key, std::int64_t number) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return;
  if (!nfd::writeNode(object, key, FieldSlotKind::I64, number, 0.0, nullptr))
    Zolv_setField_i64(object, nativeFieldName(key), number);
}

void writeDoubleField(void *value, NativeField key, double number) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return;
  if (!nfd::writeNode(object, key, FieldSlotKind::Double, 0, number, nullptr))
    Zolv_setField_double(object, nativeFieldName(key), number);
}

void writeBooleanField(void *value, NativeField key, bool flag) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return;
  if (!nfd::writeNode(object, key, FieldSlotKind::I1, flag ? 1 : 0, 0.0, nullptr))
    Zolv_setField_i1(object, nativeFieldName(key), flag ? 1 : 0);
}

void writeReferenceField(void *value, NativeField key, void *pointer) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return;
  if (!nfd::writeNode(object, key, FieldSlotKind::Pointer, 0, 0.0, pointer))
    Zolv_setField_ptr(object, nativeFieldName(key), pointer);
}

FieldRef FieldSite::find(RuntimeObject *object, std::string_view name) {
  if (object == nullptr) return nullptr;
  if (const FixedFieldLayout *layout = fixedFieldLayoutOf(object); layout != nullptr) {
    const auto layoutBits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(layout)) << 8;
    std::uint64_t word = word_.load(std::memory_order_relaxed);
    if (word == 0 || (word & ~std::uint64_t{0xFF}) != layoutBits) {
      ++nfd::resolutionCount;
      const int index = nfd::isReservedName(name) ? -1 : layout->indexOf(name);
      word = layoutBits | static_cast<std::uint64_t>(index + 1);
      word_.store(word, std::memory_order_relaxed);
    }
    if (const auto slot = static_cast<std::uint32_t>(word & 0xFF); slot != 0) {
      // A slot written, as findFieldSlot finds it.
      const FieldRef fixed = fixedSlotAt(object, slot - 1);
      return fixed.order() != 0 ? fixed : nullptr;
    }
  }
  return findFieldSlot(object, name);
}

std::uint64_t nativeFieldResolutions() { return nfd::resolutionCount; }

} // namespace zolv::runtime
