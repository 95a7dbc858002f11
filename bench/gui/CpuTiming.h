// The processor time of a bench's own process (user and system), which other
// work on a busy machine leaves alone, and the best of several runs by it.
#pragma once

#include <algorithm>
#include <ctime>

namespace zolv::bench {

inline double cpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Body> double bestSeconds(int runs, Body body) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double start = cpuSeconds();
    body();
    best = std::min(best, cpuSeconds() - start);
  }
  return best;
}

} // namespace zolv::bench
