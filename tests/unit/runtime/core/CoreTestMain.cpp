// The main of the runtime core's tests: the core links without the standard
// library, so the doubles of its library services are installed for the
// whole run.
#include "tests/unit/runtime/core/LibraryDoubles.h"
#include "tests/unit/runtime/core/RuntimeTestRun.h"

int main(int argc, char **argv) {
  zolv::runtime::LibraryDoubles libraryDoubles;
  const zolv::compiler::ScopedSeamInstall<zolv::runtime::LibraryServices> libraryInstalled(
      zolv::runtime::librarySeam(), &libraryDoubles);
  return zolv::runtime::testing::runRuntimeTests(argc, argv);
}
