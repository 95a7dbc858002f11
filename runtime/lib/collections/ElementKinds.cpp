/*
 * Converts between boxed runtime values, a neutral pair of payloads (a 64-bit integer and a
 * double) and the packed bytes of lists and arrays. A list write reads the value with
 * readPrimitiveValue, then passes kind, name and payloads through coerceScalar, which is also the
 * test behind acceptsValue, so accepting and converting follow the same rules. An array write goes
 * through storeValueAt, which unboxes by element kind and ends in writeScalarBytes. Kind numbers
 * alone are ambiguous, since CodeUnit shares a kind with UShort and Char with UInt, so the type
 * name travels with the kind wherever that difference matters.
 */
#include "runtime/lib/collections/ElementKinds.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/ReflectedDispatch.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CharacterConversions.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/values/InstanceTests.h"
#include "runtime/lib/collections/CollectionNatives.h"

namespace zolv::runtime {

namespace element_kinds_detail {

// These two names must be tested before any rule based on the kind, because their kinds also
// belong to UShort and UInt.
bool isCharacterName(std::string_view name) { return name == "CodeUnit" || name == "Char"; }

// Callers cast a signed payload to unsigned first, so a negative one becomes huge and fails the
// upper bound. The gap 0xD800 to 0xDFFF holds the surrogates, which are not characters by
// themselves.
bool isUnicodeScalar(std::uint64_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

// The payload range of a declared integral kind (1..8).
bool integralPayloadFits(std::uint8_t kind, std::int64_t value) {
  switch (kind) {
  case 1: return value >= -128 && value <= 127;
  case 2: return value >= 0 && value <= 255;
  case 3: return value >= -32768 && value <= 32767;
  case 4: return value >= 0 && value <= 65535;
  case 5: return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
  case 6: return value >= 0 && value <= 0xFFFFFFFFLL;
  // Every signed payload is a Long. For ULong a negative payload is refused here even though it
  // can stand for a number from 2^63 up; coerceScalar handles that case before it asks.
  case 7: return true;
  case 8: return value >= 0;
  default: return false;
  }
}

// The number an integral payload of `kind` stands for: a ULong payload is
// read unsigned, every other one signed.
double integralPayloadNumber(std::uint8_t kind, std::int64_t integer) {
  return kind == kULongScalarKind ? static_cast<double>(static_cast<std::uint64_t>(integer))
                                  : static_cast<double>(integer);
}

// The coercion rules shared by values and unboxed scalars. `kind` and
// `typeName` describe the value; the target is a primitive kind and name.
bool coerceScalar(std::uint8_t targetKind, std::string_view targetName, std::uint8_t kind, std::string_view typeName,
                  std::int64_t integer, double number, std::int64_t &integerOut, double &numberOut) {
  if (targetKind == 0 || kind == 0) return false;
  // Boolean takes nothing but a Boolean: an Int 1 is refused. The payload is brought to exactly 0
  // or 1.
  if (targetName == "Boolean") {
    if (kind != kBooleanScalarKind || typeName != targetName) return false;
    integerOut = integer != 0 ? 1 : 0;
    numberOut = static_cast<double>(integerOut);
    return true;
  }
  // Either side being a character type settles the matter here, so a CodeUnit 65 goes into a
  // CodeUnit target but not into UShort, Int or Double, and a UShort 65 does not go into CodeUnit.
  if (isCharacterName(targetName) || isCharacterName(typeName)) {
    const auto unit = static_cast<std::uint64_t>(integer);
    const bool fits = (targetName == "CodeUnit" && typeName == "CodeUnit" && unit <= 0xFFFF) ||
                      (targetName == "Char" && typeName == "Char" && isUnicodeScalar(unit));
    if (!fits) return false;
    integerOut = integer;
    numberOut = static_cast<double>(integer);
    return true;
  }
  if (isIntegralScalarKind(targetKind)) {
    // Boolean counts as integral in isIntegralScalarKind, so it has to be excluded by name of its
    // kind; without that, true would enter an Int target as 1.
    if (!isIntegralScalarKind(kind) || kind == kBooleanScalarKind) return false;
    // A ULong at or above 2^63 has a negative payload: only a ULong holds it.
    const bool highULong = kind == kULongScalarKind && integer < 0;
    // The value decides, not the width of its type: an Int 200 fits a Byte target, an Int 300 does
    // not, and an Int -1 is refused by ULong. A ULong 2^63 arrives as the payload INT64_MIN, which
    // would pass the Long test as a wrong negative number, hence the separate branch.
    if (highULong ? targetKind != kULongScalarKind : !integralPayloadFits(targetKind, integer)) return false;
    integerOut = integer;
    numberOut = integralPayloadNumber(kind, integer);
    return true;
  }
  // Floating target: any floating or integral value, Boolean included.
  if (isFloatingScalarKind(kind)) {
    // A Float target still gets the full double here; narrowing happens when writeScalarBytes
    // stores it.
    numberOut = number;
    integerOut = truncateToInt64(number);
  } else {
    integerOut = integer;
    numberOut = integralPayloadNumber(kind, integer);
  }
  return true;
}

std::string valueTypeNameForMessage(const void *value) {
  const char *name = Zolv_objectTypeName(value);
  return name == nullptr ? std::string("null") : std::string(name);
}

// Array kinds are one below list kinds, so Int goes from 4 to 5 and Boolean from 10 to 11. Object
// slots have no scalar kind and give 0, which callers take as "not packed".
std::uint8_t listKindOfElementKind(std::uint8_t elementKind) {
  return elementKind < kValueElementKind ? static_cast<std::uint8_t>(elementKind + 1) : 0;
}

std::string simpleElementTypeName(const ArrayStorage &storage) {
  return std::string(runtimeSimpleTypeNameView(storage.elementTypeName));
}

} // namespace element_kinds_detail

std::int64_t truncateToInt64(double value) {
  // 2^63 is exactly representable; every double below it and at or above
  // -2^63 truncates into range.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  // The lower bound itself is allowed because -2^63 fits. NaN needs its own test, since both
  // comparisons are false for it and it would reach the cast.
  if (std::isnan(value) || value >= kTwoTo63 || value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::string normalizeElementTypeName(std::string_view typeName) {
  // A function type is kept whole: its parameters and result may be generic
  // or qualified names of their own.
  if (isFunctionTypeText(typeName)) return std::string(typeName);
  std::string simple(runtimeSimpleTypeNameView(typeName));
  if (simple == "zolv.Int") simple = "Int";
  // "Object" is the name acceptsValue lets everything through for, so an empty declared name means
  // an unrestricted list.
  if (simple.empty()) simple = "Object";
  return simple;
}

std::string declaredElementType(const ListStorage &storage) {
  return normalizeElementTypeName(internedNameText(storage.elementTypeName));
}

const std::string &primitiveTypeName(const ListStorage &storage) { return internedNameText(storage.scalarTypeName); }

// The normalized type name picks the field accessor, so the kind must be known before "_value" is
// read. Both payloads are filled whatever the kind: a Double 2.9 gives number 2.9 and integer 2,
// an Int 7 gives 7 and 7.0. When the answer is false, `out` has not been touched.
bool readPrimitiveValue(const void *value, PrimitiveValue &out) {
  if (!isRuntimeObject(value)) return false;
  const std::string typeName = normalizeElementTypeName(objectTypeNameText(value));
  const std::uint8_t kind = scalarKindOfTypeName(typeName);
  if (kind == 0) return false;
  out.kind = kind;
  out.typeName = typeName;
  if (isFloatingScalarKind(kind)) {
    out.number = Zolv_getField_double(value, "_value");
    out.integer = truncateToInt64(out.number);
  } else if (kind == kBooleanScalarKind) {
    out.integer = Zolv_getField_i1(value, "_value") != 0 ? 1 : 0;
    out.number = static_cast<double>(out.integer);
  } else {
    out.integer = Zolv_getField_i64(value, "_value");
    out.number = element_kinds_detail::integralPayloadNumber(kind, out.integer);
  }
  return true;
}

// `out` is written before the range test, so after a false answer it may hold a payload that is no
// valid character; use it only when the result is true.
bool readCharValue(const void *value, std::int64_t &out) {
  if (!isRuntimeObjectPointer(value) || objectSimpleTypeName(value) != "Char") return false;
  out = Zolv_getField_i64(value, "_value");
  return element_kinds_detail::isUnicodeScalar(static_cast<std::uint64_t>(out));
}

// As with readCharValue, `out` may already be overwritten when this answers false. The unsigned
// cast makes the single upper bound reject negative payloads too.
bool readCodeUnitValue(const void *value, std::int64_t &out) {
  if (!isRuntimeObjectPointer(value) || objectSimpleTypeName(value) != "CodeUnit") return false;
  out = Zolv_getField_i64(value, "_value");
  return static_cast<std::uint64_t>(out) <= 0xFFFF;
}

bool checkCodeUnitOrCharValue(std::string_view typeName, std::int64_t value) {
  const auto unit = static_cast<std::uint64_t>(value);
  if (typeName == "CodeUnit" && unit > 0xFFFF) {
    Zolv_raise(raised::TypeError, kCodeUnitRangeMessage);
    return false;
  }
  if (typeName == "Char" && !element_kinds_detail::isUnicodeScalar(unit)) {
    Zolv_raise(raised::ValueException, kCharRangeMessage);
    return false;
  }
  return true;
}

// Boolean is included because its payload lives in the integer half. Code that must keep Boolean
// apart from numbers tests for it separately, as coerceScalar does.
bool isIntegralScalarKind(std::uint8_t kind) { return (kind >= 1 && kind <= 8) || kind == kBooleanScalarKind; }

bool isFloatingScalarKind(std::uint8_t kind) { return kind == kFloatScalarKind || kind == kDoubleScalarKind; }

bool acceptsValue(const ListStorage &storage, const void *value) {
  // A runtime string into a list of String: the common case, decided without
  // building the declared name.
  static const InternedName stringName = internName("String");
  // Interned names can be compared by pointer, which spares the string building below. A value
  // above the raw range that is no runtime object is taken as a plain string pointer.
  if (storage.elementTypeName == stringName && reinterpret_cast<std::uintptr_t>(value) > kLargestRawValue &&
      !isRuntimeObject(value))
    return true;
  const std::string declared = declaredElementType(storage);
  if (declared == "Object") return true;
  const std::uint8_t declaredKind = scalarKindOfTypeName(declared);
  // A declared type that is not primitive accepts null, and otherwise asks for an instance of the
  // type.
  if (declaredKind == 0) return value == nullptr || Zolv_isInstanceOf(value, declared.c_str()) != 0;
  PrimitiveValue primitive;
  if (!readPrimitiveValue(value, primitive)) return false;
  std::int64_t integer = 0;
  double number = 0.0;
  // The converted payloads are thrown away; only the verdict counts. A caller that goes on to
  // store packed data converts again with coerceToElementType.
  return element_kinds_detail::coerceScalar(declaredKind, declared, primitive.kind, primitive.typeName,
                                            primitive.integer, primitive.number, integer, number);
}

bool checkAcceptsValue(const ListStorage &storage, const void *value) {
  if (acceptsValue(storage, value)) return true;
  // The message names the type of the value, not the value, so an Int 300 refused by a list of
  // Byte is reported as an Int.
  const std::string message = "ArrayList<" + shownRuntimeTypeName(declaredElementType(storage)) + "> cannot accept " +
                              shownRuntimeTypeName(element_kinds_detail::valueTypeNameForMessage(value));
  Zolv_raise(raised::TypeError, message.c_str());
  return false;
}

// Answers false both for a list whose declared type is not primitive and for a value that cannot
// be converted; `out` keeps its old content in either case.
bool coerceToElementType(const ListStorage &storage, const void *value, PrimitiveValue &out) {
  const std::string declared = declaredElementType(storage);
  const std::uint8_t declaredKind = scalarKindOfTypeName(declared);
  if (declaredKind == 0) return false;
  PrimitiveValue primitive;
  if (!readPrimitiveValue(value, primitive)) return false;
  return coercePrimitive(storage, primitive.kind, primitive.typeName, primitive.integer, primitive.number, out);
}

bool coercePrimitiveToScalarKind(std::uint8_t targetKind, std::string_view targetName, std::uint8_t kind,
                                 std::string_view typeName, std::int64_t integer, double number,
                                 std::int64_t &integerOut, double &numberOut) {
  return element_kinds_detail::coerceScalar(targetKind, targetName, kind, typeName, integer, number, integerOut,
                                            numberOut);
}

bool coercePrimitive(const ListStorage &storage, std::uint8_t kind, std::string_view typeName, std::int64_t integer,
                     double number, PrimitiveValue &out) {
  const std::string declared = declaredElementType(storage);
  const std::uint8_t declaredKind = scalarKindOfTypeName(declared);
  if (declaredKind == 0) return false;
  std::int64_t integerOut = 0;
  double numberOut = 0.0;
  if (!element_kinds_detail::coerceScalar(declaredKind, declared, kind, typeName, integer, number, integerOut,
                                          numberOut))
    return false;
  // The result carries the declared type, not that of the source: an Int 7 going into a list of
  // Double comes out as kind 10, name "Double", integer 7, number 7.0.
  out.kind = declaredKind;
  out.typeName = declared;
  out.integer = integerOut;
  out.number = numberOut;
  return true;
}

// Asks whether a scalar can go into the packed buffer as it is, so kind and name must match
// exactly and no conversion is considered. An Int for a list of Double answers false here,
// although coercePrimitive would convert it.
bool canStoreScalar(const ListStorage &storage, std::uint8_t kind, std::string_view typeName) {
  if (storage.linked != 0) return false;
  if (storage.scalarKind != 0) return kind == storage.scalarKind && typeName == primitiveTypeName(storage);
  // Scalar kind 0 with elements present means the list already holds objects, and one buffer
  // cannot mix the two forms.
  if (storage.size() != 0) return false;
  const std::string declared = declaredElementType(storage);
  const std::uint8_t declaredKind = scalarKindOfTypeName(declared);
  if (declaredKind != 0) return kind == declaredKind && typeName == declared;
  // An empty list with no declared type may take its packed form from whichever scalar comes
  // first; one declared with a type that is not primitive may not.
  return storage.elementTypeName == nullptr;
}

// On false, `out` and the common kind and name may hold the values read so far: Int, Int, Long
// stops at the third with two entries in `out`. A count of 0 answers true with kind 0 and an empty
// name, so callers must handle that case themselves.
bool collectPrimitiveValues(const void *const *values, std::uint64_t count, std::vector<PrimitiveValue> &out,
                            std::uint8_t &commonKind, std::string &commonName) {
  out.clear();
  commonKind = 0;
  commonName.clear();
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    PrimitiveValue primitive;
    if (!readPrimitiveValue(values[i], primitive)) return false;
    if (i == 0) {
      commonKind = primitive.kind;
      commonName = primitive.typeName;
    } else if (primitive.kind != commonKind || primitive.typeName != commonName) {
      return false;
    }
    out.push_back(std::move(primitive));
  }
  return true;
}

// An empty name boxes floating kinds as Double and the other numeric kinds as Int, so Float, Long,
// CodeUnit or Char elements need their name passed to keep their type.
void *boxScalar(std::uint8_t kind, std::string_view typeName, std::int64_t integer, double number) {
  if (isFloatingScalarKind(kind)) return boxFloatingAsType(typeName.empty() ? std::string_view("Double") : typeName, number);
  if (kind == kBooleanScalarKind) return Zolv_boxBool(integer != 0 ? 1 : 0);
  return boxIntegerAsType(typeName.empty() ? std::string_view("Int") : typeName, integer);
}

// memcpy reads the bytes without any demand on alignment. The type of the local decides the
// extension to 64 bits: the byte 0xFF is -1 as kind 1 and 255 as kind 2. Kinds 7 and 8 share one
// case, so a ULong from 2^63 up comes back as a negative payload, the form the coercion rules
// expect.
std::int64_t readScalarBytesAsLong(std::uint8_t kind, const unsigned char *bytes) {
  switch (kind) {
  case 1: return static_cast<std::int8_t>(*bytes);
  case 2: return *bytes;
  case 3: { std::int16_t v; std::memcpy(&v, bytes, 2); return v; }
  case 4: { std::uint16_t v; std::memcpy(&v, bytes, 2); return v; }
  case 5: { std::int32_t v; std::memcpy(&v, bytes, 4); return v; }
  case 6: { std::uint32_t v; std::memcpy(&v, bytes, 4); return v; }
  case 7:
  case 8: { std::int64_t v; std::memcpy(&v, bytes, 8); return v; }
  case 9: { float v; std::memcpy(&v, bytes, 4); return truncateToInt64(v); }
  case 10: { double v; std::memcpy(&v, bytes, 8); return truncateToInt64(v); }
  case 11: return *bytes != 0 ? 1 : 0;
  default: return 0;
  }
}

double readScalarBytesAsDouble(std::uint8_t kind, const unsigned char *bytes) {
  if (kind == kFloatScalarKind) {
    float v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
  if (kind == kDoubleScalarKind) {
    double v;
    std::memcpy(&v, bytes, 8);
    return v;
  }
  return static_cast<double>(readScalarBytesAsLong(kind, bytes));
}

// Signed and unsigned kinds of one width share a case because their low bits are the same. The
// range is not checked: 300 written as kind 2 keeps only its low byte, 44. Kinds 9 and 10 take
// `number` and ignore `integer`; the others do the reverse.
void writeScalarBytes(std::uint8_t kind, unsigned char *bytes, std::int64_t integer, double number) {
  switch (kind) {
  case 1:
  case 2: *bytes = static_cast<unsigned char>(integer); return;
  case 3:
  case 4: { const auto v = static_cast<std::uint16_t>(integer); std::memcpy(bytes, &v, 2); return; }
  case 5:
  case 6: { const auto v = static_cast<std::uint32_t>(integer); std::memcpy(bytes, &v, 4); return; }
  case 7:
  case 8: std::memcpy(bytes, &integer, 8); return;
  case 9: { const auto v = static_cast<float>(number); std::memcpy(bytes, &v, 4); return; }
  case 10: std::memcpy(bytes, &number, 8); return;
  case 11: *bytes = integer != 0 ? 1 : 0; return;
  default: return;
  }
}

std::int64_t elementAsLong(const ArrayStorage &storage, std::uint64_t index) {
  const std::uint8_t kind = element_kinds_detail::listKindOfElementKind(storage.elementKind);
  if (kind == 0) return 0;
  // The buffer is addressed in bytes, so the index is scaled by the element size: element 3 of an
  // Int array starts at byte 12.
  return readScalarBytesAsLong(kind, storage.buffers.scalars.data + index * scalarKindByteSize(kind));
}

double elementAsDouble(const ArrayStorage &storage, std::uint64_t index) {
  const std::uint8_t kind = element_kinds_detail::listKindOfElementKind(storage.elementKind);
  if (kind == 0) return 0.0;
  return readScalarBytesAsDouble(kind, storage.buffers.scalars.data + index * scalarKindByteSize(kind));
}

// Callers supply both payloads and the kind selects the one that is stored. An array of object
// slots has no scalar kind, so nothing is written for it.
void setScalarAt(ArrayStorage &storage, std::uint64_t index, std::int64_t integer, double number) {
  const std::uint64_t size = std::max<std::uint64_t>(elementKindByteSize(storage.elementKind), 1);
  if (storage.buffers.scalars.elementSize != size) storage.buffers.scalars.reset(size);
  const std::uint8_t kind = element_kinds_detail::listKindOfElementKind(storage.elementKind);
  if (kind == 0) return;
  writeScalarBytes(kind, storage.buffers.scalars.data + index * size, integer, number);
}

bool storeValueAt(ArrayStorage &storage, std::uint64_t index, const void *value) {
  const std::string simple = element_kinds_detail::simpleElementTypeName(storage);
  if (storage.elementKind >= kValueElementKind) {
    // Null goes into any object slot. The four exempt names skip the instance test, which requires
    // a runtime object; a String, for one, can be a plain character pointer.
    if (value != nullptr && simple != "Object" && simple != "String" && simple != "CodeUnit" && simple != "Char") {
      if (!isRuntimeObject(value) || Zolv_isInstanceOf(value, storage.elementTypeName.c_str()) == 0) return false;
    }
    storage.buffers.slots.data[index] = reinterpret_cast<std::uint64_t>(value);
    return true;
  }
  if (isFloatingElementKind(storage.elementKind)) {
    double number = 0.0;
    if (!unboxFloating(value, number)) return false;
    setScalarAt(storage, index, truncateToInt64(number), number);
    return true;
  }
  if (storage.elementKind == 10) {
    bool flag = false;
    if (!unboxBoolean(value, flag)) return false;
    setScalarAt(storage, index, flag ? 1 : 0, flag ? 1.0 : 0.0);
    return true;
  }
  std::int64_t integer = 0;
  // CodeUnit and Char arrays have the element kinds of UShort and UInt, so only the name shows
  // that a value of exactly that character type is required.
  if (simple == "CodeUnit") {
    if (!readCodeUnitValue(value, integer)) return false;
  } else if (simple == "Char") {
    if (!readCharValue(value, integer)) return false;
  } else if (!unboxInteger(value, integer)) {
    return false;
  }
  setScalarAt(storage, index, integer, static_cast<double>(integer));
  return true;
}

bool copyByteArrayToVector(const void *array, std::vector<unsigned char> &out, std::string &error) {
  out.clear();
  // Null reads as an empty byte sequence and succeeds, unlike in copyBytesIntoByteArray, where
  // null is an error.
  if (array == nullptr) return true;
  ArrayStorage *storage = arrayStorageOf(const_cast<void *>(array));
  // The lock is held until return, so the kind test and the copy see the same state of a
  // synchronised array.
  std::unique_lock<std::mutex> lock = lockArrayStorage(storage);
  if (storage->elementKind != 1) {
    error = "Expected Byte[]";
    return false;
  }
  out.assign(storage->buffers.scalars.data, storage->buffers.scalars.data + storage->buffers.scalars.count);
  return true;
}

bool copyBytesIntoByteArray(const void *array, const unsigned char *bytes, std::uint64_t count, std::string &error) {
  if (array == nullptr) {
    error = "Expected Byte[]";
    return false;
  }
  ArrayStorage *storage = arrayStorageOf(const_cast<void *>(array));
  std::unique_lock<std::mutex> lock = lockArrayStorage(storage);
  if (storage->elementKind != 1) {
    error = "Expected Byte[]";
    return false;
  }
  // Checked before anything is copied, so a refused call leaves the array unchanged. A shorter
  // count is fine: 3 bytes into an array of 8 replace the first 3 and keep the other 5.
  if (storage->buffers.scalars.count < count) {
    error = "Destination Byte[] is too small";
    return false;
  }
  // The test keeps memcpy from being called for an empty copy, where `bytes` may be null.
  if (count > 0) std::memcpy(storage->buffers.scalars.data, bytes, count);
  return true;
}

void *newByteArray(const unsigned char *bytes, std::uint64_t count) {
  void *array = Zolv_allocObject("zolv.collections.Array<Byte>");
  if (array == nullptr) return nullptr;
  zolv_collections_Array_ctor(array, static_cast<std::int64_t>(count));
  // The constructor reports failure through the pending error, so that has to be checked before
  // the storage is used.
  if (Zolv_hasPendingError() != 0) return nullptr;
  std::string error;
  if (!copyBytesIntoByteArray(array, bytes, count, error)) {
    Zolv_raise(raised::TypeError, error.c_str());
    return nullptr;
  }
  return array;
}

unsigned char *unlockedByteArrayBytes(void *array, std::uint64_t &count) {
  if (array == nullptr) return nullptr;
  ArrayStorage *storage = arrayStorageOf(array);
  // A synchronised array is refused because the returned pointer outlives any lock taken here, and
  // its bytes would then be used outside the mutex. On null, a caller can turn to the copying
  // functions above.
  if (storage == nullptr || storage->synchronised != 0 || storage->elementKind != 1) return nullptr;
  count = storage->buffers.scalars.count;
  return storage->buffers.scalars.data;
}

} // namespace zolv::runtime
