// The hash table of hashed maps and sets: entries keyed by MapKeyValue,
// packed back to back in one array, found through an open-addressed index.
//
// Entries: one scanned collected block holding (key record, value, hash) in
// the table's iteration order: insertion order until a removal, which moves
// the last entry into the freed place. Index: one pointer-free collected
// block of slots; a slot holds the entry's position plus one and the top 32
// bits of the key's mixed hash, so a probe compares the tag before it reads
// an entry, and a removal shifts later slots back instead of leaving marks.
// Linear probing; the index is a power of two of at least 8 slots, at most
// three quarters full, doubled when an insertion would pass that.
//
// Blocks dropped by growth are left to the collector, never freed here: a
// native that runs script code while it walks the entries (an `operator==`
// of a key or a value) may see the table grow under it and still reads
// memory that stays valid. A probe that ran script code checks whether the
// table changed meanwhile and starts again.
//
// The table remembers the entry it last found or inserted: a read, then a
// write of the same key (`m[k] = m[k] + 1`) probes once. The memory is a
// hint that callers check against the key they hold (recentEntry).
//
// Not thread-safe: the owning storage's lock (when it has one) guards it;
// only the hint is written by lookups, as a relaxed atomic word.
// The key texts that do not fit a record live on the ordinary heap and are
// released by erase and clear (the storage's finaliser calls clear).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/MapKeyValue.h"

namespace zolv::runtime {

template <class Value> class KeyedHashTable {
public:
  struct Entry {
    MapKeyValue key;
    Value value;
    std::uint64_t hash;
  };

  KeyedHashTable() = default;
  KeyedHashTable(const KeyedHashTable &) = delete;
  KeyedHashTable &operator=(const KeyedHashTable &) = delete;

  std::uint64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Index slots; 8 before the first insertion.
  std::uint64_t slotCount() const { return slotCount_ == 0 ? kMinimumSlots : slotCount_; }

  Entry *begin() { return entries_; }
  Entry *end() { return entries_ + count_; }
  const Entry *begin() const { return entries_; }
  const Entry *end() const { return entries_ + count_; }
  // The entry at a position of the iteration order (below size()).
  Entry &at(std::uint64_t position) { return entries_[position]; }
  // The entry last found or inserted, if it is still in the table (it may
  // have moved there from another place: callers compare its key).
  Entry *recentEntry() const {
    const std::uint64_t position = recent_.load(std::memory_order_relaxed);
    return position != 0 && position <= count_ ? &entries_[position - 1] : nullptr;
  }

  Entry *find(const MapKeyValue &key) {
    std::uint64_t slot = 0;
    return locate(key, mapKeyValueHash(key), slot);
  }
  const Entry *find(const MapKeyValue &key) const {
    std::uint64_t slot = 0;
    return locate(key, mapKeyValueHash(key), slot);
  }
  bool contains(const MapKeyValue &key) const { return find(key) != nullptr; }

  // The entry of an equal key, else a new entry holding a copy of the key
  // and the value; the flag tells whether it is new.
  template <class Key> std::pair<Entry *, bool> tryEmplace(Key &&key, Value value) {
    const std::uint64_t hash = mapKeyValueHash(key);
    std::uint64_t slot = 0;
    if (Entry *existing = locate(key, hash, slot)) return {existing, false};
    return {insertNew(std::forward<Key>(key), std::move(value), hash), true};
  }

  template <class Key> void insertOrAssign(Key &&key, Value value) {
    auto [entry, inserted] = tryEmplace(std::forward<Key>(key), value);
    if (!inserted) entry->value = std::move(value);
  }

  // Removes the entry of an equal key; false when there is none.
  bool erase(const MapKeyValue &key) {
    const std::uint64_t hash = mapKeyValueHash(key);
    std::uint64_t slot = 0;
    Entry *entry = locate(key, hash, slot);
    if (entry == nullptr) return false;
    const std::uint64_t position = static_cast<std::uint64_t>(entry - entries_);
    vacateSlot(slot);
    const std::uint64_t last = count_ - 1;
    if (position != last) {
      entries_[position].key = std::move(entries_[last].key);
      entries_[position].value = std::move(entries_[last].value);
      entries_[position].hash = entries_[last].hash;
      slots_[slotOfPosition(last, entries_[position].hash)].position = static_cast<std::uint32_t>(position + 1);
    }
    entries_[last].~Entry();
    count_ = last;
    ++changes_;
    return true;
  }

  // Drops every entry and both blocks.
  void clear() {
    for (std::uint64_t i = 0; i < count_; ++i) entries_[i].~Entry();
    entries_ = nullptr;
    slots_ = nullptr;
    count_ = 0;
    entryCapacity_ = 0;
    slotCount_ = 0;
    slotBits_ = 0;
    ++changes_;
  }

  // Room for `wanted` entries without growing; never shrinks.
  void reserve(std::uint64_t wanted) {
    if (wanted > kMaximumEntries) throw std::length_error("hash table too large");
    if (wanted > entryCapacity_) resizeEntries(wanted);
    std::uint64_t slots = slotCount_ == 0 ? kMinimumSlots : slotCount_;
    while (wanted * 4 > slots * 3) slots *= 2;
    if (slots != slotCount_) rebuildIndex(slots);
  }

private:
  struct Slot {
    std::uint32_t position; // entry position + 1; 0 marks a free slot
    std::uint32_t tag;      // top 32 bits of the mixed hash
  };
  static constexpr std::uint64_t kMinimumSlots = 8;
  // Three quarters of 2^32 slots, so positions and slot numbers fit 32 bits.
  static constexpr std::uint64_t kMaximumEntries = 0xC0000000ull;

  static std::uint64_t mixed(std::uint64_t hash) { return hash * 0x9E3779B97F4A7C15ull; }
  static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(mixed(hash) >> 32); }
  std::uint64_t homeOf(std::uint32_t tag) const { return static_cast<std::uint64_t>(tag) >> (32 - slotBits_); }
  std::uint64_t mask() const { return slotCount_ - 1; }

  // The entry of an equal key and its slot, or null. Key equality of object
  // keys may run script code; when that changed the table, look again.
  Entry *locate(const MapKeyValue &key, std::uint64_t hash, std::uint64_t &slotOut) const {
    if (count_ == 0) return nullptr;
    const std::uint32_t tag = tagOf(hash);
    const bool runsScript = key.kind == MapKeyKind::HashedObject;
    for (;;) {
      const std::uint64_t changesBefore = changes_;
      bool changed = false;
      for (std::uint64_t slot = homeOf(tag);; slot = (slot + 1) & mask()) {
        const Slot current = slots_[slot];
        if (current.position == 0) break;
        if (current.tag != tag) continue;
        Entry &entry = entries_[current.position - 1];
        if (entry.hash != hash) continue;
        const bool equal = mapKeyValueEqual(entry.key, key);
        if (runsScript && changes_ != changesBefore) {
          changed = true;
          break;
        }
        if (equal) {
          slotOut = slot;
          recent_.store(current.position, std::memory_order_relaxed);
          return &entry;
        }
      }
      if (!changed || count_ == 0) return nullptr;
    }
  }

  template <class Key> Entry *insertNew(Key &&key, Value value, std::uint64_t hash) {
    if (count_ >= kMaximumEntries) throw std::length_error("hash table too large");
    const std::uint64_t wanted = count_ + 1;
    if (wanted > entryCapacity_) resizeEntries(entryCapacity_ == 0 ? 4 : entryCapacity_ * 2);
    if (slotCount_ == 0 || wanted * 4 > slotCount_ * 3)
      rebuildIndex(slotCount_ == 0 ? kMinimumSlots : slotCount_ * 2);
    Entry *entry = new (&entries_[count_]) Entry{MapKeyValue(std::forward<Key>(key)), std::move(value), hash};
    placeSlot(count_, hash);
    ++count_;
    recent_.store(static_cast<std::uint32_t>(count_), std::memory_order_relaxed);
    ++changes_;
    return entry;
  }

  void placeSlot(std::uint64_t position, std::uint64_t hash) {
    const std::uint32_t tag = tagOf(hash);
    std::uint64_t slot = homeOf(tag);
    while (slots_[slot].position != 0) slot = (slot + 1) & mask();
    slots_[slot] = Slot{static_cast<std::uint32_t>(position + 1), tag};
  }

  // The slot that names an entry position.
  std::uint64_t slotOfPosition(std::uint64_t position, std::uint64_t hash) const {
    std::uint64_t slot = homeOf(tagOf(hash));
    while (slots_[slot].position != position + 1) slot = (slot + 1) & mask();
    return slot;
  }

  // Frees a slot and moves back the later slots of its run that may move.
  void vacateSlot(std::uint64_t hole) {
    std::uint64_t next = (hole + 1) & mask();
    while (slots_[next].position != 0) {
      const std::uint64_t home = homeOf(slots_[next].tag);
      // The slot may fill the hole when its home is not in (hole, next].
      const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
      if (!stays) {
        slots_[hole] = slots_[next];
        hole = next;
      }
      next = (next + 1) & mask();
    }
    slots_[hole] = Slot{0, 0};
  }

  void resizeEntries(std::uint64_t capacity) {
    if (capacity > kMaximumEntries) capacity = kMaximumEntries;
    auto *grown = static_cast<Entry *>(Zolv_gcAlloc(capacity * sizeof(Entry)));
    if (grown == nullptr) throw std::bad_alloc();
    for (std::uint64_t i = 0; i < count_; ++i) {
      new (&grown[i]) Entry{std::move(entries_[i].key), std::move(entries_[i].value), entries_[i].hash};
      entries_[i].~Entry();
    }
    entries_ = grown;
    entryCapacity_ = capacity;
    ++changes_;
  }

  void rebuildIndex(std::uint64_t slots) {
    auto *index = static_cast<Slot *>(Zolv_gcAllocAtomic(slots * sizeof(Slot)));
    if (index == nullptr) throw std::bad_alloc();
    std::memset(static_cast<void *>(index), 0, slots * sizeof(Slot));
    slots_ = index;
    slotCount_ = slots;
    slotBits_ = 0;
    while ((std::uint64_t{1} << slotBits_) < slots) ++slotBits_;
    for (std::uint64_t i = 0; i < count_; ++i) placeSlot(i, entries_[i].hash);
    ++changes_;
  }

  Entry *entries_ = nullptr;
  Slot *slots_ = nullptr;
  std::uint64_t count_ = 0;
  std::uint64_t entryCapacity_ = 0;
  std::uint64_t slotCount_ = 0;
  std::uint32_t slotBits_ = 0;
  std::uint64_t changes_ = 0;
  mutable std::atomic<std::uint32_t> recent_{0}; // position + 1 of the entry last found or inserted
};

} // namespace zolv::runtime
