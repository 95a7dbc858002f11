/*
 * Decides whether to run a heap preparation step, with the cheap size test placed ahead of the
 * cached object check.
 */
#include "driver/CompilationHeap.h"

namespace zolv {

bool prepareHeapWhenCompiling(std::uintmax_t sourceBytes, bool forced, const std::function<bool()> &ownObjectCurrent,
                              const std::function<void()> &prepare) {
  if (sourceBytes < preparedHeapMinimumSourceBytes) return false;
  if (!forced && ownObjectCurrent()) return false;
  prepare();
  return true;
}

} // namespace zolv
