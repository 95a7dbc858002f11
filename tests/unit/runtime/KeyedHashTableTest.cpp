// The hash table of hashed maps and sets: lookups against a std::map oracle
// through long runs of insertions and removals (the index wraps around and
// shifts back), iteration order after removals, keys whose full hashes
// collide, growth and reserved room, and entries that live only in the
// table across a collection.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/KeyedHashTable.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace zolv::runtime {
namespace {

// Builds the record by hand instead of through toMapKeyValue, so the raw-key tests further down
// have something independent to compare the conversion with.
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
  // Multiples of 3 become texts, short when even and long when odd; other numbers stay Int keys.
  // So 4 gives Int 4, 6 gives "k6" and 9 gives the long text ending in 9. Different n give
  // different keys, which lets the oracle be keyed by plain n.
  if (n % 3 != 0) return intKey(static_cast<std::uint64_t>(n));
  return textKey(n % 2 == 0 ? "k" + std::to_string(n) : "a key text longer than inline storage " + std::to_string(n));
}

using Table = KeyedHashTable<std::int64_t>;

// Every oracle key is found with its value, the count agrees, and the
// entries are exactly the oracle's.
void expectMatches(Table &table, const std::map<int, std::int64_t> &oracle, const std::string &where) {
  // A failed ASSERT leaves this helper, not the calling test, which then carries on with its next
  // step.
  ASSERT_EQ(table.size(), oracle.size()) << where;
  for (const auto &[n, value] : oracle) {
    const Table::Entry *entry = table.find(keyOf(n));
    ASSERT_NE(entry, nullptr) << where << ": key " << n;
    EXPECT_EQ(entry->value, value) << where << ": key " << n;
  }
  // The lookups above show that no oracle key is missing; the walk shows that iteration yields no
  // extra or repeated entry. The hash stored in an entry must also still be the hash of its key,
  // even after entries have moved.
  std::uint64_t walked = 0;
  for (const Table::Entry &entry : table) {
    ++walked;
    EXPECT_EQ(entry.hash, mapKeyValueHash(entry.key)) << where;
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
    // A fixed seed gives the same key sequence on every run, so a step number in a failure message
    // can be reproduced.
    std::uint64_t state = 12345;
    for (int step = 0; step < c.steps; ++step) {
      // Unsigned arithmetic wraps modulo 2^64, as this generator needs. Its low bits repeat after
      // short periods, so the high 31 are used, and the remainder by keySpace then fits an int.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const int n = static_cast<int>((state >> 33) % static_cast<std::uint64_t>(c.keySpace));
      // Step 0 satisfies this for any removeEvery, so each case begins by erasing from an empty
      // table.
      if (step % c.removeEvery == 0) {
        const bool removed = table.erase(keyOf(n));
        // The oracle's own removal happens inside this check; without it the two would drift
        // apart.
        EXPECT_EQ(removed, oracle.erase(n) == 1) << c.name << " step " << step;
        EXPECT_EQ(table.find(keyOf(n)), nullptr) << c.name << " step " << step;
      } else {
        auto [entry, inserted] = table.tryEmplace(keyOf(n), std::int64_t{step});
        // Must come before the oracle is written below, since after that the count would be 1 for
        // a new key too.
        EXPECT_EQ(inserted, oracle.count(n) == 0) << c.name << " step " << step;
        // When the key was already there, the returned entry is the existing one, and writing
        // through it brings the table to the value the oracle gets.
        if (!inserted) entry->value = step;
        oracle[n] = step;
      }
      // The full comparison walks everything, so it runs on a sample of steps. As 97 is odd, the
      // samples fall on both kinds of step when every second one removes: 97 inserts, 194 removes.
      if (step % 97 == 0) expectMatches(table, oracle, std::string(c.name) + " step " + std::to_string(step));
    }
    expectMatches(table, oracle, std::string(c.name) + " at the end");
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(keyOf(1)), nullptr);
  }
}

TEST(KeyedHashTableTest, IteratesInInsertionOrderAndRemovalMovesTheLastEntry) {
  Table table;
  // Keys are ten times the value, so a mix-up of key, value and position shows in the results.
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
  // Key 10 was at position 1; the last entry, value 5, fills the hole instead of the later ones
  // shifting down.
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 5, 22, 3, 4}));
  EXPECT_TRUE(table.erase(intKey(40)));
  // Key 40 is now the last entry itself, so it is dropped and nothing moves.
  EXPECT_EQ(order(), (std::vector<std::int64_t>{0, 5, 22, 3}));
  EXPECT_FALSE(table.erase(intKey(40)));
  // The moved entry must be reachable both by its new position and by its key, so the index has to
  // follow the move.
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
  // Confirms that the keys really collide; otherwise the rest would pass without testing
  // collisions.
  ASSERT_EQ(mapKeyValueHash(objectKey(one)), mapKeyValueHash(objectKey(two)));
  Table table;
  EXPECT_TRUE(table.tryEmplace(objectKey(one), std::int64_t{1}).second);
  EXPECT_TRUE(table.tryEmplace(objectKey(two), std::int64_t{2}).second);
  // Equal contents make one key.
  EXPECT_FALSE(table.tryEmplace(objectKey(otherOne), std::int64_t{3}).second);
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.find(objectKey(two))->value, 2);
  // Erasing through an equal but different object removes the entry stored under the first one.
  // Key two, with the same hash, must still be found afterwards.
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
    // Keys went in as 0, 1, 2 and so on with no removals, so key n sits at position n.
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
  // The table itself lies in collected memory, and this slot is the registered path to it and,
  // through its entries, to the boxed values.
  Zolv_gcRegisterRootSlot(&table);
  for (int n = 0; n < 20000; ++n) table->tryEmplace(keyOf(n), Zolv_boxInt(100000 + n));
  // Drops 5000 of the 20000 entries, so many survivors are checked after being moved into holes.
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
    // A block reused by the boxes made above would read -1 here instead of 100000 + n.
    ASSERT_EQ(Zolv_getField_i64(entry->value, "_value"), 100000 + n) << n;
  }
  table->clear();
  // The slot is the address of a local variable, which the collector must not read once this
  // function has returned.
  Zolv_gcUnregisterRootSlot(&table);
}

TEST(KeyedHashTableTest, RawKeysMatchTheirRecordsAsConversionWould) {
  void *boxed = Zolv_boxInt(5);
  // Small integers travel in the pointer itself, beside real string objects. "5" against the
  // integer 5 and "ab" against "abc" are the near misses.
  const void *raws[] = {reinterpret_cast<void *>(5), reinterpret_cast<void *>(0x10000), newRuntimeString(std::string_view("5")),
                        newRuntimeString(std::string_view("ab")), newRuntimeString(std::string_view("abc")), newRuntimeString(std::string_view("")), boxed, nullptr};
  const MapKeyValue records[] = {intKey(5), intKey(0x10000), textKey("5"), textKey("ab"),
                                 textKey("abc"), textKey(""), toMapKeyValue(boxed), MapKeyValue()};
  for (const void *raw : raws) {
    for (const MapKeyValue &record : records) {
      // Objects and null are never matched here: they take the full conversion.
      const bool convertible = raw != nullptr && raw != boxed;
      // The test on convertible comes first, so null and the box are not converted here. The box
      // is expected not to match even the record made from it.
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
    // Entries are stored under the record's hash, so a lookup that hashed the raw key differently
    // would miss them. The texts cover empty, short and longer than inline storage.
    EXPECT_EQ(rawMapKeyHash(raw), mapKeyValueHash(record)) << "kind " << static_cast<int>(record.kind) << " word "
                                                           << record.word1 << " text '" << record.text << "'";
  }
}

} // namespace
} // namespace zolv::runtime
