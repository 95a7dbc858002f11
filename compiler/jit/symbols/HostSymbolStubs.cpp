#include "compiler/jit/symbols/HostSymbolStubs.h"

#include "compiler/jit/UncaughtErrorReport.h"
#include "compiler/jit/symbols/HostSymbolTable.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" void Zolv_raise(const char *typeName, const char *message);

namespace zolv::compiler {
namespace host_symbol_stubs_detail {

struct SymbolBinding {
  std::string_view name;
  std::string_view binding;
};

constexpr SymbolBinding symbolBindings[] = {
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) {#Name, #Binding},
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes)
#include "compiler/base/HostSymbols.def"
};

// Whether the runtime's Zolv_raise is part of this build, read from the table.
// (A loop over an array: one long || chain of the table's entries costs
// clang minutes of constant evaluation.)
constexpr bool raiseIsBuilt = [] {
  for (const SymbolBinding &symbol : symbolBindings)
    if (symbol.name == "Zolv_raise" && symbol.binding == "native") return true;
  return false;
}();

} // namespace host_symbol_stubs_detail

std::string unavailableNativeMessage(std::string_view name) {
  return "native function '" + std::string(name) + "' is not available in this build";
}

void reportUnavailableNative(const char *name) {
  const std::string message = unavailableNativeMessage(name);
  if constexpr (host_symbol_stubs_detail::raiseIsBuilt) {
    Zolv_raise(std::string(unavailableNativeErrorType).c_str(), message.c_str());
  } else {
    std::fflush(stdout);
    const std::string line =
        std::string(uncaughtExceptionPrefix) + std::string(unavailableNativeErrorType) + ": " + message + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

} // namespace zolv::compiler
