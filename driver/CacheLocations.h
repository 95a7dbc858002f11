// Where the caches of this version lie and how a source maps to its cached
// object. The directory operations themselves are members of Runtime.
#pragma once

#include "compiler/base/Settings.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zolv::compiler {

// The names of the cache layout are those of compiler/base/Settings.h.

// The cache home: ZOLV_CACHE_HOME, else $XDG_CACHE_HOME/zolv, else
// $HOME/.cache/zolv, else ${TMPDIR:-/tmp}/zolv-cache-<uid>; absolute and
// lexically normal. The environment is read on every call.
std::filesystem::path resolveCacheHome();

// Texts of a refused cache home: prefix + path + "': " + reason.
inline constexpr std::string_view cacheHomeRefusedPrefix = "Refusing to use the cache directory '";
inline constexpr std::string_view cacheHomeForeignOwnerReason =
    "it is owned by another user; set ZOLV_CACHE_HOME to a directory of your own";
inline constexpr std::string_view cacheHomeSharedWritableReason =
    "it is writable by group or others; restrict it with chmod 700 or set ZOLV_CACHE_HOME to a private directory";
inline constexpr std::string_view cacheHomeNotDirectoryReason = "it is not a directory";
inline constexpr std::string_view cacheHomeSymbolicLinkReason =
    "it is a symbolic link; set ZOLV_CACHE_HOME to a directory of your own";
inline constexpr std::string_view cacheHomeUnreadableReason = "its status cannot be read";
inline constexpr std::string_view cacheDirectoryCreateFailedPrefix = "Unable to create cache directory '";

// Refuses a cache directory that exists but is not a directory owned by this
// user and closed to group and others: throws std::runtime_error naming the
// path and the fix. The path itself is inspected: a symbolic link is refused,
// whatever it points to. A missing directory is accepted (it is created 0700).
void checkCacheDirectoryIsPrivate(const std::filesystem::path &directory);

// Texts of a refused cached file: prefix + path + "': " + reason.
inline constexpr std::string_view cacheFileRefusedPrefix = "Refusing to use the cache file '";
inline constexpr std::string_view cacheFileSharedWritableReason =
    "it is writable by group or others; restrict it with chmod 600 or run zolvw --clean";
inline constexpr std::string_view cacheFileLinkLeavingReason =
    "it is a symbolic link that leaves the cache; run zolvw --clean";

// Refuses a cached regular file about to be loaded that is not this user's
// or is writable by group or others, or a symbolic link whose target lies
// outside the cache home: throws std::runtime_error naming the path and the
// fix. A missing file, or anything but a regular file, passes (nothing is
// loaded from it).
void checkCacheFileIsPrivate(const std::filesystem::path &file);

// The version cache root of a cache home, after checking that the home and
// the root (where they exist) are private; narrow text.
std::string secureVersionCacheRoot(const std::filesystem::path &cacheHome);

// The version cache root that --clean removes: the cache home must be
// private; the root must be private when it is a directory (anything else
// there, a symbolic link included, is removed as one entry, never entered).
std::string versionCacheRootForCleaning(const std::filesystem::path &cacheHome);

// checkCacheDirectoryIsPrivate for a cache branch that is a real directory;
// a branch that is anything else passes (the cleaner removes it whole).
void checkCacheBranchIsPrivate(const std::filesystem::path &branch);

// Creates a cache directory and its missing ancestors with mode 0700, then
// checks again that the cache home and the version branch are private; throws
// std::runtime_error "Unable to create cache directory '...': reason" or the
// refusal above. Every writer of the cache creates its directories here.
void createCacheDirectory(const std::filesystem::path &directory);

// The 16 lower-case hex digits of the FNV-1a key (start 0x14650fb0739d0383)
// over the root's absolute, lexically normal path text, taken byte by byte.
std::string standardLibraryRootKey(const std::string &root);
// The same hash over the given bytes as they are.
std::string standardLibraryKeyOfText(std::string_view text);

// The relative path under which an absolute source is mirrored in the
// application branch: mirroredRootDirectoryName followed by its elements.
std::filesystem::path cachePathKeyForSource(const std::filesystem::path &source);

// The path with its extension replaced by ".o".
std::filesystem::path objectPathWithExtension(std::filesystem::path path);

} // namespace zolv::compiler
