// The header of a StringBuilder's block (the block its `_buffer` field holds,
// runtime/lib/text/StringBuilderNatives.cpp), as compiled code that appends a
// piece in place reads and writes it. Eight-byte words, the text right after
// them. Cached objects carry these offsets in their code: a change here is a
// change of the compiler's ABI (compilerAbiNumber).
#pragma once

#include <cstdint>

namespace zolv::builder_block_layout {

// The builder the block belongs to.
inline constexpr std::uint64_t kOwnerOffset = 16;
// The bytes of text the block has room for.
inline constexpr std::uint64_t kCapacityOffset = 24;
// The bytes of text written.
inline constexpr std::uint64_t kUsedOffset = 32;
// The characters of those bytes.
inline constexpr std::uint64_t kCodePointsOffset = 40;
// The first byte of the text.
inline constexpr std::uint64_t kTextOffset = 56;

} // namespace zolv::builder_block_layout
