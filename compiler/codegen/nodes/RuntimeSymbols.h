// The runtime's symbol names as the code generators see them: the host
// runtime symbol table (compiler/base/HostSymbols.def), read as data,
// with the IR types under which the runtime implements each function.
#pragma once

#include <string_view>

namespace zolv::compiler {

struct RuntimeSignature {
  std::string_view returnType;      // "" when the table gives no declaration
  std::string_view parameterTypes;
  std::string_view attributes;
};

// The table's entry for the name; null for a name the runtime does not define.
const RuntimeSignature *runtimeSymbolSignature(std::string_view name);
// A name the runtime defines: a module must not define a function of its own under it.
inline bool isReservedRuntimeSymbol(std::string_view name) { return runtimeSymbolSignature(name) != nullptr; }

} // namespace zolv::compiler
