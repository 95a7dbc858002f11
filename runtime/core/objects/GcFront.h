// The collector front: the one door through which the runtime, the natives
// and JIT-compiled code reach the garbage collector. It initialises the
// collector once per process, wraps allocation, keeps root slots (single
// pointer words, counted per page), address ranges and the module-global
// slots of JIT root scopes, registers threads, finalisers and disappearing
// links, and hides pointers so that they can serve as keys.
//
// Process-wide state (GcFront.cpp): the root-slot set and page counts under
// one mutex, the JIT scope map under another; no path holds both. The
// collector scans neither the malloc heap nor thread_local storage: a runtime
// value kept there must sit in a registered root or in collected memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void Zolv_gcInitialize();
// Prepares the collector for threads other than the initialising one and
// starts its parallel markers; called by a thread that is about to start
// threads which use the collector, before it starts them. The first call
// into the collector from any other thread (its registration) does it too,
// after waiting until the initialising thread is out of the collector.
void Zolv_gcAllowThreads();
std::int32_t Zolv_gcIsAvailable();
void Zolv_gcCollect();
void *Zolv_gcAlloc(std::uint64_t size);
void *Zolv_gcAllocAtomic(std::uint64_t size);
void Zolv_gcFree(void *block);
void Zolv_gcRegisterFinalizer(void *object, void (*finalizer)(void *object, void *clientData), void *clientData);
std::int32_t Zolv_gcRegisterCurrentThread();
void Zolv_gcUnregisterCurrentThread();
void Zolv_gcRegisterRootSlot(void *slot);
void Zolv_gcUnregisterRootSlot(void *slot);
void *Zolv_gcEnterJitRootScope(void *scope);
void Zolv_gcRestoreJitRootScope(void *scope);
void Zolv_gcRegisterJitRootSlot(void *slot);
void Zolv_gcUnregisterJitRootScope(void *scope);
void Zolv_gcRegisterRootRange(void *start, std::uint64_t length);
void Zolv_gcUnregisterRootRange(void *start, std::uint64_t length);
char *Zolv_gcDuplicateCString(const char *text);
// One body serves both names: the key is the bitwise complement of the address.
std::uint64_t Zolv_gcHidePointerAsKey(void *pointer);
void *Zolv_gcRevealPointerFromKey(std::uint64_t key);
std::int32_t Zolv_gcRegisterDisappearingLink(void **link);
std::int32_t Zolv_gcUnregisterDisappearingLink(void **link);
// The collector epoch (zolv::runtime::gcEpoch).
extern std::atomic<std::uint64_t> Zolv_gcEpochCounter;
}

namespace zolv::runtime {

// An uninitialised runtime string block for `byteLength` bytes of
// `codePoints` characters, NUL already written; null when the collector has no
// memory. Impossible sizes throw std::bad_alloc.
char *gcAllocStringBuffer(std::uint64_t byteLength, std::uint64_t codePoints);
// A runtime string holding a copy of the bytes (none for null bytes).
char *gcDuplicateBytes(const char *bytes, std::uint64_t length);
// Usable size of the collector block that starts at `pointer`; 0 for null and
// for a pointer that is not the start of a block.
std::uint64_t gcBlockCapacity(const void *pointer);
// The system page size, read once (4,096 when the system reports none).
std::uint64_t systemPageSize();
// Number of code points of a UTF-8 text: the bytes that are not continuation bytes.
std::uint64_t utf8CodePointCount(const char *bytes, std::uint64_t length);

// True when `pointer` is the start of a scanned (pointer-holding) collector
// block of at least `minimumSize` bytes. Runtime strings live in pointer-free
// blocks or outside the collected heap, so this tells an object from a text
// whose first bytes happen to look like the object tag.
bool isScannedBlockStart(const void *pointer, std::size_t minimumSize);

// A block whose contents the collector scans only up to a length the owner
// keeps in the block: the first word holds the number of bytes after the
// header (kPrefixScannedHeaderBytes) that are scanned; the owner raises it
// before it writes a pointer past the old length, never lowers it below a
// place that may still be read. The block is not cleared: it comes with
// that word 0 and the rest as it was, so a large table that fills its block
// step by step pays no clearing and no scan of its unused end. Null when the
// collector has no memory.
inline constexpr std::uint64_t kPrefixScannedHeaderBytes = 16;
void *gcAllocPrefixScanned(std::uint64_t size);

// A block for a runtime object of at least `size` bytes, its usable size in
// `usable`; null when the collector has no memory. The block is not cleared:
// its first word is 0 and the rest is as an earlier block left it. Until the
// owner writes the object tag into the first word (after every other word of
// the usable size, and before any pointer the object holds) the collector
// follows nothing else in it; from then on it scans every word that does not
// point into the block itself. isScannedBlockStart holds for it.
void *gcAllocObjectBlock(std::uint64_t size, std::uint64_t &usable);

// The thread's lists of object blocks, one per size in 16-byte steps up to
// 512 bytes (GcFront.cpp). gcTakeListedObjectBlock is the allocator's first
// step, inline at the caller: the first block of list `list` (blocks of
// `(list + 1) * 16` bytes) as gcAllocObjectBlock gives it, or null when the
// list is empty or the thread has none, and gcAllocObjectBlock refills it.
// Under ThreadSanitizer the thread never has lists.
inline constexpr std::size_t kObjectBlockStepBytes = 16;
inline constexpr std::size_t kObjectBlockLists = 512 / kObjectBlockStepBytes;
inline constexpr std::size_t objectBlockListOf(std::uint64_t size) {
  return size == 0 ? 0 : (size - 1) / kObjectBlockStepBytes;
}
namespace gcfront_detail {
struct BlockBatches {
  void **heads;  // rooted, one word a list; null until the thread's first small block
  bool retired;  // the thread is ending: no new lists
};
// In the static thread-local block (construction sites of compiled code
// find it at a fixed offset from the thread pointer, AllocationSiteLayout.h).
extern thread_local constinit BlockBatches objectBlockBatches [[gnu::tls_model("initial-exec")]];
// The usable bytes of the blocks on each object list (0 before its first run).
extern thread_local constinit std::uint32_t objectBlockSizes[kObjectBlockLists];
} // namespace gcfront_detail
inline void *gcTakeListedObjectBlock(std::size_t list, std::uint64_t &usable) {
  void **heads = gcfront_detail::objectBlockBatches.heads;
  if (heads == nullptr) return nullptr;
  void *block = heads[list];
  if (block == nullptr) return nullptr;
  void *next = *static_cast<void **>(block);
  heads[list] = next;
  usable = gcfront_detail::objectBlockSizes[list];
  // The next object writes every line of its block: all of them are asked for.
  if (next != nullptr)
    for (std::uint64_t at = 0; at < usable; at += 64) __builtin_prefetch(static_cast<const char *>(next) + at, 1);
  return block;
}

// Registers a finaliser that runs once the object is unreachable, even when
// it is reachable from other finalisable objects (cycles of objects with
// native records are reclaimed; the finaliser touches only its own object).
void registerUnorderedFinalizer(void *object, void (*finalizer)(void *object, void *clientData));

// Scanned memory that is never collected and is freed explicitly: the home of
// runtime values that heap containers or thread-local state hold (the
// collector scans neither of those).
void *gcAllocRooted(std::size_t size);
void gcFreeRooted(void *block);

// True while the collector is initialised.
bool gcIsInitialized();

// A counter that moves at the start of every collection and at every explicit
// free: an answer about what a block holds stays valid while it is unchanged.
// Compiled code reads it by name (Zolv_gcEpochCounter).
inline std::uint64_t gcEpoch() { return Zolv_gcEpochCounter.load(std::memory_order_relaxed); }

} // namespace zolv::runtime
