/*
 * Chooses where the cache lives, refuses cache directories and files that others could control,
 * and derives the names used inside the cache. The environment gives the home, the version root is
 * one directory below it, and both are checked before the root is handed out. Refusals are thrown
 * as std::runtime_error. A missing directory passes the checks, so createCacheDirectory repeats
 * them once the directories exist.
 */
#include "driver/CacheLocations.h"

#include "driver/ClassPath.h"
#include "driver/Runtime.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// Both constants feed standardLibraryKeyOfText; changing either gives the same text a different
// key, so entries stored under old keys are no longer found.
constexpr std::uint64_t rootKeyStart = 0x14650fb0739d0383ULL;
constexpr std::uint64_t rootKeyPrime = 0x100000001b3ULL;

// The value of an environment variable, empty when unset.
std::string_view environmentValue(const char *name) {
  // The view points into the environment itself, so it must be used before anything changes that
  // variable.
  const char *value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// An absolute, non-empty value; relative ones are ignored as unset.
bool isUsableAbsolute(std::string_view value) { return !value.empty() && value.front() == '/'; }

[[noreturn]] void refuseCacheDirectory(const fs::path &directory, std::string_view reason) {
  std::string message(cacheHomeRefusedPrefix);
  message += directory.string();
  message += "': ";
  message += reason;
  throw std::runtime_error(message);
}

} // namespace

// The first usable variable wins. ZOLV_CACHE_HOME only has to be non-empty, so it may be relative;
// the others must be absolute. XDG_CACHE_HOME=/x gives /x/zolv.
fs::path resolveCacheHome() {
  if (const std::string_view home = environmentValue("ZOLV_CACHE_HOME"); !home.empty()) {
    return absoluteNormalPath(fs::path(home));
  }
  if (const std::string_view xdg = environmentValue("XDG_CACHE_HOME"); isUsableAbsolute(xdg)) {
    return absoluteNormalPath(fs::path(xdg) / "zolv");
  }
  if (const std::string_view home = environmentValue("HOME"); isUsableAbsolute(home)) {
    return absoluteNormalPath(fs::path(home) / ".cache" / "zolv");
  }
  // The last resort lies in the temporary directory, never in the current one.
  std::string_view temporary = environmentValue("TMPDIR");
  if (!isUsableAbsolute(temporary)) temporary = "/tmp";
  // The user id keeps users of a shared temporary directory apart: id 1000 without a usable TMPDIR
  // gives /tmp/zolv-cache-1000.
  return absoluteNormalPath(fs::path(temporary) /
                            ("zolv-cache-" + std::to_string(platform::effectiveUserId())));
}

void checkCacheDirectoryIsPrivate(const fs::path &directory) {
  std::uint32_t owner = 0;
  std::uint32_t mode = 0;
  // The refusing cases need no break, because refuseCacheDirectory never returns.
  switch (platform::inspectPrivateDirectory(directory, owner, mode)) {
  case platform::PrivateDirectoryState::Missing:
  case platform::PrivateDirectoryState::Private:
    return;
  case platform::PrivateDirectoryState::NotADirectory:
    refuseCacheDirectory(directory, cacheHomeNotDirectoryReason);
  case platform::PrivateDirectoryState::SymbolicLink:
    refuseCacheDirectory(directory, cacheHomeSymbolicLinkReason);
  case platform::PrivateDirectoryState::ForeignOwner:
    refuseCacheDirectory(directory, cacheHomeForeignOwnerReason);
  case platform::PrivateDirectoryState::SharedWritable:
    refuseCacheDirectory(directory, cacheHomeSharedWritableReason);
  case platform::PrivateDirectoryState::Unreadable:
    refuseCacheDirectory(directory, cacheHomeUnreadableReason);
  }
}

void checkCacheFileIsPrivate(const fs::path &file) {
  const auto refuse = [&](std::string_view reason) {
    throw std::runtime_error(std::string(cacheFileRefusedPrefix) + file.string() + "': " + std::string(reason));
  };
  std::uint32_t owner = 0;
  std::uint32_t mode = 0;
  fs::path target;
  const platform::PrivateDirectoryState state = platform::inspectPrivateFile(file, owner, mode, target);
  if (!target.empty()) {
    std::error_code error;
    // The home is made canonical so that links in its own path don't make an inside target look
    // outside. If it can't be resolved, the file is refused.
    const fs::path home = fs::canonical(resolveCacheHome(), error);
    if (error || !isPathWithin(target, home)) refuse(cacheFileLinkLeavingReason);
  }
  switch (state) {
  case platform::PrivateDirectoryState::Missing:
  case platform::PrivateDirectoryState::Private:
  // Nothing is loaded from what is no regular file.
  case platform::PrivateDirectoryState::NotADirectory:
  case platform::PrivateDirectoryState::SymbolicLink:
    return;
  case platform::PrivateDirectoryState::ForeignOwner:
    refuse(cacheHomeForeignOwnerReason);
  case platform::PrivateDirectoryState::SharedWritable:
    refuse(cacheFileSharedWritableReason);
  case platform::PrivateDirectoryState::Unreadable:
    refuse(cacheHomeUnreadableReason);
  }
}

std::string secureVersionCacheRoot(const fs::path &cacheHome) {
  const fs::path home = absoluteNormalPath(cacheHome);
  const fs::path root = home / versionCacheDirectoryName;
  checkCacheDirectoryIsPrivate(home);
  checkCacheDirectoryIsPrivate(root);
  return root.string();
}

// Unlike secureVersionCacheRoot, this accepts a root that is a link, since cleaning removes the
// link itself.
std::string versionCacheRootForCleaning(const fs::path &cacheHome) {
  const fs::path home = absoluteNormalPath(cacheHome);
  const fs::path root = home / versionCacheDirectoryName;
  checkCacheDirectoryIsPrivate(home);
  checkCacheBranchIsPrivate(root);
  return root.string();
}

void checkCacheBranchIsPrivate(const fs::path &branch) {
  std::error_code error;
  // symlink_status doesn't follow links, so a link, a plain file or a missing branch skips the
  // check.
  if (fs::is_directory(fs::symlink_status(branch, error))) checkCacheDirectoryIsPrivate(branch);
}

void createCacheDirectory(const fs::path &directory) {
  const fs::path versionRoot(Runtime::getInstance().versionCacheRoot());
  std::error_code error;
  if (!platform::createPrivateDirectories(directory, error)) {
    throw std::runtime_error(std::string(cacheDirectoryCreateFailedPrefix) + directory.string() +
                             "': " + platform::errorText(error));
  }
  // Another user may have created the cache home since it was checked.
  const fs::path home = versionRoot.parent_path();
  // A directory outside the cache home is created but gets no check here.
  if (!isPathWithin(absoluteNormalPath(directory), home)) return;
  checkCacheDirectoryIsPrivate(home);
  checkCacheDirectoryIsPrivate(versionRoot);
}

std::string standardLibraryRootKey(const std::string &root) {
  return standardLibraryKeyOfText(absoluteNormalPath(fs::path(root)).generic_string());
}

std::string standardLibraryKeyOfText(std::string_view text) {
  std::uint64_t hash = rootKeyStart;
  for (const char byte : text) {
    // The cast stops sign extension: where char is signed, byte 0xC3 would otherwise flip the
    // upper 56 bits too, and keys would differ between platforms.
    hash ^= static_cast<unsigned char>(byte);
    hash *= rootKeyPrime;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key(16, '0');
  // Filled from the lowest four bits backwards, so leading zeros stay and the key always has 16
  // digits: 0x1F ends in "1f" after 14 zeros.
  for (int index = 15; index >= 0; --index) {
    key[static_cast<std::size_t>(index)] = digits[hash & 0xF];
    hash >>= 4;
  }
  return key;
}

fs::path cachePathKeyForSource(const fs::path &source) {
  fs::path key(mirroredRootDirectoryName);
  for (const fs::path &element : source) {
    const std::string &name = element.native();
    // Appending "/" would replace the key built so far, and ".." would let it climb out of the
    // mirrored root. "/src/a.x" becomes src/a.x below that root.
    if (name.empty() || name == "/" || name == "." || name == "..") continue;
    key /= element;
  }
  return key.lexically_normal();
}

fs::path objectPathWithExtension(fs::path path) {
  // Only the last extension is replaced, so "a.b.x" keeps "a.b"; the path is a by-value copy, and
  // the caller's stays unchanged.
  path.replace_extension(objectFileExtension);
  return path;
}

} // namespace zolv::compiler
