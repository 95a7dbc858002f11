// Map keys: every runtime map and set stores its entries under a MapKeyValue,
// a small value record built from the runtime value a script uses as key or
// element. Two values are the same key when their records are equal under
// MapKeyValueEqual; hashed containers place keys by MapKeyValueHash, sorted
// ones order them by MapKeyValueLess.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime {

enum class MapKeyKind : std::uint8_t {
  Null = 0,
  Boolean = 1,
  SByte = 2,
  Byte = 3,
  Short = 4,
  UShort = 5,
  Int = 6,
  UInt = 7,
  Long = 8,
  ULong = 9,
  Float = 10,
  Double = 11,
  CodeUnit = 12,
  Char = 13,
  String = 14,
  TimeZone = 15,
  DateTime = 16,
  HashedObject = 17,
  IdentityObject = 18
};

struct MapKeyValue {
  MapKeyKind kind = MapKeyKind::Null;
  std::uint64_t word1 = 0;
  std::uint64_t word2 = 0;
  std::uint64_t word3 = 0;
  // The key object itself (HashedObject only); not owned.
  void *object = nullptr;
  std::string text;
};

// The key of a runtime value. May run a class's `hash` method and so leave an
// error pending: callers convert first and test the pending error before they
// touch a container.
MapKeyValue toMapKeyValue(const void *value);
MapKeyValue makeMapKeyValue(const void *value);
bool mapKeyValueEqual(const MapKeyValue &a, const MapKeyValue &b);
// Whether a key record equals the key of a small raw value or a runtime
// string, without building that key; false for every other value (objects
// and null), whose keys need toMapKeyValue.
bool mapKeyValueMatchesRaw(const MapKeyValue &key, const void *value);
std::uint64_t mapKeyValueHash(const MapKeyValue &key);
// mapKeyValueHash of the key of a small raw value or a runtime string (the
// values mapKeyValueMatchesRaw takes), without building that key.
std::uint64_t rawMapKeyHash(const void *value);
// mapKeyValueHash of the Int key of a number, without building that key.
std::uint64_t intKeyHash(std::int64_t number);
// Whether a value's key is built without running script code and without
// leaving an error: null, a small raw value, a runtime string or an object
// of a primitive value class (Int, Double, Boolean, ...).
bool isPlainKeyValue(const void *value);
// Whether the value is an Int box (an object of the class "Int", its number
// held in place), and that number: its key is the Int key of the number.
bool intBoxValue(const void *value, std::int64_t &number);
bool mapKeyValueLess(const MapKeyValue &a, const MapKeyValue &b);
// Offset of a TimeZone object in minutes; 0 for null or a non-object.
std::int64_t timeZoneOffsetMinutes(const void *value);
MapKeyKind mapKeyKindOf(std::string_view simpleClassName);
// The value stored under a key in a map object (under its mutex when
// synchronised); false for a null key, a key whose conversion left an error
// pending, or a missing key.
bool findMapValue(void *map, const void *key, void *&value);

struct MapKeyValueEqualFn {
  bool operator()(const MapKeyValue &a, const MapKeyValue &b) const { return mapKeyValueEqual(a, b); }
};
struct MapKeyValueHashFn {
  std::size_t operator()(const MapKeyValue &key) const { return mapKeyValueHash(key); }
};
struct MapKeyValueLessFn {
  bool operator()(const MapKeyValue &a, const MapKeyValue &b) const { return mapKeyValueLess(a, b); }
};

} // namespace zolv::runtime
