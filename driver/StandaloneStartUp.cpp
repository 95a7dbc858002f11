// The start-up of a standalone executable built with -x, linked from
// libzolvcore.a: its link flags name zolv_standalone_startup as undefined, so
// this object is always taken and its initialiser runs before the
// bootstrap's main. It installs what zolvw's main installs for a script run
// that the runtime calls back into: the settings (the Runtime), the library's
// natives as the core's services, and the host symbol table as the runtime's
// lookup of natives by name. There is no JIT: a lookup of JIT code finds
// nothing (StandaloneJitNatives.cpp).
#include "compiler/jit/symbols/HostSymbolTable.h"
#include "driver/Runtime.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/lib/LibraryServicesInstall.h"

extern "C" void *Zolv_lookupJitSymbol(const char *name);

namespace zolv::standalone_startup_detail {

bool startStandaloneProgram() {
  compiler::installRuntimeSettings();
  runtime::installLibraryServices();
  runtime::RuntimeSeams &seams = runtime::runtimeSeams();
  seams.lookupHostRuntimeSymbol = &compiler::lookupHostRuntimeSymbol;
  seams.lookupJitSymbol = &Zolv_lookupJitSymbol;
  return true;
}

} // namespace zolv::standalone_startup_detail

extern "C" {
bool zolv_standalone_startup = zolv::standalone_startup_detail::startStandaloneProgram();
}
