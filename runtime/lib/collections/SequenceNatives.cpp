// The natives of the two read-only sequences: ImmutableList (elements in an
// ordinary ListStorage, never synchronised by its own class) and Tuple
// (elements in the fields "_0", "_1", ... with the count in "size").
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"
#include "runtime/lib/text/Utf8Text.h"

#include <cstring>

namespace rt = zolv::runtime;

extern "C" {

void zolv_collections_ImmutableList_ctor(void *list, void *source) {
  if (list == nullptr) return;
  rt::guardNativeVoid([&] {
    rt::ListStorage *own = rt::listStorageOf(list);
    {
      std::unique_lock<std::mutex> lock = rt::lockListStorage(own);
      rt::resetToEmptyObjectForm(*own);
    }
    if (source == nullptr) return;
    const std::string sourceType = rt::objectTypeNameText(source);
    if (rt::isArrayType(sourceType)) {
      // An Array is an IList too: its elements arrive boxed and are stored
      // as a list stores them, packed when they fit the element type.
      rt::CollectedValueVector values;
      if (rt::collectOrderedElements(source, values)) rt::insertAllAt(list, 0, true, values);
      return;
    }
    if (!rt::isListType(sourceType)) {
      Zolv_raise(raised::TypeError, "argument 1 of ImmutableList must be a IList");
      return;
    }
    rt::ListStorage *from = rt::listStorageOf(source);
    if (from == own) return;
    std::unique_lock<std::mutex> sourceLock = rt::lockListStorage(from);
    if (from->scalarKind != 0) {
      std::unique_lock<std::mutex> lock = rt::lockListStorage(own);
      rt::resetToEmptyObjectForm(*own);
      rt::copyScalarStateFrom(*own, *from);
      return;
    }
    rt::ListSnapshot copy = rt::snapshotStorage(*from);
    if (sourceLock.owns_lock()) sourceLock.unlock();
    std::unique_lock<std::mutex> lock = rt::lockListStorage(own);
    own->assign(const_cast<const void *const *>(copy.objects.data()), copy.objects.size());
  });
}

void zolv_collections_ImmutableList_operator_index_eq(void *, std::int64_t, void *) {
  Zolv_raise(raised::ReadOnlyException, "ImmutableList is read-only");
}

std::int64_t zolv_collections_ImmutableList_indexOf(void *list, void *value, std::int64_t start) {
  return zolv_collections_ArrayList_indexOf(list, value, start);
}

std::int64_t zolv_collections_ImmutableList_lastIndexOf(void *list, void *value, std::int64_t start) {
  return zolv_collections_ArrayList_lastIndexOf(list, value, start);
}

void zolv_collections_Tuple_ctor(void *tuple, void *source) {
  if (tuple == nullptr) return;
  if (source == nullptr || !rt::isListType(rt::objectTypeNameText(source))) {
    Zolv_raise(raised::TypeError, "argument 1 of Tuple must be a packed variadic list");
    return;
  }
  rt::guardNativeVoid([&] {
    rt::CollectedValueVector values;
    {
      rt::ListStorage *from = rt::listStorageOf(source);
      std::unique_lock<std::mutex> lock = rt::lockListStorage(from);
      rt::appendSnapshotBoxed(rt::snapshotStorage(*from), values);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string field = "_" + std::to_string(i);
      Zolv_setField_ptr(tuple, field.c_str(), values[i]);
    }
    Zolv_setField_i64(tuple, "size", static_cast<std::int64_t>(values.size()));
  });
}

void *zolv_collections_Tuple_operator_index(void *tuple, std::int64_t index) {
  if (tuple == nullptr) return nullptr;
  const std::int64_t size = Zolv_getField_i64(tuple, "size");
  const std::int64_t written = index;
  if (index < 0) index += size;
  if (index < 0 || index >= size) {
    Zolv_raiseIndexOutOfBounds(written, size);
    return nullptr;
  }
  return rt::guardNative<void *>(nullptr, [&] {
    const std::string field = "_" + std::to_string(index);
    return Zolv_getField_ptr(tuple, field.c_str());
  });
}

void zolv_collections_Tuple_operator_index_eq(void *, std::int64_t, void *) {
  Zolv_raise(raised::ReadOnlyException, "Tuple is read-only");
}

std::int64_t zolv_collections_Tuple_size(void *tuple) {
  if (tuple == nullptr) return 0;
  return Zolv_getField_i64(tuple, "size");
}

} // extern "C"

// ---- The elements of a value known only at run time ---------------------------------------------

namespace sequence_natives_detail {

// The characters of a text, each boxed as a Char, as indexing the String
// reads them: a byte of a malformed sequence is a character of its own.
void appendTextCharacters(const char *text, rt::CollectedValueVector &out) {
  const std::uint64_t byteLength = std::strlen(text);
  rt::gcPointerVectorReserve(out, byteLength);
  for (std::uint64_t i = 0; i < byteLength;) {
    out.push_back(Zolv_boxIntegerAs(rt::decodeLenientAt(text, i, byteLength), "Char"));
    i += rt::utf8CharLengthAt(text, i, byteLength);
  }
}

// The elements of a program's own IList implementation, read the way a loop
// over it reads them: its size once, then operator[] at each index. False
// with the error pending when a read fails or the size is not an Int.
bool appendListImplementationElements(void *list, rt::CollectedValueVector &out) {
  void *sizeValue = Zolv_getMemberDynamic(list, "size");
  if (Zolv_hasPendingError() != 0) return false;
  std::int64_t count = 0;
  if (!rt::unboxInteger(sizeValue, count)) {
    Zolv_raise(raised::TypeError, (rt::runtimeDisplayTypeName(rt::objectTypeNameText(list)) +
                             ".size is not an Int").c_str());
    return false;
  }
  for (std::int64_t index = 0; index < count; ++index) {
    void *arguments = zolv_collections_ArrayList_literal(0);
    if (arguments == nullptr) return false;
    rt::CollectedValueVector argument;
    argument.push_back(Zolv_boxIntegerAs(index, "Int"));
    rt::insertAllAt(arguments, 0, true, argument);
    void *element = Zolv_invokeReflectedMethodSig(list, "operator[]", "Int", arguments);
    if (Zolv_hasPendingError() != 0) return false;
    out.push_back(element);
  }
  return true;
}

}  // namespace sequence_natives_detail

extern "C" {

void *zolv_collections_ArrayList_elementsOf(void *value) {
  if (value == nullptr) return nullptr;
  return rt::guardNative<void *>(nullptr, [&]() -> void * {
    if (reinterpret_cast<std::uintptr_t>(value) <= rt::kLargestRawValue) {
      Zolv_raise(raised::TypeError, "Int is not iterable");
      return nullptr;
    }
    rt::CollectedValueVector elements;
    if (!rt::isRuntimeObject(value)) {
      sequence_natives_detail::appendTextCharacters(static_cast<const char *>(value), elements);
    } else {
      const std::string typeName = rt::objectTypeNameText(value);
      // Lists are walked in place; a map by its keys.
      if (rt::isMutableListType(typeName)) return value;
      if (rt::isMapType(typeName)) return zolv_collections_Map_keys(value);
      if (!rt::collectCollectionElements(value, elements)) {
        if (Zolv_isInstanceOf(value, "zolv.collections.IList") != 0) {
          if (!sequence_natives_detail::appendListImplementationElements(value, elements)) return nullptr;
        } else {
          Zolv_raise(raised::TypeError, (rt::shownRuntimeTypeName(typeName) + " is not iterable").c_str());
          return nullptr;
        }
      }
    }
    void *list = zolv_collections_ArrayList_literal(0);
    if (list == nullptr) return nullptr;
    rt::insertAllAt(list, 0, true, elements);
    return list;
  });
}

} // extern "C"
