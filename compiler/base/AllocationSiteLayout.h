// Where compiled code finds what it needs to make an object at a
// construction site without a call. Each site owns one pointer word of its
// module (null at first); the runtime fills it with the record of the site's
// class (Zolv_allocObjectAtSite). While that record is of the registry's
// current generation and names one of the thread's object block lists, the
// site takes the first block of the list itself, writes the record's image
// into it (every word but the first), then the image's first word (the
// object tag and the object's class) into the first word, and remembers and
// pins the object as the runtime does; in every other case it calls
// Zolv_allocObjectAtSite.
//
// The thread's lists, its ring of recent allocations and its table of known
// objects live in the static thread-local block: each is found at the thread
// pointer plus one entry of Zolv_siteAllocationOffsets, the same in every
// thread. The runtime checks each offset against its own records at compile
// time; cached objects carry them in their code (a change here is a change
// of the compiler's ABI).
#pragma once

#include <cstdint>

namespace zolv::allocation_site_layout {

// The record: its generation (64 bits), the bytes of its image (32 bits),
// the list its blocks come from (32 bits; kListCount or more: none) and the
// image, a whole number of 64-bit words, the first the tag and class word.
inline constexpr std::uint64_t kRecordGenerationOffset = 8;
inline constexpr std::uint64_t kRecordBytesOffset = 16;
inline constexpr std::uint64_t kRecordListOffset = 20;
inline constexpr std::uint64_t kRecordImageOffset = 24;
inline constexpr std::uint64_t kListCount = 32;
// List n holds blocks of (n + 1) * kListStepBytes bytes. A record's image is
// filled only for a listed class, so an image whose layout word is not zero
// (a class with fixed slots) is of the size that word's fixed-region size
// gives, in whole steps, and of that size's list.
inline constexpr std::uint64_t kListStepBytes = 16;

// The words of a new object that a laid site writes as constants beside the
// layout word (ObjectFieldLayout.h): the storage word and the side records
// word (whose top byte is the count of first writes), both zero.
inline constexpr std::uint64_t kObjectStorageWordOffset = 16;
inline constexpr std::uint64_t kObjectSideWordOffset = 24;

// The entries of Zolv_siteAllocationOffsets.
inline constexpr std::uint64_t kListHeadsEntry = 0;   // a pointer to the list heads (null: no lists)
inline constexpr std::uint64_t kRecentRingEntry = 1;  // the ring's slots (null: no ring yet), then its counter
inline constexpr std::uint64_t kKnownObjectsEntry = 2; // the table of known objects
inline constexpr std::uint64_t kOffsetEntries = 3;

// The ring: a pointer to its slots, then the 64-bit count of pins so far;
// the object goes into slot count % kRecentRingSlots.
inline constexpr std::uint64_t kRecentRingCounterOffset = 8;
inline constexpr std::uint64_t kRecentRingSlots = 8192;

// The table of known objects: kKnownObjectSlots slots of 16 bytes, the
// object's address then the collector epoch (Zolv_gcEpochCounter, read
// before the block was taken); an object at address a takes slot
// ((a >> 4) ^ (a >> 12)) % kKnownObjectSlots.
inline constexpr std::uint64_t kKnownObjectSlots = 512;
inline constexpr std::uint64_t kKnownObjectSlotBytes = 16;
inline constexpr std::uint64_t kKnownObjectEpochOffset = 8;

} // namespace zolv::allocation_site_layout
