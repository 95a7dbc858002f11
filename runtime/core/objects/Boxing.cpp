/*
 * Turns raw integers, doubles, booleans and character codes into heap objects and reads them back.
 * Boxing picks a class by type name, allocates an object of it and stores the value in the record
 * or in a `_value` field. Small Ints and the Booleans are taken from tables filled on first use,
 * so boxing such a value again normally yields the same object. Unboxing goes by the object's
 * simple class name, reads null as zero or false, and returns false with `out` untouched for a
 * value it cannot read.
 */
#include "runtime/core/objects/Boxing.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeNames.h"

namespace zolv::runtime {

namespace boxing_detail {

constexpr std::int64_t kSmallestSharedInt = -1024;
constexpr std::int64_t kLargestSharedInt = 4096;
// Both ends belong to the range, hence the added one: 4096 + 1024 + 1 gives 5121 slots.
constexpr std::size_t kSharedIntCount = kLargestSharedInt - kSmallestSharedInt + 1;

// Shared Int boxes: process-wide root slots, each filled once.
struct SharedIntBoxes {
  std::array<std::atomic<void *>, kSharedIntCount> slots{};
  // One flag per value, so threads filling different Ints do not wait for each other. A slot
  // filled before threads start leaves its flag unused.
  std::array<std::once_flag, kSharedIntCount> guards;
};

// The function-local static is built on first use and never moves, which matters because the
// addresses of its slots are handed to the collector as roots.
SharedIntBoxes &sharedIntBoxes() {
  static SharedIntBoxes boxes;
  return boxes;
}

// The two Boolean objects, root slots filled by one process-wide initialisation.
struct SharedBooleans {
  void *trueObject = nullptr;
  void *falseObject = nullptr;
};

// Makes an unshared box and stores the full 64-bit value; nothing here checks it against the
// 32-bit range of Int.
void *newIntBox(std::int64_t value) {
  static const InternedName intClass = internName("Int");
  void *box = allocObjectOfInternedName(intClass);
  auto *object = static_cast<RuntimeObject *>(box);
  if (object != nullptr && object->primitiveKind == PrimitiveKind::Integer) {
    // A fresh box no other thread has seen: its payload is written in place.
    object->intValue = value;
    return box;
  }
  Zolv_setField_i64(box, "_value", value);
  return box;
}

// Writes under the object lock once threads have started. A box that is no object is skipped, and
// an allocation failure while making the `_value` slot becomes a pending error rather than a C++
// exception passing through the `extern "C"` callers.
void writeFloatingPayload(void *box, double value) {
  RuntimeObject *object = asRuntimeObject(box);
  if (object == nullptr) return;
  auto lock = lockIfThreadsStarted();
  if (object->primitiveKind == PrimitiveKind::Floating) {
    object->doubleValue = value;
    return;
  }
  try {
    writeFieldSlot(fieldSlotFor(object, "_value"), FieldSlotKind::Double, 0, value, nullptr);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  }
}

// Works like `writeFloatingPayload`, but the inline payload of a Boolean is `intValue`, the word
// integers use too, and holds exactly 0 or 1.
void writeBooleanPayload(void *box, bool value) {
  RuntimeObject *object = asRuntimeObject(box);
  if (object == nullptr) return;
  auto lock = lockIfThreadsStarted();
  if (object->primitiveKind == PrimitiveKind::Boolean) {
    object->intValue = value ? 1 : 0;
    return;
  }
  try {
    writeFieldSlot(fieldSlotFor(object, "_value"), FieldSlotKind::I1, value ? 1 : 0, 0.0, nullptr);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  }
}

SharedBooleans &sharedBooleans() {
  static SharedBooleans booleans;
  static std::once_flag once;
  std::call_once(once, [] {
    // Both slots are roots before anything is allocated, so the true object is already reachable
    // if allocating the false one starts a collection.
    Zolv_gcRegisterRootSlot(&booleans.trueObject);
    Zolv_gcRegisterRootSlot(&booleans.falseObject);
    booleans.trueObject = Zolv_allocObject("Boolean");
    writeBooleanPayload(booleans.trueObject, true);
    booleans.falseObject = Zolv_allocObject("Boolean");
    writeBooleanPayload(booleans.falseObject, false);
  });
  return booleans;
}

// The CodeUnit and Char checks of boxing; false when an error is pending after them.
bool checkCharacterValue(std::string_view name, std::int64_t &value) {
  // Other names leave the value unchanged, yet an error that was pending before the call still
  // makes the answer false. A rejected code leaves 0 in `value`.
  if (name == "CodeUnit") value = Zolv_intToCodeUnit(value);
  else if (name == "Char") value = Zolv_intToChar(value);
  return Zolv_hasPendingError() == 0;
}

void *boxIntegerOfClass(std::string_view className, std::int64_t value) {
  // The view need not end in a NUL, so it is copied into a string before being passed as C text.
  void *box = Zolv_allocObject(std::string(className).c_str());
  Zolv_setField_i64(box, "_value", value);
  return box;
}

void *boxFloatingOfClass(std::string_view className, double value) {
  void *box = Zolv_allocObject(std::string(className).c_str());
  writeFloatingPayload(box, className == "Float" ? roundToFloat(value) : value);
  return box;
}

std::int64_t truncateTowardZero(double value) {
  // The negated test also catches NaN, which fails both comparisons. The upper bound is exclusive
  // because 2^63 does not fit a signed 64-bit word. So 2.9 gives 2, -2.9 gives -2, and NaN,
  // infinities and larger magnitudes give the smallest integer.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

} // namespace boxing_detail

double roundToFloat(double value) { return static_cast<double>(static_cast<float>(value)); }

// Null means an error is pending. Just the exact name "Int" reaches the shared boxes; a qualified
// name allocates a new object of the class as named.
void *boxIntegerAsType(std::string_view typeName, std::int64_t value) {
  if (!boxing_detail::checkCharacterValue(typeName, value)) return nullptr;
  if (typeName == "Int") return Zolv_boxInt(value);
  return boxing_detail::boxIntegerOfClass(typeName, value);
}

void *boxFloatingAsType(std::string_view typeName, double value) {
  return boxing_detail::boxFloatingOfClass(typeName, value);
}

void *boxFloatingForType(std::string_view typeName, double value) {
  return typeName == "Float" ? boxFloatingAsType("Float", value) : Zolv_boxDouble(value);
}

void *boxWrappedInteger(std::string_view typeName, std::int64_t value) {
  const std::string_view simple = runtimeSimpleTypeNameView(typeName);
  // `type` keeps the name as given for the class of the box, while `name` is its simple form and
  // decides the width. A name that is no integer type falls back to Int for both.
  const std::string_view type = isIntegerSimpleName(typeName) ? typeName : std::string_view("Int");
  const std::string_view name = isIntegerSimpleName(typeName) ? simple : std::string_view("Int");
  int width = 64;
  if (name == "Byte" || name == "SByte") width = 8;
  else if (name == "Short" || name == "UShort") width = 16;
  else if (name == "Int" || name == "UInt") width = 32;
  if (width < 64) {
    // Long and ULong keep width 64 and skip this block, so the shift stays below the word size.
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
    const bool isSigned = name != "Byte" && name != "UShort" && name != "UInt";
    // Sign extension: SByte with 200 keeps the bits 0xC8, whose bit 7 is set, and becomes -56.
    // Byte with 300 keeps 44, and UInt with -1 becomes 4294967295, as unsigned types skip this
    // step.
    if (isSigned && (bits >> (width - 1)) != 0) bits |= ~mask;
    value = static_cast<std::int64_t>(bits);
  }
  return boxIntegerAsType(type, value);
}

void *boxCharacterCode(std::string_view typeName, std::int64_t code) {
  const bool isChar = typeName == "Char";
  void *box = Zolv_allocObject(isChar ? "Char" : "CodeUnit");
  RuntimeObject *object = asRuntimeObject(box);
  if (object == nullptr || object->primitiveKind != PrimitiveKind::Integer) return nullptr;
  // A fresh box no other thread has seen: its payload is written in place.
  object->intValue = code & (isChar ? std::int64_t{0xFFFFFFFF} : std::int64_t{0xFFFF});
  return box;
}

bool isBooleanSimpleName(std::string_view typeName) { return runtimeSimpleTypeNameView(typeName) == "Boolean"; }

bool isFloatingSimpleName(std::string_view typeName) {
  const std::string_view simple = runtimeSimpleTypeNameView(typeName);
  return simple == "Double" || simple == "Float";
}

bool isIntegerSimpleName(std::string_view typeName) {
  // Char and CodeUnit are missing here on purpose of the callers' split: `unboxInteger` refuses
  // them, and `isIntegralOrCharSimpleName` adds them back.
  static constexpr std::string_view names[] = {"Int", "UInt", "Long", "ULong", "Short", "UShort", "Byte", "SByte"};
  const std::string_view simple = runtimeSimpleTypeNameView(typeName);
  for (std::string_view name : names)
    if (simple == name) return true;
  return false;
}

// Expects a name already reduced to its simple form, since a qualified one would match no case and
// be accepted with any value.
bool integerFitsSimpleType(std::string_view simpleName, std::int64_t value) {
  if (simpleName == "Int") return value >= INT32_MIN && value <= INT32_MAX;
  if (simpleName == "UInt") return value >= 0 && value <= static_cast<std::int64_t>(UINT32_MAX);
  if (simpleName == "Short") return value >= INT16_MIN && value <= INT16_MAX;
  if (simpleName == "UShort") return value >= 0 && value <= UINT16_MAX;
  if (simpleName == "SByte") return value >= INT8_MIN && value <= INT8_MAX;
  if (simpleName == "Byte") return value >= 0 && value <= UINT8_MAX;
  return true;
}

bool isIntegralOrCharSimpleName(std::string_view typeName) {
  const std::string_view simple = runtimeSimpleTypeNameView(typeName);
  return isIntegerSimpleName(typeName) || simple == "CodeUnit" || simple == "Char";
}

// Accepts null as false and the raw word 1 as true; another raw small word is refused, and so is a
// boxed number.
bool unboxBoolean(const void *value, bool &out) {
  if (value == nullptr) {
    out = false;
    return true;
  }
  if (isRawSmallValue(value)) {
    if (reinterpret_cast<std::uintptr_t>(value) != 1) return false;
    out = true;
    return true;
  }
  if (!isRuntimeObject(value)) return false;
  if (!isBooleanSimpleName(objectSimpleTypeName(value))) return false;
  out = Zolv_getField_i1(value, "_value") != 0;
  return true;
}

// Booleans read as 1.0 or 0.0. An integer beyond 2^53 in magnitude may be rounded, as a double
// cannot hold each of them.
bool unboxFloating(const void *value, double &out) {
  if (value == nullptr) {
    out = 0.0;
    return true;
  }
  if (!isRuntimeObject(value)) return false;
  const std::string simple = objectSimpleTypeName(value);
  if (simple == "Boolean") out = Zolv_getField_i1(value, "_value") != 0 ? 1.0 : 0.0;
  else if (isFloatingSimpleName(simple)) out = Zolv_getField_double(value, "_value");
  else if (isIntegerSimpleName(simple)) out = static_cast<double>(Zolv_getField_i64(value, "_value"));
  else return false;
  return true;
}

bool unboxInteger(const void *value, std::int64_t &out) {
  if (value == nullptr) {
    out = 0;
    return true;
  }
  // A raw small value is a number stored in the pointer word itself, so it is read before the word
  // is considered as an object.
  if (isRawSmallValue(value)) {
    out = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(value));
    return true;
  }
  if (!isRuntimeObject(value)) return false;
  const std::string simple = objectSimpleTypeName(value);
  if (simple == "Boolean") out = Zolv_getField_i1(value, "_value") != 0 ? 1 : 0;
  else if (isFloatingSimpleName(simple)) out = boxing_detail::truncateTowardZero(Zolv_getField_double(value, "_value"));
  else if (isIntegerSimpleName(simple)) out = Zolv_getField_i64(value, "_value");
  else return false;
  return true;
}

} // namespace zolv::runtime

namespace boxing = zolv::runtime::boxing_detail;

extern "C" {

void *Zolv_boxInt(std::int64_t value) {
  if (value < boxing::kSmallestSharedInt || value > boxing::kLargestSharedInt) return boxing::newIntBox(value);
  boxing::SharedIntBoxes &boxes = boxing::sharedIntBoxes();
  // The smallest shared value maps to index 0: -1024 gives 0, 0 gives 1024 and 4096 gives 5120.
  const auto index = static_cast<std::size_t>(value - boxing::kSmallestSharedInt);
  std::atomic<void *> &slot = boxes.slots[index];
  // The acquire load pairs with the release store in `fill`, so a thread that sees the box also
  // sees its payload.
  if (void *existing = slot.load(std::memory_order_acquire)) return existing;
  const auto fill = [&] {
    Zolv_gcRegisterRootSlot(&slot);
    void *box = boxing::newIntBox(value);
    if (box != nullptr) slot.store(box, std::memory_order_release);
  };
  // Without other threads the slot needs no guard, which saves the `call_once` on each first use.
  if (!zolv::runtime::runtimeThreadsStarted()) {
    fill();
  } else {
    std::call_once(boxes.guards[index], [&] {
      // The slot may have been filled without its flag before threads started; a second fill would
      // replace a box already handed out.
      if (slot.load(std::memory_order_acquire) == nullptr) fill();
    });
  }
  void *shared = slot.load(std::memory_order_acquire);
  // When the shared box could not be made, the caller still gets an attempt at a box of its own.
  return shared != nullptr ? shared : boxing::newIntBox(value);
}

void *Zolv_boxBool(std::int32_t value) {
  const boxing::SharedBooleans &booleans = boxing::sharedBooleans();
  return value != 0 ? booleans.trueObject : booleans.falseObject;
}

void *Zolv_boxDouble(double value) {
  void *box = Zolv_allocObject("Double");
  boxing::writeFloatingPayload(box, value);
  return box;
}

// Null and empty names mean Double. Unlike `boxFloatingAsType`, this reduces the name first, so a
// qualified Float is allocated as plain "Float" and rounded.
void *Zolv_boxFloatingAs(double value, const char *typeName) {
  const std::string_view simple = zolv::runtime::runtimeSimpleTypeNameView(typeName == nullptr ? "Double" : typeName);
  if (simple.empty() || simple == "Double") return Zolv_boxDouble(value);
  return boxing::boxFloatingOfClass(simple, value);
}

void *Zolv_boxIntegerAs(std::int64_t value, const char *typeName) {
  // Generated code boxes most integers as "Int": no name to take apart. An
  // error already pending refuses the box, as for every other name.
  if (typeName != nullptr && typeName[0] == 'I' && typeName[1] == 'n' && typeName[2] == 't' && typeName[3] == '\0')
    return Zolv_hasPendingError() == 0 ? Zolv_boxInt(value) : nullptr;
  const std::string_view simple = zolv::runtime::runtimeSimpleTypeNameView(typeName == nullptr ? "Int" : typeName);
  // The check precedes the Int shortcut so that a pending error refuses the box for that name too.
  if (!boxing::checkCharacterValue(simple, value)) return nullptr;
  if (simple.empty() || simple == "Int") return Zolv_boxInt(value);
  return boxing::boxIntegerOfClass(simple, value);
}

} // extern "C"
