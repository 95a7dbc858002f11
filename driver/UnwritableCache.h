// A cache that this process cannot write (a read-only folder or file
// system): the run works in a private copy of its standard-library branch
// instead, so that a new program still compiles and runs, and nothing is
// cached. The copy is removed when the process ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace zolv::compiler {

// The warning, once: prefix + the folder + suffix.
inline constexpr std::string_view unwritableCacheWarningPrefix = "[zolv] warning: the cache folder '";
inline constexpr std::string_view unwritableCacheWarningSuffix =
    "' cannot be written; compiling and running without caching\n";

// When the cache home's version folder (its application branch where there
// is one) exists but cannot be written, copies the version's standard-library
// branch, the files of the version folder and the first-launch state (each
// folder and file checked as a loaded one is) into a new private folder of
// the temporary directory, points ZOLV_CACHE_HOME there, prints the warning
// on standard error and answers the folder that could not be written; answers
// an empty path and changes nothing otherwise. The copies of killed runs
// ("zolv-uncached-<pid>-...") go first. Must run before the cache's paths are
// first used.
std::filesystem::path useTemporaryCacheWhenUnwritable();

} // namespace zolv::compiler
