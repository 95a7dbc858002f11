// Structural hashing: a 64-bit hash of every runtime value that follows deep
// equality kind by kind (numbers of different kinds with one value, lists of
// different list classes, maps of different map classes hash alike), bit for
// bit as scripts observe it; and the hash code of an object used as a map
// key (its class's own "hash" method when it has one).
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>

extern "C" {
std::int64_t zolv_Object_hash(const void *value);
}

namespace zolv::runtime {

inline constexpr std::uint64_t kStructuralFnvBasis = 0x14650fb0739d0383ULL;

inline std::uint64_t hashCombine(std::uint64_t h, std::uint64_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
// FNV-1a with the structural basis.
std::uint64_t structuralFnv(std::string_view bytes);

// The objects whose hash is being computed (a cycle hashes to a fixed word).
using HashInProgress = std::unordered_set<const void *>;
std::uint64_t structuralHash(const void *value, HashInProgress &inProgress);
bool runtimeValueHashCode(const void *value, std::int64_t &hash);

} // namespace zolv::runtime
