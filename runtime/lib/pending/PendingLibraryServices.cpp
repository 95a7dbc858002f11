// Stand-ins for the collection natives that the runtime core calls and that
// are not built yet. Each fails with the pending error
// "native function 'NAME' is not available in this build" and its null or
// zero result; collections have no text form yet, every other value does.
#include "runtime/lib/LibraryServices.h"

#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/values/ValueDisplay.h"

namespace zolv::runtime {

namespace pending_detail {

void notAvailable(const char *name) {
  const std::string message = std::string("native function '") + name + "' is not available in this build";
  Zolv_raise("UncheckedException", message.c_str());
}

bool isRenderedCollection(const std::string &typeName) {
  return isArrayType(typeName) || isListType(typeName) || isTupleType(typeName) || isMapType(typeName) ||
         isHashSetType(typeName);
}

} // namespace pending_detail

std::string formatCollectionElement(const void *value) {
  if (isRuntimeObject(value) && pending_detail::isRenderedCollection(objectTypeNameText(value))) {
    pending_detail::notAvailable("formatCollectionElement");
    return {};
  }
  return formatScalarElement(value);
}

} // namespace zolv::runtime

namespace pending = zolv::runtime::pending_detail;

extern "C" {

std::int64_t zolv_collections_ArrayList_size(void *) {
  pending::notAvailable("zolv_collections_ArrayList_size");
  return 0;
}

std::int64_t zolv_collections_ImmutableList_size(void *) {
  pending::notAvailable("zolv_collections_ImmutableList_size");
  return 0;
}

void *zolv_collections_ArrayList_operator_index(void *, std::int64_t) {
  pending::notAvailable("zolv_collections_ArrayList_operator_index");
  return nullptr;
}

void *zolv_collections_ImmutableList_operator_index(void *, std::int64_t) {
  pending::notAvailable("zolv_collections_ImmutableList_operator_index");
  return nullptr;
}

std::int64_t zolv_collections_ArrayList_sumInt(void *) {
  pending::notAvailable("zolv_collections_ArrayList_sumInt");
  return 0;
}

void zolv_collections_ArrayList_clear(void *) { pending::notAvailable("zolv_collections_ArrayList_clear"); }

void zolv_collections_Map__set(void *, void *, void *) { pending::notAvailable("zolv_collections_Map__set"); }

void zolv_collections_HashSet_add(void *, void *) { pending::notAvailable("zolv_collections_HashSet_add"); }

} // extern "C"
