#include "runtime/core/objects/RuntimeThreads.h"

namespace zolv::runtime {

namespace threads_detail {
std::atomic<bool> threadsStarted{false};
constinit std::mutex objectMutex;
} // namespace threads_detail

void markRuntimeThreadsStarted() { threads_detail::threadsStarted.store(true, std::memory_order_release); }


} // namespace zolv::runtime
