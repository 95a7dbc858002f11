// Hashing rules shared by every stage's caches: FNV-1a for lock stripes and
// shards, the stable name hash of generated files and symbols, and the
// transparent string hash of string-keyed maps.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace zolv::compiler {

// 64-bit FNV-1a over the bytes of text; chooses lock stripes and shards.
constexpr std::uint64_t fnv1a64(std::string_view text) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The stable name hash of generated files and symbols: 64-bit FNV-1a with
// the offset basis 0x14650fb0739d0383, the same in every process and run.
constexpr std::uint64_t stableNameHashValue(std::string_view text) noexcept {
  std::uint64_t hash = 0x14650fb0739d0383ULL;
  for (const char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Hash that lets string-keyed maps and sets be searched with a string_view
// (use with std::equal_to<>), so lookups need no temporary string.
struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

} // namespace zolv::compiler
