// Where compiled code finds what a virtual call site remembers. Each site of
// a method that subclasses may override owns one pointer word of its module
// (null at first). The runtime fills it with a record of the target it found
// for a receiver's class in the registry's generation of that moment; the
// site calls that target again without asking the runtime while the next
// receiver has the same class (one class name and one type id) and the
// generation has not moved. Records are never changed once published, nor
// freed, and a site replaces its record only a few times
// (kVirtualSiteReplacements), so a reader needs no lock. The runtime checks
// the offsets against its own records at compile time; cached objects carry
// them in their code (a change here is a change of the compiler's ABI).
#pragma once

#include <cstdint>

namespace zolv::virtual_site_layout {

// The receiver's class word (32 bits): its class number in the low
// kObjectClassIdMask bits, flags that may change in the others. The runtime
// makes no record for a class whose type id is still 0.
inline constexpr std::uint64_t kObjectClassOffset = 4;
inline constexpr std::uint32_t kObjectClassIdMask = 0x00FFFFFFu;

// The record: the class number (32 bits), the generation (64 bits) and the
// target's address.
inline constexpr std::uint64_t kRecordClassIdOffset = 0;
inline constexpr std::uint64_t kRecordGenerationOffset = 8;
inline constexpr std::uint64_t kRecordTargetOffset = 16;

// How often a site takes a new record; one whose receivers keep changing
// class keeps its last record and asks the runtime at every other call.
inline constexpr std::int32_t kVirtualSiteReplacements = 4;

} // namespace zolv::virtual_site_layout
