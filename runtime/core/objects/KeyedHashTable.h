// The hash table of hashed maps and sets: entries keyed by HashedKey (the
// compact form of a MapKeyValue), packed back to back in segments, found
// through an open-addressed index. Lookups take key records; an insertion
// turns its record into the entry's HashedKey.
//
// Entries: (key, value) in the table's iteration order:
// insertion order until a removal, which moves the last entry into the freed
// place. They live in collected segments of 8, 16, 32, ... entries (segment
// k holds positions 8 * (2^k - 1) onwards), added as the table grows, so
// growing never moves an entry. A segment is a prefix-scanned block
// (gcAllocPrefixScanned; the small ones a plain cleared block with the same
// header): the collector scans it up to the highest place ever filled, so a
// large segment is neither cleared when it is made nor scanned past its
// entries. A removal leaves that mark where it is: a native still holding
// the removed entry reads what it held, and that stays alive.
// Index: one pointer-free collected block of slots; a slot holds the
// entry's position plus one and the top 32 bits of the key's mixed hash, so
// a probe compares the tag before it reads an entry, and a removal shifts
// later slots back instead of leaving marks.
// The entry's key keeps the same tag, all the index needs to place it again.
// Linear probing; the index is a power of two of at least 8 slots, at most
// three quarters full, doubled when an insertion would pass that.
//
// Blocks are left to the collector, never freed here: a native that runs
// script code while it walks the entries (an `operator==` of a key or a
// value) may see the table change under it and still reads memory that
// stays valid. A probe that ran script code checks whether the table changed
// meanwhile and starts again.
//
// The table remembers the entry it last found or inserted: a read, then a
// write of the same key (`m[k] = m[k] + 1`) probes once. The memory is a
// hint that callers check against the key they hold (recentEntry).
//
// Not thread-safe: the owning storage's lock (when it has one) guards it;
// only the hint is written by lookups, as a relaxed atomic word.
// An entry owns nothing outside collected memory: a table needs no
// finaliser.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/MapKeyValue.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace zolv::runtime {

template <class Value> class KeyedHashTable {
public:
  struct Entry {
    HashedKey key;
    Value value;
  };
  // The tag an entry's key holds for a key of this hash.
  static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(mixed(hash) >> 32); }

  KeyedHashTable() = default;
  KeyedHashTable(const KeyedHashTable &) = delete;
  KeyedHashTable &operator=(const KeyedHashTable &) = delete;

  std::uint64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Index slots; 8 before the first insertion.
  std::uint64_t slotCount() const { return slotCount_ == 0 ? kMinimumSlots : slotCount_; }

  // Walks the entries in iteration order by position.
  template <class Table, class Element> class Walker {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = Element *;
    using reference = Element &;
    Walker(Table *table, std::uint64_t position) : table_(table), position_(position) {}
    Element &operator*() const { return table_->entryAt(position_); }
    Element *operator->() const { return &table_->entryAt(position_); }
    Walker &operator++() {
      ++position_;
      return *this;
    }
    bool operator==(const Walker &other) const { return position_ == other.position_; }
    bool operator!=(const Walker &other) const { return position_ != other.position_; }

  private:
    Table *table_;
    std::uint64_t position_;
  };
  using iterator = Walker<KeyedHashTable, Entry>;
  using const_iterator = Walker<const KeyedHashTable, const Entry>;

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, count_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, count_); }
  // The entry at a position of the iteration order (below size()).
  Entry &at(std::uint64_t position) { return entryAt(position); }
  // The entry last found or inserted, if it is still in the table (it may
  // have moved there from another place: callers compare its key).
  Entry *recentEntry() const {
    const std::uint64_t position = recent_.load(std::memory_order_relaxed);
    return position != 0 && position <= count_ ? &entryAt(position - 1) : nullptr;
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
  // Starts loading the index slot where a key of this hash is looked for
  // first: a caller that knows several keys ahead asks for all their slots
  // before it probes, so their cache misses overlap. Only a hint.
  void prefetch(std::uint64_t hash) const {
    if (slots_ != nullptr) __builtin_prefetch(&slots_[homeOf(tagOf(hash))]);
  }

  // The entry of an equal key, else a new entry holding the key and the
  // value; the flag tells whether it is new. `source` is the runtime value
  // the key record was converted from, if any (hashedKeyOf).
  std::pair<Entry *, bool> tryEmplace(const MapKeyValue &key, Value value, const void *source = nullptr) {
    return tryEmplaceHashed(key, mapKeyValueHash(key), std::move(value), source);
  }
  // The same with the key's hash (mapKeyValueHash) already known.
  std::pair<Entry *, bool> tryEmplaceHashed(const MapKeyValue &key, std::uint64_t hash, Value value,
                                            const void *source = nullptr) {
    std::uint64_t slot = 0;
    if (Entry *existing = locate(key, hash, slot)) return {existing, false};
    return {insertNew(hashedKeyOf(key, source), std::move(value), hash), true};
  }

  void insertOrAssign(const MapKeyValue &key, Value value) {
    auto [entry, inserted] = tryEmplace(key, value);
    if (!inserted) entry->value = std::move(value);
  }

  // The entry whose key has this hash's tag and satisfies `matches` (called
  // with the entry's HashedKey), or null: a lookup by a key the caller compares
  // itself, without a key record. Only for keys whose comparison runs no
  // script code (raw numbers, texts).
  template <class Matches> Entry *findMatching(std::uint64_t hash, Matches matches) {
    if (count_ == 0) return nullptr;
    const std::uint32_t tag = tagOf(hash);
    for (std::uint64_t slot = homeOf(tag);; slot = (slot + 1) & mask()) {
      const Slot current = slots_[slot];
      if (current.position == 0) return nullptr;
      if (current.tag != tag) continue;
      Entry &entry = entryAt(current.position - 1);
      if (!matches(entry.key)) continue;
      recent_.store(current.position, std::memory_order_relaxed);
      return &entry;
    }
  }

  // A new entry for a key the caller has just failed to find, with the hash
  // it looked it up by (mapKeyValueHash of the key's record).
  [[gnu::always_inline]] Entry *insertAbsent(const HashedKey &key, Value value, std::uint64_t hash) {
    return insertNew(key, std::move(value), hash);
  }

  // Removes the entry of an equal key; false when there is none.
  bool erase(const MapKeyValue &key) {
    const std::uint64_t hash = mapKeyValueHash(key);
    std::uint64_t slot = 0;
    Entry *entry = locate(key, hash, slot);
    if (entry == nullptr) return false;
    const std::uint64_t position = slots_[slot].position - 1;
    vacateSlot(slot);
    const std::uint64_t last = count_ - 1;
    if (position != last) {
      Entry &moved = entryAt(last);
      entry->key = moved.key;
      entry->value = std::move(moved.value);
      slots_[slotOfPosition(last, entry->key.tag)].position = static_cast<std::uint32_t>(position + 1);
    }
    entryAt(last).~Entry();
    count_ = last;
    ++changes_;
    return true;
  }

  // Drops every entry and every block.
  void clear() {
    for (std::uint64_t i = 0; i < count_; ++i) entryAt(i).~Entry();
    for (Segment *&segment : segments_) segment = nullptr;
    slots_ = nullptr;
    count_ = 0;
    entryCapacity_ = 0;
    slotCount_ = 0;
    slotBits_ = 0;
    ++changes_;
  }

  // Room for `wanted` entries without rebuilding the index; never shrinks.
  // Entry segments are still added as entries arrive (they never move), so
  // each is cleared just before it is filled, and a reserve that asked for
  // more than arrives costs no entry memory.
  void reserve(std::uint64_t wanted) {
    if (wanted > kMaximumEntries) throw std::length_error("hash table too large");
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
  // Segments for kMaximumEntries positions: 8 * (2^29 - 1) is above it.
  static constexpr unsigned kSegmentCount = 29;

  static unsigned segmentOf(std::uint64_t position) {
    return static_cast<unsigned>(std::bit_width((position >> 3) + 1)) - 1;
  }
  static std::uint64_t segmentStart(unsigned segment) { return (std::uint64_t{8} << segment) - 8; }
  // A segment block: the prefix-scanned header, then the entries.
  struct Segment {
    std::uint64_t scannedBytes;
    std::uint64_t unused;
    Entry *entries() { return reinterpret_cast<Entry *>(this + 1); }
  };
  static_assert(sizeof(Segment) == kPrefixScannedHeaderBytes);
  // Segments from this many entries on are prefix-scanned blocks; smaller
  // ones come cleared from the collector's fast small-block path.
  static constexpr std::uint64_t kPrefixScannedEntries = 64;
  Entry &entryAt(std::uint64_t position) const {
    const unsigned segment = segmentOf(position);
    return segments_[segment]->entries()[position - segmentStart(segment)];
  }

  static std::uint64_t mixed(std::uint64_t hash) { return hash * 0x9E3779B97F4A7C15ull; }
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
        Entry &entry = entryAt(current.position - 1);
        const bool equal = hashedKeyEqual(entry.key, key);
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

  // Inlined into its callers, so that an entry's value goes straight from
  // the caller's registers into the segment; the rare growth stays apart.
  [[gnu::always_inline]] Entry *insertNew(const HashedKey &key, Value value, std::uint64_t hash) {
    const std::uint64_t wanted = count_ + 1;
    if (wanted > entryCapacity_ || wanted * 4 > slotCount_ * 3) makeRoomForOne();
    const unsigned segment = segmentOf(count_);
    const std::uint64_t place = count_ - segmentStart(segment);
    Segment *block = segments_[segment];
    // The collector sees the place before the entry is written: a
    // collection in between scans stale bytes, never misses a pointer.
    const std::uint64_t scanned = (place + 1) * sizeof(Entry);
    if (block->scannedBytes < scanned) block->scannedBytes = scanned;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // The key goes in field by field: a whole-word copy of a key just built
    // by its caller would wait for the caller's narrower stores to land.
    Entry *entry = new (block->entries() + place) Entry{HashedKey{}, std::move(value)};
    entry->key.word = key.word;
    entry->key.ref = key.ref;
    entry->key.kindCode = key.kindCode;
    entry->key.tag = tagOf(hash);
    placeSlot(count_, entry->key.tag);
    ++count_;
    recent_.store(static_cast<std::uint32_t>(count_), std::memory_order_relaxed);
    ++changes_;
    return entry;
  }

  // Room for one more entry: a new segment, a larger index, or both.
  [[gnu::noinline]] void makeRoomForOne() {
    if (count_ >= kMaximumEntries) throw std::length_error("hash table too large");
    const std::uint64_t wanted = count_ + 1;
    if (wanted > entryCapacity_) addSegment();
    if (slotCount_ == 0 || wanted * 4 > slotCount_ * 3)
      rebuildIndex(slotCount_ == 0 ? kMinimumSlots : slotCount_ * 2);
  }

  void placeSlot(std::uint64_t position, std::uint32_t tag) {
    std::uint64_t slot = homeOf(tag);
    while (slots_[slot].position != 0) slot = (slot + 1) & mask();
    slots_[slot] = Slot{static_cast<std::uint32_t>(position + 1), tag};
  }

  // The slot that names an entry position.
  std::uint64_t slotOfPosition(std::uint64_t position, std::uint32_t tag) const {
    std::uint64_t slot = homeOf(tag);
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

  // The next segment, after the last one in use.
  void addSegment() {
    const unsigned segment = segmentOf(entryCapacity_);
    const std::uint64_t length = std::uint64_t{8} << segment;
    if (segments_[segment] == nullptr) {
      const std::uint64_t bytes = sizeof(Segment) + length * sizeof(Entry);
      auto *block = static_cast<Segment *>(length >= kPrefixScannedEntries ? gcAllocPrefixScanned(bytes)
                                                                           : Zolv_gcAlloc(bytes));
      if (block == nullptr) throw std::bad_alloc();
      pinRecentAllocationBytes(block, bytes);
      segments_[segment] = block;
    }
    entryCapacity_ += length;
  }

  void rebuildIndex(std::uint64_t slots) {
    auto *index = static_cast<Slot *>(Zolv_gcAllocAtomic(slots * sizeof(Slot)));
    if (index == nullptr) throw std::bad_alloc();
    pinRecentAllocationBytes(index, slots * sizeof(Slot));
    std::memset(static_cast<void *>(index), 0, slots * sizeof(Slot));
    slots_ = index;
    slotCount_ = slots;
    slotBits_ = 0;
    while ((std::uint64_t{1} << slotBits_) < slots) ++slotBits_;
    for (std::uint64_t i = 0; i < count_; ++i) placeSlot(i, entryAt(i).key.tag);
    ++changes_;
  }

  Segment *segments_[kSegmentCount] = {};
  Slot *slots_ = nullptr;
  std::uint64_t count_ = 0;
  std::uint64_t entryCapacity_ = 0;
  std::uint64_t slotCount_ = 0;
  std::uint32_t slotBits_ = 0;
  std::uint64_t changes_ = 0;
  mutable std::atomic<std::uint32_t> recent_{0}; // position + 1 of the entry last found or inserted
};

} // namespace zolv::runtime
