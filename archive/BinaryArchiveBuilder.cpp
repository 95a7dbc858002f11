#include "archive/BinaryArchiveBuilder.h"

#include "archive/ArchiveMessages.h"
#include "archive/ArchiveSources.h"
#include "compiler/base/Settings.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/jit/Compiler.h"
#include "compiler/jit/CompilerCacheAbi.h"
#include "compiler/jit/DependencyPrecompilation.h"
#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "compiler/semantic/generics/SpecializationSymbols.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourcePathServices.h"
#include "platform/FileStat.h"
#include "runtime/lib/archives/ZipWriter.h"

#include <deque>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// Inside the directory and not the directory itself.
bool liesStrictlyWithin(const fs::path &path, const fs::path &directory) {
  return !sameSourcePathIgnoringCase(path, directory) && isPathWithinDirectory(path.string(), directory.string());
}

// The same for two canonical keys, by their text: a canonical key is
// absolute and lexically normal, so its elements are the text between "/".
bool keyLiesStrictlyWithin(std::string_view key, std::string_view directory) {
  if (directory.empty() || key.size() <= directory.size() || !key.starts_with(directory)) return false;
  return directory.ends_with('/') || key[directory.size()] == '/';
}

// What follows the directory's elements in a key that lies strictly within it.
std::string_view keyBelow(std::string_view key, std::string_view directory) {
  return key.substr(directory.ends_with('/') ? directory.size() : directory.size() + 1);
}

std::string unitEntryName(std::size_t unit) { return "objects/unit-" + std::to_string(unit) + ".obj"; }

} // namespace

std::string buildBinaryArchive(const std::string &directory, const std::string &output, bool rebuild,
                               const std::string &toolVersion) {
  // 1-3. The project, the output path and the sources.
  const ArchiveSourceInfo info = resolveArchiveSource(directory);
  const fs::path archive = resolveArchiveOutputPath(info, output, ".zab");
  const std::vector<fs::path> sources = enumerateArchiveSources(info.sourceRoot);
  // The source root on the class path.
  if (!settings().addClassPathRoot(info.sourceRoot.string())) {
    std::error_code error;
    const fs::file_status status = fs::status(info.sourceRoot, error);
    if (error || !fs::is_directory(status)) failArchiveBuild(archiveMessages::classPathRootNotAdded, info.sourceRoot.string());
  }
  // Nothing resolved before the root was added is trusted.
  ClassLoader::resetThreadCaches();
  ClassLoader::resetAllThreadCaches();
  resetGenericMethodCaches();
  // The layout, from the declaration lines the source manager now holds
  // for the compilations (the check asks nothing of the class path).
  checkArchiveSourceLayout(info.sourceRoot, sources);
  // Every unit compiled before the archive's entries are listed.
  const std::vector<ArchiveObjectUnit> units = compileArchiveObjects(info, sources, rebuild);
  // 8-9. The project's other files, read in place.
  std::vector<runtime::archives::ArchiveSourceEntry> entries =
      collectArchiveEntries(info.projectDirectory, /*withSources=*/false);
  // 10-11. The objects, in unit order, read from the cache.
  // A project directory "objects" shares the entry; a project file of that
  // name leaves no place for the objects.
  bool objectDirectoryListed = false;
  for (const runtime::archives::ArchiveSourceEntry &entry : entries) {
    if (entry.nameInArchive == "objects") {
      failArchiveBuild(archiveMessages::objectDirectoryNotCreated,
                       std::make_error_code(std::errc::not_a_directory).message());
    }
    if (entry.nameInArchive == "objects/") objectDirectoryListed = true;
  }
  if (!objectDirectoryListed) entries.push_back({fs::path(), "objects/", true, 0, {}});
  std::vector<std::string> objects;
  std::vector<std::string> sourceNames;
  for (std::size_t n = 0; n < units.size(); ++n) {
    const std::string name = unitEntryName(n);
    platform::FileStat status;
    std::error_code error;
    if (platform::statFile(units[n].objectPath, status, error) && !status.isRegularFile) {
      error = std::make_error_code(std::errc::not_supported);
    }
    if (error) {
      failArchiveBuild(std::string(archiveMessages::objectNotStaged) + units[n].objectPath.string() + ": " +
                       error.message());
    }
    // The bytes the freshness check read (their seal intact), when the file
    // still has their size; else the file as it reads now.
    const std::uint64_t size = status.size;
    ObjectArtifactStore::ObjectByteView held = ObjectArtifactStore::objectByteView(units[n].objectPath.string());
    if (held.owner && held.bytes.size() == size) {
      entries.push_back({units[n].objectPath, name, false, size, {std::move(held.owner), held.bytes}});
    } else {
      entries.push_back({units[n].objectPath, name, false, size, {}});
    }
    objects.push_back(name);
    sourceNames.push_back(units[n].sourceEntryName);
  }
  // 12-13. The manifest, then the archive.
  auto manifest = std::make_shared<const std::string>(binaryArchiveManifestText(objects, sourceNames, toolVersion));
  entries.push_back({fs::path(), "binary.json", false, manifest->size(), manifest});
  runtime::archives::writeZipArchive(std::move(entries), archive);
  return archive.string();
}

std::vector<ArchiveObjectUnit> compileArchiveObjects(const ArchiveSourceInfo &info,
                                                     const std::vector<fs::path> &sources, bool rebuild) {
  // The cache root, canonical.
  const fs::path cacheRoot = resolveArchiveDependencyPath(fs::path(settings().versionCacheRoot()));
  const std::string projectKey = canonicalSourcePath(info.projectDirectory);
  SourceManager &sourceManager = SourceManager::instance();
  // Every text queued is a canonical key, as are both directories; keys stay
  // text until a unit is recorded.
  std::deque<std::string> queue;
  std::unordered_set<std::string> queued;
  std::unordered_set<std::string> recordedObjects;
  const auto enqueue = [&](std::string canonical) {
    if (!keyLiesStrictlyWithin(canonical, projectKey) && !keyLiesStrictlyWithin(canonical, cacheRoot.native())) return;
    if (queued.insert(canonical).second) queue.push_back(std::move(canonical));
  };
  // Every project source is queued before the first compilation.
  for (const fs::path &source : sources) enqueue(resolveArchiveDependencyKey(source.native()));
  // Compile in queue order, queueing what each object requires.
  std::vector<ArchiveObjectUnit> units;
  while (!queue.empty()) {
    const std::string source = std::move(queue.front());
    queue.pop_front();
    // The source manager's status: the compilation asks for the same one.
    const SourceManager::StatusSnapshot status = sourceManager.status(source);
    if (!status.exists || !status.isRegularFile) failArchiveBuild(archiveMessages::dependencySourceMissing, source);
    const std::string object = resolveArchiveDependencyKey(Compiler::buildObjectFile(source, std::string(), rebuild));
    if (recordedObjects.insert(object).second) {
      fs::path sourcePath(source);
      std::string entryName = archiveSourceEntryName(info, cacheRoot, sourcePath);
      units.push_back({std::move(sourcePath), fs::path(object), std::move(entryName)});
    }
    for (const std::string &dependency : sortedRequiredSourcesOfObject(object)) {
      if (!dependency.empty()) enqueue(resolveArchiveDependencyKey(dependency));
    }
  }
  return units;
}

fs::path resolveArchiveDependencyPath(const fs::path &path) { return fs::path(resolveArchiveDependencyKey(path.native())); }

std::string resolveArchiveDependencyKey(std::string_view path) {
  std::string key = canonicalSourcePathString(path);
  if (key.empty()) failArchiveBuild(archiveMessages::dependencyPathUnresolvable, std::string(path));
  return key;
}

std::string archiveSourceEntryName(const ArchiveSourceInfo &info, const fs::path &cacheRoot, const fs::path &source) {
  // Canonical keys are lexically normal with "/" separators: the part below
  // the directory is the relative path in its normal form.
  const std::string key = canonicalSourcePath(source);
  const std::string projectKey = canonicalSourcePath(info.projectDirectory);
  if (keyLiesStrictlyWithin(key, projectKey)) {
    return "archives/" + info.archiveName + "/" + std::string(keyBelow(key, projectKey));
  }
  const std::string cacheKey = canonicalSourcePath(cacheRoot);
  if (keyLiesStrictlyWithin(key, cacheKey)) return std::string(keyBelow(key, cacheKey));
  failArchiveBuild(archiveMessages::objectSourceForeign, source.string());
}

fs::path relativePathWithin(const fs::path &path, const fs::path &directory) {
  if (!liesStrictlyWithin(path, directory)) return {};
  const fs::path full(canonicalSourcePath(path));
  const fs::path base(canonicalSourcePath(directory));
  auto element = full.begin();
  for (const fs::path &part : base) {
    if (part.empty()) continue;
    if (element == full.end()) return {};
    ++element;
  }
  fs::path relative;
  for (; element != full.end(); ++element) relative /= *element;
  return lexicallyNormal(relative);
}

std::string binaryArchiveManifestText(const std::vector<std::string> &objects, const std::vector<std::string> &sources,
                                      const std::string &toolVersion) {
  std::ostringstream out;
  writeBinaryArchiveManifestTo(out, objects, sources, toolVersion);
  return std::move(out).str();
}

void writeBinaryArchiveManifest(const fs::path &path, const std::vector<std::string> &objects,
                                const std::vector<std::string> &sources, const std::string &toolVersion) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) failArchiveBuild(archiveMessages::manifestNotWritten, path.string());
  writeBinaryArchiveManifestTo(out, objects, sources, toolVersion);
  out.flush();
  if (!out) failArchiveBuild(archiveMessages::manifestNotFinalized, path.string());
}

void writeBinaryArchiveManifestTo(std::ostream &out, const std::vector<std::string> &objects,
                                  const std::vector<std::string> &sources, const std::string &toolVersion) {
  out << "{\n";
  out << "    \"formatVersion\": 2,\n";
  out << "    \"os\": \"Linux\",\n";
  out << "    \"arch\": \"x86_64\",\n";
  out << "    \"zolvVersion\": \"" << jsonEscaped(toolVersion) << "\",\n";
  out << "    \"objectAbi\": " << compilerAbiVersion() << ",\n";
  out << "    \"objects\": ";
  writeJsonStringArray(out, objects, 8);
  out << ",\n";
  out << "    \"sources\": ";
  writeJsonStringArray(out, sources, 8);
  out << "\n";
  out << "}\n";
}

void writeJsonStringArray(std::ostream &out, const std::vector<std::string> &items, int itemIndent) {
  out << '[';
  if (!items.empty()) {
    out << '\n';
    for (std::size_t i = 0; i < items.size(); ++i) {
      out << std::string(static_cast<std::size_t>(itemIndent), ' ') << '"' << jsonEscaped(items[i]) << '"';
      if (i + 1 < items.size()) out << ',';
      out << '\n';
    }
    out << "    ";
  }
  out << ']';
}

std::string jsonEscaped(const std::string &text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
    case 0x08: escaped += "\\b"; break;
    case 0x09: escaped += "\\t"; break;
    case 0x0A: escaped += "\\n"; break;
    case 0x0C: escaped += "\\f"; break;
    case 0x0D: escaped += "\\r"; break;
    case 0x22: escaped += "\\\""; break;
    case 0x5C: escaped += "\\\\"; break;
    default:
      if (byte < 0x20) {
        escaped += "\\u00";
        escaped += hexDigits[byte >> 4];
        escaped += hexDigits[byte & 0x0F];
      } else {
        escaped += c;
      }
    }
  }
  return escaped;
}

} // namespace zolv::compiler
