// The standard library's first-launch bootstrap into a fresh cache, timed by
// its progress events:
//   bench_first_launch_phases IR-DIRECTORY
// One line per phase on standard error; each unit's IR text is written to
// IR-DIRECTORY/<n>.ll (n from 0) for the comparison with llc.
#include "compiler/jit/ObjectEmission.h"
#include "compiler/jit/StandardLibraryBootstrap.h"
#include "driver/Runtime.h"
#include "runtime/core/objects/GcFront.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

namespace {

using PhaseClock = std::chrono::steady_clock;

double millisecondsBetween(PhaseClock::time_point from, PhaseClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char **argv) {
  using namespace zolv::compiler;
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_first_launch_phases IR-DIRECTORY\n");
    return 2;
  }
  const std::string irDirectory = argv[1];
  // Taken before the collector and the runtime start, so their cost shows up in "(setup)" and in
  // the total.
  const PhaseClock::time_point start = PhaseClock::now();
  Zolv_gcInitialize();
  Runtime &runtime = Runtime::getInstance();
  runtime.setExecutablePath("/proc/self/exe");
  // Only the program name is passed on; the IR directory stays out of the runtime's arguments.
  const char *arguments[] = {argv[0]};
  runtime.initialize(1, arguments, nullptr);

  std::atomic<int> units{0};
  setUnitIrObserver([&](const std::string &, const std::string &irText) {
    // fetch_add returns the old count, so the first unit becomes 0.ll, and no two calls share a
    // number even on different threads. The numbers follow the order of arrival. The stream
    // creates files but no directories, so the directory must exist already.
    std::ofstream(irDirectory + "/" + std::to_string(units.fetch_add(1)) + ".ll") << irText;
  });

  const PhaseClock::time_point ready = PhaseClock::now();
  // Every mark starts at ready, so a mark whose event never arrives still holds a valid time.
  PhaseClock::time_point locked = ready, firstUnit = ready, lastUnit = ready, marked = ready;
  bool sawUnit = false;
  try {
    const StandardLibraryBootstrapResult result = StandardLibraryBootstrap::ensure(
        [&](const StandardLibraryBootstrapProgress &event) {
          const PhaseClock::time_point now = PhaseClock::now();
          if (event.phase == 0) locked = now;
          if (event.phase == 1) {
            // The first phase 1 event ends "analysing", and each one moves lastUnit. With such
            // events at 40, 55 and 90 ms, "building" shows 50 ms; with a single one it shows 0.
            if (!sawUnit) firstUnit = now;
            sawUnit = true;
            lastUnit = now;
          }
          if (event.phase == 3) marked = now;
        });
    // Without a compilation there are no phases to time, so the run ends with status 1 before the
    // table.
    if (!result.compiled) {
      std::fprintf(stderr, "the library was prepared already: use a fresh cache\n");
      return 1;
    }
    std::fprintf(stderr, "%-24s %9.3f ms\n", "(setup)", millisecondsBetween(start, ready));
    std::fprintf(stderr, "%-24s %9.3f ms\n", "marker check and lock", millisecondsBetween(ready, locked));
    std::fprintf(stderr, "%-24s %9.3f ms\n", "analysing", millisecondsBetween(locked, firstUnit));
    std::fprintf(stderr, "%-24s %9.3f ms\n", "building", millisecondsBetween(firstUnit, lastUnit));
    std::fprintf(stderr, "%-24s %9.3f ms\n", "marker", millisecondsBetween(lastUnit, marked));
    // Each row above starts where the previous one ends, so together they add up to this total,
    // apart from rounding.
    std::fprintf(stderr, "%-24s %9.3f ms\n", "total", millisecondsBetween(start, marked));
    // The first number counts the IR texts the observer received; the progress units come from the
    // bootstrap's own result.
    std::fprintf(stderr, "%-24s %9d (%llu progress units)\n", "units emitted", units.load(),
                 static_cast<unsigned long long>(result.total));
  } catch (const std::exception &error) {
    std::fprintf(stderr, "bootstrap failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
