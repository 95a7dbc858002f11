// Atomic replacement of files that other threads and processes read while the
// system runs (cached objects, generated sources).
#pragma once

#include <filesystem>
#include <string>

namespace zolv::compiler {

// Moves temporary over target in one file-system operation, retrying busy and
// access failures (8 attempts, back-off 2 to 256 ms). On success tells the
// source caches that target is a new regular file (and, unless
// skipDirectoryIndex, the directory index that it exists) and answers true.
// On failure answers false with the failure text in error and leaves the
// temporary file in place for the caller to remove.
bool replaceFileAtomically(const std::filesystem::path &temporary, const std::filesystem::path &target,
                           std::string &error, bool skipDirectoryIndex);

} // namespace zolv::compiler
