#include "platform/Heap.h"

#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zolv::platform {

void releaseFreeHeap() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

namespace {

// The live HeapRetentionScopes; the mutex guards the count and the changes
// of the C library's settings that follow it.
std::mutex retentionMutex;
int retentionScopes = 0;

#if defined(__GLIBC__)
constexpr int retainedTopPad = 64 << 20;
constexpr int retainedTrimThreshold = 256 << 20;
// The C library's own values of both.
constexpr int usualTopPad = 128 << 10;
constexpr int usualTrimThreshold = 128 << 10;
#endif

} // namespace

HeapRetentionScope::HeapRetentionScope() {
  const std::lock_guard lock(retentionMutex);
  if (retentionScopes++ > 0) return;
#if defined(__GLIBC__)
  (void)mallopt(M_TOP_PAD, retainedTopPad);
  (void)mallopt(M_TRIM_THRESHOLD, retainedTrimThreshold);
#endif
}

HeapRetentionScope::~HeapRetentionScope() {
  const std::lock_guard lock(retentionMutex);
  if (--retentionScopes > 0) return;
#if defined(__GLIBC__)
  (void)mallopt(M_TOP_PAD, usualTopPad);
  (void)mallopt(M_TRIM_THRESHOLD, usualTrimThreshold);
#endif
  releaseFreeHeap();
}

} // namespace zolv::platform
