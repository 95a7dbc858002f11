// Builders of runtime values for the value-service tests: boxes, lists, maps,
// sets, tuples and plain objects with fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/services/LibraryServices.h"

namespace zolv::runtime::testing {

inline void *text(const char *value) { return Zolv_stringDuplicate(value); }
inline void *boxed(const char *type, std::int64_t value) { return Zolv_boxIntegerAs(value, type); }
inline void *real(double value) { return Zolv_boxDouble(value); }

inline void *list(const char *className, std::initializer_list<void *> elements) {
  void *object = Zolv_allocObject(className);
  ListStorage *storage = listStorageOf(object);
  for (void *element : elements) storage->pushBack(element);
  return object;
}

// A list of packed values of one scalar type, as a list literal of numbers
// holds them: `typeName`'s scalar kind and width, the values in place.
inline void *packedList(const char *className, const char *typeName, std::initializer_list<std::int64_t> values) {
  void *object = Zolv_allocObject(className);
  ListStorage *storage = listStorageOf(object);
  const std::uint8_t kind = scalarKindOfTypeName(typeName);
  const std::uint64_t width = scalarKindByteSize(kind);
  storage->scalarKind = kind;
  storage->scalarTypeName = internName(typeName);
  storage->elementTypeName = storage->scalarTypeName;
  storage->buffers.scalars.reset(width);
  ensureScalarStorageCapacity(storage->buffers.scalars, values.size());
  for (const std::int64_t value : values) {
    // Little-endian: the low bytes of the value are the element.
    std::memcpy(storage->buffers.scalars.data + storage->buffers.scalars.count * width, &value, width);
    ++storage->buffers.scalars.count;
  }
  return object;
}

inline void *map(const char *className, std::initializer_list<std::pair<void *, void *>> entries) {
  void *object = Zolv_allocObject(className);
  mapStorageOf(object);
  for (const auto &[key, value] : entries) libraryServices().putMapEntry(object, key, value);
  return object;
}

inline void *set(const char *className, std::initializer_list<void *> elements) {
  void *object = Zolv_allocObject(className);
  setStorageOf(object);
  for (void *element : elements) libraryServices().addSetElement(object, element);
  return object;
}

inline void *tuple(std::initializer_list<void *> components) {
  void *object = Zolv_allocObject("Tuple");
  std::int64_t i = 0;
  for (void *component : components) Zolv_setField_ptr(object, ("_" + std::to_string(i++)).c_str(), component);
  Zolv_setField_i64(object, "size", i);
  return object;
}

// A plain object with integer fields, written in the given order.
inline void *object(const char *className, std::initializer_list<std::pair<const char *, std::int64_t>> fields) {
  void *result = Zolv_allocObject(className);
  for (const auto &[name, value] : fields) Zolv_setField_i64(result, name, value);
  return result;
}

} // namespace zolv::runtime::testing
