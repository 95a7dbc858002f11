// Test doubles of the text and collection natives that the runtime core
// calls (runtime/lib/LibraryServices.h), over the core's own storages: just
// enough behaviour, as the runtime core relies on it, for the core's tests.
#include "runtime/lib/LibraryServices.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/values/ValueDisplay.h"

namespace zolv::runtime {

namespace library_doubles {

// Copies the elements, boxed, while holding the list's lock and returns after releasing it, so
// callers can walk the result, raise errors or format nested lists without keeping the lock. A
// null value or an object without list storage counts as an empty list here, not as an error.
RootedValueVector elementsOf(void *list) {
  RuntimeObject *object = asRuntimeObject(list);
  if (object == nullptr || object->listStorage == nullptr) return {};
  std::unique_lock<std::mutex> lock = lockListStorage(object->listStorage);
  return object->listStorage->snapshotBoxed();
}

// Negative indexes count from the end: with three elements, -1 becomes 2 and is valid, while -4
// becomes -1 and raises. The bounds check must follow that adjustment. The size and the element
// come from the same snapshot, so they agree even if another thread changes the list meanwhile.
void *elementAt(void *list, std::int64_t index) {
  const RootedValueVector elements = elementsOf(list);
  const auto size = static_cast<std::int64_t>(elements.size());
  if (index < 0) index += size;
  if (index < 0 || index >= size) {
    Zolv_raise("IndexException", "Index out of bounds");
    return nullptr;
  }
  return elements[static_cast<std::size_t>(index)];
}

// The simple type name the map records for keys and values: the first one,
// "Object" once two differ.
void recordTypeName(InternedName &slot, const void *value) {
  const std::string simple = simpleTypeNameOfValue(value);
  // A null slot means that nothing has been recorded yet. The names Int, Int, String leave Int,
  // Int, Object; a later Int differs from Object and stores Object again, so the name never
  // narrows.
  if (slot == nullptr) slot = internName(simple);
  else if (*slot != simple) slot = internName("Object");
}

char *text(const std::string &value) { return newRuntimeString(value); }

std::string join(const RootedValueVector &values, const char *open, const char *close) {
  std::string out = open;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += formatCollectionElement(values[i]);
  }
  return out + close;
}

} // namespace library_doubles

// Recurses through nested collections: lists go by way of join, which calls back here for each
// element, and maps format both key and value here. A list holding 1 and a list of 2 and 3 gives
// [1, [2, 3]]. Values that are not runtime objects, and objects that are neither list nor map, end
// the recursion as scalars.
std::string formatCollectionElement(const void *value) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return formatScalarElement(value);
  const std::string typeName = objectTypeNameText(value);
  if (isListType(typeName)) return library_doubles::join(library_doubles::elementsOf(const_cast<void *>(value)), "[", "]");
  if (isMapType(typeName)) {
    std::string out = "{";
    for (const MapEntry &entry : mapStorageEntries(object->mapStorage)) {
      // Anything longer than the opening brace means an entry has been written, since each one
      // adds at least its colon and space.
      if (out.size() > 1) out += ", ";
      out += formatCollectionElement(entry.first) + ": " + formatCollectionElement(entry.second);
    }
    return out + "}";
  }
  return formatScalarElement(value);
}

} // namespace zolv::runtime

namespace doubles = zolv::runtime::library_doubles;
namespace rtl = zolv::runtime;

extern "C" {

std::int64_t zolv_collections_ArrayList_size(void *list) {
  return static_cast<std::int64_t>(doubles::elementsOf(list).size());
}

std::int64_t zolv_collections_ImmutableList_size(void *list) { return zolv_collections_ArrayList_size(list); }

void *zolv_collections_ArrayList_operator_index(void *list, std::int64_t index) { return doubles::elementAt(list, index); }

void *zolv_collections_ImmutableList_operator_index(void *list, std::int64_t index) {
  return doubles::elementAt(list, index);
}

// Adds in unsigned arithmetic so that overflow wraps around; signed overflow would be undefined
// behaviour. The largest 64-bit value plus 1 therefore gives the smallest. A null element raises
// and drops the partial sum, and an empty list gives 0.
std::int64_t zolv_collections_ArrayList_sumInt(void *list) {
  std::uint64_t sum = 0;
  for (const void *element : doubles::elementsOf(list)) {
    if (element == nullptr) {
      Zolv_raise("TypeError", "sum does not support null values");
      return 0;
    }
    sum += static_cast<std::uint64_t>(Zolv_getField_i64(element, "_value"));
  }
  return static_cast<std::int64_t>(sum);
}

void zolv_collections_ArrayList_clear(void *list) {
  rtl::RuntimeObject *object = rtl::asRuntimeObject(list);
  if (object == nullptr || object->listStorage == nullptr) return;
  std::unique_lock<std::mutex> lock = rtl::lockListStorage(object->listStorage);
  object->listStorage->clear();
  // The scalar count and kind are reset along with the storage under the same lock, so no thread
  // that takes the lock sees a cleared list with its old scalar state.
  object->listStorage->buffers.scalars.count = 0;
  object->listStorage->scalarKind = 0;
}

// Stores the entry, then copies the new element count into the object's size field. A null key, or
// one whose conversion leaves an error pending, returns before the storage is touched, so the map
// and its recorded type names stay as they were.
void zolv_collections_Map__set(void *map, void *key, void *value) {
  if (key == nullptr) {
    Zolv_raise("NullException", "Map key cannot be null");
    return;
  }
  rtl::MapKeyValue mapKey = rtl::toMapKeyValue(key);
  if (Zolv_hasPendingError() != 0) return;
  rtl::MapStorage *storage = rtl::mapStorageOf(map);
  std::int64_t size = 0;
  {
    std::unique_lock<std::mutex> lock = rtl::lockMapStorage(storage);
    doubles::recordTypeName(storage->keyTypeName, key);
    doubles::recordTypeName(storage->valueTypeName, value);
    // An equal key replaces the whole entry, key object included, and the size does not grow. The
    // hashed flag selects the one container that receives the entry.
    if (storage->hashed != 0) storage->hashedEntries.insert_or_assign(std::move(mapKey), rtl::MapEntry{key, value});
    else storage->sortedEntries.insert_or_assign(std::move(mapKey), rtl::MapEntry{key, value});
    size = static_cast<std::int64_t>(storage->size());
  }
  Zolv_setField_i64(map, "size", size);
}

// Works like the map insertion, with the value serving as its own key: adding an equal value
// replaces the stored one and leaves the size unchanged. There is no null check of its own here; a
// value is refused only when its key conversion leaves an error pending.
void zolv_collections_HashSet_add(void *set, void *value) {
  rtl::MapKeyValue key = rtl::toMapKeyValue(value);
  if (Zolv_hasPendingError() != 0) return;
  rtl::SetStorage *storage = rtl::setStorageOf(set);
  std::int64_t size = 0;
  {
    std::unique_lock<std::mutex> lock = rtl::lockSetStorage(storage);
    storage->elements.insert_or_assign(std::move(key), value);
    size = static_cast<std::int64_t>(storage->size());
  }
  Zolv_setField_i64(set, "size", size);
}

// Pads with spaces up to width: a negative alignment puts them after the text, zero before it, and
// a positive one on both sides with the odd space on the right. Centring "abc" in 6 leaves 3
// spaces, 1 before and 2 after. Text that already fills the width is returned uncut.
char *Zolv_formatText(const char *text, std::int64_t width, std::int32_t alignment) {
  std::string value = text == nullptr ? "" : text;
  // Width is measured in code points, so a two-byte UTF-8 letter takes up one column.
  const auto length = static_cast<std::int64_t>(rtl::utf8CodePointCount(value.data(), value.size()));
  if (width <= length) return doubles::text(value);
  const auto padding = static_cast<std::size_t>(width - length);
  if (alignment < 0) return doubles::text(value + std::string(padding, ' '));
  if (alignment == 0) return doubles::text(std::string(padding, ' ') + value);
  return doubles::text(std::string(padding / 2, ' ') + value + std::string(padding - padding / 2, ' '));
}

char *Zolv_formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad) {
  char buffer[1100];
  // Widths outside 1 to 1023 are ignored and the number is printed bare; the limit keeps the
  // padded result within the buffer. With width 5, -7 becomes -0007 when zero-padded.
  if (width >= 1 && width <= 1023)
    std::snprintf(buffer, sizeof buffer, zeroPad != 0 ? "%0*lld" : "%*lld", static_cast<int>(width),
                  static_cast<long long>(value));
  else
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  return doubles::text(buffer);
}

// Builds the digits from the lowest upwards, then pads, then adds the sign. For -255 in base 16
// with width 6 and zero padding, ff grows to 000ff, one column being kept for the sign, and the
// result is -000ff. The base must lie between 2 and 16, the range the digit table covers.
char *Zolv_formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                         std::int32_t upperCase) {
  const char *digits = upperCase != 0 ? "0123456789ABCDEF" : "0123456789abcdef";
  // Negating after the conversion to unsigned also works for the smallest 64-bit value, which has
  // no positive signed counterpart.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string out;
  // The body runs before the test so that zero still yields one digit.
  do {
    out.insert(out.begin(), digits[magnitude % static_cast<std::uint64_t>(base)]);
    magnitude /= static_cast<std::uint64_t>(base);
  } while (magnitude != 0);
  while (static_cast<std::int64_t>(out.size()) + (value < 0 ? 1 : 0) < width) out.insert(out.begin(), zeroPad != 0 ? '0' : ' ');
  if (value < 0) out.insert(out.begin(), '-');
  return doubles::text(out);
}

char *Zolv_formatDoubleEx(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                          std::int32_t conversion) {
  char format[16];
  // The unsigned comparison catches negative precisions too, as they turn into huge numbers; these
  // and values from 100 up fall back to 6.
  const int digits = static_cast<std::uint64_t>(precision) >= 100 ? 6 : static_cast<int>(precision);
  // Assembles a format such as %0*.*f, whose stars take the width and the precision in the next
  // call. With width 8, precision 2, zero padding and the character f, 2.5 becomes 00002.50.
  std::snprintf(format, sizeof format, "%%%s*.*%c", zeroPad != 0 ? "0" : "", static_cast<char>(conversion));
  char buffer[1100];
  std::snprintf(buffer, sizeof buffer, format, width >= 1 && width <= 1023 ? static_cast<int>(width) : 0, digits, value);
  return doubles::text(buffer);
}

// Changes a copy and returns it as a new string, leaving the argument untouched. A bad index
// raises and still returns the unchanged text instead of null. Null counts as empty text, for
// which every index is out of bounds.
char *Zolv_stringSetCharAt(const char *text, std::int64_t index, std::int64_t character) {
  std::string value = text == nullptr ? "" : text;
  if (index < 0 || static_cast<std::size_t>(index) >= value.size()) {
    Zolv_raise("IndexException", "Index out of bounds");
    return doubles::text(value);
  }
  value[static_cast<std::size_t>(index)] = static_cast<char>(character);
  return doubles::text(value);
}

std::int64_t __zolv_propget_zolv_String_size(const char *text) {
  return text == nullptr ? 0 : static_cast<std::int64_t>(rtl::utf8CodePointCount(text, std::strlen(text)));
}

} // extern "C"
