// Binds every name of HostSymbols.def to its host function. This file takes
// the natives' addresses through placeholder declarations (extern "C" void
// Name()), so it must not see the runtime's headers, which declare the same
// functions with their real types: it is kept out of unity batches.
#include "compiler/jit/symbols/HostSymbolTable.h"

#include "compiler/jit/symbols/HostSymbolStubs.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

// The natives the runtime defines, declared only to take their addresses.
#define ZOLV_HOST_DECLARE_native(Name) extern "C" void Name();
#define ZOLV_HOST_DECLARE_stub(Name)
#define ZOLV_HOST_DECLARE_nothing(Name)
#define ZOLV_HOST_DECLARE_returnsTrue(Name)
#define ZOLV_HOST_DECLARE_library(Name)
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) ZOLV_HOST_DECLARE_##Binding(Name)
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes)
#include "compiler/base/HostSymbols.def"
#undef ZOLV_HOST_DECLARE_native
#undef ZOLV_HOST_DECLARE_stub
#undef ZOLV_HOST_DECLARE_nothing
#undef ZOLV_HOST_DECLARE_returnsTrue
#undef ZOLV_HOST_DECLARE_library

namespace zolv::compiler {
namespace host_symbol_table_detail {

enum class HostSymbolId : std::uint16_t {
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) Name,
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes) Name,
#include "compiler/base/HostSymbols.def"
  count
};
static_assert(static_cast<std::size_t>(HostSymbolId::count) == hostRuntimeSymbolCount,
              "HostSymbols.def must hold exactly the table's names");

constexpr const char *hostSymbolNames[] = {
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) #Name,
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes) #Name,
#include "compiler/base/HostSymbols.def"
};

// The stub of a native this build lacks: raises its error and returns 0, in
// the register its declared result type uses.
template <HostSymbolId Id> std::uint64_t unavailableNative() {
  reportUnavailableNative(hostSymbolNames[static_cast<std::size_t>(Id)]);
  return 0;
}
template <HostSymbolId Id> double unavailableFloatingNative() {
  reportUnavailableNative(hostSymbolNames[static_cast<std::size_t>(Id)]);
  return 0.0;
}

constexpr bool returnsFloating(std::string_view returnType) { return returnType == "double"; }

template <HostSymbolId Id, bool Floating> void *stubAddress() {
  if constexpr (Floating) {
    return reinterpret_cast<void *>(&unavailableFloatingNative<Id>);
  } else {
    return reinterpret_cast<void *>(&unavailableNative<Id>);
  }
}

extern "C" void zolvHostSymbolNothing() {}
extern "C" std::int32_t zolvHostSymbolReturnsTrue() { return 1; }

using LibraryPow = double (*)(double, double);

// One accessor per bound function: aliases reach their target's binding.
#define ZOLV_HOST_ADDRESS_native(Name, ReturnType) reinterpret_cast<void *>(&::Name)
#define ZOLV_HOST_ADDRESS_stub(Name, ReturnType) stubAddress<HostSymbolId::Name, returnsFloating(ReturnType)>()
#define ZOLV_HOST_ADDRESS_nothing(Name, ReturnType) reinterpret_cast<void *>(&zolvHostSymbolNothing)
#define ZOLV_HOST_ADDRESS_returnsTrue(Name, ReturnType) reinterpret_cast<void *>(&zolvHostSymbolReturnsTrue)
#define ZOLV_HOST_ADDRESS_library(Name, ReturnType) libraryAddress_##Name()
inline void *libraryAddress_malloc() { return reinterpret_cast<void *>(&::malloc); }
inline void *libraryAddress_printf() { return reinterpret_cast<void *>(&::printf); }
inline void *libraryAddress_fflush() { return reinterpret_cast<void *>(&::fflush); }
inline void *libraryAddress_puts() { return reinterpret_cast<void *>(&::puts); }
inline void *libraryAddress_atoll() { return reinterpret_cast<void *>(&::atoll); }
inline void *libraryAddress_atof() { return reinterpret_cast<void *>(&::atof); }
inline void *libraryAddress_pow() { return reinterpret_cast<void *>(static_cast<LibraryPow>(&::pow)); }

#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes)                                       \
  inline void *boundAddress_##Name() { return ZOLV_HOST_ADDRESS_##Binding(Name, ReturnType); }                     \
  constexpr HostSymbolBinding binding_##Name = HostSymbolBinding::Binding;
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes)
#include "compiler/base/HostSymbols.def"
#undef ZOLV_HOST_ADDRESS_native
#undef ZOLV_HOST_ADDRESS_stub
#undef ZOLV_HOST_ADDRESS_nothing
#undef ZOLV_HOST_ADDRESS_returnsTrue
#undef ZOLV_HOST_ADDRESS_library

using HostSymbolArray = std::array<HostSymbolEntry, hostRuntimeSymbolCount>;

HostSymbolArray buildHostSymbolArray() {
  return HostSymbolArray{{
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes)                                       \
  {#Name, boundAddress_##Name(), binding_##Name, #Name, ReturnType, ParameterTypes, Attributes},
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes)                                         \
  {#Name, boundAddress_##Target(), binding_##Target, #Target, ReturnType, ParameterTypes, Attributes},
#include "compiler/base/HostSymbols.def"
  }};
}

std::unordered_set<std::string_view> buildHostSymbolNameSet() {
  std::unordered_set<std::string_view> names;
  names.reserve(hostRuntimeSymbolCount);
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) names.insert(entry.name);
  return names;
}

std::unordered_map<std::string_view, void *> buildHostSymbolAddressMap() {
  std::unordered_map<std::string_view, void *> addresses;
  addresses.reserve(hostRuntimeSymbolCount);
  for (const HostSymbolEntry &entry : hostRuntimeSymbols()) addresses.emplace(entry.name, entry.address);
  return addresses;
}

} // namespace host_symbol_table_detail

std::span<const HostSymbolEntry> hostRuntimeSymbols() {
  static const host_symbol_table_detail::HostSymbolArray table = host_symbol_table_detail::buildHostSymbolArray();
  return table;
}

bool isHostRuntimeSymbol(const std::string &name) {
  static const auto names = host_symbol_table_detail::buildHostSymbolNameSet();
  return names.contains(name);
}

void *lookupHostRuntimeSymbol(const char *name) {
  if (name == nullptr) return nullptr;
  return hostRuntimeSymbolAddress(name);
}

void *hostRuntimeSymbolAddress(std::string_view name) {
  if (name.empty()) return nullptr;
  static const auto addresses = host_symbol_table_detail::buildHostSymbolAddressMap();
  const auto found = addresses.find(name);
  return found == addresses.end() ? nullptr : found->second;
}

} // namespace zolv::compiler
