// Methods called through their reflection descriptors (zolv.reflection.Method:
// fields "_name", "_declaringClass", "_flags" with bit 0 public and bit 3
// static, "_isAccessible", "_parameters"), and the descriptors of a type
// listed for `Type.methods`.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/objects/ObjectFields.h"

extern "C" {
void *zolv_reflection_Method_invoke(void *method, void *arguments);
void *zolv_reflection_Method_invokeOn(void *method, void *target, void *arguments);
void *__zolv_propget_zolv_Type_methods(void *type);
}

namespace zolv::runtime {

// A mutable list of the library's own class, as a list literal makes it: an
// argument list that an invoke wrapper may read in place.
bool isPlainArgumentList(const void *arguments);
// The values of an argument container (an array or a list; null: none);
// false with a message for any other container.
bool collectInvocationArguments(void *arguments, std::vector<void *> &values, std::string &message);
// The descriptor's parameter type names joined by 0x1F for `count` arguments,
// "Object" where a type is unknown.
std::string reflectedParameterSignature(void *method, std::int64_t count);
void *invokeStaticReflectedMethod(const std::string &name, const std::string &declaringClass,
                                  const std::string &signature, void *argumentList,
                                  const std::vector<void *> &arguments);

namespace method_descriptor_detail {

// A descriptor's fields are ordinary fields that a script may write: a cache
// of what they gave keeps each one watched.
// A field and what it held: the slot and its contents, or, for a field the
// object does not have, the object's field map and its size (fields are never
// removed, so an unchanged size means none was added).
struct WatchedField {
  FieldRef slot;
  FieldSlot seen{};
  const RuntimeObject *owner = nullptr;
  const FieldMap *map = nullptr;
  std::uint64_t mapCount = 0;
};

// The kinds a field is read as: a pointer field reads null, a number field 0
// unless it holds a pointer-free value of its own kind.
enum class WatchedKind { Pointer, Integer, Boolean };

// Watches a plain object's field; false when it holds a kind that the
// reading natives would convert (it is then read directly). The caller holds
// the object lock.
bool watchField(void *object, const char *name, WatchedKind kind, WatchedField &watch);
// Whether the field still holds what it held (the caller holds the object lock).
inline bool unchanged(const WatchedField &watch) {
  if (watch.slot == nullptr)
    return existingFieldMap(watch.owner) == watch.map && writtenFieldCount(watch.owner) == watch.mapCount;
  const FieldSlot now = *watch.slot;
  return now.kind == watch.seen.kind && now.integer == watch.seen.integer && now.pointer == watch.seen.pointer &&
         std::bit_cast<std::uint64_t>(now.number) == std::bit_cast<std::uint64_t>(watch.seen.number);
}
// What the field reading natives give for the watched contents.
void *watchedPointer(const WatchedField &watch);
std::int64_t watchedInteger(const WatchedField &watch);
std::string watchedText(const WatchedField &watch);

} // namespace method_descriptor_detail

} // namespace zolv::runtime
