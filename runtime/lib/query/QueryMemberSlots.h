// The member reads of the query evaluator that a member's accessor answers
// with no name compared: an object of the class and layout the accessor
// last found its field's fixed slot in (QueryEvaluator.h) has the field in
// that slot, read straight with the kind byte and first write it holds.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/NativeFields.h"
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

// readDynamicMemberValue of a member whose value needs no box from its
// field's cached slot: an auto property's backing field of an integer of
// the eight integer classes (unboxed) or an object, with the backing-field
// read's conversions, or a plain field that holds an object. True with
// `out` (which the caller reset) as that read gives it; false when the
// longer road reads it (then nothing is read).
[[gnu::always_inline]] inline bool readCachedMemberSlot(RuntimeObject *object, const QueryMemberAccessor &accessor,
                                                        QueryMemberValue &out) {
  using Form = QueryMemberAccessor::Form;
  const bool plainField = !accessor.direct && accessor.plainField;
  if (!plainField && (!accessor.direct || (accessor.form != Form::Integer && accessor.form != Form::Object)))
    return false;
  FieldSlot slot{};
  if (!cachedWrittenSlot(object, accessor, slot)) return false;
  if (plainField) {
    // Any other value is boxed by its kind, or (null) decided by the
    // dynamic road.
    if (slot.kind != FieldSlotKind::Pointer || slot.pointer == nullptr) return false;
    out.value = slot.pointer;
    return true;
  }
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

// The writes of one side of the one row object a pending join's loop
// gives each row's pair in turn: the first as the native field's writer
// makes it; later ones, while the fixed slot it wrote still holds a
// pointer, change the slot's word alone, which is all that writer's
// write of a pointer into such a slot changes. Any other slot (another
// kind, a field outside the fixed slots) goes by the writer again.
template <NativeField Key> class RowSideWriter {
public:
  void write(void *row, void *value) {
    if (slot_ && row == row_) {
      ObjectLockGuard guard = lockIfThreadsStarted();
      if (slot_.order() != 0 && slot_.kind() == FieldSlotKind::Pointer) {
        slot_.setWord(reinterpret_cast<std::uintptr_t>(value));
        return;
      }
    }
    nf::writeReference<Key>(row, value);
    slot_ = nullptr;
    RuntimeObject *object = asRuntimeObject(row);
    if (object == nullptr || hasPendingError()) return;
    ObjectLockGuard guard = lockIfThreadsStarted();
    const FieldRef found = findFieldSlot(object, nativeFieldName(Key));
    const auto *start = reinterpret_cast<const unsigned char *>(object) + object_field_layout::kFixedSlotsOffset;
    const auto *at = static_cast<const unsigned char *>(found.address());
    if (found && at >= start && at < start + object->fixedFieldBytes) {
      slot_ = found;
      row_ = row;
    }
  }

private:
  void *row_ = nullptr;
  FieldRef slot_;
};

} // namespace zolv::runtime::query
