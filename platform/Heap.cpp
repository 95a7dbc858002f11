#include "platform/Heap.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zolv::platform {

void releaseFreeHeap() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

} // namespace zolv::platform
