#include "compiler/jit/ObjectSeal.h"

#include "compiler/base/Settings.h"
#include "compiler/sources/SourceManager.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <unordered_set>

namespace zolv::compiler {

namespace {

constexpr std::size_t checksumOffsetFromEnd = 8;

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;

std::uint64_t rotateLeft(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// A little-endian word.
std::uint64_t loadWord(const char *at) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, at, sizeof word);
    return word;
  }
  for (int index = 7; index >= 0; --index) word = (word << 8) | static_cast<unsigned char>(at[index]);
  return word;
}

// One lane step: a bijection of the lane for a fixed word and of the word
// for a fixed lane, so one changed word always changes the result.
std::uint64_t mixLane(std::uint64_t lane, std::uint64_t word) { return rotateLeft(lane ^ (word * prime1), 31) * prime2; }

void appendWord(std::string &bytes, std::uint64_t word) {
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
}

bool endsInSeal(std::string_view bytes) {
  return bytes.size() > objectSealSize &&
         bytes.substr(bytes.size() - objectSealSize, objectSealMagic.size()) == objectSealMagic;
}

} // namespace

std::uint64_t objectChecksum(std::string_view bytes) {
  const std::uint64_t size = bytes.size();
  std::uint64_t lanes[4] = {size ^ prime1, size ^ prime2, ~size ^ prime1, ~size ^ prime2};
  const char *at = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 32; at += 32, left -= 32) {
    for (int lane = 0; lane < 4; ++lane) lanes[lane] = mixLane(lanes[lane], loadWord(at + 8 * lane));
  }
  if (left > 0) {
    char tail[32] = {};
    std::memcpy(tail, at, left);
    for (int lane = 0; lane < 4; ++lane) lanes[lane] = mixLane(lanes[lane], loadWord(tail + 8 * lane));
  }
  std::uint64_t hash = size;
  for (const std::uint64_t lane : lanes) hash = rotateLeft(hash ^ (lane * prime2), 27) * prime1;
  hash ^= hash >> 33;
  hash *= prime2;
  hash ^= hash >> 29;
  hash *= prime1;
  hash ^= hash >> 32;
  return hash;
}

std::string objectSealIdentity(const std::string &objectPath) {
  if (objectPath.empty()) return {};
  std::string root;
  try {
    root = SourceManager::instance().canonicalPath(settings().versionCacheRoot());
  } catch (const std::exception &) {
    return {};
  }
  const std::string path = SourceManager::instance().canonicalPath(objectPath);
  if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/') {
    return {};
  }
  return path.substr(root.size() + 1);
}

void checkCachedObjectIsPrivate(const std::string &objectPath) {
  // Objects and folders that passed on this thread: the objects of one
  // folder look at the folders above them once.
  thread_local std::unordered_set<std::string> passed;
  thread_local std::unordered_set<std::string> passedFolders;
  if (objectPath.empty() || passed.contains(objectPath)) return;
  Settings &cache = settings();
  const std::filesystem::path path(objectPath);
  // A folder passes only after every folder between it and the root did: an
  // object spelled below the root and in a folder that passed needs only its
  // own check.
  const std::string &rootText = cache.versionCacheRoot();
  if (const std::size_t slash = objectPath.rfind('/');
      !rootText.empty() && slash > rootText.size() && objectPath.compare(0, rootText.size(), rootText) == 0 &&
      objectPath[rootText.size()] == '/' && passedFolders.contains(objectPath.substr(0, slash))) {
    cache.checkCacheFileIsPrivate(path);
    passed.insert(objectPath);
    return;
  }
  // The version root as the pipeline writes it, or its canonical form.
  std::filesystem::path root(cache.versionCacheRoot());
  std::filesystem::path below = path.lexically_relative(root);
  if (below.empty() || *below.begin() == "..") {
    root = SourceManager::instance().canonicalPath(root.string());
    below = path.lexically_relative(root);
    if (root.empty() || below.empty() || *below.begin() == ".." || *below.begin() == ".") return;
  } else if (*below.begin() == ".") {
    return;
  }
  std::filesystem::path folder = root;
  for (auto element = below.begin(); element != below.end(); ++element) {
    if (std::next(element) == below.end()) break;
    folder /= *element;
    if (passedFolders.contains(folder.native())) continue;
    // A folder that is missing or no folder holds nothing to load.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(folder, error);
    if (!std::filesystem::is_directory(status) && !std::filesystem::is_symlink(status)) break;
    cache.checkCacheDirectoryIsPrivate(folder);
    passedFolders.insert(folder.native());
  }
  cache.checkCacheFileIsPrivate(path);
  passed.insert(objectPath);
}

void appendObjectSeal(std::string &bytes, std::string_view identity) {
  bytes.append(objectSealMagic);
  appendWord(bytes, objectChecksum(identity));
  appendWord(bytes, objectChecksum(bytes));
}

bool hasIntactObjectSeal(std::string_view bytes, std::string_view identity) {
  if (!endsInSeal(bytes)) return false;
  const char *seal = bytes.data() + bytes.size() - objectSealSize;
  if (loadWord(seal + objectSealMagic.size()) != objectChecksum(identity)) return false;
  return loadWord(bytes.data() + bytes.size() - checksumOffsetFromEnd) ==
         objectChecksum(bytes.substr(0, bytes.size() - checksumOffsetFromEnd));
}

std::string_view withoutObjectSeal(std::string_view bytes) {
  return endsInSeal(bytes) ? bytes.substr(0, bytes.size() - objectSealSize) : bytes;
}

} // namespace zolv::compiler
