#include "runtime/core/objects/GcFront.h"

#include <gc.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "compiler/base/Utf8.h"
#include "platform/Process.h"
#include "compiler/base/ObjectFieldLayout.h"
#include "runtime/core/objects/RuntimeObject.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOLV_GCFRONT_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(ZOLV_GCFRONT_TSAN)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#define ZOLV_GCFRONT_TSAN_ANNOTATIONS 1
#endif
#undef ZOLV_GCFRONT_TSAN

namespace zolv::runtime {

namespace gcfront_detail {

// The collector hands out again what was freed explicitly; its own locks are
// outside what ThreadSanitizer watches, so every free is tied to every later
// allocation through one token (a large freed block may come back split, at
// another start address, so a token per block would miss it).
#ifdef ZOLV_GCFRONT_TSAN_ANNOTATIONS
inline char freedBlocksToken;
#endif
inline void blockFreed([[maybe_unused]] void *block) {
#ifdef ZOLV_GCFRONT_TSAN_ANNOTATIONS
  __tsan_release(&freedBlocksToken);
#endif
}
inline void *blockAllocated(void *block) {
#ifdef ZOLV_GCFRONT_TSAN_ANNOTATIONS
  if (block != nullptr) __tsan_acquire(&freedBlocksToken);
#endif
  return block;
}

// The collector's kind for prefix-scanned blocks (gcAllocPrefixScanned),
// made once at initialisation.
unsigned prefixScannedKind = 0;

// Marks what the scanned prefix of such a block refers to. The length word
// is read as it stands (a block just handed out may still hold a free-list
// link there) and bounded by the block's size, so a stale word costs at most
// a scan of stale contents, never a read outside the block.
GC_ms_entry *markPrefixScanned(GC_word *block, GC_ms_entry *top, GC_ms_entry *limit, GC_word) {
  const std::size_t size = GC_size(block);
  if (size <= zolv::runtime::kPrefixScannedHeaderBytes) return top;
  const std::size_t room = size - zolv::runtime::kPrefixScannedHeaderBytes;
  const std::size_t scanned = std::min<std::size_t>(block[0], room) / sizeof(GC_word);
  GC_word *words = block + zolv::runtime::kPrefixScannedHeaderBytes / sizeof(GC_word);
  for (std::size_t i = 0; i < scanned; ++i)
    top = GC_MARK_AND_PUSH(reinterpret_cast<void *>(words[i]), top, limit, reinterpret_cast<void **>(words + i));
  return top;
}

// The collector's kind for runtime object blocks (gcAllocObjectBlock), made
// once at initialisation: the collector neither clears its blocks when it
// sweeps them nor when it hands out a new page of them, since every new
// object writes its whole block anyway.
unsigned objectKind = 0;

// Marks what an object block refers to. A block of the kind holds an object
// only once its first word is the object tag (written after the rest of the
// block); before that it is free, waiting on a list of the thread (its first
// word links the next block of the list, its other words are what an earlier
// object left there) or just handed out and still being written, and only its
// first word is followed. Of an object, only the words that may hold a
// pointer are followed: the record's pointer words (not its first word, the
// tag and the class, nor its layout word or the number payload of a box)
// and the value word of each fixed slot whose kind byte (in its group's meta
// word) is Pointer (never an Int or Double, nor a meta word). The side records word is followed by its address alone:
// its top byte counts the object's fixed writes.
// A word that points into the object's own block needs no marking: the
// block is marked already.
GC_ms_entry *markObjectBlock(GC_word *block, GC_ms_entry *top, GC_ms_entry *limit, GC_word) {
  if (static_cast<std::uint32_t>(block[0]) != zolv::runtime::kRuntimeObjectTag)
    return GC_MARK_AND_PUSH(reinterpret_cast<void *>(block[0]), top, limit, reinterpret_cast<void **>(block));
  // An object is its record and its fixed slots; the rest of its block is
  // never read.
  const auto *object = reinterpret_cast<const zolv::runtime::RuntimeObject *>(block);
  const std::size_t size = sizeof(zolv::runtime::RuntimeObject) + object->fixedFieldBytes;
  const auto start = reinterpret_cast<GC_word>(block);
  const auto mark = [&](std::size_t i, GC_word mask) {
    const GC_word word = block[i] & mask;
    if (word - start < size) return;
    if (word < reinterpret_cast<GC_word>(GC_least_plausible_heap_addr) ||
        word > reinterpret_cast<GC_word>(GC_greatest_plausible_heap_addr))
      return;
    // The block it names is scanned soon (the mark stack is taken from its top).
    __builtin_prefetch(reinterpret_cast<const void *>(word));
    top = GC_mark_and_push(reinterpret_cast<void *>(word), top, limit, reinterpret_cast<void **>(block + i));
  };
  // Of the record, the storage word of an object that is no box (a box's
  // is its payload: its kind is fixed when it is made) and the side records
  // word, its last; not the tag and class word nor the layout word.
  using zolv::runtime::RuntimeObject;
  constexpr std::size_t kStorageWord = offsetof(RuntimeObject, storage) / sizeof(GC_word);
  constexpr std::size_t kSideWord = offsetof(RuntimeObject, sideWord) / sizeof(GC_word);
  static_assert(offsetof(RuntimeObject, intValue) == offsetof(RuntimeObject, storage) &&
                offsetof(RuntimeObject, doubleValue) == offsetof(RuntimeObject, storage) &&
                offsetof(RuntimeObject, storage) % sizeof(GC_word) == 0 &&
                offsetof(RuntimeObject, tag) == 0 && offsetof(RuntimeObject, classWord) / sizeof(GC_word) == 0 &&
                offsetof(RuntimeObject, fixedFieldBytes) / sizeof(GC_word) == 1 && kStorageWord == 2 &&
                offsetof(RuntimeObject, sideWord) + sizeof(GC_word) == sizeof(RuntimeObject) && kSideWord == 3);
  // An object with fixed slots holds their first meta word where the
  // storage word is (its storages are in its side records).
  if (object->primitiveKind == zolv::runtime::PrimitiveKind::None && object->fixedFieldBytes == 0)
    mark(kStorageWord, ~GC_word{0});
  mark(kSideWord, zolv::runtime::object_detail::kSideAddressMask);
  // Each group's meta word holds its slots' kinds in its low four bytes.
  namespace field_layout = object_field_layout;
  static_assert(field_layout::kFirstMetaOffset == offsetof(RuntimeObject, storage) &&
                field_layout::kSlotBytes == sizeof(GC_word));
  // An object of at most one group of slots (most objects): its one meta
  // word and its values from 32, without the walk over groups.
  if (size <= field_layout::kLaterGroupsOffset) {
    const GC_word meta = block[field_layout::kFirstMetaOffset / sizeof(GC_word)];
    for (std::uint64_t lane = 0; field_layout::kFixedSlotsOffset + lane * field_layout::kSlotBytes < size; ++lane)
      if (((meta >> (8 * lane)) & 0xFF) == field_layout::kKindPointer)
        mark(field_layout::kFixedSlotsOffset / sizeof(GC_word) + lane, ~GC_word{0});
    return top;
  }
  for (std::uint64_t first = 0; field_layout::slotValueOffset(first) < size; first += field_layout::kSlotsPerGroup) {
    const GC_word meta = block[field_layout::slotMetaOffset(first) / sizeof(GC_word)];
    for (std::uint64_t lane = 0; lane < field_layout::kSlotsPerGroup; ++lane) {
      const std::uint64_t value = field_layout::slotValueOffset(first + lane);
      if (value >= size) break;
      if (((meta >> (8 * lane)) & 0xFF) == field_layout::kKindPointer) mark(value / sizeof(GC_word), ~GC_word{0});
    }
  }
  return top;
}

std::atomic<bool> gcInitialized{false};
std::once_flag gcInitOnce;

// The collector's warnings go to standard error, which is the program's own.
// Its advice on repeated large allocations (a program that builds big arrays
// in a loop meets it, more often on a busy machine) says nothing the program
// can act on, so it is dropped; every other warning is printed as before.
GC_warn_proc collectorWarnings = nullptr;
constexpr const char *largeBlockAdvice = "GC Warning: Repeated allocation of very large block";

void GC_CALLBACK filterCollectorWarning(char *message, GC_word argument) {
  if (message != nullptr && std::strncmp(message, largeBlockAdvice, std::strlen(largeBlockAdvice)) == 0) return;
  if (collectorWarnings != nullptr) collectorWarnings(message, argument);
}
// The parallel markers start with the registration of threads: when a second
// thread is about to use the collector, or at the first allocation after the
// first collection. A run that never collects (most short scripts) pays for
// no marker thread; a program that allocates enough to collect gets them
// before its heap grows. Until then only the initialising thread uses the
// collector, so the collector takes no lock.
std::atomic<bool> gcThreadsAllowed{false};
std::mutex gcThreadsMutex;
std::thread::id gcInitialisingThread;
// False until the thread's first use of the collector, and on the
// initialising thread again from the first collection until the markers have
// started: the allocation paths then take the slow way once.
thread_local constinit bool collectorReadyHere = false;
std::atomic<bool> gcCollected{false};

// Until threads are allowed the collector takes no lock, so the thread that
// allows them must not turn the lock on while the initialising thread is
// inside the collector: that thread would leave through an unlock of a lock
// it never took, and meanwhile both would work on the same free lists. The
// initialising thread marks each of its calls into the collector (a plain
// store and a compiler fence), and a thread that comes to allow threads asks
// for them, makes the mark visible with one barrier across the process, and
// waits until the mark is down; the initialising thread, finding the request
// at its next call, waits until threads are allowed. The collector may run
// finalisers inside a call, which may call it again: only the outermost call
// marks. Without such a barrier from the system the threads are allowed at
// initialisation.
std::atomic<bool> initialisingThreadInside{false};
std::atomic<bool> threadsRequested{false};
thread_local constinit int collectorCallDepth = 0;
#ifndef ZOLV_GCFRONT_TSAN_ANNOTATIONS
using ProcessBarrier = platform::ProcessMemoryBarrier;
ProcessBarrier processBarrier = ProcessBarrier::None;

ProcessBarrier availableProcessBarrier() { return platform::availableProcessMemoryBarrier(); }

// Every running thread of the process passes a full memory barrier.
bool passProcessBarrier() { return platform::passProcessMemoryBarrier(processBarrier); }
#endif

// The fence of the initialising thread between its mark and its look at the
// request; a full fence under ThreadSanitizer, which knows nothing of the
// process barrier.
inline void fenceAfterMark() {
#ifdef ZOLV_GCFRONT_TSAN_ANNOTATIONS
  std::atomic_thread_fence(std::memory_order_seq_cst);
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

bool onInitialisingThread() { return std::this_thread::get_id() == gcInitialisingThread; }

// Marks a call into the collector made while threads are not allowed.
class CollectorCall {
public:
  CollectorCall() : marked_(!gcThreadsAllowed.load(std::memory_order_acquire) && enter()) {}
  ~CollectorCall() {
    if (marked_ && --collectorCallDepth == 0) initialisingThreadInside.store(false, std::memory_order_release);
  }
  CollectorCall(const CollectorCall &) = delete;
  CollectorCall &operator=(const CollectorCall &) = delete;

private:
  static bool enter() {
    if (collectorCallDepth > 0) {
      ++collectorCallDepth;
      return true;
    }
    initialisingThreadInside.store(true, std::memory_order_relaxed);
    fenceAfterMark();
    if (!threadsRequested.load(std::memory_order_relaxed)) {
      collectorCallDepth = 1;
      return true;
    }
    initialisingThreadInside.store(false, std::memory_order_release);
    while (!gcThreadsAllowed.load(std::memory_order_acquire)) std::this_thread::yield();
    return false;
  }
  bool marked_;
};

// Root slots and the pages they keep registered, under rootsMutex.
struct RootSlotTable {
  std::mutex rootsMutex;
  std::unordered_set<std::uint64_t> rootSlots;
  std::unordered_map<std::uint64_t, std::uint64_t> rootPageRefCounts;
};

// Slots registered under each JIT root scope, under scopesMutex.
struct JitScopeTable {
  std::mutex scopesMutex;
  std::unordered_map<void *, std::unordered_set<std::uint64_t>> jitScopeSlots;
};

RootSlotTable &rootSlotTable() {
  static RootSlotTable table;
  return table;
}

JitScopeTable &jitScopeTable() {
  static JitScopeTable table;
  return table;
}

thread_local void *currentJitRootScope = nullptr;

// Generated code registers a global's slot before every store of an object
// into it. Registration is idempotent, so a thread remembers the last few
// (slot, scope) pairs it registered and skips them until a slot or a scope is
// unregistered anywhere (which advances rootRemovalCount).
std::atomic<std::uint64_t> rootRemovalCount{0};
struct RegisteredJitSlot {
  void *slot;
  void *scope;
};
struct RegisteredJitSlots {
  RegisteredJitSlot entries[4];
  std::uint64_t removals;
  std::uint64_t next;
};
thread_local constinit RegisteredJitSlots registeredJitSlots{};

bool jitSlotKnownRegistered(void *slot, void *scope) {
  const RegisteredJitSlots &known = registeredJitSlots;
  if (known.removals != rootRemovalCount.load(std::memory_order_acquire)) return false;
  for (const RegisteredJitSlot &entry : known.entries)
    if (entry.slot == slot && entry.scope == scope) return true;
  return false;
}

void rememberJitSlotRegistered(void *slot, void *scope, std::uint64_t removals) {
  RegisteredJitSlots &known = registeredJitSlots;
  if (known.removals != removals) {
    known = RegisteredJitSlots{};
    known.removals = removals;
  }
  known.entries[known.next] = {slot, scope};
  known.next = (known.next + 1) % 4;
}

// The thread's registration done by Zolv_gcRegisterCurrentThread; undone when
// the thread ends if its code forgot to, so the collector never scans the
// stack of a thread that no longer exists.
struct ThreadRegistration {
  bool registered = false;
  ~ThreadRegistration() {
    if (registered) GC_unregister_my_thread();
  }
};
thread_local ThreadRegistration gcThreadRegistration;

// Runs on the collecting thread, which is the initialising one while threads
// are not allowed.
void GC_CALLBACK advanceEpochAtCollection() {
  Zolv_gcEpochCounter.fetch_add(1, std::memory_order_relaxed);
  gcCollected.store(true, std::memory_order_relaxed);
  if (!gcThreadsAllowed.load(std::memory_order_relaxed)) collectorReadyHere = false;
}

void *GC_CALLBACK registerThreadWithBase(struct GC_stack_base *base, void *) {
  return reinterpret_cast<void *>(static_cast<std::intptr_t>(GC_register_my_thread(base)));
}

// Another thread waits (outside the lock, which the initialising thread may
// want too, from a finaliser) until the initialising thread is out of the
// collector or has allowed threads itself.
void allowThreads() {
  if (gcThreadsAllowed.load(std::memory_order_acquire)) return;
  if (!onInitialisingThread()) {
    threadsRequested.store(true, std::memory_order_relaxed);
#ifdef ZOLV_GCFRONT_TSAN_ANNOTATIONS
    std::atomic_thread_fence(std::memory_order_seq_cst);
#else
    // Allowed at initialisation when the system offers no barrier; one it
    // offered and then refused leaves no safe way on.
    if (!passProcessBarrier()) {
      std::fputs("zolvw: the collector cannot admit a second thread: the process-wide memory barrier failed\n",
                 stderr);
      std::abort();
    }
#endif
    while (initialisingThreadInside.load(std::memory_order_acquire) &&
           !gcThreadsAllowed.load(std::memory_order_acquire))
      std::this_thread::yield();
  }
  std::lock_guard lock(gcThreadsMutex);
  if (gcThreadsAllowed.load(std::memory_order_relaxed)) return;
  GC_allow_register_threads();
  gcThreadsAllowed.store(true, std::memory_order_release);
}

[[gnu::noinline]] void prepareThisThread() {
  Zolv_gcInitialize();
  if (!gcThreadsAllowed.load(std::memory_order_acquire)) {
    if (!onInitialisingThread()) {
      allowThreads();
    } else if (gcCollected.load(std::memory_order_relaxed)) {
      // Inside a call of its own (a finaliser): the outer call's next
      // successor allows them.
      if (collectorCallDepth > 0) return;
      allowThreads();
    }
  }
  collectorReadyHere = true;
}

// Before a thread's calls into the collector: initialises it, and on any
// thread but the initialising one turns the collector's lock on first.
inline void initializeIfNeeded() {
  if (!collectorReadyHere) [[unlikely]]
    prepareThisThread();
}

std::uint64_t pageOf(std::uint64_t address) { return address - address % systemPageSize(); }

void addRootSlot(std::uint64_t address) {
  RootSlotTable &table = rootSlotTable();
  std::lock_guard lock(table.rootsMutex);
  if (!table.rootSlots.insert(address).second) return;
  const std::uint64_t page = pageOf(address);
  if (table.rootPageRefCounts[page]++ == 0) {
    char *start = reinterpret_cast<char *>(page);
    const CollectorCall call;
    GC_add_roots(start, start + systemPageSize());
  }
}

void removeRootSlot(std::uint64_t address) {
  RootSlotTable &table = rootSlotTable();
  std::lock_guard lock(table.rootsMutex);
  rootRemovalCount.fetch_add(1, std::memory_order_acq_rel);
  if (table.rootSlots.erase(address) == 0) return;
  const std::uint64_t page = pageOf(address);
  auto found = table.rootPageRefCounts.find(page);
  if (found == table.rootPageRefCounts.end()) return;
  if (--found->second == 0) {
    char *start = reinterpret_cast<char *>(page);
    const CollectorCall call;
    GC_remove_roots(start, start + systemPageSize());
    table.rootPageRefCounts.erase(found);
  }
}

// Small scanned blocks come from per-thread lists, one per size in 16-byte
// steps up to 512 bytes, each refilled by one call that takes the
// collector's lock once for a whole run of blocks. The list heads sit in a
// rooted block and the blocks are linked through their first word; being
// scanned blocks, every block still on a list is reachable and survives
// collections until it is handed out (pointer-free blocks cannot be kept this
// way: their link would not be followed). A block handed out is cleared,
// as a fresh scanned block from the collector always is: the collector clears
// its blocks except the link word, cleared here.
//
// Object blocks (gcAllocObjectBlock) come from lists of their own, kept the
// same way; their blocks are not cleared, and each list knows the size the
// collector gave its blocks.
constexpr std::size_t kBatchStepBytes = kObjectBlockStepBytes;
constexpr std::size_t kBatchedBlockLimit = 512;
constexpr std::size_t kBatchLists = kBatchedBlockLimit / kBatchStepBytes;
static_assert(kBatchLists == kObjectBlockLists);
thread_local constinit BlockBatches blockBatches{nullptr, false};
thread_local constinit BlockBatches objectBlockBatches [[gnu::tls_model("initial-exec")]]{nullptr, false};
thread_local constinit std::uint32_t objectBlockSizes[kBatchLists]{};
struct BlockBatchesOwner {
  BlockBatches &batches;
  bool armed = false;
  ~BlockBatchesOwner() {
    batches.retired = true;
    if (batches.heads == nullptr) return;
    gcFreeRooted(batches.heads);
    batches.heads = nullptr;
  }
};
thread_local BlockBatchesOwner blockBatchesOwner{blockBatches};
thread_local BlockBatchesOwner objectBlockBatchesOwner{objectBlockBatches};

void **setUpBlockBatches(BlockBatches &batches, BlockBatchesOwner &owner) {
  if (batches.retired) return nullptr;
  batches.heads = static_cast<void **>(gcAllocRooted(kBatchLists * sizeof(void *)));
  std::memset(static_cast<void *>(batches.heads), 0, kBatchLists * sizeof(void *));
  owner.armed = true;
  return batches.heads;
}

// The collector links a run of free blocks from the top of its heap block
// down, so a program that makes objects one after another and then walks
// them in that order would walk memory downwards, which the processor's
// prefetching follows far worse than upwards (a loop over 10^6 objects of
// a list ran in about three times the time). A run whose first link points
// down is linked again the other way before its first block is handed out.
inline void *ascendingRun(void *head) {
  if (head == nullptr || GC_NEXT(head) == nullptr || GC_NEXT(head) > head) return head;
  void *reversed = nullptr;
  while (head != nullptr) {
    void *next = GC_NEXT(head);
    GC_NEXT(head) = reversed;
    reversed = head;
    head = next;
  }
  return reversed;
}

// Takes the first block of a list, its link word cleared. The next block of
// the run is written soon: its first `prefetchBytes` are asked for now.
inline void *popBatchedBlock(void **heads, std::size_t list, void *block, std::uint64_t prefetchBytes = 64) {
  void *next = GC_NEXT(block);
  heads[list] = next;
  GC_NEXT(block) = nullptr;
  if (next != nullptr)
    for (std::uint64_t at = 0; at < prefetchBytes; at += 64) __builtin_prefetch(static_cast<const char *>(next) + at, 1);
  return block;
}

// A cleared scanned block of at least `size` (at most kBatchedBlockLimit)
// bytes from the thread's lists; null when the collector has no memory left
// or the thread is ending.
void *takeBatchedBlock(std::uint64_t size) {
  void **heads = blockBatches.heads;
  if (heads == nullptr && (heads = setUpBlockBatches(blockBatches, blockBatchesOwner)) == nullptr) return nullptr;
  const std::size_t list = size == 0 ? 0 : (size - 1) / kBatchStepBytes;
  void *block = heads[list];
  if (block == nullptr) {
    const CollectorCall call;
    block = ascendingRun(GC_malloc_many((list + 1) * kBatchStepBytes));
    if (block == nullptr) return nullptr;
  }
  return popBatchedBlock(heads, list, block);
}

// An object block of at least `size` (at most kBatchedBlockLimit) bytes from
// the thread's object lists, its usable size in `usable`; null as for
// takeBatchedBlock.
void *takeBatchedObjectBlock(std::uint64_t size, std::uint64_t &usable) {
  void **heads = objectBlockBatches.heads;
  if (heads == nullptr && (heads = setUpBlockBatches(objectBlockBatches, objectBlockBatchesOwner)) == nullptr)
    return nullptr;
  const std::size_t list = objectBlockListOf(size);
  void *block = heads[list];
  if (block == nullptr) {
    {
      const CollectorCall call;
      GC_generic_malloc_many((list + 1) * kBatchStepBytes, static_cast<int>(objectKind), &block);
    }
    if (block == nullptr) return nullptr;
    block = ascendingRun(block);
    objectBlockSizes[list] = static_cast<std::uint32_t>(GC_size(block));
  }
  usable = objectBlockSizes[list];
  // The next object writes every line of its block: all of them are asked for.
  return popBatchedBlock(heads, list, block, usable);
}

} // namespace gcfront_detail

bool gcIsInitialized() { return gcfront_detail::gcInitialized.load(std::memory_order_acquire); }

std::uint64_t systemPageSize() {
  static const std::uint64_t size = [] {
    return platform::memoryPageSize();
  }();
  return size;
}

std::uint64_t utf8CodePointCount(const char *bytes, std::uint64_t length) {
  std::uint64_t count = 0;
  for (std::uint64_t i = 0; i < length; ++i) {
    if (!utf8::isContinuationByte(static_cast<unsigned char>(bytes[i]))) ++count;
  }
  return count;
}

char *gcAllocStringBuffer(std::uint64_t byteLength, std::uint64_t codePoints) {
  // A character may later be replaced in place by one of up to four bytes.
  if (byteLength == std::numeric_limits<std::uint64_t>::max() || codePoints > (std::uint64_t{1} << 62) - 1)
    throw std::bad_alloc();
  gcfront_detail::initializeIfNeeded();
  const std::uint64_t capacity = std::max(byteLength, 4 * codePoints) + 1;
  const gcfront_detail::CollectorCall call;
  char *block = static_cast<char *>(gcfront_detail::blockAllocated(GC_MALLOC_ATOMIC(capacity)));
  if (block == nullptr) return nullptr;
  block[byteLength] = '\0';
  return block;
}

char *gcDuplicateBytes(const char *bytes, std::uint64_t length) {
  // A copy is never edited in place: its bytes and the NUL are all it needs.
  char *block = gcAllocStringBuffer(length, 0);
  if (block != nullptr && bytes != nullptr && length > 0) std::memcpy(block, bytes, length);
  return block;
}

std::uint64_t gcBlockCapacity(const void *pointer) {
  if (pointer == nullptr) return 0;
  gcfront_detail::initializeIfNeeded();
  void *start = GC_base(const_cast<void *>(pointer));
  if (start != pointer) return 0;
  return GC_size(start);
}

void *gcAllocPrefixScanned(std::uint64_t size) {
  if (size > std::numeric_limits<std::uint64_t>::max() / 2) throw std::bad_alloc();
  gcfront_detail::initializeIfNeeded();
  const std::uint64_t bytes = std::max<std::uint64_t>(size, kPrefixScannedHeaderBytes);
  const gcfront_detail::CollectorCall call;
  auto *block = static_cast<std::uint64_t *>(
      gcfront_detail::blockAllocated(GC_generic_malloc(bytes, static_cast<int>(gcfront_detail::prefixScannedKind))));
  if (block == nullptr) return nullptr;
  block[0] = 0;
  return block;
}

bool isScannedBlockStart(const void *pointer, std::size_t minimumSize) {
  if (pointer == nullptr || !gcIsInitialized()) return false;
  if (GC_base(const_cast<void *>(pointer)) != pointer) return false;
  std::size_t size = 0;
  const int kind = GC_get_kind_and_size(pointer, &size);
  return (kind == GC_I_NORMAL || kind == static_cast<int>(gcfront_detail::objectKind)) && size >= minimumSize;
}

void *gcAllocObjectBlock(std::uint64_t size, std::uint64_t &usable) {
  if (size > std::numeric_limits<std::uint64_t>::max() / 2) throw std::bad_alloc();
  gcfront_detail::initializeIfNeeded();
  void *block = nullptr;
#ifndef ZOLV_GCFRONT_TSAN_ANNOTATIONS
  // Under ThreadSanitizer every block comes from the collector itself (see Zolv_gcAlloc).
  if (size <= gcfront_detail::kBatchedBlockLimit) {
    block = gcfront_detail::takeBatchedObjectBlock(size, usable);
    if (block != nullptr) return gcfront_detail::blockAllocated(block);
  }
#endif
  {
    const gcfront_detail::CollectorCall call;
    block = gcfront_detail::blockAllocated(
        GC_generic_malloc(size == 0 ? 1 : size, static_cast<int>(gcfront_detail::objectKind)));
  }
  if (block == nullptr) return nullptr;
  // Stale words after the first are not followed while it is not the tag.
  *static_cast<GC_word *>(block) = 0;
  usable = GC_size(block);
  return block;
}

void registerUnorderedFinalizer(void *object, void (*finalizer)(void *, void *)) {
  if (object == nullptr || finalizer == nullptr) return;
  gcfront_detail::initializeIfNeeded();
  const gcfront_detail::CollectorCall call;
  GC_register_finalizer_no_order(object, finalizer, nullptr, nullptr, nullptr);
}

void *gcAllocRooted(std::size_t size) {
  gcfront_detail::initializeIfNeeded();
  const gcfront_detail::CollectorCall call;
  void *block = gcfront_detail::blockAllocated(GC_MALLOC_UNCOLLECTABLE(size == 0 ? 1 : size));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void gcFreeRooted(void *block) {
  if (block == nullptr) return;
  gcfront_detail::initializeIfNeeded();
  const gcfront_detail::CollectorCall call;
  gcfront_detail::blockFreed(block);
  GC_FREE(block);
}

} // namespace zolv::runtime

namespace gcfront = zolv::runtime::gcfront_detail;

extern "C" {

constinit std::atomic<std::uint64_t> Zolv_gcEpochCounter{1};

void Zolv_gcInitialize() {
  if (gcfront::gcInitialized.load(std::memory_order_acquire)) return;
  std::call_once(gcfront::gcInitOnce, [] {
    // Only a pointer to the first byte of a block keeps it alive; the
    // collector's own GC_ALL_INTERIOR_POINTERS variable can still turn
    // interior pointers on, since this comes before the initialisation.
    gcfront::gcInitialisingThread = std::this_thread::get_id();
    GC_set_all_interior_pointers(0);
    // No collection inside the initialisation: with nothing allocated it
    // would only fill the black lists, by scanning every root (the data of
    // the executable and its libraries), on every run. The first collection
    // comes once the first heap (64 KiB) is used and fills them then.
    GC_set_dont_precollect(1);
    // Two markers, not one per core: marking a heap of a few megabytes (what
    // most programs keep) in more threads costs more processor time in
    // hand-overs and waits than it saves, and on a busy machine more wall
    // time too (measured on eight cores: eight markers took 1.3 to 1.6 times
    // the CPU of two on allocation-heavy runs, and about twice the time with
    // a live heap of 700 MB). The collector's own GC_MARKERS variable still
    // decides when it is set.
    GC_set_markers_count(std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
    GC_INIT();
    if (GC_get_warn_proc() != gcfront::filterCollectorWarning) {
      gcfront::collectorWarnings = GC_get_warn_proc();
      GC_set_warn_proc(gcfront::filterCollectorWarning);
    }
    // The heap may grow to about twice what is live before the collector
    // stops to mark instead: every collection marks the whole live heap
    // again, so a program that keeps a large structure while it makes many
    // short-lived objects (binary-trees) spent 15% more processor time at a
    // divisor of 2, for a peak a fifth lower; a query over 10^6 rows peaked
    // 6% higher at 1, and a server whose heap stays small did not change.
    GC_set_free_space_divisor(1);
    // While the heap is small a collection would come after every few
    // megabytes, each marking every root and the live heap again: a program
    // that makes many short-lived objects spent a third of its time there.
    // At least 8 MiB are allocated between two collections.
    GC_set_min_bytes_allocd(std::size_t{8} << 20);
    // An object allocated together with a record that follows it (the
    // NDArray double cache) is kept alive by a pointer to that record too: a
    // borrowed view cache keeps its owner.
    GC_register_displacement(sizeof(zolv::runtime::RuntimeObject));
    gcfront::prefixScannedKind = GC_new_kind(GC_new_free_list(), GC_MAKE_PROC(GC_new_proc(gcfront::markPrefixScanned), 0), 0, 0);
    gcfront::objectKind = GC_new_kind(GC_new_free_list(), GC_MAKE_PROC(GC_new_proc(gcfront::markObjectBlock), 0), 0, 0);
    GC_set_start_callback(gcfront::advanceEpochAtCollection);
#ifndef ZOLV_GCFRONT_TSAN_ANNOTATIONS
    gcfront::processBarrier = gcfront::availableProcessBarrier();
    if (gcfront::processBarrier == gcfront::ProcessBarrier::None) gcfront::allowThreads();
#endif
    gcfront::gcInitialized.store(true, std::memory_order_release);
  });
}

void Zolv_gcAllowThreads() {
  Zolv_gcInitialize();
  gcfront::allowThreads();
}

std::int32_t Zolv_gcIsAvailable() { return 1; }

void Zolv_gcCollect() {
  gcfront::initializeIfNeeded();
  const gcfront::CollectorCall call;
  GC_gcollect();
}

void *Zolv_gcAlloc(std::uint64_t size) {
  gcfront::initializeIfNeeded();
#ifndef ZOLV_GCFRONT_TSAN_ANNOTATIONS
  // Under ThreadSanitizer every block comes from the collector itself: a
  // block swept and handed on by a thread's run is written by instrumented
  // code (its link word) after another thread's last read of it, and the
  // collection between the two is invisible to the sanitizer.
  if (size <= gcfront::kBatchedBlockLimit) {
    if (void *block = gcfront::takeBatchedBlock(size)) return gcfront::blockAllocated(block);
  }
#endif
  const gcfront::CollectorCall call;
  return gcfront::blockAllocated(GC_MALLOC(size == 0 ? 1 : size));
}

void *Zolv_gcAllocAtomic(std::uint64_t size) {
  gcfront::initializeIfNeeded();
  const gcfront::CollectorCall call;
  return gcfront::blockAllocated(GC_MALLOC_ATOMIC(size == 0 ? 1 : size));
}

void Zolv_gcFree(void *block) {
  if (block == nullptr) return;
  gcfront::initializeIfNeeded();
  // A freed block may be handed out again before the next collection: cached
  // answers about what a block holds are dropped with it.
  Zolv_gcEpochCounter.fetch_add(1, std::memory_order_relaxed);
  gcfront::blockFreed(block);
  const gcfront::CollectorCall call;
  GC_FREE(block);
}

void Zolv_gcRegisterFinalizer(void *object, void (*finalizer)(void *, void *), void *clientData) {
  if (object == nullptr || finalizer == nullptr) return;
  gcfront::initializeIfNeeded();
  const gcfront::CollectorCall call;
  GC_register_finalizer(object, finalizer, clientData, nullptr, nullptr);
}

std::int32_t Zolv_gcRegisterCurrentThread() {
  Zolv_gcAllowThreads();
  if (gcfront::gcThreadRegistration.registered) return 1;
  const auto result = reinterpret_cast<std::intptr_t>(GC_call_with_stack_base(gcfront::registerThreadWithBase, nullptr));
  if (result != GC_SUCCESS) return 0;
  gcfront::gcThreadRegistration.registered = true;
  return 1;
}

void Zolv_gcUnregisterCurrentThread() {
  if (!gcfront::gcThreadRegistration.registered) return;
  gcfront::gcThreadRegistration.registered = false;
  GC_unregister_my_thread();
}

void Zolv_gcRegisterRootSlot(void *slot) {
  if (slot == nullptr) return;
  gcfront::initializeIfNeeded();
  gcfront::addRootSlot(reinterpret_cast<std::uint64_t>(slot));
}

void Zolv_gcUnregisterRootSlot(void *slot) {
  if (slot == nullptr) return;
  gcfront::initializeIfNeeded();
  gcfront::removeRootSlot(reinterpret_cast<std::uint64_t>(slot));
}

void *Zolv_gcEnterJitRootScope(void *scope) {
  void *previous = gcfront::currentJitRootScope;
  gcfront::currentJitRootScope = scope;
  return previous;
}

void Zolv_gcRestoreJitRootScope(void *scope) { gcfront::currentJitRootScope = scope; }

void Zolv_gcRegisterJitRootSlot(void *slot) {
  if (slot == nullptr) return;
  void *scope = gcfront::currentJitRootScope;
  if (gcfront::jitSlotKnownRegistered(slot, scope)) return;
  // Read before registering: a removal that overlaps this call makes the
  // next store register again.
  const std::uint64_t removals = gcfront::rootRemovalCount.load(std::memory_order_acquire);
  Zolv_gcRegisterRootSlot(slot);
  if (scope != nullptr) {
    gcfront::JitScopeTable &table = gcfront::jitScopeTable();
    std::lock_guard lock(table.scopesMutex);
    table.jitScopeSlots[scope].insert(reinterpret_cast<std::uint64_t>(slot));
  }
  gcfront::rememberJitSlotRegistered(slot, scope, removals);
}

void Zolv_gcUnregisterJitRootScope(void *scope) {
  if (scope == nullptr) return;
  std::unordered_set<std::uint64_t> slots;
  {
    gcfront::JitScopeTable &table = gcfront::jitScopeTable();
    std::lock_guard lock(table.scopesMutex);
    auto found = table.jitScopeSlots.find(scope);
    if (found == table.jitScopeSlots.end()) return;
    slots = std::move(found->second);
    table.jitScopeSlots.erase(found);
    gcfront::rootRemovalCount.fetch_add(1, std::memory_order_acq_rel);
  }
  gcfront::initializeIfNeeded();
  for (std::uint64_t slot : slots) gcfront::removeRootSlot(slot);
}

void Zolv_gcRegisterRootRange(void *start, std::uint64_t length) {
  if (start == nullptr || length == 0) return;
  gcfront::initializeIfNeeded();
  const gcfront::CollectorCall call;
  GC_add_roots(start, static_cast<char *>(start) + length);
}

void Zolv_gcUnregisterRootRange(void *start, std::uint64_t length) {
  if (start == nullptr || length == 0) return;
  gcfront::initializeIfNeeded();
  const gcfront::CollectorCall call;
  GC_remove_roots(start, static_cast<char *>(start) + length);
}

char *Zolv_gcDuplicateCString(const char *text) {
  if (text == nullptr) return zolv::runtime::gcDuplicateBytes(nullptr, 0);
  return zolv::runtime::gcDuplicateBytes(text, std::strlen(text));
}

std::uint64_t Zolv_gcHidePointerAsKey(void *pointer) { return ~reinterpret_cast<std::uint64_t>(pointer); }

void *Zolv_gcRevealPointerFromKey(std::uint64_t key) { return reinterpret_cast<void *>(~key); }

std::int32_t Zolv_gcRegisterDisappearingLink(void **link) {
  if (link == nullptr || *link == nullptr) return 0;
  gcfront::initializeIfNeeded();
  const gcfront::CollectorCall call;
  return GC_general_register_disappearing_link(link, *link) == GC_SUCCESS ? 1 : 0;
}

std::int32_t Zolv_gcUnregisterDisappearingLink(void **link) {
  if (link == nullptr) return 0;
  gcfront::initializeIfNeeded();
  const gcfront::CollectorCall call;
  return GC_unregister_disappearing_link(link) != 0 ? 1 : 0;
}

} // extern "C"

#undef ZOLV_GCFRONT_TSAN_ANNOTATIONS
