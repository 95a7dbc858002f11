/*
 * Keeps a per-thread count of nested worker bodies, so each enter needs its own leave and the
 * query stays true until the outermost body has left.
 */
#include "runtime/core/threads/WorkerContext.h"

namespace zolv::runtime {
namespace workercontext {

thread_local std::int32_t workerContextDepth = 0;

}  // namespace workercontext
}  // namespace zolv::runtime

extern "C" {

void zolv_threading_Thread__enterWorkerContext() { ++zolv::runtime::workercontext::workerContextDepth; }

void zolv_threading_Thread__leaveWorkerContext() {
  if (zolv::runtime::workercontext::workerContextDepth > 0) --zolv::runtime::workercontext::workerContextDepth;
}

bool zolv_threading_isWorkerContext() { return zolv::runtime::workercontext::workerContextDepth > 0; }

} // extern "C"
