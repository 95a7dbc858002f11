// Plain loads and stores of a word at a fixed byte offset of a runtime
// record (an object, a list storage), as the inline fast paths of generated
// code read and write them.
#pragma once

#include "compiler/codegen/ir/ILGenContext.h"

#include <cstdint>
#include <string>

namespace zolv::compiler {

// The `type` value at `offset` bytes past the "i8*" `base`. An invariant
// load reads what never changes while the record lives, so LLVM may keep it
// across calls. `tag`: an alias tag attachment (compiler/codegen/ir/AccessTags.h) or "".
std::string emitLoadAtOffset(ILGenContext &context, const std::string &base, std::uint64_t offset,
                             const std::string &type, bool invariant = false, const char *tag = "");
// The attachment that marks a branch of an inline fast path as taken nearly
// always ("br i1 %c, label %fast, label %general" + kLikelyFirstBranch), so
// LLVM lays the general code out of line and keeps values in registers on
// the fast path.
inline constexpr const char *kLikelyFirstBranch = ", !prof !{!\"branch_weights\", i32 2000, i32 1}";
// Whether the "i8*" `value` may be read as the start of a runtime object: an
// aligned address above the small raw values, which are never read. An "i1"
// temporary; the object tag is still to be tested behind it.
std::string emitObjectAddressTest(ILGenContext &context, const std::string &value);
// Stores the `type` `value` at `offset` bytes past the "i8*" `base`, with
// the alias tag attachment `tag` (or none).
void emitStoreAtOffset(ILGenContext &context, const std::string &base, std::uint64_t offset,
                       const std::string &type, const std::string &value, const char *tag = "");

} // namespace zolv::compiler
