// Installs the standard library's natives as the runtime core's library
// services while the program starts, for every program that links the
// product's runtime (zolv_runtime): the tools, the test binaries and the
// benchmarks that run the real runtime.
#include "runtime/lib/LibraryServicesInstall.h"

namespace zolv::runtime {
namespace {

const bool libraryServicesInstalledAtStartUp = (installLibraryServices(), true);

} // namespace
} // namespace zolv::runtime
