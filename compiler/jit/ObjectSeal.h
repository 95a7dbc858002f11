// The seal of a cached object: 24 bytes that the pipeline appends to every
// object it publishes into the cache: "ZOLVSEAL", a 64-bit hash of the
// object's identity (its path below the version cache root, which names its
// unit) and a 64-bit checksum of every byte before the checksum, both
// computed by objectChecksum. The store
// hands out no bytes of a cached object whose seal is missing, broken or names
// another unit: the object counts as absent and its unit is compiled again.
// Linkers and the JIT ignore the bytes after an object's last section.
// LLVM-free header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::compiler {

inline constexpr std::string_view objectSealMagic = "ZOLVSEAL";
inline constexpr std::size_t objectSealSize = 24;

// The 64-bit checksum of the seal: four lanes over little-endian 8-byte
// words (the last stripe padded with zero bytes), the size mixed in.
std::uint64_t objectChecksum(std::string_view bytes);

// The identity of an object path inside this version's cache root: its path
// below the root, both in canonical form; empty outside the root (such
// objects carry no seal) or when the root cannot be had.
std::string objectSealIdentity(const std::string &objectPath);

// Refuses an object path inside this version's cache root whose folders
// below the root, or which itself, is not private to this user (a folder
// that is a link, of another user or writable by group or others; a file of
// another user, writable by group or others, or a link leaving the cache):
// throws std::runtime_error with the refusal of the cache's settings. A path
// outside the root, or one already passed on this thread, is not looked at.
void checkCachedObjectIsPrivate(const std::string &objectPath);

// Appends the seal of the identity to the object's bytes.
void appendObjectSeal(std::string &bytes, std::string_view identity);

// Whether the bytes end in an intact seal of this identity.
bool hasIntactObjectSeal(std::string_view bytes, std::string_view identity);

// The bytes without the seal at their end (all of them when there is none).
std::string_view withoutObjectSeal(std::string_view bytes);

} // namespace zolv::compiler
