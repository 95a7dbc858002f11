/*
 * Turns runtime values into map keys and answers how those keys hash, compare and are found. A
 * value becomes a MapKeyValue record through toMapKeyValue; hashedKeyOf packs that record into the
 * compact HashedKey a hash table stores, and mapKeyValueOf unpacks it again. Raw small numbers and
 * NUL-terminated texts have shortcuts that skip the record, and these must give the same hashes
 * and matches as the long way. findMapEntry ties it together, picking the probe by the map's
 * layout and copying the entry out under the storage's lock.
 */
#include "runtime/core/objects/MapKeyValue.h"

#include "runtime/core/objects/ByteCompare.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/core/objects/NativeFields.h"

namespace zolv::runtime {

namespace mapkeys_detail {

// kFnvPrime to the powers 0..8: FNV-1a over n zero bytes multiplies by the
// n-th, so the zero bytes at the top of a word take one multiplication.
struct FnvPrimePowers {
  std::uint64_t power[9];
  constexpr FnvPrimePowers() : power{} {
    power[0] = 1;
    // Unsigned multiplication wraps modulo 2^64, so each power equals the factor that the same
    // number of separate FNV steps would apply.
    for (int i = 1; i < 9; ++i) power[i] = power[i - 1] * kFnvPrime;
  }
};
inline constexpr FnvPrimePowers fnvPrimePowers{};

// FNV-1a over the word's eight bytes, lowest first: the bytes up to the
// highest non-zero one step by step, the zero bytes above it at once.
std::uint64_t fnvOfWord(std::uint64_t word) {
  // Counts the bytes up to the highest non-zero one. For 0x1234 the bit width is 13, so (13 + 7) /
  // 8 = 2 steps run and power[6] covers the other six bytes. For 0 no step runs and the result is
  // the basis times power[8].
  const int significant = (std::bit_width(word) + 7) / 8;
  std::uint64_t hash = kFnvOffsetBasis;
  for (int i = 0; i < significant; ++i) {
    hash ^= (word >> (8 * i)) & 0xFF;
    hash *= kFnvPrime;
  }
  return hash * fnvPrimePowers.power[8 - significant];
}

// The result depends on the order of the arguments, so every path that hashes the same key has to
// combine its parts in the same sequence.
std::uint64_t combine(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Relies on the enumerators from SByte to ULong standing together with nothing but integer kinds
// between them; a kind inserted there would be ordered by compareIntegerKeys.
bool isIntegerKind(MapKeyKind kind) { return kind >= MapKeyKind::SByte && kind <= MapKeyKind::ULong; }

bool isUnsignedKind(MapKeyKind kind) {
  return kind == MapKeyKind::Byte || kind == MapKeyKind::UShort || kind == MapKeyKind::UInt || kind == MapKeyKind::ULong;
}

bool isFloatingKind(MapKeyKind kind) { return kind == MapKeyKind::Float || kind == MapKeyKind::Double; }

// -1, 0, 1 between two integer keys by their mathematical values.
int compareIntegerKeys(const MapKeyValue &a, const MapKeyValue &b) {
  const bool aUnsigned = isUnsignedKind(a.kind);
  const bool bUnsigned = isUnsignedKind(b.kind);
  // Signed kinds hold their value sign-extended in word1, so the same bits can mean two numbers:
  // Long -1 and the largest ULong are both all ones.
  const auto as = static_cast<std::int64_t>(a.word1);
  const auto bs = static_cast<std::int64_t>(b.word1);
  // A negative signed key is below any unsigned one and must be settled here. After these two
  // lines a mixed pair holds no negative number, so the plain unsigned comparison below is right
  // for it.
  if (!aUnsigned && bUnsigned && as < 0) return -1;
  if (aUnsigned && !bUnsigned && bs < 0) return 1;
  if (aUnsigned || bUnsigned) return a.word1 < b.word1 ? -1 : (a.word1 > b.word1 ? 1 : 0);
  return as < bs ? -1 : (as > bs ? 1 : 0);
}

double floatingValue(const MapKeyValue &key) {
  // A Float key keeps its 32-bit pattern in the low half of word1. Widening it to double is exact,
  // so comparing a Float with a Double adds no rounding.
  if (key.kind == MapKeyKind::Float) return std::bit_cast<float>(static_cast<std::uint32_t>(key.word1));
  return std::bit_cast<double>(key.word1);
}

// The key kind of an object's class, as the last conversion on this thread
// found it, while the type registry is unchanged. Keys of one map mostly
// share a class; a list's name follows its element type and is not kept.
struct ClassKindMemo {
  InternedName className;
  std::uint64_t generation;
  MapKeyKind kind;
};
// The empty memo can never match by accident: an object without a class name leaves
// keyKindOfObject before the memo is consulted.
thread_local constinit ClassKindMemo classKindMemo{};

MapKeyKind keyKindOfObject(const void *value) {
  const auto *object = static_cast<const RuntimeObject *>(value);
  if (listStorageIn(object) != nullptr || object->className() == nullptr)
    return mapKeyKindOf(objectSimpleTypeName(value));
  // Read before the lookup: if the registry changes while the kind is being worked out, the memo
  // carries the older generation and fails the next comparison instead of serving an outdated
  // kind.
  const std::uint64_t generation = registryGeneration();
  ClassKindMemo &memo = classKindMemo;
  if (memo.className == object->className() && memo.generation == generation) return memo.kind;
  const MapKeyKind kind = mapKeyKindOf(objectSimpleTypeName(value));
  memo = ClassKindMemo{object->className(), generation, kind};
  return kind;
}

// FNV-1a over the four bytes of a kind's code, lowest first (the code is
// below 256: three zero bytes follow it).
constexpr std::uint64_t kindSeedOf(std::uint64_t code) {
  return ((kFnvOffsetBasis ^ code) * kFnvPrime) * kFnvPrime * kFnvPrime * kFnvPrime;
}
struct KindSeeds {
  std::uint64_t seed[256];
  constexpr KindSeeds() : seed{} {
    for (std::uint64_t code = 0; code < 256; ++code) seed[code] = kindSeedOf(code);
  }
};
inline constexpr KindSeeds kindSeeds{};

// The start of every key's hash: its kind and first word.
std::uint64_t hashSeed(MapKeyKind kind, std::uint64_t word1) {
  // The cast to one byte keeps the index inside the 256 seeds. An Int key's whole hash is this
  // value, which lets rawMapKeyHash and intKeyHashes call it directly and still agree with
  // mapKeyValueHash.
  return combine(kindSeeds.seed[static_cast<std::uint8_t>(kind)], fnvOfWord(word1));
}

// The words and text of a TimeZone or DateTime key beyond its first word,
// in one pointer-free collected block (the text NUL-terminated; its length
// is the key's).
struct KeySideRecord {
  std::uint64_t word2;
  std::uint64_t word3;
  std::uint64_t length;
  // Only the start of the text: hashedKeyOf allocates as many bytes as the text and its NUL need,
  // so longer texts run on past the declared eight.
  char text[8];
};

// A pointer-free collected copy of a text, NUL-terminated.
const char *collectedTextCopy(std::string_view text) {
  auto *block = static_cast<char *>(Zolv_gcAllocAtomic(text.size() + 1));
  if (block == nullptr) throw std::bad_alloc();
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

// The text block a text key refers to: the runtime string it came from when
// that string is the start of a collector block holding these bytes (a
// pointer to it keeps it alive), else a copy.
const char *keyTextBlock(const std::string &text, const void *source) {
  if (source != nullptr && isRuntimeText(source)) {
    const auto *bytes = static_cast<const char *>(source);
    // The capacity test demands more than the text's length so that the NUL fits too. It is 0 for
    // a pointer that does not start a collector block, so a literal or a pointer into the middle
    // of a block is copied instead of shared.
    if (bytes[text.size()] == '\0' && sameBytes(bytes, text.data(), text.size()) &&
        gcBlockCapacity(bytes) > text.size())
      return bytes;
  }
  return collectedTextCopy(text);
}

// The view points into the key's own block and copies nothing, so it may be used only while
// something keeps that block alive. Kinds without a text give an empty view.
std::string_view hashedKeyText(const HashedKey &key) {
  switch (key.kind()) {
  case MapKeyKind::String: return {static_cast<const char *>(key.ref), key.length()};
  case MapKeyKind::TimeZone:
  case MapKeyKind::DateTime: {
    const auto *side = static_cast<const KeySideRecord *>(key.ref);
    return {side->text, side->length};
  }
  default: return {};
  }
}

} // namespace mapkeys_detail

// The tag is not filled in here: KeyedHashTable::insertNew derives it from the hash when the key
// enters the table. Kinds that reach the default branch are described by their word alone.
HashedKey hashedKeyOf(const MapKeyValue &key, const void *source) {
  HashedKey out;
  out.word = key.word1;
  out.kindCode = key.kind;
  switch (key.kind) {
  case MapKeyKind::String:
    out.ref = mapkeys_detail::keyTextBlock(key.text, source);
    // Replaces the word copied above: a text record's word1 is 0, while the stored form uses the
    // word for a digest that settles most comparisons without touching the text block.
    out.word = HashedKey::textKeyWord(key.text.data(), key.text.size());
    break;
  case MapKeyKind::HashedObject: out.ref = key.object; break;
  case MapKeyKind::TimeZone:
  case MapKeyKind::DateTime: {
    // With the three words taking 24 bytes, a text of 13 bytes needs 24 + 13 + 1 = 38. A text of 3
    // needs only 28, less than the record itself, so the allocation below is raised to the size of
    // the record.
    const std::size_t size = offsetof(mapkeys_detail::KeySideRecord, text) + key.text.size() + 1;
    auto *side = static_cast<mapkeys_detail::KeySideRecord *>(Zolv_gcAllocAtomic(std::max(size, sizeof(mapkeys_detail::KeySideRecord))));
    if (side == nullptr) throw std::bad_alloc();
    side->word2 = key.word2;
    side->word3 = key.word3;
    side->length = key.text.size();
    if (!key.text.empty()) std::memcpy(side->text, key.text.data(), key.text.size());
    side->text[key.text.size()] = '\0';
    out.ref = side;
    break;
  }
  default: break;
  }
  return out;
}

// The value must not be null, which would be taken for the number 0; findMapEntry turns null keys
// away before it comes to raw keys. For a text, `length` is its byte count without the NUL.
HashedKey rawHashedKey(const void *value, std::uint64_t length) {
  HashedKey out;
  const auto word = reinterpret_cast<std::uintptr_t>(value);
  if (word <= kLargestRawValue) {
    out.word = word;
    out.kindCode = MapKeyKind::Int;
    return out;
  }
  const auto *bytes = static_cast<const char *>(value);
  // A text that starts a collector block with room for its NUL is shared, and the key's pointer
  // keeps it alive. Any other text is copied, since the key could not keep its memory from going
  // away.
  out.ref = gcBlockCapacity(bytes) > length ? bytes : mapkeys_detail::collectedTextCopy({bytes, length});
  out.word = HashedKey::textKeyWord(bytes, length);
  out.kindCode = MapKeyKind::String;
  return out;
}

bool hashedKeyEqual(const HashedKey &stored, const MapKeyValue &key) {
  const MapKeyKind kind = stored.kind();
  if (kind != key.kind) return false;
  if (kind == MapKeyKind::String) {
    const std::uint64_t length = key.text.size();
    // Different words end the comparison at once. Equal words are proof enough for texts of up to
    // kInlineKeyTextBytes; longer texts still have their bytes compared.
    if (stored.word != HashedKey::textKeyWord(key.text.data(), length)) return false;
    return length <= HashedKey::kInlineKeyTextBytes || sameBytes(stored.ref, key.text.data(), length);
  }
  // For an object key the word is its hash code, so objects with different hashes are told apart
  // here, before any equality of their own is run.
  if (stored.word != key.word1) return false;
  switch (kind) {
  case MapKeyKind::TimeZone:
  case MapKeyKind::DateTime: {
    const auto *side = static_cast<const mapkeys_detail::KeySideRecord *>(stored.ref);
    return side->word2 == key.word2 && side->word3 == key.word3 &&
           mapkeys_detail::hashedKeyText(stored) == std::string_view(key.text);
  }
  case MapKeyKind::HashedObject: {
    if (stored.ref == key.object) return true;
    bool equal = false;
    // This may run script code that changes the table being probed, which is why
    // KeyedHashTable::locate checks its change counter after each call. The return value tells
    // whether the comparison took place and `equal` what it found; both are needed.
    return runtimeValuesEqual(stored.ref, key.object, equal) && equal;
  }
  // The stored form of these kinds keeps nothing but the word, so a record that carries further
  // words or a text cannot be equal to it.
  default: return key.word2 == 0 && key.word3 == 0 && key.text.empty();
  }
}

bool hashedKeyMatchesRaw(const HashedKey &stored, const void *value, std::uint64_t length) {
  if (value == nullptr) return false;
  const auto word = reinterpret_cast<std::uintptr_t>(value);
  if (word <= kLargestRawValue) return stored.kind() == MapKeyKind::Int && stored.word == word;
  if (stored.kind() != MapKeyKind::String) return false;
  // The same address is the same text, so neither the digest nor the bytes are looked at.
  if (stored.ref == value) return true;
  return hashedKeyMatchesRawText(stored, value, length, HashedKey::textKeyWord(value, length));
}

// `textWord` must be the textKeyWord of exactly these bytes. A caller that probes several entries
// computes it once, for instance through rawMapKeyHash, instead of once per entry.
bool hashedKeyMatchesRawText(const HashedKey &stored, const void *value, std::uint64_t length,
                             std::uint64_t textWord) {
  if (stored.kind() != MapKeyKind::String || stored.word != textWord) return false;
  return length <= HashedKey::kInlineKeyTextBytes || stored.ref == value || sameBytes(stored.ref, value, length);
}

// The form for a text of unknown length: it walks the NUL-terminated value against the stored
// bytes and never reads past the value's NUL. Stored "abc" fails against "ab" at index 2, where
// the NUL is met, and against "abcd" at the final test, where index 3 is not the end.
bool hashedKeyMatchesRaw(const HashedKey &stored, const void *value) {
  if (value == nullptr) return false;
  const auto word = reinterpret_cast<std::uintptr_t>(value);
  if (word <= kLargestRawValue) return stored.kind() == MapKeyKind::Int && stored.word == word;
  if (stored.kind() != MapKeyKind::String) return false;
  if (stored.ref == value) return true;
  const auto *theirs = static_cast<const unsigned char *>(value);
  const std::uint64_t length = stored.length();
  if (HashedKey::isInlineTextWord(stored.word)) {
    // The short text's bytes from the word, never from its block.
    for (std::uint64_t i = 0; i < length; ++i) {
      // Byte i of the text sits in bits 8i to 8i + 7 of the word, the first character lowest.
      const auto mine = static_cast<unsigned char>(stored.word >> (8 * i));
      if (theirs[i] != mine || theirs[i] == 0) return false;
    }
    return theirs[length] == 0;
  }
  const auto *mine = static_cast<const unsigned char *>(stored.ref);
  // The test for 0 matters when the stored text itself contains a NUL: the bytes would match there
  // and the walk would run on beyond the end of the value.
  for (std::uint64_t i = 0; i < length; ++i)
    if (theirs[i] != mine[i] || theirs[i] == 0) return false;
  return theirs[length] == 0;
}

MapKeyValue mapKeyValueOf(const HashedKey &key) {
  MapKeyValue out;
  out.kind = key.kind();
  out.word1 = key.word;
  switch (out.kind) {
  case MapKeyKind::String:
    // Back to the 0 that toMapKeyValue leaves for texts. The hash seed and mapKeyValueEqual both
    // use word1, so a digest left here would make the record differ from a freshly converted key
    // with the same text.
    out.word1 = 0;
    out.text = mapkeys_detail::hashedKeyText(key);
    break;
  case MapKeyKind::HashedObject: out.object = const_cast<void *>(key.ref); break;
  case MapKeyKind::TimeZone:
  case MapKeyKind::DateTime: {
    const auto *side = static_cast<const mapkeys_detail::KeySideRecord *>(key.ref);
    out.word2 = side->word2;
    out.word3 = side->word3;
    out.text = mapkeys_detail::hashedKeyText(key);
    break;
  }
  default: break;
  }
  return out;
}

MapKeyKind mapKeyKindOf(std::string_view simpleClassName) {
  struct Entry {
    std::string_view name;
    MapKeyKind kind;
  };
  static constexpr Entry table[] = {
      {"Boolean", MapKeyKind::Boolean}, {"SByte", MapKeyKind::SByte},       {"Byte", MapKeyKind::Byte},
      {"Short", MapKeyKind::Short},     {"UShort", MapKeyKind::UShort},     {"Int", MapKeyKind::Int},
      {"UInt", MapKeyKind::UInt},       {"Long", MapKeyKind::Long},         {"ULong", MapKeyKind::ULong},
      {"Float", MapKeyKind::Float},     {"Double", MapKeyKind::Double},     {"CodeUnit", MapKeyKind::CodeUnit},
      {"Char", MapKeyKind::Char},       {"String", MapKeyKind::String},     {"TimeZone", MapKeyKind::TimeZone},
      {"DateTime", MapKeyKind::DateTime}};
  for (const Entry &entry : table)
    if (entry.name == simpleClassName) return entry.kind;
  // Any other class starts as an identity key; toMapKeyValue turns it into a hashed one when the
  // object supplies a hash code.
  return MapKeyKind::IdentityObject;
}

std::int64_t timeZoneOffsetMinutes(const void *value) {
  RuntimeObject *zone = asRuntimeObject(value);
  if (zone == nullptr) return 0;
  bool hasMinutes = false;
  {
    // The lock covers just the search for the field slot and is released before the field is read.
    auto lock = lockIfThreadsStarted();
    hasMinutes = findFieldSlot(zone, std::string_view("_offsetMinutes")) != nullptr;
  }
  // A zone with a minutes field is read from it; otherwise whole hours are converted, so -5 hours
  // gives -300. Callers store the result in an unsigned word and cast it back to compare.
  return hasMinutes ? nf::readInt<NativeField::TimeOffsetMinutes>(value) : Zolv_getField_i64(value, "_offsetHours") * 60;
}

// Two values are the same key exactly when their records are equal, so each branch has to reduce
// equal values to identical words and text. Null gives the default record. Taking an object's hash
// can leave a pending error, which callers check before they use the record.
MapKeyValue toMapKeyValue(const void *value) {
  MapKeyValue key;
  if (value == nullptr) return key;
  if (!isRuntimeObject(value)) {
    const auto word = reinterpret_cast<std::uintptr_t>(value);
    if (word <= 0x10000) {
      key.kind = MapKeyKind::Int;
      key.word1 = word;
    } else {
      key.kind = MapKeyKind::String;
      // The text is copied up to its first NUL, so the record does not depend on the value's
      // memory.
      key.text = static_cast<const char *>(value);
    }
    return key;
  }
  // The common key, an Int box, read in place.
  if (std::int64_t number = 0; intBoxValue(value, number)) {
    key.kind = MapKeyKind::Int;
    key.word1 = static_cast<std::uint64_t>(number);
    return key;
  }
  key.kind = mapkeys_detail::keyKindOfObject(value);
  switch (key.kind) {
  case MapKeyKind::Boolean: key.word1 = Zolv_getField_i1(value, "_value") != 0 ? 1 : 0; break;
  case MapKeyKind::Float: {
    const auto single = static_cast<float>(Zolv_getField_double(value, "_value"));
    // Keys are compared by bits, so values that should be one key need one pattern: every NaN
    // becomes the same quiet NaN, and -0.0 becomes 0.
    key.word1 = std::isnan(single) ? 0x7FC00000u : single == 0.0f ? 0u : std::bit_cast<std::uint32_t>(single);
    break;
  }
  case MapKeyKind::Double: {
    const double number = Zolv_getField_double(value, "_value");
    // The same reduction as for Float, on the 64-bit pattern.
    key.word1 = std::isnan(number) ? 0x7FF8000000000000ULL : number == 0.0 ? 0 : std::bit_cast<std::uint64_t>(number);
    break;
  }
  case MapKeyKind::String: key.text = textOfStringLike(value); break;
  case MapKeyKind::TimeZone:
    key.text = textOfStringLike(nf::readTextPointer<NativeField::Name>(value));
    key.word3 = static_cast<std::uint64_t>(timeZoneOffsetMinutes(value));
    break;
  case MapKeyKind::DateTime: {
    key.word1 = static_cast<std::uint64_t>(nf::readInt<NativeField::TimeEpochMillis>(value));
    key.word2 = static_cast<std::uint64_t>(nf::readInt<NativeField::TimeMicrosecond>(value));
    // The zone is part of the key: the same instant in two zones with different names or offsets
    // makes two keys. Without a zone object the text stays empty.
    const void *zone = nf::readReference<NativeField::TimeTimeZone>(value);
    if (isRuntimeObject(zone)) key.text = textOfStringLike(nf::readTextPointer<NativeField::Name>(zone));
    key.word3 = static_cast<std::uint64_t>(timeZoneOffsetMinutes(zone));
    break;
  }
  case MapKeyKind::IdentityObject: {
    // The address is the key unless the object has a hash code. With one, the word becomes the
    // hash and the object itself is kept, because equal hashes must still be confirmed by
    // comparing the objects.
    key.word1 = reinterpret_cast<std::uintptr_t>(value);
    std::int64_t hash = 0;
    if (runtimeValueHashCode(value, hash)) {
      key.kind = MapKeyKind::HashedObject;
      key.word1 = static_cast<std::uint64_t>(hash);
      key.object = const_cast<void *>(value);
    }
    break;
  }
  default:
    if (mapkeys_detail::isIntegerKind(key.kind) || key.kind == MapKeyKind::CodeUnit || key.kind == MapKeyKind::Char)
      key.word1 = static_cast<std::uint64_t>(Zolv_getField_i64(value, "_value"));
    break;
  }
  return key;
}

MapKeyValue makeMapKeyValue(const void *value) { return toMapKeyValue(value); }

bool isPlainKeyValue(const void *value) {
  const RuntimeObject *object = asRuntimeObject(value);
  return object == nullptr || object->primitiveKind != PrimitiveKind::None;
}

bool intBoxValue(const void *value, std::int64_t &number) {
  // Interned once, on the first call, so later calls compare names without looking the text up
  // again.
  static const InternedName intName = internName("Int");
  const RuntimeObject *object = asRuntimeObject(value);
  // Both tests are required: other classes may hold an integer too, and their keys have a
  // different kind. `number` is left untouched when the answer is false.
  if (object == nullptr || object->className() != intName || object->primitiveKind != PrimitiveKind::Integer)
    return false;
  number = object->intValue;
  return true;
}

bool mapKeyValueEqual(const MapKeyValue &a, const MapKeyValue &b) {
  if (a.kind != MapKeyKind::HashedObject && b.kind != MapKeyKind::HashedObject)
    return a.kind == b.kind && a.word1 == b.word1 && a.word2 == b.word2 && a.word3 == b.word3 && a.text == b.text;
  // Also rejects a pair in which only one key is a hashed object, and spares objects with
  // different hash codes the call to their equality.
  if (a.kind != b.kind || a.word1 != b.word1) return false;
  if (a.object == b.object) return true;
  bool equal = false;
  return runtimeValuesEqual(a.object, b.object, equal) && equal;
}

bool mapKeyValueMatchesRaw(const MapKeyValue &key, const void *value) {
  if (value == nullptr) return false;
  const auto word = reinterpret_cast<std::uintptr_t>(value);
  if (word <= kLargestRawValue) return key.kind == MapKeyKind::Int && key.word1 == word;
  if (key.kind != MapKeyKind::String || isRuntimeObject(value)) return false;
  // The comparison takes the value up to its NUL, so a key text with a NUL inside it matches no
  // raw text.
  return key.text.compare(static_cast<const char *>(value)) == 0;
}

// Keys that mapKeyValueEqual calls equal must hash alike. A hashed object therefore contributes
// only its kind and hash code, never its address, since two equal objects live at different
// addresses.
std::uint64_t mapKeyValueHash(const MapKeyValue &key) {
  std::uint64_t seed = mapkeys_detail::hashSeed(key.kind, key.word1);
  switch (key.kind) {
  case MapKeyKind::String: return mapkeys_detail::combine(seed, fnv1a64(key.text));
  case MapKeyKind::TimeZone:
    seed = mapkeys_detail::combine(seed, mapkeys_detail::fnvOfWord(key.word3));
    return mapkeys_detail::combine(seed, fnv1a64(key.text));
  case MapKeyKind::DateTime:
    seed = mapkeys_detail::combine(seed, mapkeys_detail::fnvOfWord(key.word2));
    seed = mapkeys_detail::combine(seed, mapkeys_detail::fnvOfWord(key.word3));
    return mapkeys_detail::combine(seed, fnv1a64(key.text));
  default: return seed;
  }
}

std::uint64_t rawMapKeyHash(const void *value) {
  std::uint64_t length = 0;
  return rawMapKeyHash(value, length);
}

std::uint64_t rawMapKeyHash(const void *value, std::uint64_t &length) {
  std::uint64_t textWord = 0;
  return rawMapKeyHash(value, length, textWord);
}

// Gives the hash that mapKeyValueHash would give for the converted value, without building a
// record; a difference would make raw lookups miss entries inserted through records. For a raw
// number `length` and `textWord` come back as 0.
std::uint64_t rawMapKeyHash(const void *value, std::uint64_t &length, std::uint64_t &textWord) {
  const auto word = reinterpret_cast<std::uintptr_t>(value);
  length = 0;
  textWord = 0;
  if (word <= kLargestRawValue) return mapkeys_detail::hashSeed(MapKeyKind::Int, word);
  // A text key's first word is 0: its seed is the same for every text. The
  // text's hash (fnv1a64 of its bytes) and length come from one walk.
  static const std::uint64_t textSeed = mapkeys_detail::hashSeed(MapKeyKind::String, 0);
  // Unsigned bytes keep characters above 127 from being sign-extended into the upper bits of the
  // hash.
  const auto *bytes = static_cast<const unsigned char *>(value);
  std::uint64_t hash = kFnvOffsetBasis;
  std::uint64_t i = 0;
  for (; bytes[i] != 0; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  length = i;
  textWord = HashedKey::textKeyWord(bytes, i);
  return mapkeys_detail::combine(textSeed, hash);
}

// Each result equals mapKeyValueHash of an Int record for the number, so a caller can prefetch the
// index slots of a whole batch before it probes or inserts.
void intKeyHashes(const std::int64_t *numbers, std::uint64_t *hashes, std::uint64_t count) {
  // One loop with the hash inlined: the numbers' multiply chains overlap.
  for (std::uint64_t i = 0; i < count; ++i)
    hashes[i] = mapkeys_detail::hashSeed(MapKeyKind::Int, static_cast<std::uint64_t>(numbers[i]));
}

HashedKey intHashedKey(std::int64_t number) {
  HashedKey out;
  out.word = static_cast<std::uint64_t>(number);
  out.kindCode = MapKeyKind::Int;
  return out;
}

// Orders numbers by value across the kinds of their family and other keys by kind first. Two keys
// for which neither direction answers true count as equivalent to a sorted container.
bool mapKeyValueLess(const MapKeyValue &a, const MapKeyValue &b) {
  using namespace mapkeys_detail;
  if (isIntegerKind(a.kind) && isIntegerKind(b.kind)) {
    const int order = compareIntegerKeys(a, b);
    // Equal numbers of different kinds remain separate keys: Int 5 and Long 5 are neighbours, in
    // the order of their kinds.
    return order != 0 ? order < 0 : a.kind < b.kind;
  }
  if (isFloatingKind(a.kind) && isFloatingKind(b.kind)) {
    const double x = floatingValue(a);
    const double y = floatingValue(b);
    const bool xNaN = std::isnan(x);
    const bool yNaN = std::isnan(y);
    // NaN sorts after every number: with x = 1.0 and y = NaN this returns true, the other way
    // round false. Two NaNs fall through to the comparison of kinds.
    if (xNaN != yNaN) return yNaN;
    if (!xNaN && x != y) return x < y;
    return a.kind < b.kind;
  }
  if (a.kind != b.kind) return a.kind < b.kind;
  switch (a.kind) {
  case MapKeyKind::String: return a.text < b.text;
  case MapKeyKind::TimeZone:
    if (a.text != b.text) return a.text < b.text;
    // Compared as signed so that an offset of -300 comes before one of 60.
    return static_cast<std::int64_t>(a.word3) < static_cast<std::int64_t>(b.word3);
  case MapKeyKind::DateTime:
    if (a.word1 != b.word1) return static_cast<std::int64_t>(a.word1) < static_cast<std::int64_t>(b.word1);
    if (a.word2 != b.word2) return a.word2 < b.word2;
    if (a.text != b.text) return a.text < b.text;
    return static_cast<std::int64_t>(a.word3) < static_cast<std::int64_t>(b.word3);
  case MapKeyKind::HashedObject: {
    if (a.object == b.object) return false;
    bool answer = false;
    // Equality is asked first, so that equal objects are never put in an order by their own
    // less-than or by address. Objects that cannot be compared are likewise reported as not less.
    if (!runtimeValuesEqual(a.object, b.object, answer)) return false;
    if (answer) return false;
    if (runtimeValuesLess(a.object, b.object, answer) && answer) return true;
    // An error raised by the objects' code stops the ordering before more of that code is run. The
    // false returned then is no real answer; the pending error tells the caller so.
    if (Zolv_hasPendingError() != 0) return false;
    if (runtimeValuesLess(b.object, a.object, answer) && answer) return false;
    if (Zolv_hasPendingError() != 0) return false;
    // Reached when the objects are unequal but neither is less. The hash code and then the address
    // still separate them, so distinct objects are not merged into one key.
    if (a.word1 != b.word1) return a.word1 < b.word1;
    return a.object < b.object;
  }
  default:
    if (a.word1 != b.word1) return a.word1 < b.word1;
    if (a.word2 != b.word2) return a.word2 < b.word2;
    if (a.word3 == b.word3) return a.text < b.text;
    return static_cast<std::int64_t>(a.word3) < static_cast<std::int64_t>(b.word3);
  }
}

bool findMapEntry(void *map, const void *key, MapEntry &entry) {
  if (key == nullptr) return false;
  RuntimeObject *object = asRuntimeObject(map);
  // A value that is not a runtime object passes null on, which the other overload answers with
  // false.
  return findMapEntry(object == nullptr ? nullptr : sideRecordsOf(object).mapStorage, key, entry);
}

bool findMapEntry(MapStorage *storage, const void *key, MapEntry &entry) {
  if (key == nullptr || storage == nullptr) return false;
  // A key that needs no conversion, in a hashed map: one probe without a
  // key record.
  if (storage->hashed != 0 && !isRuntimeObject(key)) {
    std::unique_lock<std::mutex> lock = lockMapStorage(storage);
    std::uint64_t hash = 0;
    const auto *found = findRawHashedMapEntry(*storage, key, hash);
    if (found == nullptr) return false;
    // Copied while the lock is held: a later removal can move another entry into this place.
    entry = found->value;
    return true;
  }
  // The conversion, with any hash code it asks an object for, is finished before the storage is
  // locked. If it leaves a pending error the lookup is given up as not found, so a caller tells a
  // failure from a missing key by that error.
  const MapKeyValue lookup = toMapKeyValue(key);
  if (Zolv_hasPendingError() != 0) return false;
  std::unique_lock<std::mutex> lock = lockMapStorage(storage);
  if (storage->hashed != 0) {
    const auto *found = storage->hashedEntries.find(lookup);
    if (found == nullptr) return false;
    entry = found->value;
    return true;
  }
  // A map that is not hashed keeps its entries either packed or sorted; the sorted container is
  // searched only when there is no packed form.
  if (storage->packed != nullptr) return findPackedMapEntry(*storage, lookup, entry);
  auto found = storage->sortedEntries.find(lookup);
  if (found == storage->sortedEntries.end()) return false;
  entry = found->second;
  return true;
}

bool findMapValue(void *map, const void *key, void *&value) {
  MapEntry entry;
  // `value` is left as it was when the key is not found.
  if (!findMapEntry(map, key, entry)) return false;
  // A held Int is boxed after the lock is released.
  value = entry.value();
  return true;
}

} // namespace zolv::runtime
