// Where a unit's cached object lives, whether that place is inside the
// cache, and the lock that keeps two threads from compiling or running one
// unit at once.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

namespace zolv::compiler {

// The unit compile lock: one recursive mutex per canonical key, never freed.
// An empty key gives a lock that owns nothing.
std::unique_lock<std::recursive_mutex> lockUnitCompilation(const std::filesystem::path &source);

// The cached object path of a source (Runtime::objectPathForSource); empty
// only for an empty source.
std::filesystem::path objectPathForSourcePath(const std::filesystem::path &source);
// The same for a source text, replaced by its canonical key first.
std::string cachedObjectPathFor(const std::string &source);

// Whether the path is the root or lies below it. Paths compare byte by byte,
// without case folding or separator rewriting; "/a/b" is within "/a" and
// "/a/", "/a" is within "/a", "/ab" and "/a/" (the root with its slash) are not.
bool isPathWithinRoot(const std::string &path, const std::string &root);
// Whether an object path lies inside this version's cache root.
bool isObjectPathInsideCache(const std::filesystem::path &objectPath);

// Removes a cached object that the JIT could not link, so that the next use
// of its unit compiles it again: only a regular file (not a link) inside this
// version's cache root, at exactly the given path. Forgets what the process
// remembered of the file either way. True when the file was removed.
bool dropCachedObject(const std::string &objectPath);

} // namespace zolv::compiler
