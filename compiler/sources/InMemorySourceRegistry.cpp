#include "compiler/sources/InMemorySourceRegistry.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "compiler/sources/AtomicFileReplacement.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceDirectoryIndex.h"
#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/sources/SourceMessages.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

thread_local std::int32_t scopeDepth = 0;

// The process-wide table, created on first use. inMemorySourceMutex guards
// inMemorySources and is held only for the map operation itself; the size is
// mirrored in an atomic so that lookups in an empty registry take no lock.
struct Registry {
  std::mutex inMemorySourceMutex;
  std::unordered_map<std::string, InMemorySource, TransparentStringHash, std::equal_to<>> inMemorySources;
  std::atomic<std::size_t> size{0};
};

Registry &registry() {
  static Registry instance;
  return instance;
}

bool isVisible(const InMemorySource &source) { return !source.threadScoped || isGeneratedSourceScopeActive(); }

} // namespace

std::int32_t &generatedSourceScopeDepth() { return scopeDepth; }

bool isGeneratedSourceScopeActive() { return scopeDepth > 0; }

void registerInMemorySource(std::string_view path, const std::string &text, bool publishedToDisk,
                            bool threadScoped) {
  if (path.empty()) return;
  SourceManager &manager = SourceManager::instance();
  const std::string key = manager.canonicalPath(path);
  InMemorySource source{makeSourceContents(text), publishedToDisk, threadScoped};

  Registry &table = registry();
  bool sameText = false;
  {
    std::lock_guard lock(table.inMemorySourceMutex);
    const auto previous = table.inMemorySources.find(key);
    sameText = previous != table.inMemorySources.end() && previous->second.contents &&
               previous->second.contents->text == text;
    // A path read before (from disk, or an earlier text) may read differently now.
    if (!sameText) advanceSourceTextGeneration();
    source.textGeneration = sameText ? previous->second.textGeneration : sourceTextGeneration();
    source.registeredTime = sameText ? previous->second.registeredTime : platform::latestFileTime();
    table.inMemorySources.insert_or_assign(key, std::move(source));
    table.size.store(table.inMemorySources.size(), std::memory_order_release);
  }

  // The file now exists as far as readers are concerned; its metadata is stale.
  const fs::path native(key);
  SourceDirectoryIndex::instance().noteAdded(native);
  manager.invalidatePath(native);
}

void registerInMemorySourceText(std::string_view path, const std::string &text) {
  registerInMemorySource(path, text, false, false);
}

bool registerScopedInMemorySource(std::string_view path, const std::string &text) {
  if (!isGeneratedSourceScopeActive()) return false;
  registerInMemorySource(path, text, false, true);
  return true;
}

std::optional<InMemorySource> findInMemorySourceRecord(std::string_view path) {
  if (path.empty()) return std::nullopt;
  Registry &table = registry();
  if (table.size.load(std::memory_order_acquire) == 0) return std::nullopt;

  const std::string_view key = SourceManager::instance().canonicalPathView(path);
  std::lock_guard lock(table.inMemorySourceMutex);
  const auto found = table.inMemorySources.find(key);
  if (found == table.inMemorySources.end() || !isVisible(found->second)) return std::nullopt;
  return found->second;
}

std::shared_ptr<const SourceContents> findInMemorySource(std::string_view path) {
  auto record = findInMemorySourceRecord(path);
  if (!record) return nullptr;
  return std::move(record->contents);
}

bool readInMemorySource(std::string_view path, std::string &text) {
  const auto contents = findInMemorySource(path);
  if (!contents) return false;
  text = contents->text;
  return true;
}

void removeInMemorySource(std::string_view path) {
  if (path.empty()) return;
  SourceManager &manager = SourceManager::instance();
  const std::string key = manager.canonicalPath(path);

  Registry &table = registry();
  bool removed = false;
  {
    std::lock_guard lock(table.inMemorySourceMutex);
    removed = table.inMemorySources.erase(key) > 0;
    table.size.store(table.inMemorySources.size(), std::memory_order_release);
  }
  if (removed) advanceSourceTextGeneration();

  // Whether or not a text was registered: the listing answers again.
  const fs::path native(key);
  SourceDirectoryIndex::instance().invalidate(native);
  manager.invalidatePath(native);
}

void removeInMemorySourcesIf(const std::function<bool(const std::string &key, const InMemorySource &)> &predicate) {
  std::vector<std::string> removed;
  Registry &table = registry();
  {
    std::lock_guard lock(table.inMemorySourceMutex);
    for (auto entry = table.inMemorySources.begin(); entry != table.inMemorySources.end();) {
      if (!predicate(entry->first, entry->second)) {
        ++entry;
        continue;
      }
      removed.push_back(entry->first);
      entry = table.inMemorySources.erase(entry);
    }
    table.size.store(table.inMemorySources.size(), std::memory_order_release);
  }
  if (!removed.empty()) advanceSourceTextGeneration();
  for (const std::string &key : removed) {
    const fs::path native(key);
    SourceDirectoryIndex::instance().invalidate(native);
    SourceManager::instance().invalidatePath(native);
  }
}

bool publishGeneratedSource(std::string_view path, const std::string &text, std::string *error) {
  const auto fail = [error](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };

  // Inside a generated-source scope the text stays in memory.
  if (isGeneratedSourceScopeActive()) {
    registerInMemorySource(path, text, false, true);
    return true;
  }
  // A path is required.
  if (path.empty()) return fail(std::string(source_messages::kGeneratedSourcePathEmpty));

  // The target's directory (generated sources live in the caches, whose
  // directories are private); a failure here shows up when the temporary is opened.
  const fs::path target(path);
  std::error_code ignored;
  if (target.has_parent_path()) platform::createPrivateDirectories(target.parent_path(), ignored);

  // Write the whole text to a new temporary sibling.
  const fs::path temporary = platform::makeTemporarySiblingPath(target);
  std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
  if (!stream.is_open()) return fail(std::string(source_messages::kCouldNotOpenTemporary) + temporary.string());
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.flush();
  if (!stream) {
    stream.close();
    fs::remove(temporary, ignored);
    return fail(std::string(source_messages::kCouldNotWriteTemporary) + temporary.string());
  }
  stream.close();

  // Move it over the target, then serve the text from memory.
  std::string replaceError;
  if (!replaceFileAtomically(temporary, target, replaceError, false)) {
    fs::remove(temporary, ignored);
    return fail(std::string(source_messages::kCouldNotPublishPrefix) + target.string() + "': " + replaceError);
  }
  registerInMemorySource(target.native(), text, true, false);
  // Temporaries that killed processes left in this cache folder go.
  if (target.has_parent_path()) platform::removeStaleTemporarySiblings(target.parent_path());
  return true;
}

} // namespace zolv::compiler
