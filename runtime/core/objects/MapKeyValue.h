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

// The key of an entry of a hashed map or set: three words in place of a
// record. A text key refers to its bytes, which the entry keeps alive: the
// runtime string the key came from when that is a collector block of its
// own (runtime strings are never edited in place), else a collected copy.
// The kinds that need more (TimeZone, DateTime) keep their other words and
// text in a collected side record. Trivially copied and destroyed: it owns
// nothing the collector does not reclaim.
struct HashedKey {
  // word1 of the key record (the script hash of a HashedObject); for a
  // String key, whose word1 is always 0, textKeyWord of its text: the byte
  // length, and for a short text its bytes too.
  std::uint64_t word = 0;
  // String: the text (NUL-terminated); HashedObject: the object;
  // TimeZone and DateTime: the side record; else null.
  const void *ref = nullptr;
  MapKeyKind kindCode = MapKeyKind::Null;
  // The hash table's tag of the key's hash (KeyedHashTable::tagOf), written
  // by the table when it stores the key: it places and finds the entry by it.
  // In the upper half of the word, so the word never looks like an address
  // of the collected heap to the collector's scan.
  std::uint32_t tag = 0;

  MapKeyKind kind() const { return kindCode; }
  // The byte length of a String key's text.
  std::uint64_t length() const { return kindCode == MapKeyKind::String ? textKeyLength(word) : 0; }

  // A String key's word. A text of at most kInlineKeyTextBytes bytes is held
  // in it whole, byte i in bits 8i to 8i+7, under a top byte of 0xF0 plus
  // its length; any longer text's word is its length, whose top byte is 0.
  // Two short texts are equal exactly when their words are, so a lookup
  // compares such a key without reading its text. The top byte keeps the
  // word from looking like an address to the collector's scan.
  static constexpr std::uint64_t kInlineKeyTextBytes = 7;
  static std::uint64_t textKeyWord(const void *text, std::uint64_t length) {
    if (length > kInlineKeyTextBytes) return length;
    const auto *bytes = static_cast<const unsigned char *>(text);
    std::uint64_t word = (std::uint64_t{0xF0} | length) << 56;
    for (std::uint64_t i = 0; i < length; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
  }
  static bool isInlineTextWord(std::uint64_t word) { return (word >> 60) == 0xF; }
  static std::uint64_t textKeyLength(std::uint64_t word) {
    return isInlineTextWord(word) ? (word >> 56) & 0x7 : word;
  }
};

// The key record of a value, as a hashed entry holds it; `source` is the
// runtime value the record was converted from (null when there is none): a
// text key refers to its runtime string when that is a collector block, and
// copies the text otherwise. Throws std::bad_alloc when the collector has no
// memory for a copy.
HashedKey hashedKeyOf(const MapKeyValue &key, const void *source);
// The key of a small raw value, or of a runtime string of `length` bytes.
HashedKey rawHashedKey(const void *value, std::uint64_t length);
// Whether an entry's key equals a key record (may run a class's `equals`
// for a HashedObject key, as mapKeyValueEqual does).
bool hashedKeyEqual(const HashedKey &stored, const MapKeyValue &key);
// Whether an entry's key equals the key of a small raw value or of a runtime
// string of `length` bytes: the same text block first, then the bytes.
bool hashedKeyMatchesRaw(const HashedKey &stored, const void *value, std::uint64_t length);
// The same with the string's textKeyWord known (the word its key would hold):
// a short text is compared by that word alone.
bool hashedKeyMatchesRawText(const HashedKey &stored, const void *value, std::uint64_t length,
                             std::uint64_t textWord);
// The same for a runtime string whose length is not known: the bytes are
// compared up to the string's end, never read past it.
bool hashedKeyMatchesRaw(const HashedKey &stored, const void *value);
// The key record an entry's key stands for.
MapKeyValue mapKeyValueOf(const HashedKey &key);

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
// The same, also giving the byte length of a runtime string (0 for a small
// raw value), measured in the one pass that hashes it.
std::uint64_t rawMapKeyHash(const void *value, std::uint64_t &length);
// The same, also giving a runtime string's textKeyWord (0 for a small raw
// value).
std::uint64_t rawMapKeyHash(const void *value, std::uint64_t &length, std::uint64_t &textWord);
// mapKeyValueHash of the Int keys of `count` numbers, and the entry key of
// a number, without building their key records.
void intKeyHashes(const std::int64_t *numbers, std::uint64_t *hashes, std::uint64_t count);
HashedKey intHashedKey(std::int64_t number);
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
