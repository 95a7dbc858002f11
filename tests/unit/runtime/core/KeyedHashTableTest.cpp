// The hash table of hashed maps and sets: lookups against a std::map oracle
// through long runs of insertions and removals (the index wraps around and
// shifts back), iteration order after removals, keys whose full hashes
// collide, growth and reserved room, entries that live only in the table
// across a collection, the compact keys of entries against the key records
// they stand for, and the lifetime of the key texts entries refer to.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/KeyedHashTable.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime {
namespace {

MapKeyValue intKey(std::uint64_t value) {
  MapKeyValue key;
  key.kind = MapKeyKind::Int;
  key.word1 = value;
  return key;
}

MapKeyValue textKey(const std::string &text) {
  MapKeyValue key;
  key.kind = MapKeyKind::String;
  key.text = text;
  return key;
}

// Int keys below 1000 and texts (some longer than a record holds inline).
MapKeyValue keyOf(int n) {
  if (n % 3 != 0) return intKey(static_cast<std::uint64_t>(n));
  return textKey(n % 2 == 0 ? "k" + std::to_string(n) : "a key text longer than inline storage " + std::to_string(n));
}

using Table = KeyedHashTable<std::int64_t>;

// Every oracle key is found with its value, the count agrees, and the
// entries are exactly the oracle's.
void expectMatches(Table &table, const std::map<int, std::int64_t> &oracle, const std::string &where) {
  ASSERT_EQ(table.size(), oracle.size()) << where;
  for (const auto &[n, value] : oracle) {
    const Table::Entry *entry = table.find(keyOf(n));
    ASSERT_NE(entry, nullptr) << where << ": key " << n;
    EXPECT_EQ(entry->value, value) << where << ": key " << n;
  }
  std::uint64_t walked = 0;
  for (const Table::Entry &entry : table) {
    ++walked;
    EXPECT_EQ(entry.key.tag, Table::tagOf(mapKeyValueHash(mapKeyValueOf(entry.key)))) << where;
  }
  EXPECT_EQ(walked, oracle.size()) << where;
}

TEST(KeyedHashTableTest, AgreesWithAnOracleThroughInsertionsAndRemovals) {
  struct Case {
    const char *name;
    int keySpace;    // keys drawn from [0, keySpace)
    int steps;
    int removeEvery; // every n-th step removes instead of inserting
  };
  const Case cases[] = {
      {"small table, mostly removals", 12, 400, 2},
      {"growth with few removals", 3000, 6000, 7},
      {"churn at a steady size", 64, 5000, 2},
  };
  for (const Case &c : cases) {
    Table table;
    std::map<int, std::int64_t> oracle;
    std::uint64_t state = 12345;
    for (int step = 0; step < c.steps; ++step) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const int n = static_cast<int>((state >> 33) % static_cast<std::uint64_t>(c.keySpace));
      if (step % c.removeEvery == 0) {
        const bool removed = table.erase(keyOf(n));
        EXPECT_EQ(removed, oracle.erase(n) == 1) << c.name << " step " << step;
        EXPECT_EQ(table.find(keyOf(n)), nullptr) << c.name << " step " << step;
      } else {
        auto [entry, inserted] = table.tryEmplace(keyOf(n), std::int64_t{step});
        EXPECT_EQ(inserted, oracle.count(n) == 0) << c.name << " step " << step;
        if (!inserted) entry->value = step;
        oracle[n] = step;
      }
      if (step % 97 == 0) expectMatches(table, oracle, std::string(c.name) + " step " + std::to_string(step));
    }
    expectMatches(table, oracle, std::string(c.name) + " at the end");
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(keyOf(1)), nullptr);
  }
}

// An entry is its three-word key and its value, nothing more.
TEST(KeyedHashTableTest, EntriesAreTheKeyAndTheValue) {
  EXPECT_EQ(sizeof(HashedKey), 3 * sizeof(void *));
  EXPECT_EQ(sizeof(KeyedHashTable<void *>::Entry), sizeof(HashedKey) + sizeof(void *));
  EXPECT_EQ(sizeof(Table::Entry), sizeof(HashedKey) + sizeof(std::int64_t));
}

TEST(KeyedHashTableTest, IteratesInInsertionOrderAndRemovalMovesTheLastEntry) {
  Table table;
  for (int n = 0; n < 6; ++n) table.tryEmplace(intKey(static_cast<std::uint64_t>(n) * 10), std::int64_t{n});
  const auto order = [&] {
    std::vector<std::int64_t> values;
    for (const Table::Entry &entry : table) values.push_back(entry.value);
    return values;
  };
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  // Lookups and replacing a value leave the order as it was.
  table.insertOrAssign(intKey(20), std::int64_t{22});
  EXPECT_NE(table.find(intKey(40)), nullptr);
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 1, 22, 3, 4, 5}));
  EXPECT_TRUE(table.erase(intKey(10)));
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 5, 22, 3, 4}));
  EXPECT_TRUE(table.erase(intKey(40)));
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 5, 22, 3}));
  EXPECT_FALSE(table.erase(intKey(40)));
  EXPECT_EQ(table.at(1).value, 5);
  EXPECT_EQ(table.find(intKey(50))->value, 5);
  table.tryEmplace(intKey(60), std::int64_t{6});
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 5, 22, 3, 6}));
}

TEST(KeyedHashTableTest, KeysWithEqualHashesStayApartUnlessEqual) {
  // Object keys hash to their word: equal words, different objects.
  const auto objectKey = [](void *object) {
    MapKeyValue key;
    key.kind = MapKeyKind::HashedObject;
    key.word1 = 77;
    key.object = object;
    return key;
  };
  void *one = Zolv_boxInt(1);
  void *two = Zolv_boxInt(2);
  void *otherOne = Zolv_boxInt(1);
  ASSERT_EQ(mapKeyValueHash(objectKey(one)), mapKeyValueHash(objectKey(two)));
  Table table;
  EXPECT_TRUE(table.tryEmplace(objectKey(one), std::int64_t{1}).second);
  EXPECT_TRUE(table.tryEmplace(objectKey(two), std::int64_t{2}).second);
  // Equal contents make one key.
  EXPECT_FALSE(table.tryEmplace(objectKey(otherOne), std::int64_t{3}).second);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.find(objectKey(two))->value, 2);
  EXPECT_TRUE(table.erase(objectKey(otherOne)));
  EXPECT_EQ(table.find(objectKey(one)), nullptr);
  EXPECT_EQ(table.find(objectKey(two))->value, 2);
}

TEST(KeyedHashTableTest, GrowsFromEightSlotsAndReservedRoomDoesNotGrow) {
  Table table;
  EXPECT_EQ(table.slotCount(), 8u);
  const Table::Entry *first = table.tryEmplace(intKey(0), std::int64_t{0}).first;
  for (int n = 1; n < 1000; ++n) table.tryEmplace(intKey(static_cast<std::uint64_t>(n)), std::int64_t{n});
  EXPECT_GE(table.slotCount(), 1000u);
  // Growing adds room and never moves an entry.
  EXPECT_EQ(table.find(intKey(0)), first);
  for (int n = 0; n < 1000; ++n) {
    const Table::Entry *entry = table.find(intKey(static_cast<std::uint64_t>(n)));
    ASSERT_NE(entry, nullptr) << n;
    EXPECT_EQ(&table.at(static_cast<std::uint64_t>(n)), entry) << n;
  }

  Table reserved;
  reserved.reserve(1000);
  const std::uint64_t slots = reserved.slotCount();
  EXPECT_GE(slots, 1000u);
  for (int n = 0; n < 1000; ++n) reserved.tryEmplace(intKey(static_cast<std::uint64_t>(n)), std::int64_t{n});
  EXPECT_EQ(reserved.slotCount(), slots);
  // Reserving less never shrinks.
  reserved.reserve(10);
  EXPECT_EQ(reserved.slotCount(), slots);
}

TEST(KeyedHashTableTest, ValuesHeldOnlyByTheTableSurviveACollection) {
  auto *table = new (Zolv_gcAlloc(sizeof(KeyedHashTable<void *>))) KeyedHashTable<void *>();
  Zolv_gcRegisterRootSlot(&table);
  for (int n = 0; n < 20000; ++n) table->tryEmplace(keyOf(n), Zolv_boxInt(100000 + n));
  for (int n = 0; n < 20000; n += 4) table->erase(keyOf(n));
  Zolv_gcCollect();
  // Fresh allocations would reuse the blocks of lost values.
  for (int n = 0; n < 20000; ++n) Zolv_boxInt(-1);
  for (int n = 0; n < 20000; ++n) {
    const KeyedHashTable<void *>::Entry *entry = table->find(keyOf(n));
    if (n % 4 == 0) {
      ASSERT_EQ(entry, nullptr) << n;
      continue;
    }
    ASSERT_NE(entry, nullptr) << n;
    ASSERT_EQ(Zolv_getField_i64(entry->value, "_value"), 100000 + n) << n;
  }
  table->clear();
  Zolv_gcUnregisterRootSlot(&table);
}

TEST(KeyedHashTableTest, RawKeysMatchTheirRecordsAsConversionWould) {
  void *boxed = Zolv_boxInt(5);
  const void *raws[] = {reinterpret_cast<void *>(5), reinterpret_cast<void *>(0x10000), newRuntimeString(std::string_view("5")),
                        newRuntimeString(std::string_view("ab")), newRuntimeString(std::string_view("abc")), newRuntimeString(std::string_view("")), boxed, nullptr};
  const MapKeyValue records[] = {intKey(5), intKey(0x10000), textKey("5"), textKey("ab"),
                                 textKey("abc"), textKey(""), toMapKeyValue(boxed), MapKeyValue()};
  for (const void *raw : raws) {
    for (const MapKeyValue &record : records) {
      // Objects and null are never matched here: they take the full conversion.
      const bool convertible = raw != nullptr && raw != boxed;
      const bool expected = convertible && mapKeyValueEqual(record, toMapKeyValue(raw));
      EXPECT_EQ(mapKeyValueMatchesRaw(record, raw), expected)
          << "kind " << static_cast<int>(record.kind) << " word " << record.word1 << " text '" << record.text << "'";
    }
  }
}

TEST(KeyedHashTableTest, RawKeysHashAsTheirRecords) {
  const void *raws[] = {reinterpret_cast<void *>(1), reinterpret_cast<void *>(5), reinterpret_cast<void *>(0x10000),
                        newRuntimeString(std::string_view("")), newRuntimeString(std::string_view("k1")),
                        newRuntimeString(std::string_view("a key text longer than inline storage"))};
  for (const void *raw : raws) {
    const MapKeyValue record = toMapKeyValue(raw);
    EXPECT_EQ(rawMapKeyHash(raw), mapKeyValueHash(record)) << "kind " << static_cast<int>(record.kind) << " word "
                                                           << record.word1 << " text '" << record.text << "'";
  }
}


MapKeyValue recordOf(MapKeyKind kind, std::uint64_t word1, std::uint64_t word2 = 0, std::uint64_t word3 = 0,
                     const std::string &text = "", void *object = nullptr) {
  MapKeyValue key;
  key.kind = kind;
  key.word1 = word1;
  key.word2 = word2;
  key.word3 = word3;
  key.text = text;
  key.object = object;
  return key;
}

// Key hashes as FNV-1a over the kind's four bytes and the first word's
// eight (then the other words and the text), combined; the expected values
// come from a python3 program that follows that definition byte by byte.
TEST(KeyedHashTableTest, KeysHashAsFnvOverTheirKindWordsAndText) {
  struct Case {
    const char *name;
    MapKeyValue key;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"Int 0", recordOf(MapKeyKind::Int, 0x0ULL), 0x9b630b2d4d068b9dULL},
      {"Int 5", recordOf(MapKeyKind::Int, 0x5ULL), 0xf65d2c7874d5047aULL},
      {"Int 0x10000", recordOf(MapKeyKind::Int, 0x10000ULL), 0xb48caf7e3f10d1c6ULL},
      {"Int 100000", recordOf(MapKeyKind::Int, 0x186a0ULL), 0x03aab460e22f2200ULL},
      {"Int -1", recordOf(MapKeyKind::Int, 0xffffffffffffffffULL), 0x77b029f3618fc515ULL},
      {"Long 2^40", recordOf(MapKeyKind::Long, 0x10000000000ULL), 0xdcb08bf25a222cf3ULL},
      {"Double 2.5", recordOf(MapKeyKind::Double, 0x4004000000000000ULL), 0x537a2f8d1883d837ULL},
      {"Boolean true", recordOf(MapKeyKind::Boolean, 0x1ULL), 0x332b312513e90df6ULL},
      {"Null", MapKeyValue(), 0xee83190c9f932be2ULL},
      {"String empty", recordOf(MapKeyKind::String, 0, 0, 0, ""), 0xb3b68399402f4defULL},
      {"String k1", recordOf(MapKeyKind::String, 0, 0, 0, "k1"), 0xf77bf5fa1fef734bULL},
      {"String e-acute", recordOf(MapKeyKind::String, 0, 0, 0, "\xc3\xa9"), 0xf547fdfa1d354a8bULL},
      {"TimeZone CET +60", recordOf(MapKeyKind::TimeZone, 0, 0, 60, "CET"), 0x403e5bcac241ccdfULL},
      {"DateTime 1000 5 +60 CET", recordOf(MapKeyKind::DateTime, 1000, 5, 60, "CET"), 0xa4770c64c843adb2ULL},
      {"DateTime -5 0 -120", recordOf(MapKeyKind::DateTime, static_cast<std::uint64_t>(-5), 0, static_cast<std::uint64_t>(-120), ""),
       0xb1b7bb3ed9958f8fULL},
  };
  for (const Case &c : cases) EXPECT_EQ(mapKeyValueHash(c.key), c.hash) << c.name;
  // The raw forms hash as their records.
  EXPECT_EQ(rawMapKeyHash(reinterpret_cast<void *>(5)), 0xf65d2c7874d5047aULL);
  EXPECT_EQ(rawMapKeyHash(reinterpret_cast<void *>(0x10000)), 0xb48caf7e3f10d1c6ULL);
  std::uint64_t length = 0;
  EXPECT_EQ(rawMapKeyHash(newRuntimeString(std::string_view("k1")), length), 0xf77bf5fa1fef734bULL);
  EXPECT_EQ(length, 2u);
}

// Every kind of key, and keys that differ from a neighbour in one field
// only: an entry's compact key gives back its record, equals exactly the
// records the record equals, and keeps apart those it does not.
TEST(KeyedHashTableTest, CompactKeysStandForTheirRecordsOfEveryKind) {
  const std::string longText(300, 'x');
  void *one = Zolv_boxInt(1);
  void *otherOne = Zolv_boxInt(1);
  void *two = Zolv_boxInt(2);
  const MapKeyValue records[] = {
      MapKeyValue(),
      recordOf(MapKeyKind::Boolean, 1),
      recordOf(MapKeyKind::SByte, static_cast<std::uint64_t>(-1)),
      recordOf(MapKeyKind::Int, 7),
      recordOf(MapKeyKind::Long, 7),
      recordOf(MapKeyKind::ULong, std::numeric_limits<std::uint64_t>::max()),
      recordOf(MapKeyKind::Float, 0x7FC00000u),
      recordOf(MapKeyKind::Double, 0),
      recordOf(MapKeyKind::Double, 0x7FF8000000000000ULL),
      recordOf(MapKeyKind::Char, 0x1F600),
      recordOf(MapKeyKind::String, 0, 0, 0, ""),
      recordOf(MapKeyKind::String, 0, 0, 0, "ab"),
      recordOf(MapKeyKind::String, 0, 0, 0, "abc"),
      recordOf(MapKeyKind::String, 0, 0, 0, "abd"),
      recordOf(MapKeyKind::String, 0, 0, 0, "\xc3\xa9t\xc3\xa9"),
      recordOf(MapKeyKind::String, 0, 0, 0, longText),
      recordOf(MapKeyKind::String, 0, 0, 0, std::string("a\0b", 3)),
      recordOf(MapKeyKind::TimeZone, 0, 0, 60, "Europe/Paris"),
      recordOf(MapKeyKind::TimeZone, 0, 0, 120, "Europe/Paris"),
      recordOf(MapKeyKind::TimeZone, 0, 0, 60, "CET"),
      recordOf(MapKeyKind::DateTime, 1000, 5, 60, "CET"),
      recordOf(MapKeyKind::DateTime, 1000, 6, 60, "CET"),
      recordOf(MapKeyKind::DateTime, 1000, 5, 0, "CET"),
      recordOf(MapKeyKind::DateTime, 1000, 5, 60, ""),
      recordOf(MapKeyKind::DateTime, 1001, 5, 60, "CET"),
      recordOf(MapKeyKind::HashedObject, 77, 0, 0, "", one),
      recordOf(MapKeyKind::HashedObject, 77, 0, 0, "", two),
      recordOf(MapKeyKind::HashedObject, 78, 0, 0, "", one),
      recordOf(MapKeyKind::IdentityObject, reinterpret_cast<std::uintptr_t>(one)),
  };
  for (const MapKeyValue &record : records) {
    const HashedKey key = hashedKeyOf(record, nullptr);
    const std::string name = std::to_string(static_cast<int>(record.kind)) + " " + std::to_string(record.word1) +
                             " '" + record.text.substr(0, 10) + "' " + std::to_string(record.word3);
    EXPECT_EQ(key.kind(), record.kind) << name;
    EXPECT_TRUE(mapKeyValueEqual(mapKeyValueOf(key), record)) << name;
    EXPECT_EQ(mapKeyValueOf(key).text, record.text) << name;
    EXPECT_EQ(mapKeyValueHash(mapKeyValueOf(key)), mapKeyValueHash(record)) << name;
    for (const MapKeyValue &other : records)
      EXPECT_EQ(hashedKeyEqual(key, other), mapKeyValueEqual(record, other))
          << name << " against kind " << static_cast<int>(other.kind) << " '" << other.text.substr(0, 10) << "'";
  }
  // A hashed object key equal by contents in another box.
  const HashedKey boxed = hashedKeyOf(recordOf(MapKeyKind::HashedObject, 77, 0, 0, "", one), nullptr);
  EXPECT_TRUE(hashedKeyEqual(boxed, recordOf(MapKeyKind::HashedObject, 77, 0, 0, "", otherOne)));
}

// A text key refers to the runtime string it was converted from when that
// string is a collector block of its own, and copies any other text; texts
// match by their bytes whatever block holds them, never past the end of the
// text they are compared with.
TEST(KeyedHashTableTest, TextKeysReferToTheirStringOrACopyAndMatchByBytes) {
  char *runtime = newRuntimeString(std::string_view("key one"));
  const HashedKey kept = hashedKeyOf(toMapKeyValue(runtime), runtime);
  EXPECT_EQ(kept.ref, runtime);
  EXPECT_EQ(kept.length(), 7u);

  // A text inside another block, and one outside the collected heap: copied.
  char *block = static_cast<char *>(Zolv_gcAllocAtomic(32));
  std::strcpy(block, "--key one");
  const HashedKey interior = hashedKeyOf(toMapKeyValue(block + 2), block + 2);
  EXPECT_NE(interior.ref, block + 2);
  char outside[] = "key one";
  const HashedKey copied = hashedKeyOf(toMapKeyValue(outside), outside);
  EXPECT_NE(copied.ref, static_cast<const void *>(outside));
  outside[0] = 'K';
  EXPECT_TRUE(hashedKeyMatchesRaw(copied, runtime));
  // A source whose bytes are not the record's is not taken either.
  const HashedKey other = hashedKeyOf(toMapKeyValue(runtime), newRuntimeString(std::string_view("key two")));
  EXPECT_STREQ(static_cast<const char *>(other.ref), "key one");

  struct Case {
    const char *stored;
    const char *probe;
    bool equal;
  };
  const Case cases[] = {
      {"key one", "key one", true}, {"", "", true},         {"ab", "abc", false}, {"abc", "ab", false},
      {"abc", "abd", false},        {"", "a", false},       {"a", "", false},     {"\xc3\xa9", "\xc3\xa9", true},
      // Around the longest text a key holds in its word (7 bytes).
      {"abcdefg", "abcdefg", true}, {"abcdefg", "abcdefh", false}, {"abcdef", "abcdefg", false},
      {"abcdefg", "abcdef", false}, {"abcdefg", "abcdefgh", false}, {"abcdefgh", "abcdefg", false},
      {"abcdefgh", "abcdefgh", true}, {"abcdefgh", "abcdefgi", false}, {"\xff\xfe\xfd\xfc\xfb\xfa\xf9", "\xff\xfe\xfd\xfc\xfb\xfa\xf9", true},
      {"\xff\xfe\xfd\xfc\xfb\xfa\xf9", "\xff\xfe\xfd\xfc\xfb\xfa\xf8", false}, {"\x80", "\x81", false},
  };
  const std::string longText(5000, 'q');
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({longText.c_str(), longText.c_str(), true});
  const std::string longer = longText + "q";
  all.push_back({longText.c_str(), longer.c_str(), false});
  for (const Case &c : all) {
    char *storedText = newRuntimeString(std::string_view(c.stored));
    char *probeText = newRuntimeString(std::string_view(c.probe));
    ASSERT_NE(storedText, probeText);
    const std::string name = std::string(c.stored).substr(0, 8) + " / " + std::string(c.probe).substr(0, 8);
    std::uint64_t probeLength = 0;
    rawMapKeyHash(probeText, probeLength);
    EXPECT_EQ(probeLength, std::strlen(c.probe)) << name;
    for (const HashedKey &key : {hashedKeyOf(toMapKeyValue(storedText), storedText),
                                 rawHashedKey(storedText, std::strlen(c.stored)),
                                 hashedKeyOf(toMapKeyValue(storedText), nullptr)}) {
      EXPECT_EQ(hashedKeyMatchesRaw(key, probeText), c.equal) << name;
      EXPECT_EQ(hashedKeyMatchesRaw(key, probeText, probeLength), c.equal) << name;
      EXPECT_EQ(hashedKeyEqual(key, toMapKeyValue(probeText)), c.equal) << name;
      // The same block always matches itself.
      EXPECT_TRUE(hashedKeyMatchesRaw(key, storedText)) << name;
    }
  }
  // Raw small words are Int keys, never texts.
  EXPECT_TRUE(hashedKeyMatchesRaw(rawHashedKey(reinterpret_cast<void *>(5), 0), reinterpret_cast<void *>(5)));
  EXPECT_FALSE(hashedKeyMatchesRaw(rawHashedKey(reinterpret_cast<void *>(5), 0), reinterpret_cast<void *>(6)));
  EXPECT_FALSE(hashedKeyMatchesRaw(kept, reinterpret_cast<void *>(5)));
  EXPECT_FALSE(hashedKeyMatchesRaw(kept, nullptr));
}

// Key texts made in a frame of their own, each watched, in a table: only the
// table refers to them (a text inside a larger block is held by its block).
[[gnu::noinline]] void fillWithWatchedTexts(KeyedHashTable<void *> &table, testing::ReclaimCounter &counter,
                                            int count) {
  for (int n = 0; n < count; ++n) {
    const std::string bytes = "watched key " + std::to_string(n);
    // Not pinned as a recent allocation: only the table refers to it.
    char *text = gcDuplicateBytes(bytes.c_str(), bytes.size());
    counter.attach(text);
    table.tryEmplace(toMapKeyValue(text), nullptr, text);
  }
  // Interior texts: the table must copy them, or they are lost with their block.
  for (int n = 0; n < count; ++n) {
    const std::string bytes = "::inner key " + std::to_string(n);
    char *block = static_cast<char *>(Zolv_gcAllocAtomic(bytes.size() + 1));
    std::memcpy(block, bytes.c_str(), bytes.size() + 1);
    table.tryEmplace(toMapKeyValue(block + 2), nullptr, block + 2);
  }
}

// Every key of the watched table is found, and reads back its text.
[[gnu::noinline]] void expectWatchedKeys(KeyedHashTable<void *> &table, int count) {
  ASSERT_EQ(table.size(), 2u * static_cast<std::uint64_t>(count));
  for (int n = 0; n < count; ++n) {
    const std::string outer = "watched key " + std::to_string(n);
    const std::string inner = "inner key " + std::to_string(n);
    ASSERT_NE(table.find(textKey(outer)), nullptr) << outer;
    ASSERT_NE(table.find(textKey(inner)), nullptr) << inner;
    EXPECT_EQ(mapKeyValueOf(table.at(static_cast<std::uint64_t>(n)).key).text, outer);
    EXPECT_EQ(mapKeyValueOf(table.at(static_cast<std::uint64_t>(count + n)).key).text, inner);
  }
  // Only a pointer to the start of a block keeps it alive: every key text is
  // referred to by one.
  for (const auto &entry : table) EXPECT_GT(gcBlockCapacity(entry.key.ref), entry.key.length());
}

// The table keeps the texts of its keys alive through collections; once the
// table is gone, so are they: nothing but the entries held them. The table is
// filled and read on threads of their own, so that no thread the collector
// scans keeps an address of it.
TEST(KeyedHashTableTest, KeyTextsLiveExactlyAsLongAsTheirTable) {
  constexpr int kKeys = 200;
  testing::ReclaimCounter counter;
  // Only a root slot refers to the table.
  static KeyedHashTable<void *> *table = nullptr;
  Zolv_gcRegisterRootSlot(&table);
  testing::onThreadOfItsOwn([&] {
    table = new (Zolv_gcAlloc(sizeof(KeyedHashTable<void *>))) KeyedHashTable<void *>();
    fillWithWatchedTexts(*table, counter, kKeys);
  });
  testing::collectAndFinalize();
  EXPECT_EQ(counter.reclaimed(), 0);
  // Blocks freed by mistake would be reused by texts of their sizes.
  for (int round = 0; round < 4; ++round)
    for (int n = 0; n < kKeys; ++n)
      for (const char *prefix : {"watched key ", "::inner key "}) {
        const std::string filler(std::string(prefix).size() + std::to_string(n).size(), 'z');
        gcDuplicateBytes(filler.c_str(), filler.size());
      }
  testing::onThreadOfItsOwn([&] { expectWatchedKeys(*table, kKeys); });
  table = nullptr;
  Zolv_gcUnregisterRootSlot(&table);
  testing::collectAndFinalize();
  // The one block that the collector's own data may name can be an entry
  // segment, which keeps the texts of its entries (up to 80 of the 200 here),
  // so more than half must be reclaimed, not every one. A table that kept its
  // texts by any other means keeps them all.
  EXPECT_GT(counter.reclaimed(), kKeys / 2);
  EXPECT_LE(counter.reclaimed(), kKeys);
}

} // namespace
} // namespace zolv::runtime
