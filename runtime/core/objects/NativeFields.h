// Typed field access for natives: a native reads or writes a language field
// through the field's key, one row of NativeFields.def, never through a name
// of its own. The key resolves the name to the field's place in an object
// through the object's class once per class and thread (the class's fixed
// slots, compiler/base/ObjectFieldLayout.h): after the first object of a
// class no text is compared. A class whose objects carry no slot of the name
// (the field is not declared, a reserved name) is remembered as such, and
// its objects take the named natives, with the same conversions.
//
// One null rule for every accessor: a null value, a value that is no object
// and a field never written read as 0, 0.0, false, null or the empty text;
// writes to them do nothing.
//
// The same lock rule as the named natives: `runtimeObjectMutex` once
// runtime threads have started (RuntimeThreads.h); the caller holds no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime {

struct RuntimeObject;
struct FieldSlot;
struct FixedFieldLayout;
class FieldRef;

enum class NativeFieldKind : std::uint8_t { Int, Double, Boolean, Text, Reference };

enum class NativeField : std::uint16_t {
#define ZOLV_NATIVE_FIELD(Id, Name, Kind, Classes) Id,
#include "runtime/core/objects/NativeFields.def"
};

struct NativeFieldRow {
  const char *name;
  NativeFieldKind kind;
  // The library classes the natives read it from, separated by spaces.
  const char *classes;
};

inline constexpr NativeFieldRow kNativeFieldRows[] = {
#define ZOLV_NATIVE_FIELD(Id, Name, Kind, Classes) {Name, NativeFieldKind::Kind, Classes},
#include "runtime/core/objects/NativeFields.def"
};
inline constexpr std::size_t kNativeFieldCount = sizeof(kNativeFieldRows) / sizeof(kNativeFieldRows[0]);

constexpr const NativeFieldRow &nativeFieldRow(NativeField key) { return kNativeFieldRows[static_cast<std::size_t>(key)]; }
constexpr const char *nativeFieldName(NativeField key) { return nativeFieldRow(key).name; }
constexpr NativeFieldKind nativeFieldKind(NativeField key) { return nativeFieldRow(key).kind; }

// The accessors by kind. A key of another kind is a mistake of the caller's:
// the templates below refuse it at compile time; these convert as the named
// natives do.
std::int64_t readIntField(const void *object, NativeField key);
double readDoubleField(const void *object, NativeField key);
bool readBooleanField(const void *object, NativeField key);
void *readReferenceField(const void *object, NativeField key);
// The runtime text the field holds, or null.
char *readTextFieldPointer(const void *object, NativeField key);
std::string readTextField(const void *object, NativeField key);
void writeIntField(void *object, NativeField key, std::int64_t value);
void writeDoubleField(void *object, NativeField key, double value);
void writeBooleanField(void *object, NativeField key, bool value);
// A reference or text field (a text as a runtime string, or null).
void writeReferenceField(void *object, NativeField key, void *value);

namespace native_fields {

template <NativeField Key> std::int64_t readInt(const void *object) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Int, "the field is not an Int field");
  return readIntField(object, Key);
}
template <NativeField Key> double readDouble(const void *object) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Double, "the field is not a Double field");
  return readDoubleField(object, Key);
}
template <NativeField Key> bool readBoolean(const void *object) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Boolean, "the field is not a Boolean field");
  return readBooleanField(object, Key);
}
template <NativeField Key> void *readReference(const void *object) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Reference, "the field is not an object field");
  return readReferenceField(object, Key);
}
template <NativeField Key> std::string readText(const void *object) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Text, "the field is not a String field");
  return readTextField(object, Key);
}
template <NativeField Key> char *readTextPointer(const void *object) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Text, "the field is not a String field");
  return readTextFieldPointer(object, Key);
}
template <NativeField Key> void writeInt(void *object, std::int64_t value) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Int, "the field is not an Int field");
  writeIntField(object, Key, value);
}
template <NativeField Key> void writeDouble(void *object, double value) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Double, "the field is not a Double field");
  writeDoubleField(object, Key, value);
}
template <NativeField Key> void writeBoolean(void *object, bool value) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Boolean, "the field is not a Boolean field");
  writeBooleanField(object, Key, value);
}
template <NativeField Key> void writeReference(void *object, void *value) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Reference, "the field is not an object field");
  writeReferenceField(object, Key, value);
}
// A runtime string (or null) into a String field.
template <NativeField Key> void writeText(void *object, void *text) {
  static_assert(nativeFieldKind(Key) == NativeFieldKind::Text, "the field is not a String field");
  writeReferenceField(object, Key, text);
}

} // namespace native_fields

// The short name natives use: `nf::readInt<NativeField::ThreadId>(thread)`.
namespace nf = native_fields;

// A field name known only at run time (a query's member path), resolved as a
// key is: whoever reads it keeps one site for the name, which remembers
// where the last layout met keeps the field, so objects of a class already
// met are read with no text compared. The site is one word, read and written
// whole, so threads may share it; a copy takes the word.
class FieldSite {
public:
  FieldSite() = default;
  FieldSite(const FieldSite &other) : word_(other.word_.load(std::memory_order_relaxed)) {}
  FieldSite &operator=(const FieldSite &other) {
    word_.store(other.word_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  // The object's slot of the name, or null, as findFieldSlot answers (a
  // field never written has none); the caller holds the object lock as
  // findFieldSlot needs it.
  FieldRef find(RuntimeObject *object, std::string_view name);
  // The fixed slot index `find` last resolved the name to in objects of this
  // layout, or -1 (another layout met last, or no fixed slot of the name).
  int fixedIndexIn(const FixedFieldLayout *layout) const {
    const std::uint64_t word = word_.load(std::memory_order_relaxed);
    const auto layoutBits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(layout)) << 8;
    if (layout == nullptr || (word & ~std::uint64_t{0xFF}) != layoutBits || (word & 0xFF) == 0) return -1;
    return static_cast<int>(word & 0xFF) - 1;
  }

private:
  // The layout record last met (its address, shifted left by 8 bits), and
  // the field's slot index in it plus one (low 8 bits; 0: no slot of the
  // name). 0: none met yet.
  std::atomic<std::uint64_t> word_{0};
};

// How many times this thread resolved a key's name against a class (a test
// hook: it stays put while the objects met are of classes already resolved).
std::uint64_t nativeFieldResolutions();

} // namespace zolv::runtime
