/*
 * Answers whether a directory holds a name from three sources: the names the program reported, a
 * cached listing, and the set of missing directories. Each path is split into directory and name,
 * and the directory's canonical key selects a shared entry. Every thread keeps its own map of
 * entries, so a repeated lookup takes no entry lock. clear() advances a generation counter, and a
 * thread that sees the new value drops its map. Overlays, listings, the entry map and the missing
 * set have separate locks.
 */
#include "compiler/sources/SourceDirectoryIndex.h"

#include <system_error>

#include "compiler/sources/SourceManager.h"

namespace zolv::compiler {

namespace fs = std::filesystem;

namespace {

// Each thread's entry cache, stamped with the index generation it was filled
// under (0 at creation). Touched only by its thread.
struct ThreadEntryCache {
  // generation_ starts at 1, so a new thread's first lookup always finds a stale stamp and sets
  // it.
  std::uint64_t stamp = 0;
  // The shared pointers keep entries alive after clear() has emptied the shared map. A raw Entry
  // pointer used by this thread therefore lasts until a later lookup here sees a newer generation.
  std::unordered_map<std::string, std::shared_ptr<SourceDirectoryIndex::Entry>, TransparentStringHash,
                     std::equal_to<>>
      entries;
};

thread_local ThreadEntryCache threadEntryCache;

// Splits a file path into its directory and final element, as the path
// library does; false when either is empty.
bool splitFilePath(std::string_view path, std::string_view &directory, std::string_view &name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;  // a bare name has no directory
  // Both results are views into path, so the caller's path must outlive them.
  name = path.substr(slash + 1);
  if (name.empty()) return false;
  // For "/a//b" the last slash is at 3 and the loop steps back to 2, which gives "/a" and "b". For
  // "/b" end is 0.
  std::size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  directory = end == 0 ? path.substr(0, 1) : path.substr(0, end);  // the root keeps its separator
  return true;
}

// The directory holding a key: the final element and the separators before it
// removed; a root is never removed (its parent is itself).
std::string_view parentKey(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::size_t end = slash;
  while (end > 0 && key[end - 1] == '/') --end;
  return end == 0 ? key.substr(0, 1) : key.substr(0, end);
}

} // namespace

SourceDirectoryIndex &SourceDirectoryIndex::instance() {
  static SourceDirectoryIndex index;
  return index;
}

std::string SourceDirectoryIndex::fileNameKey(const fs::path &path) { return path.filename().string(); }

// ---------------------------------------------------------------------------
// Entries

const std::shared_ptr<SourceDirectoryIndex::Entry> *SourceDirectoryIndex::cachedEntry(std::string_view directory) {
  if (directory.empty()) return nullptr;
  const std::string_view key = SourceManager::instance().canonicalPathView(directory);
  if (key.empty()) return nullptr;

  ThreadEntryCache &cache = threadEntryCache;
  // Read before the shared map. If clear() runs in between, the entry found is kept under the old
  // stamp and dropped at the next lookup.
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  if (cache.stamp != generation) {
    cache.entries.clear();
    cache.stamp = generation;
  }
  if (const auto hit = cache.entries.find(key); hit != cache.entries.end()) return &hit->second;

  // The returned pointer leads into this thread's map. Later insertions leave it valid, because
  // unordered_map does not move its elements; clearing the map ends it.
  const auto remember = [&cache, key](const std::shared_ptr<Entry> &entry) {
    return &cache.entries.try_emplace(std::string(key), entry).first->second;
  };
  {
    std::shared_lock lock(entryLock_);
    if (const auto hit = entries_.find(key); hit != entries_.end()) return remember(hit->second);
  }
  auto created = std::make_shared<Entry>(std::string(key));
  std::unique_lock lock(entryLock_);
  // Another thread may have added the key between the two locks. try_emplace then keeps that entry
  // and drops this one, so all threads share one entry per key.
  const auto stored = entries_.try_emplace(created->key, std::move(created)).first;
  return remember(stored->second);
}

SourceDirectoryIndex::Entry *SourceDirectoryIndex::entryRef(std::string_view directory) {
  const auto *entry = cachedEntry(directory);
  return entry ? entry->get() : nullptr;
}

// Hands out a shared pointer of its own, so the caller's entry survives a later clear().
std::shared_ptr<SourceDirectoryIndex::Entry> SourceDirectoryIndex::entryFor(const fs::path &directory) {
  const auto *entry = cachedEntry(directory.native());
  return entry ? *entry : nullptr;
}

SourceDirectoryIndex::Entry *SourceDirectoryIndex::entryOfFile(const fs::path &file, std::string_view &name) {
  std::string_view directory;
  if (!splitFilePath(file.native(), directory, name)) return nullptr;
  return entryRef(directory);
}

// ---------------------------------------------------------------------------
// Questions

const SourceDirectoryIndex::DirectoryListing *SourceDirectoryIndex::buildListing(Entry &entry) {
  std::lock_guard lock(entry.listingMutex);
  // A thread that waited for the mutex finds the listing built meanwhile and does not read the
  // directory again.
  if (const DirectoryListing *published = entry.listing.load(std::memory_order_acquire)) return published;

  auto listing = std::make_unique<DirectoryListing>();
  std::error_code error;
  fs::directory_iterator walk(entry.key, error);
  if (error) {
    // A directory that does not exist is remembered; other failures are not.
    const bool missing =
        error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    if (missing && !entry.key.empty()) {
      // Taken while listingMutex is held. noteAdded releases missingLock_ before it locks
      // listingMutex, so the two are never nested the other way round.
      std::unique_lock missingLock(missingLock_);
      missingDirectories_.insert(entry.key);
    }
  } else {
    // On an error increment moves the iterator to the end, so the loop stops with part of the
    // names and complete stays false.
    for (; walk != fs::directory_iterator(); walk.increment(error)) listing->names.insert(fileNameKey(walk->path()));
    listing->complete = !error;
  }

  const DirectoryListing *published = listing.get();
  // The entry owns the listing before readers can see it. contains() uses listings without a lock,
  // so one that noteAdded withdraws must stay alive for readers still holding it.
  entry.retiredListings.push_back(std::move(listing));
  entry.listing.store(published, std::memory_order_release);
  return published;
}

int SourceDirectoryIndex::contains(const fs::path &file) {
  // The directory's entry and the name.
  std::string_view name;
  Entry *entry = entryOfFile(file, name);
  if (!entry) return kUndetermined;

  // What the program reported wins.
  const auto overlay = [entry, name]() -> int {
    // -1 stands for no report, because kAbsent is 0; callers therefore test for >= 0.
    if (entry->recordCount.load(std::memory_order_acquire) == 0) return -1;
    std::shared_lock lock(entry->overlayLock);
    if (entry->addedNames.find(name) != entry->addedNames.end()) return kPresent;
    if (entry->removedNames.find(name) != entry->removedNames.end()) return kAbsent;
    return -1;
  };
  if (const int reported = overlay(); reported >= 0) return reported;

  // A complete listing answers; below a missing directory nothing exists.
  const DirectoryListing *listing = entry->listing.load(std::memory_order_acquire);
  if (listing && listing->complete) return listing->names.find(name) != listing->names.end() ? kPresent : kAbsent;
  if (isMissingDirectory(entry->key)) return kAbsent;
  // An incomplete listing means an earlier read failed. It is not tried again until noteAdded
  // withdraws the listing or clear() drops the entry.
  if (listing) return kUndetermined;

  // List the directory once, then answer.
  listing = buildListing(*entry);
  // A change may have been reported while the directory was being read, and the listing need not
  // show it, so the overlay is asked again.
  if (const int reported = overlay(); reported >= 0) return reported;
  if (listing->complete) return listing->names.find(name) != listing->names.end() ? kPresent : kAbsent;
  return isMissingDirectory(entry->key) ? kAbsent : kUndetermined;
}

// ---------------------------------------------------------------------------
// Changes reported by the program

void SourceDirectoryIndex::noteAdded(const fs::path &file) {
  std::string_view name;
  Entry *entry = entryOfFile(file, name);
  if (!entry) return;
  {
    std::unique_lock lock(entry->overlayLock);
    if (const auto removed = entry->removedNames.find(name); removed != entry->removedNames.end())
      entry->removedNames.erase(removed);
    entry->addedNames.emplace(name);
    // Stored while the lock is still held, so the count matches both sets whenever the lock is
    // free.
    entry->recordCount.store(entry->addedNames.size() + entry->removedNames.size(), std::memory_order_release);
  }
  // The directory exists now, and so does every ancestor.
  forgetMissingDirectories(fs::path(entry->key));

  // An incomplete listing is dropped so that the next question lists again.
  std::lock_guard lock(entry->listingMutex);
  const DirectoryListing *listing = entry->listing.load(std::memory_order_acquire);
  // Only the pointer is reset; retiredListings still owns the object. A complete listing can stay,
  // because the overlay answers for the new name.
  if (listing && !listing->complete) entry->listing.store(nullptr, std::memory_order_release);
}

void SourceDirectoryIndex::noteRemoved(const fs::path &file) {
  std::string_view name;
  Entry *entry = entryOfFile(file, name);
  if (!entry) return;
  std::unique_lock lock(entry->overlayLock);
  // A name is in at most one set. contains() looks at addedNames first, so a name left there would
  // still be reported as present after its removal.
  if (const auto added = entry->addedNames.find(name); added != entry->addedNames.end())
    entry->addedNames.erase(added);
  entry->removedNames.emplace(name);
  entry->recordCount.store(entry->addedNames.size() + entry->removedNames.size(), std::memory_order_release);
}

// With both records gone, contains() falls back on the listing, which is not read again here.
void SourceDirectoryIndex::invalidate(const fs::path &file) {
  std::string_view name;
  Entry *entry = entryOfFile(file, name);
  if (!entry) return;
  std::unique_lock lock(entry->overlayLock);
  if (const auto added = entry->addedNames.find(name); added != entry->addedNames.end())
    entry->addedNames.erase(added);
  if (const auto removed = entry->removedNames.find(name); removed != entry->removedNames.end())
    entry->removedNames.erase(removed);
  entry->recordCount.store(entry->addedNames.size() + entry->removedNames.size(), std::memory_order_release);
}

void SourceDirectoryIndex::clear() {
  {
    std::unique_lock lock(entryLock_);
    entries_.clear();
    // Advanced after the map is emptied, so a thread that sees the new generation cannot refill
    // its own map from the old entries.
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }
  std::unique_lock lock(missingLock_);
  missingDirectories_.clear();
}

// ---------------------------------------------------------------------------
// Missing directories

void SourceDirectoryIndex::forgetMissingDirectories(const fs::path &directoryKey) {
  std::unique_lock lock(missingLock_);
  if (missingDirectories_.empty()) return;
  std::string_view current = directoryKey.native();
  while (!current.empty()) {
    if (const auto found = missingDirectories_.find(current); found != missingDirectories_.end())
      missingDirectories_.erase(found);
    const std::string_view parent = parentKey(current);
    // The parent of "/" is "/" again, so without the comparison the walk would not end. A relative
    // key ends with an empty parent.
    if (parent.empty() || parent == current) break;
    current = parent;
  }
}

bool SourceDirectoryIndex::isMissingDirectory(std::string_view directoryKey) {
  std::shared_lock lock(missingLock_);
  if (missingDirectories_.empty()) return false;
  std::string_view current = directoryKey;
  while (!current.empty()) {
    // With "/a" recorded as missing, a question about "/a/b/c" tries "/a/b/c" and "/a/b" and
    // succeeds at "/a".
    if (missingDirectories_.find(current) != missingDirectories_.end()) return true;
    const std::string_view parent = parentKey(current);
    if (parent.empty() || parent == current) break;
    current = parent;
  }
  return false;
}

} // namespace zolv::compiler
