// The natives of the two read-only sequences: ImmutableList (elements in an
// ordinary ListStorage, never synchronised by its own class) and Tuple
// (elements in the fields "_0", "_1", ... with the count in "size").
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListConstruction.h"
#include "runtime/lib/collections/ListStorageOperations.h"
#include "runtime/lib/collections/NativeGuard.h"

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
    if (!rt::isListType(rt::objectTypeNameText(source))) {
      Zolv_raise("TypeError", "argument 1 of ImmutableList must be a IList");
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
  Zolv_raise("ReadOnlyException", "ImmutableList is read-only");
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
    Zolv_raise("TypeError", "argument 1 of Tuple must be a packed variadic list");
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
  if (index < 0) index += size;
  if (index < 0 || index >= size) {
    Zolv_raise("IndexException", "Index out of bounds");
    return nullptr;
  }
  return rt::guardNative<void *>(nullptr, [&] {
    const std::string field = "_" + std::to_string(index);
    return Zolv_getField_ptr(tuple, field.c_str());
  });
}

void zolv_collections_Tuple_operator_index_eq(void *, std::int64_t, void *) {
  Zolv_raise("ReadOnlyException", "Tuple is read-only");
}

std::int64_t zolv_collections_Tuple_size(void *tuple) {
  if (tuple == nullptr) return 0;
  return Zolv_getField_i64(tuple, "size");
}

} // extern "C"
