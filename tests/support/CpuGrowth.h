// Linear-cost checks that a loaded machine cannot fail: the CPU time the
// calling thread spends on an input of some scale, the least of a few runs,
// against the time on the same input four times as large. Work that grows
// with its input takes about four times as long on four times the input,
// work that grows with its square sixteen times. Other processes on the
// machine take wall time from the test, not its thread's CPU time, and a
// sanitizer slows both sizes alike.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>

namespace zolv::testing {

// CPU seconds the calling thread has used.
inline double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time of one run of work, which must run on the calling thread.
inline double cpuSecondsOf(const std::function<void()> &work) {
  const double start = threadCpuSeconds();
  work();
  return threadCpuSeconds() - start;
}

// Between linear (4) and quadratic (16) growth, with room for allocation and
// cache effects on the larger input.
inline constexpr double linearGrowthBound = 8.0;

// How many times the CPU time of work(4) is that of work(1), where
// work(scale) handles an input `scale` times the smallest: about 4 for
// linear work, about 16 for quadratic work. work(4) runs once untimed first
// (the first run on the largest input grows the heap, which costs more than
// the work). Then the two sizes run in turns, so that both meet the same
// load, and each keeps its least time (a run can only be slowed, by a cold
// cache or a busy core); the turns end once the ratio of the least times is
// below linearGrowthBound, or after nine turns.
inline double cpuGrowthFromOneToFour(const std::function<void(int scale)> &work) {
  work(4);
  double small = 0;
  double large = 0;
  for (int turn = 0; turn < 9; ++turn) {
    const double smallRun = std::max(cpuSecondsOf([&] { work(1); }), 1e-6);
    const double largeRun = cpuSecondsOf([&] { work(4); });
    small = turn == 0 ? smallRun : std::min(small, smallRun);
    large = turn == 0 ? largeRun : std::min(large, largeRun);
    if (large / small < linearGrowthBound) break;
  }
  return large / small;
}

} // namespace zolv::testing
