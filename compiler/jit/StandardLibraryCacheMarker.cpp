/*
 * Decides whether the prepared library still belongs to this compiler. The expected marker is
 * built from the settings, the library's fingerprint, the version and the ABI number, and a
 * five-line file in the first-launch state directory must agree with it. A file that is absent,
 * short or different reads as false, which makes the caller prepare again. Writing goes through a
 * temporary sibling renamed over the marker, so readers do not meet a half-written one.
 */
#include "compiler/jit/StandardLibraryCacheMarker.h"

#include "compiler/base/Settings.h"
#include "compiler/jit/CompilerCacheAbi.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view markerBlanks = " \t\r\n";

// Text of blanks alone gives an empty view. Otherwise both searches succeed: "  ab " has first 2
// and last 3, so two characters remain.
std::string_view trimMarkerBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(markerBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(markerBlanks);
  return text.substr(first, last - first + 1);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// The state lies beside the version's cache root, not inside it, and only the last component of
// the library cache directory is used: "/c/v1" and "/c/v1/std" give a path that starts in "/c" and
// ends in "std".
fs::path firstLaunchStatePath(const fs::path &versionCacheRoot, const fs::path &standardLibraryCacheDirectory) {
  return versionCacheRoot.parent_path() / firstLaunchStateDirectoryName / versionCacheDirectoryName /
         standardLibraryCacheDirectory.filename();
}

fs::path firstLaunchStatePath() {
  const std::string versionRoot = settings().versionCacheRoot();
  const std::string libraryCache = settings().standardLibraryCacheDirectory();
  return firstLaunchStatePath(fs::path(versionRoot), fs::path(libraryCache));
}

// Without the macro the path is empty, and the fingerprint lookup skips this source.
fs::path generatedFingerprintDirectory() {
#ifdef ZOLV_GENERATED_DIRECTORY
  return fs::path(ZOLV_GENERATED_DIRECTORY);
#else
  return {};
#endif
}

// Only the first line counts, and after trimming it must be exactly 64 hexadecimal digits.
// Anything else gives an empty string, which the caller takes as no fingerprint here and tries its
// next source.
std::string readFingerprintFile(const fs::path &path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const std::string_view trimmed = trimMarkerBlanks(line);
  if (trimmed.size() != 64) return {};
  std::string digits;
  digits.reserve(64);
  for (const char c : trimmed) {
    if (!isHexDigit(c)) return {};
    // Letters are lowered so that digests differing only in case compare equal: 'B' - 'A' + 'a' is
    // 'b'.
    digits.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return digits;
}

std::string standardLibraryFingerprint(const fs::path &libraryRoot, const fs::path &generatedDirectory,
                                       std::string_view version, std::int32_t abi) {
  if (!libraryRoot.empty()) {
    std::string own = readFingerprintFile(libraryRoot / standardLibraryFingerprintFileName);
    if (!own.empty()) return own;
  }
  if (!generatedDirectory.empty()) {
    std::string generated = readFingerprintFile(generatedDirectory / generatedStandardLibraryFingerprintFileName);
    if (!generated.empty()) return generated;
  }
  // The last resort, such as "version-1.2-abi-7". It depends on these two values alone, so an edit
  // of the library's sources does not change it.
  return "version-" + std::string(version) + "-abi-" + std::to_string(abi);
}

std::string standardLibraryFingerprint() {
  return standardLibraryFingerprint(fs::path(settings().standardLibraryRoot()), generatedFingerprintDirectory(),
                                    versionCacheDirectoryName, compilerAbiVersion());
}

StandardLibraryCacheMarker expectedStandardLibraryCacheMarker() {
  StandardLibraryCacheMarker marker;
  marker.fingerprint = standardLibraryFingerprint();
  marker.abi = compilerAbiVersion();
  marker.version = std::string(versionCacheDirectoryName);
  marker.markerPath = firstLaunchStatePath() / standardLibraryCacheMarkerFileName;
  return marker;
}

std::string markerLineValue(std::string_view line, std::string_view key) {
  // The size test keeps the index in range, and the '=' test refuses longer keys: "abi=7" has '='
  // at index 3 and yields "7", while "abix=7" yields nothing. An empty value looks the same as a
  // missing key.
  if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') return {};
  return std::string(trimMarkerBlanks(line.substr(key.size() + 1)));
}

bool readStandardLibraryCacheMarker(const StandardLibraryCacheMarker &expected) {
  // The marker of the cache home and its folders are checked as the home is.
  const fs::path home = fs::path(settings().versionCacheRoot()).parent_path();
  // The checks apply only to a marker inside the state directory of the cache home. The relative
  // path must be known to be non-empty before its first component is read.
  if (const fs::path below = expected.markerPath.lexically_relative(home);
      !home.empty() && !below.empty() && below.begin()->native() == firstLaunchStateDirectoryName) {
    // Climbs from the marker's folder up to the home, which is left out. The second condition
    // stops at the filesystem root, whose parent is itself and would keep the loop running.
    for (fs::path folder = expected.markerPath.parent_path(); folder != home && folder.has_relative_path();
         folder = folder.parent_path()) {
      // A folder that is missing or no folder holds no marker to read.
      std::error_code error;
      const fs::file_status status = fs::symlink_status(folder, error);
      // The status does not follow links, so a linked folder is not reported as a directory and
      // has to be named separately to be checked.
      if (fs::is_directory(status) || fs::is_symlink(status)) settings().checkCacheDirectoryIsPrivate(folder);
    }
    settings().checkCacheFileIsPrivate(expected.markerPath);
  }
  std::ifstream in(expected.markerPath);
  if (!in) return false;
  // The five lines stand in a fixed order; fewer make the marker invalid, and later ones are not
  // read.
  std::string lines[5];
  for (std::string &line : lines) {
    if (!std::getline(in, line)) return false;
    // A line written with CR LF reads as the same line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  // Values are compared as text after trimming, so "abi= 7" matches 7 but "abi=07" does not. The
  // header line must match exactly.
  return lines[0] == standardLibraryCacheMarkerHeader && markerLineValue(lines[1], "format") == "1" &&
         markerLineValue(lines[2], "version") == expected.version &&
         markerLineValue(lines[3], "abi") == std::to_string(expected.abi) &&
         markerLineValue(lines[4], "fingerprint") == expected.fingerprint;
}

void writeStandardLibraryCacheMarker(const StandardLibraryCacheMarker &marker) {
  const fs::path parent = marker.markerPath.parent_path();
  std::error_code error;
  // Each new folder closed to group and others, as the rest of the cache is.
  platform::createPrivateDirectories(parent, error);
  if (error) {
    throw std::runtime_error("Unable to create standard-library cache directory '" + parent.string() +
                             "': " + error.message());
  }
  // The temporary file shares the marker's directory, which keeps the rename within one
  // filesystem.
  const fs::path temporary = fs::path(marker.markerPath.string() + temporarySiblingNameForThread());
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc);
    if (out.fail() || out.bad()) {
      throw std::runtime_error("Unable to write standard-library cache marker '" + temporary.string() + "'");
    }
    out << standardLibraryCacheMarkerHeader << '\n'
        << "format=" << 1 << '\n'
        << "version=" << marker.version << '\n'
        << "abi=" << marker.abi << '\n'
        << "fingerprint=" << marker.fingerprint << '\n';
    // Flushing first brings out write errors that buffering would hide, such as a full disk,
    // before the file can replace the marker.
    out.flush();
    if (out.fail() || out.bad()) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("Unable to flush standard-library cache marker '" + temporary.string() + "'");
    }
  }
  // A directory of ours where the marker belongs goes; another one is named.
  if (std::error_code inTheWay; !platform::clearDirectoryInTheWay(marker.markerPath, inTheWay)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error("A directory stands where the standard-library cache marker '" +
                             marker.markerPath.string() + "' belongs; remove it");
  }
  std::error_code renamed;
  // The stream is closed by the end of its block above. On POSIX the rename replaces an existing
  // marker in one step.
  fs::rename(temporary, marker.markerPath, renamed);
  if (renamed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error(std::string("Unable to publish standard-library cache marker: rename failed: ") +
                             renamed.message());
  }
}

// FNV-1a over the four bytes of the identifier, lowest first: 0x0102 feeds 0x02, 0x01, 0 and 0.
// The unsigned product is meant to wrap at 64 bits.
std::uint64_t threadIdentifierHash(std::uint32_t threadId) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (int shift = 0; shift < 32; shift += 8) {
    hash ^= (threadId >> shift) & 0xFFu;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The thread's hash keeps concurrent writers apart, and the steady clock's nanoseconds separate
// successive calls of one thread.
std::string temporarySiblingNameForThread() {
  const auto threadId = static_cast<std::uint32_t>(::gettid());
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  return ".tmp." + std::to_string(threadIdentifierHash(threadId)) + "." + std::to_string(now);
}

} // namespace zolv::compiler
