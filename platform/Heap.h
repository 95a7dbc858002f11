// The C library's heap as the operating system sees it.
#pragma once

#include <functional>
#include <string_view>

namespace zolv::platform {

// Hands the free memory at the top and inside the C library's heap back to
// the operating system (its pages leave the resident set). What is in use
// stays where it is; later allocations take pages again as they need them.
// Nothing happens with a C library that cannot do it.
void releaseFreeHeap();

// What the C library's allocator is asked for before a large compilation.
// A compilation touches some hundred megabytes of fresh heap, a page fault
// and a TLB entry for each small page: on transparent huge pages it takes
// a tenth of the faults and runs about 0.1 s shorter at 4,000 lines.
struct LargeWorkHeapPlan {
  // The allocator's own settings, each only where the user set none.
  bool mmapThreshold = false; // large blocks from the heap, not each its own mapping
  bool trimThreshold = false; // freed memory kept, not handed back and faulted in again
  bool topPad = false;        // the heap grown in large steps
  // The main heap grown ahead and marked for huge pages (a break grown
  // later is a mapping of its own, without the mark).
  bool markMainHeap = false;
  // The heaps of the next threads made ahead and marked.
  bool markThreadHeaps = false;

  bool operator==(const LargeWorkHeapPlan &) const = default;
};

// The plan for the kernel's transparent-huge-page mode (the text of its
// "enabled" file, the chosen mode in brackets) and the environment
// (variable returns a variable's value, null when it is not set): nothing
// unless huge pages are "always" or "madvise"; a setting the user gave in
// GLIBC_TUNABLES (glibc.malloc.NAME) or by its MALLOC_NAME_ variable is
// left as the user set it; no marking when the user chose the allocator's
// huge pages (glibc.malloc.hugetlb); the main heap marked only when its pad
// and trim threshold are ours.
LargeWorkHeapPlan planLargeWorkHeap(std::string_view hugePageModeText,
                                    const std::function<const char *(const char *)> &variable);

// Applies the plan for this machine and process once per process (later
// calls do nothing): call it on the thread that compiles, before the
// compilation. The thread heaps are made by two short threads that end by
// themselves, beside the caller. Nothing happens with a C library that
// cannot do it.
void prepareHeapForLargeWork();

// After the compilation, before the program runs in the same process: the
// allocator's thresholds set by prepareHeapForLargeWork go back to bounded
// values, so the program's freed memory is handed back as in any other run.
// The marked heaps stay as they are. Nothing happens when nothing was
// prepared.
void finishLargeWork();

} // namespace zolv::platform
