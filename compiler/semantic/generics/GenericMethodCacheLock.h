// The lock of one bundle path, shared by the threads of a process and by the
// processes of one cache home: a striped recursive mutex serialises threads,
// a lock file held with flock(2) serialises processes. A thread may take the
// lock of a path it already holds; only its outermost guard opens the file.
//
// A thread should not wait for a second bundle's lock while it holds one:
// tryAcquire gives the lock only when nothing has to be waited for, so that a
// nested request can back off instead of closing a cycle of waiting threads
// or processes.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/FileLock.h"

namespace zolv::compiler {

// The canonical path of the bundle (the key of its lock); paths compare
// case-sensitively.
std::string genericMethodCacheLockKey(const std::string &path);
// <cache home>/.artifact-locks/<version>
std::string genericMethodCacheLockDirectory();
// "generic-method-" + the key's stable hash in 16 hexadecimal digits + ".lock".
std::string genericMethodCacheLockFileName(const std::string &key);
// Number of bundle keys the calling thread holds.
std::size_t heldGenericMethodCacheLocks();

class GenericMethodCacheLock {
public:
  // Blocks until held. Throws std::runtime_error "Unable to create
  // generic-method cache lock directory '" + directory + "': " + reason, or
  // "Unable to lock generic-method cache '" + file + "': Linux error " + errno,
  // or the refusal of a lock directory (or its parent) that is not private
  // (Settings::checkCacheDirectoryIsPrivate); nothing stays held then. Directories it
  // makes get mode 0700.
  explicit GenericMethodCacheLock(const std::string &path);
  GenericMethodCacheLock(const std::string &path, const std::string &lockDirectory);
  ~GenericMethodCacheLock();
  GenericMethodCacheLock(const GenericMethodCacheLock &) = delete;
  GenericMethodCacheLock &operator=(const GenericMethodCacheLock &) = delete;

  // Null instead of waiting when another thread or process holds the lock.
  static std::unique_ptr<GenericMethodCacheLock> tryAcquire(const std::string &path);
  static std::unique_ptr<GenericMethodCacheLock> tryAcquire(const std::string &path, const std::string &lockDirectory);

  const std::string &key() const { return key_; }

private:
  struct TryTag {};
  GenericMethodCacheLock(const std::string &path, const std::string &lockDirectory, TryTag);
  void acquire(const std::string &lockDirectory, bool wait);
  void release() noexcept;

  std::string key_;
  std::recursive_mutex *stripe_ = nullptr;
  bool ownsStripe_ = false;
  platform::FileLock fileLock_;
  bool held_ = false;
};

std::unique_ptr<GenericMethodCacheLock> makeGenericMethodCacheLock(const std::string &path);

}  // namespace zolv::compiler
