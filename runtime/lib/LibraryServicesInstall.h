// Installs the standard library's natives as the runtime core's library
// services (runtime/core/services/LibraryServices.h). zolvw's main calls it;
// the start-up object of zolv_runtime calls it in every other program.
#pragma once

namespace zolv::runtime {

void installLibraryServices();

} // namespace zolv::runtime
