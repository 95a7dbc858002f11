#include "platform/Heap.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zolv::platform {

void releaseFreeHeap() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// The bracketed word of the kernel's mode file: "always [madvise] never".
std::string_view chosenMode(std::string_view text) {
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) return {};
  const std::size_t close = text.find(']', open);
  if (close == std::string_view::npos) return {};
  return text.substr(open + 1, close - open - 1);
}

// Whether GLIBC_TUNABLES ("name=value:name=value") names the tunable.
bool namesTunable(std::string_view tunables, std::string_view name) {
  while (!tunables.empty()) {
    const std::size_t colon = tunables.find(':');
    const std::string_view entry = tunables.substr(0, colon);
    if (entry.substr(0, entry.find('=')) == name) return true;
    if (colon == std::string_view::npos) break;
    tunables.remove_prefix(colon + 1);
  }
  return false;
}

} // namespace

LargeWorkHeapPlan planLargeWorkHeap(std::string_view hugePageModeText,
                                    const std::function<const char *(const char *)> &variable) {
  const std::string_view mode = chosenMode(hugePageModeText);
  if (mode != "always" && mode != "madvise") return {};
  const char *tunablesValue = variable("GLIBC_TUNABLES");
  const std::string_view tunables = tunablesValue ? tunablesValue : "";
  const auto userSet = [&](std::string_view tunable, const char *alias) {
    return namesTunable(tunables, tunable) || (alias != nullptr && variable(alias) != nullptr);
  };
  LargeWorkHeapPlan plan;
  plan.mmapThreshold = !userSet("glibc.malloc.mmap_threshold", "MALLOC_MMAP_THRESHOLD_");
  plan.trimThreshold = !userSet("glibc.malloc.trim_threshold", "MALLOC_TRIM_THRESHOLD_");
  plan.topPad = !userSet("glibc.malloc.top_pad", "MALLOC_TOP_PAD_");
  const bool userHugePages = userSet("glibc.malloc.hugetlb", nullptr);
  plan.markThreadHeaps = !userHugePages;
  plan.markMainHeap = !userHugePages && plan.trimThreshold && plan.topPad;
  return plan;
}

#if defined(__GLIBC__)
namespace {

constexpr std::size_t largeThreshold = 1024 * mebibyte;
constexpr std::size_t heapStep = 64 * mebibyte;
// The main heap grown ahead: address space only until it is touched. A
// 4,000-line unit's compilation peaks near 130 MB; what grows past this is
// served on small pages.
constexpr std::size_t mainHeapAhead = 512 * mebibyte;
// The allocator reserves each thread heap as one aligned mapping of this
// size, made usable in place as it grows.
constexpr std::uintptr_t threadHeapReservation = 64 * mebibyte;
// The compilation's threads beside the calling one.
constexpr unsigned threadHeapsAhead = 2;
constexpr std::uintptr_t hugePage = 2 * mebibyte;
// MADV_COLLAPSE (Linux 6.1), absent from older headers; older kernels refuse it.
constexpr int collapseAdvice = 25;

std::uintptr_t alignUp(std::uintptr_t value, std::uintptr_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

std::string readHugePageMode() {
  std::FILE *file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
  if (file == nullptr) return {};
  char buffer[128];
  const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  return std::string(buffer, length);
}

// Grows the main heap's free top by mainHeapAhead (the pad of one growth)
// and marks it, from the first huge-page boundary to the break. Answers
// false when the heap did not grow from the break as asked (another
// allocator, or a break that cannot move).
bool markMainHeap() {
  (void)mallopt(M_TOP_PAD, static_cast<int>(mainHeapAhead));
  const std::size_t freeTop = mallinfo2().keepcost;
  char *const breakBefore = static_cast<char *>(sbrk(0));
  // One block larger than the free top: the heap grows by it and the pad.
  void *block = std::malloc(freeTop + 64);
  char *const breakAfter = static_cast<char *>(sbrk(0));
  std::free(block);
  (void)mallopt(M_TOP_PAD, static_cast<int>(heapStep));
  const auto start = alignUp(reinterpret_cast<std::uintptr_t>(block), hugePage);
  const auto end = reinterpret_cast<std::uintptr_t>(breakAfter) & ~(hugePage - 1);
  const bool grown = block != nullptr && breakAfter - breakBefore >= static_cast<std::ptrdiff_t>(mainHeapAhead / 2) &&
                     static_cast<char *>(block) < breakAfter;
  if (!grown || end <= start) return false;
  return madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE) == 0;
}

// Threads alive at once make a heap each, mark its whole reservation (what
// becomes usable later keeps the mark) and end; the allocator hands the
// heaps of ended threads to the next threads that allocate. They run beside
// the calling thread, which goes on at once: the compilation's own threads
// start long after they end.
void markThreadHeaps() {
  struct Rendezvous {
    std::atomic<unsigned> marked{0};
    std::uintptr_t mainBreak = 0;
  };
  const auto rendezvous = std::make_shared<Rendezvous>();
  rendezvous->mainBreak = reinterpret_cast<std::uintptr_t>(sbrk(0));
  unsigned started = 0;
  try {
    for (; started < threadHeapsAhead; ++started) {
      std::thread([rendezvous] {
        void *block = std::malloc(64);
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        // A block of the main heap (no heap of its own) is left alone.
        if (block != nullptr && address > rendezvous->mainBreak) {
          void *const heap = reinterpret_cast<void *>(address & ~(threadHeapReservation - 1));
          // The heap's first huge page already holds small pages (the
          // allocator's records of the heap, this block): made one huge page
          // now, where the kernel can, so that the thread that takes the heap
          // finds it whole.
          if (madvise(heap, threadHeapReservation, MADV_HUGEPAGE) == 0) (void)madvise(heap, hugePage, collapseAdvice);
        }
        std::free(block);
        // Each stays until all have made their heap, or one would take the
        // heap another left.
        if (rendezvous->marked.fetch_add(1) + 1 == threadHeapsAhead) {
          rendezvous->marked.notify_all();
          return;
        }
        for (unsigned seen = rendezvous->marked.load(); seen < threadHeapsAhead; seen = rendezvous->marked.load()) {
          rendezvous->marked.wait(seen);
        }
      }).detach();
    }
  } catch (const std::system_error &) {
    // Fewer threads, fewer heaps made ahead: those started stop waiting
    // for the others.
    if (rendezvous->marked.fetch_add(threadHeapsAhead - started) + threadHeapsAhead - started >= threadHeapsAhead) {
      rendezvous->marked.notify_all();
    }
  }
}

} // namespace
#endif

#if defined(__GLIBC__)
namespace {
std::atomic<bool> prepared{false};
LargeWorkHeapPlan appliedPlan;
} // namespace
#endif

void prepareHeapForLargeWork() {
#if defined(__GLIBC__)
  if (prepared.exchange(true)) return;
  const LargeWorkHeapPlan plan = planLargeWorkHeap(readHugePageMode(), [](const char *name) { return std::getenv(name); });
  appliedPlan = plan;
  if (plan.mmapThreshold) (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeThreshold));
  if (plan.trimThreshold) (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(largeThreshold));
  if (plan.topPad) (void)mallopt(M_TOP_PAD, static_cast<int>(heapStep));
  const bool mainMarked = plan.markMainHeap && markMainHeap();
  // Another allocator in place of the C library's: its blocks say nothing of heaps.
  if (plan.markThreadHeaps && (mainMarked || !plan.markMainHeap)) markThreadHeaps();
#endif
}

void finishLargeWork() {
#if defined(__GLIBC__)
  static std::atomic<bool> finished{false};
  if (!prepared.load() || finished.exchange(true)) return;
  // The ceilings the allocator's own sliding thresholds reach: a program
  // that frees a large block hands the top back beyond 64 MiB, as it would
  // after any compilation of its own size.
  if (appliedPlan.mmapThreshold) (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(32 * mebibyte));
  if (appliedPlan.trimThreshold) (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(64 * mebibyte));
  if (appliedPlan.topPad) (void)mallopt(M_TOP_PAD, static_cast<int>(128 * 1024));
#endif
}

} // namespace zolv::platform
