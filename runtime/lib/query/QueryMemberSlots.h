// The member reads of the query evaluator that a member's accessor answers
// with no name compared: an object of the class and layout the accessor
// last found its field's fixed slot in (QueryEvaluator.h) has the field in
// that slot, read straight with the kind byte and first write it holds.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/lib/query/QueryEvaluator.h"

namespace zolv::runtime::query {

// The accessor's fixed slot in an object of the class and layout it last
// found the slot in, for the registry generation the accessor holds for
// (such an object is of its type id): true with a copy of the slot when it
// was written. False for any other object or a slot never written, which
// the longer road decides.
[[gnu::always_inline]] inline bool cachedWrittenSlot(RuntimeObject *object, const QueryMemberAccessor &accessor,
                                                     FieldSlot &slot) {
  if (accessor.slotIndex < 0 || objectClassId(object) != accessor.slotClass ||
      fixedLayoutWordOf(object) != accessor.slotLayout || accessor.generation != registryGeneration())
    return false;
  ObjectLockGuard guard = lockIfThreadsStarted();
  const FieldRef fixed = fixedSlotAt(object, static_cast<std::size_t>(accessor.slotIndex));
  if (fixed.order() == 0) return false;
  slot = *fixed;
  return true;
}

// readDynamicMemberValue of an auto property whose value needs no box (an
// integer of the eight integer classes, unboxed, or an object) from its
// backing field's cached slot, with the backing-field read's conversions:
// true with `out` (which the caller reset) as that read gives it; false
// when the longer road reads it (then nothing is read).
[[gnu::always_inline]] inline bool readCachedMemberSlot(RuntimeObject *object, const QueryMemberAccessor &accessor,
                                                        QueryMemberValue &out) {
  using Form = QueryMemberAccessor::Form;
  if (!accessor.direct || (accessor.form != Form::Integer && accessor.form != Form::Object)) return false;
  FieldSlot slot{};
  if (!cachedWrittenSlot(object, accessor, slot)) return false;
  if (accessor.form == Form::Object) {
    out.value = slot.kind == FieldSlotKind::Pointer ? slot.pointer : nullptr;
    return true;
  }
  std::int64_t integer = 0;
  if (slot.kind == FieldSlotKind::I64 || slot.kind == FieldSlotKind::I1) integer = slot.integer;
  else if (slot.kind == FieldSlotKind::Double && std::isfinite(slot.number)) integer = static_cast<std::int64_t>(slot.number);
  out.unboxed = true;
  out.number = NumericValue{accessor.kind, static_cast<std::uint64_t>(integer), 0.0};
  out.boxType = accessor.integerBox;
  return true;
}

} // namespace zolv::runtime::query
