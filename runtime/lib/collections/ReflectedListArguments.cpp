// The number arguments of a dynamic invoke thunk, read from its argument
// list. A thunk takes its arguments as one list; an integer or floating
// parameter reads its element here in its own machine form. An element of a
// plain packed list of Int or Double values is read where it lies, without
// the box that operator[] would make; any other element is read as before:
// boxed by operator[], passed through Zolv_reflectedNumberArgument (a boxed
// number or Boolean of any kind, else the checked cast to the declared type)
// and read as the parameter's form from its "_value", every error left
// pending for the thunk.
#include <cstdint>

#include "runtime/core/invocation/ReflectedNativeCalls.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/collections/ListStorageOperations.h"

namespace zolv::runtime {

namespace reflected_list_arguments_detail {

// The storage of an unsynchronised array list whose elements are packed Int
// or Double values (the element types whose boxes read back exactly), with
// `index` inside it; null for anything else.
const ListStorage *packedNumberStorage(const void *list, std::int64_t index) {
  const RuntimeObject *object = asRuntimeObject(list);
  const ListStorage *storage = object == nullptr ? nullptr : listStorageIn(object);
  if (storage == nullptr) return nullptr;
  if (storage->synchronised != 0 || storage->linked != 0) return nullptr;
  if (index < 0 || static_cast<std::uint64_t>(index) >= storage->buffers.scalars.count) return nullptr;
  if (storage->scalarKind == kIntScalarKind) {
    static const InternedName intName = internName("Int");
    return storage->scalarTypeName == intName ? storage : nullptr;
  }
  if (storage->scalarKind == kDoubleScalarKind) {
    static const InternedName doubleName = internName("Double");
    return storage->scalarTypeName == doubleName ? storage : nullptr;
  }
  return nullptr;
}

// The element as Zolv_reflectedNumberArgument passes it on.
void *boxedArgument(void *list, std::int64_t index, const char *declaredType) {
  return Zolv_reflectedNumberArgument(zolv_collections_ArrayList_operator_index(list, index), declaredType);
}

} // namespace reflected_list_arguments_detail

} // namespace zolv::runtime

namespace rla = zolv::runtime::reflected_list_arguments_detail;
namespace rt = zolv::runtime;

extern "C" {

std::int64_t zolv_collections_ArrayList_reflectedIntegerArgument(void *list, std::int64_t index,
                                                                 const char *declaredType) {
  // A Double element read for an integer parameter is cut as its box's
  // "_value" is: that conversion stays with the boxed read.
  // A packed Int fits an Int or a Long parameter; for a narrower or unsigned
  // one the boxed read checks it.
  if (const rt::ListStorage *storage = rla::packedNumberStorage(list, index);
      storage != nullptr && storage->scalarKind == rt::kIntScalarKind) {
    const std::int64_t value = rt::packedIntElement(*storage, static_cast<std::uint64_t>(index));
    const std::string_view simple =
        rt::runtimeSimpleTypeNameView(declaredType == nullptr ? std::string_view() : std::string_view(declaredType));
    if (rt::integerFitsSimpleType(simple, value)) return value;
  }
  return Zolv_getField_i64(rla::boxedArgument(list, index, declaredType), "_value");
}

double zolv_collections_ArrayList_reflectedFloatingArgument(void *list, std::int64_t index, const char *declaredType) {
  if (const rt::ListStorage *storage = rla::packedNumberStorage(list, index)) {
    const auto at = static_cast<std::uint64_t>(index);
    if (storage->scalarKind == rt::kIntScalarKind) return static_cast<double>(rt::packedIntElement(*storage, at));
    return rt::scalarAsDouble(*storage, at);
  }
  return Zolv_getField_double(rla::boxedArgument(list, index, declaredType), "_value");
}

} // extern "C"
