/*
 * Builds the display text of lists, arrays, tuples, maps and sets. An exported native answers null
 * with an empty form, registers the collection as being rendered, takes its elements and joins
 * their texts between a class-dependent prefix and a closing bracket. Elements of most kinds go
 * through formatCollectionElement, which picks a form by class name and calls back into the same
 * natives for nested collections, so nesting is plain recursion. A per-thread set of addresses
 * stops that recursion when a collection contains itself. List and array elements are copied under
 * the storage lock and rendered after its release.
 */
#include "runtime/lib/collections/CollectionRendering.h"

#include <unordered_set>

#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"

namespace zolv::runtime {

namespace rendering_detail {

// The collections whose text the calling thread is building, by address
// (identity only: the collections themselves stay reachable from the
// renderers' frames).
thread_local std::unordered_set<std::uintptr_t> collectionsBeingRendered;

std::string textOrDefault(const char *text, const char *fallback) {
  // Constructing a std::string from a null pointer is undefined, so a nested native that gives
  // null is replaced by the fallback here.
  return text == nullptr ? std::string(fallback) : std::string(text);
}

std::string joinRendered(const CollectedValueVector &values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    // An element that is itself a collection re-enters the natives from here, so no storage lock
    // should be held by the caller.
    text += formatCollectionElement(values[i]);
  }
  return text;
}

char *runtimeText(const std::string &text) {
  char *copy = newRuntimeString(text);
  if (copy == nullptr) raiseOutOfMemoryError();
  return copy;
}

// A list's elements boxed (packed) or copied (object form) under its lock.
CollectedValueVector copyListElements(void *list) {
  CollectedValueVector values;
  ListStorage *storage = listStorageOf(list);
  // The lock lasts until the return, covering both the snapshot and the boxing. Callers render
  // with it released, since a nested element may take another collection's lock.
  std::unique_lock<std::mutex> lock = lockListStorage(storage);
  appendSnapshotBoxed(snapshotStorage(*storage), values);
  return values;
}

std::string mapPrefix(const std::string &typeName) {
  // Maps of any other class, the plain hash map included, get the bare brace. An ordered
  // synchronised map with one entry reads like "ts:{a: 1}".
  const std::string simple = genericSimpleTypeNameString(typeName);
  if (simple == "SortedMap") return "t:{";
  if (simple == "SortedMapSync") return "ts:{";
  if (simple == "HashMapSync") return "s:{";
  return "{";
}

} // namespace rendering_detail

RenderCycleGuard::RenderCycleGuard(const void *collection)
    : collection_(reinterpret_cast<std::uintptr_t>(collection)), entered_(false) {
  // The insert succeeds only for the outermost rendering of this address on this thread. A list
  // holding only itself gives "[[...]]": the outer call enters, the inner one finds the address
  // present and writes the marker.
  entered_ = rendering_detail::collectionsBeingRendered.insert(collection_).second;
}

RenderCycleGuard::~RenderCycleGuard() {
  // Only the guard that inserted the address removes it; an inner guard erasing it would end the
  // outer one's protection early. Removal also lets a collection that appears twice side by side
  // be written in full both times.
  if (entered_) rendering_detail::collectionsBeingRendered.erase(collection_);
}

std::string listTextPrefix(const void *list, std::uint64_t count) {
  const std::string simple = genericSimpleTypeNameString(list == nullptr ? std::string() : objectTypeNameText(list));
  if (simple == "LinkedList") return "l:[";
  if (simple == "LinkedListSync") return "ls:[";
  // An empty synchronised array list reads "[]", while an empty synchronised linked list keeps its
  // prefix and reads "ls:[]".
  if (simple == "ArrayListSync" && count != 0) return "s:[";
  return "[";
}

std::string formatArrayText(const void *array) {
  if (array == nullptr) return "f:[]";
  const RenderCycleGuard guard(array);
  if (!guard.entered()) return "f:[...]";
  const std::string opening = isArraySyncType(objectTypeNameText(array)) ? "fs:[" : "f:[";
  // Copied under the array's lock (snapshotBoxed takes it), rendered after.
  const RootedValueVector boxed = arrayStorageOf(const_cast<void *>(array))->snapshotBoxed();
  // joinRendered takes the other vector type, so the pointers are copied across, with the room
  // reserved first.
  CollectedValueVector values;
  gcPointerVectorReserve(values, boxed.size());
  values.insert(values.end(), boxed.begin(), boxed.end());
  return opening + rendering_detail::joinRendered(values) + "]";
}

std::string formatCollectionElement(const void *value) {
  // This test comes before any that treats the value as an object: the pointer's bits are the
  // number itself, so a pointer value of 7 gives "7".
  if (isRawSmallValue(value)) return std::to_string(reinterpret_cast<std::uintptr_t>(value));
  if (!isRuntimeObject(value)) return formatScalarElement(value);
  const std::string typeName = objectTypeNameText(value);
  const std::string simple = runtimeSimpleTypeName(typeName);
  // Scalar classes leave here, before the series of collection tests, by the same call that serves
  // unrecognised classes at the end.
  if (simple == "Boolean" || simple == "String" || simple == "Type" || isIntegerType(simple) || simple == "Double" ||
      simple == "Float")
    return formatScalarElement(value);
  void *object = const_cast<void *>(value);
  if (isMutableListType(typeName))
    return rendering_detail::textOrDefault(zolv_collections_ArrayList_toString(object), "[]");
  if (isImmutableListType(typeName))
    return rendering_detail::textOrDefault(zolv_collections_ImmutableList_toString(object), "[]");
  // Arrays are formatted directly, without an intermediate runtime string; formatArrayText does
  // its own cycle check.
  if (isArrayType(typeName)) return formatArrayText(value);
  if (isTupleType(typeName)) return rendering_detail::textOrDefault(zolv_collections_Tuple_toString(object), "()");
  if (isMapType(typeName)) return rendering_detail::textOrDefault(zolv_collections_Map_toString(object), "{}");
  if (isHashSetType(typeName)) return rendering_detail::textOrDefault(zolv_collections_HashSet_toString(object), "{}");
  return formatScalarElement(value);
}

} // namespace zolv::runtime

namespace rendering = zolv::runtime::rendering_detail;
namespace rt = zolv::runtime;

extern "C" {

char *zolv_collections_ArrayList_toString(void *list) {
  return rt::guardNative<char *>(nullptr, [&]() -> char * {
    if (list == nullptr) return rendering::runtimeText("[]");
    const rt::RenderCycleGuard guard(list);
    if (!guard.entered()) return rendering::runtimeText("[...]");
    const rt::CollectedValueVector values = rendering::copyListElements(list);
    // The count comes from the copied elements, not from a second read of the list, so prefix and
    // contents agree even if another thread changes the list meanwhile.
    return rendering::runtimeText(rt::listTextPrefix(list, values.size()) + rendering::joinRendered(values) + "]");
  });
}

char *zolv_collections_ImmutableList_toString(void *list) {
  return rt::guardNative<char *>(nullptr, [&]() -> char * {
    if (list == nullptr) return rendering::runtimeText("i:[]");
    const rt::RenderCycleGuard guard(list);
    if (!guard.entered()) return rendering::runtimeText("i:[...]");
    const rt::CollectedValueVector values = rendering::copyListElements(list);
    return rendering::runtimeText("i:[" + rendering::joinRendered(values) + "]");
  });
}

char *zolv_collections_Tuple_toString(void *tuple) {
  return rt::guardNative<char *>(nullptr, [&]() -> char * {
    if (tuple == nullptr) return rendering::runtimeText("()");
    const rt::RenderCycleGuard guard(tuple);
    if (!guard.entered()) return rendering::runtimeText("(...)");
    // A tuple keeps its elements in fields named by position: size 2 reads "_0" and "_1".
    const std::int64_t size = Zolv_getField_i64(tuple, "size");
    std::string text = "(";
    for (std::int64_t i = 0; i < size; ++i) {
      if (i > 0) text += ", ";
      const std::string field = "_" + std::to_string(i);
      text += rt::formatCollectionElement(Zolv_getField_ptr(tuple, field.c_str()));
    }
    // The trailing comma marks a one-element tuple, as in "(5,)"; an empty one stays "()".
    if (size == 1) text += ",";
    return rendering::runtimeText(text + ")");
  });
}

char *zolv_collections_Map_toString(void *map) {
  return rt::guardNative<char *>(nullptr, [&]() -> char * {
    if (map == nullptr) return rendering::runtimeText("{}");
    // Taken before the cycle check because the marker carries it too: a sorted map inside itself
    // reads "t:{...}".
    const std::string prefix = rendering::mapPrefix(rt::objectTypeNameText(map));
    const rt::RenderCycleGuard guard(map);
    if (!guard.entered()) return rendering::runtimeText(prefix + "...}");
    const auto entries = rt::mapStorageEntries(rt::mapStorageOf(map));
    std::string text = prefix;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) text += ", ";
      const void *key = entries[i].key();
      const std::string keySimple = rt::isRuntimeObject(key) ? rt::objectSimpleTypeName(key) : std::string();
      // Floating-point keys use the display format instead of the element format. A key that is no
      // runtime object has an empty class name here and takes the element format.
      text += keySimple == "Float" || keySimple == "Double" ? rt::formatValueForDisplay(key)
                                                             : rt::formatCollectionElement(key);
      text += ": ";
      text += rt::formatCollectionElement(entries[i].value());
    }
    return rendering::runtimeText(text + "}");
  });
}

char *zolv_collections_HashSet_toString(void *set) {
  return rt::guardNative<char *>(nullptr, [&]() -> char * {
    if (set == nullptr) return rendering::runtimeText("{}");
    const rt::RenderCycleGuard guard(set);
    if (!guard.entered()) return rendering::runtimeText("{...}");
    const std::string prefix = rt::isHashSetSyncType(rt::objectTypeNameText(set)) ? "s:{" : "{";
    // Copied under the set's lock (setStorageElements takes it), rendered after.
    const rt::RootedValueVector elements = rt::setStorageElements(rt::setStorageOf(set));
    std::string text = prefix;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) text += ", ";
      const void *element = elements[i];
      // Null is settled first. Objects then use their own string conversion rather than
      // formatCollectionElement, which is left with the values that are not runtime objects.
      if (element == nullptr) {
        text += "null";
      } else if (rt::isRuntimeObject(element)) {
        const char *rendered = Zolv_objectToString(element);
        text += rendered == nullptr ? "null" : rendered;
      } else {
        text += rt::formatCollectionElement(element);
      }
    }
    return rendering::runtimeText(text + "}");
  });
}

char *zolv_collections_Array_toString(void *array) {
  // No cycle guard belongs here: formatArrayText enters its own for the same address, and a second
  // one around it would turn every array into "f:[...]".
  return rt::guardNative<char *>(nullptr, [&] { return rendering::runtimeText(rt::formatArrayText(array)); });
}

} // extern "C"
