#include "compiler/jit/CompilerCacheSeed.h"

#include "compiler/base/SourcePaths.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace compiler_cache_seed_detail {
// Written once by main before anything compiles; read by the seeding step.
std::atomic<bool> seedingEnabled{true};

constexpr const char *markerFileName = ".zolv-cache-seed";

bool isRegularFile(const fs::path &path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && !error;
}

// One pass over "lib": copies the qualifying files, counting the published ones.
std::uint64_t seedPass(const SeedTrustCheck &trusted, const fs::path &lib, const fs::path &target,
                       const char *extension, bool sourcesOnly) {
  std::uint64_t copied = 0;
  std::error_code error;
  fs::recursive_directory_iterator walk(lib, fs::directory_options::skip_permission_denied, error);
  const auto failed = [&lib](const std::error_code &cause) {
    return std::runtime_error("Unable to enumerate compiler cache seed '" + lib.string() +
                              "': " + platform::errorText(cause));
  };
  if (error) throw failed(error);
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) throw failed(error);
    const fs::directory_entry &entry = *walk;
    std::error_code statusError;
    if (entry.is_symlink(statusError)) continue;
    if (entry.is_directory(statusError)) {
      // A directory someone else could have filled is not entered.
      if (!trusted(entry.path())) walk.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(statusError) || entry.path().extension() != extension) continue;
    if (sourcesOnly && !isGenericInstanceSourceName(entry.path())) continue;
    const fs::path relative = lexicallyRelativeLongPathAware(entry.path(), lib);
    if (relative.empty() || relative == "." || relative.string().starts_with("..")) continue;
    if (!trusted(entry.path())) continue;
    if (copySeedArtifact(entry.path(), target / relative)) ++copied;
  }
  if (error) throw failed(error);
  return copied;
}

} // namespace compiler_cache_seed_detail

namespace ccsd = compiler_cache_seed_detail;

void setCompilerCacheSeedingEnabled(bool enabled) { ccsd::seedingEnabled.store(enabled); }

bool isCompilerCacheSeedingEnabled() { return ccsd::seedingEnabled.load(); }

bool isTrustedSeedPath(const fs::path &path) {
  std::uint32_t owner = 0;
  std::uint32_t mode = 0;
  const platform::PrivateDirectoryState state = platform::inspectPrivateDirectory(path, owner, mode);
  if (state == platform::PrivateDirectoryState::Missing || state == platform::PrivateDirectoryState::Unreadable) {
    return false;
  }
  const bool ownedByRootOrUs = owner == 0 || owner == platform::effectiveUserId();
  return ownedByRootOrUs && (mode & 022) == 0;
}

CompilerCacheSeedResult seedCompilerCache(const fs::path &seedRoot, const fs::path &targetDirectory, int abi) {
  return seedCompilerCacheUsing(isTrustedSeedPath, seedRoot, targetDirectory, abi);
}

CompilerCacheSeedResult seedCompilerCacheUsing(const SeedTrustCheck &trusted, const fs::path &seedRoot,
                                               const fs::path &targetDirectory, int abi) {
  CompilerCacheSeedResult result;
  if (!isCompilerCacheSeedingEnabled() || seedRoot.empty() || targetDirectory.empty()) return result;
  std::error_code error;
  if (!fs::is_directory(seedRoot, error) || error) return result;
  result.seedFound = true;
  const fs::path abiFile = seedRoot / "abi.txt";
  int seedAbi = 0;
  if (!readAbiNumberFile(abiFile, seedAbi) || seedAbi != abi) return result;
  const fs::path lib = seedRoot / "lib";
  // Seeded objects are loaded and run: a tree that another user could have
  // written counts as no seed at all.
  if (!trusted(seedRoot) || !trusted(abiFile) || (fs::exists(lib, error) && !trusted(lib))) return result;
  result.abiMatches = true;
  int applied = 0;
  if (readAbiNumberFile(targetDirectory / ccsd::markerFileName, applied) && applied == abi) return result;
  if (!fs::is_directory(lib, error) || error) return result;
  result.sourcesCopied = ccsd::seedPass(trusted, lib, targetDirectory, ".zv", true);
  result.objectsCopied = ccsd::seedPass(trusted, lib, targetDirectory, ".o", false);
  // The marker needs its directory even when nothing was copied.
  platform::createPrivateDirectories(targetDirectory, error);
  writeSeedMarker(targetDirectory / ccsd::markerFileName, abi);
  return result;
}

bool copySeedArtifact(const fs::path &seedFile, const fs::path &targetFile) {
  if (ccsd::isRegularFile(targetFile)) return false;
  std::error_code error;
  const fs::path parent = targetFile.parent_path();
  if (!parent.empty() && !platform::createPrivateDirectories(parent, error)) {
    throw std::runtime_error("Unable to create compiler cache directory '" + parent.string() +
                             "': " + platform::errorText(error));
  }
  fs::create_hard_link(seedFile, targetFile, error);
  if (!error) return true;
  if (ccsd::isRegularFile(targetFile)) return false;
  const fs::path temporary = platform::makeTemporarySiblingPath(targetFile);
  fs::copy_file(seedFile, temporary, fs::copy_options::overwrite_existing, error);
  if (error) {
    throw std::runtime_error("Unable to copy compiler cache seed artifact '" + seedFile.string() +
                             "': " + platform::errorText(error));
  }
  const fs::file_time_type seedTime = fs::last_write_time(seedFile, error);
  if (!error) fs::last_write_time(temporary, seedTime, error);
  fs::rename(temporary, targetFile, error);
  if (!error) return true;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  if (ccsd::isRegularFile(targetFile)) return false;
  throw std::runtime_error("Unable to publish compiler cache seed artifact '" + targetFile.string() +
                           "': " + platform::errorText(error));
}

bool readAbiNumberFile(const fs::path &path, int &abi) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  std::getline(in, line);
  std::size_t position = 0;
  while (position < line.size() && std::isspace(static_cast<unsigned char>(line[position]))) ++position;
  const std::size_t digits = position;
  if (position < line.size() && (line[position] == '-' || line[position] == '+')) ++position;
  const std::size_t firstDigit = position;
  while (position < line.size() && std::isdigit(static_cast<unsigned char>(line[position]))) ++position;
  if (position == firstDigit || position - digits > 11) return false;
  const long long value = std::stoll(line.substr(digits, position - digits));
  while (position < line.size() && std::isspace(static_cast<unsigned char>(line[position]))) ++position;
  if (position != line.size() || value < INT32_MIN || value > INT32_MAX) return false;
  abi = static_cast<int>(value);
  return true;
}

void writeSeedMarker(const fs::path &markerPath, int abi) {
  const fs::path temporary = platform::makeTemporarySiblingPath(markerPath);
  std::error_code ignored;
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << abi << '\n';
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, ignored);
      return;
    }
  }
  std::error_code error;
  fs::rename(temporary, markerPath, error);
  if (error) fs::remove(temporary, ignored);
}

bool isGenericInstanceSourceName(const fs::path &path) {
  if (path.extension() != ".zv") return false;
  const std::string name = path.filename().string();
  return name.find("__T_") != std::string::npos || name.find("__GM_") != std::string::npos;
}

} // namespace zolv::compiler
