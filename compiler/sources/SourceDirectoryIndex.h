// SourceDirectoryIndex: whether a directory holds an entry of a given name,
// answered from one cached listing per directory instead of a status call per
// question.
//
// Changes the program makes itself are recorded as overlays that win over the
// listing; changes by other processes are seen only after clear(). Directories
// found missing are remembered, so questions below them need no system call.
// Names compare byte for byte (letter case is significant).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/sources/SourceHashing.h"

namespace zolv::compiler {

class SourceDirectoryIndex {
public:
  using NameSet = std::unordered_set<std::string, TransparentStringHash, std::equal_to<>>;

  // The names of one directory; immutable once published.
  struct DirectoryListing {
    bool complete = false;  // enumerated from start to end without error
    NameSet names;
  };

  // One directory.
  struct Entry {
    explicit Entry(std::string directoryKey) : key(std::move(directoryKey)) {}
    Entry(const Entry &) = delete;
    Entry &operator=(const Entry &) = delete;

    const std::string key;
    // Read without a lock; written only under listingMutex. A published
    // listing is never changed and lives as long as the entry.
    std::atomic<const DirectoryListing *> listing{nullptr};
    std::mutex listingMutex;
    std::vector<std::unique_ptr<DirectoryListing>> retiredListings;  // guarded by listingMutex
    std::shared_mutex overlayLock;
    NameSet addedNames;    // guarded by overlayLock
    NameSet removedNames;  // guarded by overlayLock
    // Number of names in both sets, written under overlayLock: questions about
    // a directory without records take no lock.
    std::atomic<std::size_t> recordCount{0};
  };

  // Answers of contains().
  enum Presence : int { kAbsent = 0, kPresent = 1, kUndetermined = 2 };

  static SourceDirectoryIndex &instance();

  SourceDirectoryIndex(const SourceDirectoryIndex &) = delete;
  SourceDirectoryIndex &operator=(const SourceDirectoryIndex &) = delete;

  // The entry of a directory, created without listing it; null for an empty path or key.
  std::shared_ptr<Entry> entryFor(const std::filesystem::path &directory);
  // 0 absent, 1 present, 2 undetermined; may list the parent directory once.
  int contains(const std::filesystem::path &file);
  // The program created or registered the file.
  void noteAdded(const std::filesystem::path &file);
  // The program removed the file.
  void noteRemoved(const std::filesystem::path &file);
  // Forgets both records about the file's name.
  void invalidate(const std::filesystem::path &file);
  // Forgets every directory, listing, record and missing directory.
  void clear();

  // The final element of a path, as narrow text.
  static std::string fileNameKey(const std::filesystem::path &path);
  // Removes the directory and every ancestor from the missing directories.
  void forgetMissingDirectories(const std::filesystem::path &directoryKey);
  // True when the directory or an ancestor is a known missing directory.
  bool isMissingDirectory(std::string_view directoryKey);

private:
  SourceDirectoryIndex() = default;

  using EntryMap = std::unordered_map<std::string, std::shared_ptr<Entry>, TransparentStringHash, std::equal_to<>>;

  Entry *entryRef(std::string_view directory);
  const std::shared_ptr<Entry> *cachedEntry(std::string_view directory);
  // The entry of a file's directory and the file's name; null when the path
  // has no name or no directory.
  Entry *entryOfFile(const std::filesystem::path &file, std::string_view &name);
  const DirectoryListing *buildListing(Entry &entry);

  std::shared_mutex entryLock_;
  EntryMap entries_;
  std::atomic<std::uint64_t> generation_{1};
  std::shared_mutex missingLock_;
  std::unordered_set<std::string, TransparentStringHash, std::equal_to<>> missingDirectories_;
};

} // namespace zolv::compiler
