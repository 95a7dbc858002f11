// Test doubles of the library services the runtime core calls
// (runtime/core/services/LibraryServices.h), over the core's own storages:
// just enough behaviour, as the runtime core relies on it, for the core's
// tests. The test main installs them.
#include "tests/unit/runtime/core/LibraryDoubles.h"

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

// Copies the elements out while the storage lock is held, so callers can walk, format or index
// them without holding it. Null, or an object without list storage, gives an empty vector, and the
// helpers built on this treat such a value as an empty list.
RootedValueVector elementsOf(void *list) {
  RuntimeObject *object = asRuntimeObject(list);
  if (object == nullptr || listStorageIn(object) == nullptr) return {};
  std::unique_lock<std::mutex> lock = lockListStorage(listStorageIn(object));
  return listStorageIn(object)->snapshotBoxed();
}

void *elementAt(void *list, std::int64_t index) {
  const RootedValueVector elements = elementsOf(list);
  const auto size = static_cast<std::int64_t>(elements.size());
  // Negative indexes count from the end: with three elements -1 becomes 2, while -4 becomes -1 and
  // still fails the range check below.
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
  // The texts are compared, not the interned pointers. Once the slot holds "Object" it stays so: a
  // later "Int" differs from it and stores "Object" again.
  if (slot == nullptr) slot = internName(simple);
  else if (*slot != simple) slot = internName("Object");
}

char *text(const std::string &value) { return newRuntimeString(value); }

std::string join(const RootedValueVector &values, const char *open, const char *close) {
  std::string out = open;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    // Goes through the installed services rather than straight to the double, and nested lists
    // come back here through formatCollectionElement. No values gives just the two brackets, "[]".
    out += libraryServices().formatCollectionElement(values[i]);
  }
  return out + close;
}

} // namespace library_doubles

void *LibraryDoubles::sequenceElement(void *sequence, std::int32_t, std::int64_t index) {
  // The kind is ignored. A sequence without list storage reads as empty, so every index into it
  // raises IndexException.
  return library_doubles::elementAt(sequence, index);
}

void *LibraryDoubles::newList() { return Zolv_allocObject("ArrayList"); }

// The list itself: these tests make no immutable lists or arrays.
void *LibraryDoubles::sequenceOfList(void *list, std::int32_t, const char *) { return list; }

// Over the boxed snapshot: a list of Int boxes answers.
bool LibraryDoubles::intListElements(void *list, std::int64_t *values, std::size_t capacity, std::size_t &count) {
  // Zeroed before any check, so a false answer always leaves the count at 0.
  count = 0;
  const RootedValueVector elements = library_doubles::elementsOf(list);
  if (elements.size() > capacity) return false;
  // The whole list is checked before anything is written: one null or non-Int element refuses the
  // list and leaves the caller's array untouched. The integer kind alone is not enough, the class
  // name must be "Int" too.
  for (void *element : elements) {
    const RuntimeObject *box = asRuntimeObject(element);
    if (box == nullptr || box->primitiveKind != PrimitiveKind::Integer || classNameText(box) != "Int") return false;
  }
  for (void *element : elements) values[count++] = asRuntimeObject(element)->intValue;
  return true;
}

std::int64_t LibraryDoubles::collectionSize(void *collection, std::int32_t) {
  return static_cast<std::int64_t>(library_doubles::elementsOf(collection).size());
}

// Recursive for lists and maps, so a list inside a map value prints in full. Null and everything
// that is neither list nor map goes to the core's scalar formatting.
std::string LibraryDoubles::formatCollectionElement(const void *value) {
  RuntimeObject *object = asRuntimeObject(value);
  if (object == nullptr) return formatScalarElement(value);
  const std::string typeName = objectTypeNameText(value);
  if (isListType(typeName)) return library_doubles::join(library_doubles::elementsOf(const_cast<void *>(value)), "[", "]");
  if (isMapType(typeName)) {
    std::string out = "{";
    for (const MapEntry &entry : mapStorageEntries(sideRecordsOf(object).mapStorage)) {
      // The opening brace is the one character present before the first entry, so a longer text
      // means an entry has been written and a separator is due, as in "{a: 1, b: 2}".
      if (out.size() > 1) out += ", ";
      out += formatCollectionElement(entry.key()) + ": " + formatCollectionElement(entry.value());
    }
    return out + "}";
  }
  return formatScalarElement(value);
}

std::int64_t LibraryDoubles::listSize(void *list) {
  return static_cast<std::int64_t>(library_doubles::elementsOf(list).size());
}

std::int64_t LibraryDoubles::immutableListSize(void *list) { return listSize(list); }

void *LibraryDoubles::listElement(void *list, std::int64_t index) { return library_doubles::elementAt(list, index); }

void *LibraryDoubles::immutableListElement(void *list, std::int64_t index) {
  return library_doubles::elementAt(list, index);
}

std::int64_t LibraryDoubles::sumIntList(void *list) {
  // Summed unsigned so that overflow wraps instead of being undefined: the largest Int plus 1
  // comes out as the smallest.
  std::uint64_t sum = 0;
  for (const void *element : library_doubles::elementsOf(list)) {
    // A null element discards the partial sum: the caller gets 0 with the error pending.
    if (element == nullptr) {
      Zolv_raise("TypeError", "sum does not support null values");
      return 0;
    }
    sum += static_cast<std::uint64_t>(Zolv_getField_i64(element, "_value"));
  }
  return static_cast<std::int64_t>(sum);
}

void LibraryDoubles::clearList(void *list) {
  RuntimeObject *object = asRuntimeObject(list);
  if (object == nullptr || listStorageIn(object) == nullptr) return;
  std::unique_lock<std::mutex> lock = lockListStorage(listStorageIn(object));
  listStorageIn(object)->clear();
  // Reset under the same lock as the clearing, so a thread that takes the lock never finds an
  // emptied list that still has its old scalar count or kind.
  listStorageIn(object)->buffers.scalars.count = 0;
  listStorageIn(object)->scalarKind = 0;
}

void LibraryDoubles::putMapEntry(void *map, void *key, void *value) {
  if (key == nullptr) {
    Zolv_raise("NullException", "Map key cannot be null");
    return;
  }
  // The key is converted before the lock is taken and before the storage is touched, so a key that
  // leaves an error pending changes neither the entries nor the recorded type names.
  MapKeyValue mapKey = toMapKeyValue(key);
  if (Zolv_hasPendingError() != 0) return;
  MapStorage *storage = mapStorageOf(map);
  std::int64_t size = 0;
  {
    std::unique_lock<std::mutex> lock = lockMapStorage(storage);
    library_doubles::recordTypeName(storage->keyTypeName, key);
    library_doubles::recordTypeName(storage->valueTypeName, value);
    // The storage's hashed flag picks the container. A key already present has its entry replaced,
    // so putting "a" twice leaves one entry and the size unchanged.
    if (storage->hashed != 0) storage->hashedEntries.insertOrAssign(std::move(mapKey), MapEntry{key, value});
    else storage->sortedEntries.insert_or_assign(std::move(mapKey), MapEntry{key, value});
    size = static_cast<std::int64_t>(storage->size());
  }
  // The object's own "size" field mirrors the storage and has to be written after every change.
  // The count was taken under the lock, the field is set once it is released.
  Zolv_setField_i64(map, "size", size);
}

void LibraryDoubles::appendListElement(void *list, void *value) {
  // With collectEveryAppends at 3, the third, sixth and ninth appends collect first. The value is
  // not in the list yet at that point, so the list does not keep it alive through this collection.
  // At 0 the counter does not move either.
  if (collectEveryAppends > 0 && ++appendsSinceCollection >= collectEveryAppends) {
    appendsSinceCollection = 0;
    Zolv_gcCollect();
  }
  ListStorage *storage = listStorageOf(list);
  if (storage == nullptr) return;
  {
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    storage->pushBack(value);
  }
  Zolv_setField_i64(list, "size", static_cast<std::int64_t>(storage->size()));
}

void LibraryDoubles::removeListElementAt(void *list, std::int64_t index) {
  ListStorage *storage = listStorageOf(list);
  if (storage == nullptr) return;
  {
    std::unique_lock<std::mutex> lock = lockListStorage(storage);
    // The removal works on a copy that is then assigned back whole. The copy uses the rooted
    // allocator because the collector does not scan ordinary heap memory, and these are pointers
    // to collected objects.
    std::vector<void *, RootedAllocator<void *>> values;
    storage->copyTo(values);
    // Unlike elementAt, a negative index does not count from the end here. An index out of range
    // returns quietly, with no error and the "size" field left alone.
    if (index < 0 || static_cast<std::uint64_t>(index) >= values.size()) return;
    values.erase(values.begin() + index);
    storage->assign(values.data(), values.size());
  }
  Zolv_setField_i64(list, "size", static_cast<std::int64_t>(storage->size()));
}

// Text slices of ASCII texts with a positive step; the other sequences are
// the library's own tests' business.
void *LibraryDoubles::sliceSequence(void *target, std::int32_t kind, std::int64_t start, std::int64_t stop,
                                    std::int64_t step, bool hasStart, bool hasStop) {
  if (kind != 0 || step <= 0) {
    Zolv_raise("ValueException", "slice double: unsupported");
    return nullptr;
  }
  const std::string text = static_cast<const char *>(target);
  const auto size = static_cast<std::int64_t>(text.size());
  // Bounds never raise, they are pulled into 0..size. For a text of 5 bytes, -2 becomes 3, -9
  // becomes 0 and 9 becomes 5.
  const auto clamp = [size](std::int64_t index) {
    if (index < 0) index += size;
    return index < 0 ? 0 : index > size ? size : index;
  };
  const std::int64_t from = hasStart ? clamp(start) : 0;
  const std::int64_t to = hasStop ? clamp(stop) : size;
  std::string out;
  // The stop is exclusive, and a start at or past it gives an empty text. "hello" from 1 to 4 with
  // step 2 takes bytes 1 and 3, "el".
  for (std::int64_t i = from; i < to; i += step) out += text[static_cast<std::size_t>(i)];
  return library_doubles::text(out);
}

void LibraryDoubles::addSetElement(void *set, void *value) {
  // Same order as in putMapEntry: convert first, and leave the set untouched if an error is
  // pending. Adding an equal element again does not raise the size.
  MapKeyValue key = toMapKeyValue(value);
  if (Zolv_hasPendingError() != 0) return;
  SetStorage *storage = setStorageOf(set);
  std::int64_t size = 0;
  {
    std::unique_lock<std::mutex> lock = lockSetStorage(storage);
    storage->elements.insertOrAssign(std::move(key), value);
    size = static_cast<std::int64_t>(storage->size());
  }
  Zolv_setField_i64(set, "size", size);
}

char *LibraryDoubles::formatText(const char *text, std::int64_t width, std::int32_t alignment) {
  std::string value = text == nullptr ? "" : text;
  // Width counts code points, not bytes, so a two-byte "é" at width 3 gets two spaces. A width no
  // larger than the text, negative ones included, returns it unpadded.
  const auto length = static_cast<std::int64_t>(utf8CodePointCount(value.data(), value.size()));
  if (width <= length) return library_doubles::text(value);
  const auto padding = static_cast<std::size_t>(width - length);
  // Negative alignment pads on the right, zero on the left, positive on both sides with the odd
  // space going right: "ab" at width 5 gets one space before and two after.
  if (alignment < 0) return library_doubles::text(value + std::string(padding, ' '));
  if (alignment == 0) return library_doubles::text(std::string(padding, ' ') + value);
  return library_doubles::text(std::string(padding / 2, ' ') + value + std::string(padding - padding / 2, ' '));
}

char *LibraryDoubles::formatInt(std::int64_t value, std::int64_t width, std::int32_t zeroPad) {
  char buffer[1100];
  // The upper limit keeps the padded number inside the buffer. Any other width is ignored and the
  // number printed plain.
  if (width >= 1 && width <= 1023)
    std::snprintf(buffer, sizeof buffer, zeroPad != 0 ? "%0*lld" : "%*lld", static_cast<int>(width),
                  static_cast<long long>(value));
  else
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  return library_doubles::text(buffer);
}

char *LibraryDoubles::formatIntBase(std::int64_t value, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                                    std::int32_t upperCase) {
  // The digit table has 16 entries, so base must be from 2 to 16. Base 1 would never end the loop
  // below and base 0 would divide by zero.
  const char *digits = upperCase != 0 ? "0123456789ABCDEF" : "0123456789abcdef";
  // Negating in unsigned arithmetic gives the smallest Int its magnitude of 2^63, which a signed
  // negation could not represent.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string out;
  // The body runs at least once, so zero yields "0" and not an empty text.
  do {
    out.insert(out.begin(), digits[magnitude % static_cast<std::uint64_t>(base)]);
    magnitude /= static_cast<std::uint64_t>(base);
  } while (magnitude != 0);
  while (static_cast<std::int64_t>(out.size()) + (value < 0 ? 1 : 0) < width) out.insert(out.begin(), zeroPad != 0 ? '0' : ' ');
  // The padding loop kept one place free for the sign, which goes in last to stand before the
  // zeros: -10 in base 16 at width 5 with zero padding becomes "000a", then "-000a".
  if (value < 0) out.insert(out.begin(), '-');
  return library_doubles::text(out);
}

char *LibraryDoubles::formatUnsignedBase(std::int64_t bits, std::int64_t width, std::int32_t zeroPad, std::int32_t base,
                                         std::int32_t upperCase) {
  const char *digits = upperCase != 0 ? "0123456789ABCDEF" : "0123456789abcdef";
  // The bits are read as unsigned, so there is no sign to place: -1 in base 16 prints as sixteen f
  // digits.
  auto magnitude = static_cast<std::uint64_t>(bits);
  std::string out;
  do {
    out.insert(out.begin(), digits[magnitude % static_cast<std::uint64_t>(base)]);
    magnitude /= static_cast<std::uint64_t>(base);
  } while (magnitude != 0);
  while (static_cast<std::int64_t>(out.size()) < width) out.insert(out.begin(), zeroPad != 0 ? '0' : ' ');
  return library_doubles::text(out);
}

char *LibraryDoubles::formatDouble(double value, std::int64_t width, std::int64_t precision, std::int32_t zeroPad,
                                   std::int32_t conversion) {
  char format[16];
  // The cast turns a negative precision into a huge number, so one comparison sends both negatives
  // and values from 100 up to the default of 6.
  const int digits = static_cast<std::uint64_t>(precision) >= 100 ? 6 : static_cast<int>(precision);
  // Builds the real format first, for example "%0*.*f"; width and precision are then passed as
  // arguments. The conversion must be a floating-point letter, since the value is passed as a
  // double.
  std::snprintf(format, sizeof format, "%%%s*.*%c", zeroPad != 0 ? "0" : "", static_cast<char>(conversion));
  char buffer[1100];
  std::snprintf(buffer, sizeof buffer, format, width >= 1 && width <= 1023 ? static_cast<int>(width) : 0, digits, value);
  return library_doubles::text(buffer);
}

char *LibraryDoubles::setCharacterAt(const char *text, std::int64_t index, std::int64_t character) {
  std::string value = text == nullptr ? "" : text;
  // The index counts bytes, and a null text is empty, so every index into it raises. The caller
  // then gets an unchanged copy rather than null.
  if (index < 0 || static_cast<std::size_t>(index) >= value.size()) {
    Zolv_raise("IndexException", "Index out of bounds");
    return library_doubles::text(value);
  }
  value[static_cast<std::size_t>(index)] = static_cast<char>(character);
  return library_doubles::text(value);
}

// ASCII only: the tests' characters are single bytes.
char *LibraryDoubles::characterText(std::int64_t value, bool codeUnit) {
  // The prefix shows which conversion was asked for: 65 gives "uA" as a code unit and "cA" as a
  // character.
  return library_doubles::text(std::string(codeUnit ? "u" : "c") + static_cast<char>(value));
}

char *LibraryDoubles::textFromCharacterArray(void *array, bool codeUnits) {
  lastCharacterArray = array;
  return library_doubles::text(codeUnits ? "units" : "chars");
}

std::int64_t LibraryDoubles::textSize(const char *text) {
  return text == nullptr ? 0 : static_cast<std::int64_t>(utf8CodePointCount(text, std::strlen(text)));
}

void *LibraryDoubles::convertForCast(void *, const char *, const char *) {
  Zolv_raise("TypeError", "Converting casts are not doubled");
  return nullptr;
}

} // namespace zolv::runtime
