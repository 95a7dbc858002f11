// The host runtime symbol table (HostSymbols.def) as data, and the two
// process-wide lookups built from it. LLVM-free: the JIT and LLVM's process
// table are fed by HostSymbolsJit.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/core/frames/RaisedErrors.h"

namespace zolv::compiler {

// How a name of the table is bound (see HostSymbols.def).
enum class HostSymbolBinding : std::uint8_t { native, stub, nothing, returnsTrue, library };

struct HostSymbolEntry {
  const char *name;        // static literal, NUL-terminated
  void *address;           // the bound host function
  HostSymbolBinding binding;
  const char *boundName;   // the table name of the function it is bound to (itself unless an alias)
  const char *returnType;  // IR types of the runtime declaration; "" when the table gives none
  const char *parameterTypes;
  const char *attributes;
};

inline constexpr std::size_t hostRuntimeSymbolCount = 1287;

// Every entry, in the order of HostSymbols.def.
std::span<const HostSymbolEntry> hostRuntimeSymbols();

// True when the name is one of the table's names (exact bytes).
bool isHostRuntimeSymbol(const std::string &name);

// The address bound to the name; null for null, "" and unknown names.
void *lookupHostRuntimeSymbol(const char *name);
void *hostRuntimeSymbolAddress(std::string_view name);

// What a call of a native that this build lacks raises.
inline constexpr std::string_view unavailableNativeErrorType = runtime::raised::UncheckedException;
std::string unavailableNativeMessage(std::string_view name);

} // namespace zolv::compiler
