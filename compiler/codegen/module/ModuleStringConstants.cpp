/*
 * Writes a module's pooled strings as LLVM constants numbered by pool index, then one null pointer
 * word for each virtual call site and each allocation site.
 */
#include "compiler/codegen/module/ModuleStringConstants.h"

#include "compiler/codegen/ir/StringConstantPool.h"

#include <cstdint>
#include <ostream>

namespace zolv::compiler {

void writeStringConstants(std::ostream &out, const StringConstantPool &pool) {
  const auto &entries = pool.entries();
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::string &text = *entries[index];
    // The length counts the raw bytes plus the closing NUL, not the escaped text: "ab" becomes [3
    // x i8].
    out << "@.str" << index << " = internal constant [" << text.size() + 1 << " x i8] c\"" << escapeIrString(text)
        << "\\00\"\n";
  }
  for (std::int32_t site = 0; site < pool.virtualSiteCount(); ++site)
    out << "@.zolv_vsite" << site << " = internal global i8* null, align 8\n";
  for (std::int32_t site = 0; site < pool.allocationSiteCount(); ++site)
    out << "@.zolv_asite" << site << " = internal global i8* null, align 8\n";
}

} // namespace zolv::compiler
