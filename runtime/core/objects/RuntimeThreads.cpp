/*
 * Holds the storage behind the header's inline lock guard; the release store here pairs with its
 * acquire load.
 */
#include "runtime/core/objects/RuntimeThreads.h"

extern "C" constinit std::atomic<bool> Zolv_runtimeThreadsStarted{false};

namespace zolv::runtime {

namespace threads_detail {
constinit std::mutex objectMutex;
} // namespace threads_detail

void markRuntimeThreadsStarted() { Zolv_runtimeThreadsStarted.store(true, std::memory_order_release); }


} // namespace zolv::runtime
