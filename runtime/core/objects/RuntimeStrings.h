// Runtime strings and interned names.
//
// A runtime string is a NUL-terminated UTF-8 text in a pointer-free collected
// block sized for its bytes and the NUL; it carries no header. No string is
// edited in place (an edit makes a new one), so a block has no room to grow.
// Every runtime value that is not a tagged RuntimeObject is read as one.
//
// Interned names are process-lifetime texts compared by address: class names,
// element type names and other keys. The table is created on first use, read
// under a shared lock and written under an exclusive one; it never removes an
// entry. Each thread keeps a 64-entry cache in front of it.
//
// The recent-allocation ring: each thread keeps its 8,192 most recently made
// runtime values reachable, whatever the native that made them does with them.
// Its slots live in rooted memory created on the thread's first pin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
char *Zolv_stringDuplicate(const char *text);
std::int32_t Zolv_strEquals(const char *a, const char *b);
}

namespace zolv::runtime {

inline constexpr std::uint64_t kRecentAllocationRingSize = 8192;

char *newRuntimeString(const std::string &text);
char *newRuntimeString(std::string_view text);
char *newRuntimeStringFromBytes(const char *bytes, std::uint64_t length);
// A block for `byteLength` bytes of text that the caller writes, NUL already
// written after them.
char *newRuntimeStringBuffer(std::uint64_t byteLength);
// The two above raise the OutOfMemoryError when the collector has no room
// (null result); gcAllocStringBuffer throws std::bad_alloc for impossible sizes.

// A string that a native hands straight back to its caller, making nothing
// else first, is not pinned: the native's registers and stack hold it until
// it returns, and the caller's from then on. A stream's reader makes one for
// each line, so the thread's ring does not keep the thread's last 8,192
// lines (megabytes for long ones) reachable after the script dropped them.
// Null with the OutOfMemoryError pending when the collector has no room.
char *newUnpinnedRuntimeString(std::string_view text);

// Text that came from outside (a file, a process, standard input). A string
// ends at its first NUL, so text holding one raises ValueException
// kNulInStringMessage rather than being cut there: holdsNoNul answers false
// with the error pending, and newRuntimeStringOfInput then gives the empty
// string.
inline constexpr const char *kNulInStringMessage = "U+0000 cannot be stored in a String";
bool holdsNoNul(std::string_view text);
char *newRuntimeStringOfInput(std::string_view text);
// Standard input must be UTF-8 as well: false, with IOException "Standard
// input is not valid UTF-8 at byte N" pending (N counted in the text read),
// when it is not.
bool standardInputIsUtf8(std::string_view text);

// Names from the system (file names, arguments, environment) need not be
// UTF-8. textOfSystemBytes keeps every byte: each byte that is not part of a
// well-formed UTF-8 sequence becomes the character U+DC80 to U+DCFF of its
// value (three bytes of text), well-formed text stays as it is.
// systemBytesOfText turns those characters back into their bytes; false when
// the text is ill-formed in any other way.
std::string textOfSystemBytes(std::string_view bytes);
bool systemBytesOfText(std::string_view text, std::string &bytes);

namespace strings_detail {
struct RecentAllocationRing {
  void **slots;         // rooted, kRecentAllocationRingSize words; null until the first pin
  std::uint64_t counter;
  bool retired;         // the thread is ending: no new ring
};
// In the static thread-local block (AllocationSiteLayout.h).
extern thread_local constinit RecentAllocationRing recentAllocationRing [[gnu::tls_model("initial-exec")]];
// Makes the thread's ring (false when the thread is ending).
bool setUpRecentAllocationRing();
void pinInNewRecentAllocationRing(const void *value);
} // namespace strings_detail
inline void pinRecentAllocation(const void *value) {
  if (value == nullptr) return;
  strings_detail::RecentAllocationRing &ring = strings_detail::recentAllocationRing;
  if (ring.slots == nullptr) {
    strings_detail::pinInNewRecentAllocationRing(value);
    return;
  }
  ring.slots[ring.counter % kRecentAllocationRingSize] = const_cast<void *>(value);
  ++ring.counter;
}
// Pins `value` `times` times over: the pins a store makes when it holds
// numbers that it would otherwise have pinned as new boxes, so the ring turns
// over as fast as it did with the boxes and older values leave it (a ring
// that never turns over keeps its last 8,192 objects, however large they
// grew, for the rest of the thread).
void pinRecentAllocationTimes(const void *value, std::uint64_t times);
// A large block made for a value (an array's numbers, a collection's
// buffer, a table's segment or index) pins itself once for every
// kRecentAllocationPinBytes it holds, none below that size: the ring then
// keeps at most about 8,192 such units (32 MiB) of large blocks beside its
// newest values, so a loop that drops large results does not keep thousands
// of them reachable.
inline constexpr std::uint64_t kRecentAllocationPinBytes = 4096;
void pinRecentAllocationBytes(const void *value, std::uint64_t bytes);
// The calling thread's pin counter and the value in ring slot `index`
// (tests and diagnostics).
std::uint64_t recentAllocationCount();
const void *recentAllocationSlot(std::uint64_t index);

using InternedName = const std::string *;

InternedName internName(std::string_view text);
// Stores the interned text, or null for the empty text.
void internStringInto(InternedName &slot, const std::string &text);
const std::string &internedNameText(InternedName slot);
// The shared empty text that internName gives for length 0.
const std::string &sharedEmptyText();
// Number of texts in the table (tests).
std::size_t internedNameCount();

// 64-bit FNV-1a with the usual offset basis.
std::uint64_t fnv1a64(std::string_view bytes);
inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

} // namespace zolv::runtime
