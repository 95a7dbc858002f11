// The compiler cache seed: prebuilt standard-library objects and generated
// sources that an installation ships under "cache-seed", copied into the
// user's standard-library cache once per compiler ABI without replacing a
// file that is already there; and the process-wide switch that --clean turns
// off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace zolv::compiler {

// main turns seeding off when --clean is given, so that the cleared cache is
// not refilled from the installation's seed in the same run. On at start.
void setCompilerCacheSeedingEnabled(bool enabled);
bool isCompilerCacheSeedingEnabled();

struct CompilerCacheSeedResult {
  bool seedFound = false;   // the seed root is a directory
  bool abiMatches = false;  // its "abi.txt" holds the requested ABI (and the tree may be trusted)
  std::uint64_t sourcesCopied = 0;
  std::uint64_t objectsCopied = 0;
};

// Whether a seed path may be trusted: the objects copied from it are loaded
// and run. The product's check accepts a path owned by root or by this user
// and writable by neither group nor others.
using SeedTrustCheck = std::function<bool(const std::filesystem::path &)>;
bool isTrustedSeedPath(const std::filesystem::path &path);

// Copies the seed's "lib" tree into the target: generic-instance sources
// first, then every object, each only when the target lacks it; writes the
// marker ".zolv-cache-seed" with the ABI number. Nothing happens when
// seeding is off, the seed is missing, built for another ABI, already applied,
// or not trusted (the root, "abi.txt" or "lib"); untrusted directories below
// "lib" are not entered and untrusted files not copied. Throws
// std::runtime_error "Unable to enumerate compiler cache seed '...': ...",
// "Unable to create compiler cache directory '...': ...", "Unable to copy
// compiler cache seed artifact '...': ..." or "Unable to publish compiler
// cache seed artifact '...': ...".
CompilerCacheSeedResult seedCompilerCache(const std::filesystem::path &seedRoot,
                                          const std::filesystem::path &targetDirectory, int abi);
CompilerCacheSeedResult seedCompilerCacheUsing(const SeedTrustCheck &trusted, const std::filesystem::path &seedRoot,
                                               const std::filesystem::path &targetDirectory, int abi);

// Publishes one seed file at the target (hard link, else a copy with the
// seed's write time moved into place); false when the target already is a
// regular file, before or by the time of publication.
bool copySeedArtifact(const std::filesystem::path &seedFile, const std::filesystem::path &targetFile);
// True when the file's first line is one decimal integer with nothing but
// white space around it; the number goes to abi.
bool readAbiNumberFile(const std::filesystem::path &path, int &abi);
// Writes the number and a line feed through a temporary sibling; silent on failure.
void writeSeedMarker(const std::filesystem::path &markerPath, int abi);
// A ".zv" file whose name contains "__T_" or "__GM_".
bool isGenericInstanceSourceName(const std::filesystem::path &path);

} // namespace zolv::compiler
