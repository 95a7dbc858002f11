/*
 * Builds the symbol table on the first lookup by expanding HostSymbols.def into map insertions;
 * later lookups share it, and the returned pointers stay valid because the table is never changed
 * afterwards.
 */
#include "compiler/codegen/nodes/RuntimeSymbols.h"

#include <unordered_map>

namespace zolv::compiler {

const RuntimeSignature *runtimeSymbolSignature(std::string_view name) {
  static const std::unordered_map<std::string_view, RuntimeSignature> signatures = [] {
    std::unordered_map<std::string_view, RuntimeSignature> table;
#define ZOLV_HOST_SYMBOL(Name, Binding, ReturnType, ParameterTypes, Attributes) \
  table.emplace(#Name, RuntimeSignature{ReturnType, ParameterTypes, Attributes});
// An alias gets an entry under its own name; its target is not recorded.
#define ZOLV_HOST_ALIAS(Name, Target, ReturnType, ParameterTypes, Attributes) \
  table.emplace(#Name, RuntimeSignature{ReturnType, ParameterTypes, Attributes});
#include "compiler/base/HostSymbols.def"
    return table;
  }();
  const auto found = signatures.find(name);
  return found == signatures.end() ? nullptr : &found->second;
}

} // namespace zolv::compiler
