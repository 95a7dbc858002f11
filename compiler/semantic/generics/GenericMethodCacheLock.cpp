#include "compiler/semantic/generics/GenericMethodCacheLock.h"

#include "compiler/semantic/generics/GenericMethodBundles.h"

#include "compiler/sources/SourceHashing.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/base/Settings.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace zolv::compiler {

namespace cache_lock_detail {

constexpr std::size_t stripeCount = 64;

std::array<std::recursive_mutex, stripeCount> &lockStripes() {
  static std::array<std::recursive_mutex, stripeCount> stripes;
  return stripes;
}

std::unordered_map<std::string, std::int64_t> &threadHolds() {
  thread_local std::unordered_map<std::string, std::int64_t> holds;
  return holds;
}

// A busy lock: the constructor waited, tryAcquire gives up.
struct LockBusy {};

// Creates the directory like every cache directory (0700 for the parts it
// makes; the lock directory and its parent must be private), then opens the
// lock file; with wait false, LockBusy when another holder has it.
platform::FileLock openLockFile(const std::string &directory, const std::string &key, bool wait) {
  // Lock files decide who writes the objects that are loaded and run: the
  // directories that hold them are refused unless they are private, and
  // nothing is made inside a parent that is not.
  const std::filesystem::path path(directory);
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) settings().checkCacheDirectoryIsPrivate(parent);
  std::error_code error;
  if (!platform::createPrivateDirectories(path, error)) {
    throw std::runtime_error("Unable to create generic-method cache lock directory '" + directory +
                             "': " + platform::errorText(error));
  }
  if (!parent.empty()) settings().checkCacheDirectoryIsPrivate(parent);
  settings().checkCacheDirectoryIsPrivate(path);
  const std::string file = (std::filesystem::path(directory) / genericMethodCacheLockFileName(key)).string();
  platform::FileLock lock = platform::FileLock::openUnlocked(file, false, error);
  if (!lock.owns()) {
    throw std::runtime_error("Unable to lock generic-method cache '" + file + "': Linux error " +
                             std::to_string(error.value()));
  }
  for (;;) {
    const platform::FileLock::Attempt attempt = lock.tryLock(error);
    if (attempt == platform::FileLock::Attempt::Taken) return lock;
    if (attempt == platform::FileLock::Attempt::Interrupted) continue;
    if (attempt == platform::FileLock::Attempt::Failed) {
      throw std::runtime_error("Unable to lock generic-method cache '" + file + "': Linux error " +
                               std::to_string(error.value()));
    }
    if (!wait) throw LockBusy{};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace cache_lock_detail

std::string genericMethodCacheLockKey(const std::string &path) {
  std::string key = SourceManager::instance().canonicalPath(path);
  if (key.empty()) key = std::filesystem::absolute(path).lexically_normal().string();
  return key;
}

std::string genericMethodCacheLockDirectory() {
  const std::filesystem::path root(settings().versionCacheRoot());
  return (root.parent_path() / ".artifact-locks" / root.filename()).string();
}

std::string genericMethodCacheLockFileName(const std::string &key) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(stableNameHashValue(key)));
  return std::string("generic-method-") + digits + ".lock";
}

std::size_t heldGenericMethodCacheLocks() { return cache_lock_detail::threadHolds().size(); }

GenericMethodCacheLock::GenericMethodCacheLock(const std::string &path)
    : GenericMethodCacheLock(path, genericMethodCacheLockDirectory()) {}

GenericMethodCacheLock::GenericMethodCacheLock(const std::string &path, const std::string &lockDirectory)
    : key_(genericMethodCacheLockKey(path)) {
  acquire(lockDirectory, true);
}

GenericMethodCacheLock::GenericMethodCacheLock(const std::string &path, const std::string &lockDirectory, TryTag)
    : key_(genericMethodCacheLockKey(path)) {
  acquire(lockDirectory, false);
}

void GenericMethodCacheLock::acquire(const std::string &lockDirectory, bool wait) {
  using namespace cache_lock_detail;
  // The stripe of the key (FNV-1a with its usual basis), then the file for
  // the thread's outermost hold.
  stripe_ = &lockStripes()[fnv1a64(key_) % stripeCount];
  if (wait) {
    stripe_->lock();
  } else if (!stripe_->try_lock()) {
    throw LockBusy{};
  }
  ownsStripe_ = true;
  auto &holds = threadHolds();
  std::int64_t &count = holds[key_];
  try {
    if (count == 0) fileLock_ = openLockFile(lockDirectory, key_, wait);
  } catch (...) {
    holds.erase(key_);
    stripe_->unlock();
    ownsStripe_ = false;
    throw;
  }
  ++count;
  held_ = true;
}

void GenericMethodCacheLock::release() noexcept {
  auto &holds = cache_lock_detail::threadHolds();
  if (held_) {
    if (auto found = holds.find(key_); found != holds.end() && --found->second <= 0) holds.erase(found);
    held_ = false;
  }
  fileLock_.release();
  if (ownsStripe_) {
    stripe_->unlock();
    ownsStripe_ = false;
  }
}

GenericMethodCacheLock::~GenericMethodCacheLock() {
  const bool heldBefore = held_;
  release();
  // The thread's last bundle lock: bundle requests it put off while it held
  // this one can be written now.
  if (heldBefore && cache_lock_detail::threadHolds().empty()) writeDeferredGenericMethodBundlesNoThrow();
}

std::unique_ptr<GenericMethodCacheLock> GenericMethodCacheLock::tryAcquire(const std::string &path) {
  return tryAcquire(path, genericMethodCacheLockDirectory());
}

std::unique_ptr<GenericMethodCacheLock> GenericMethodCacheLock::tryAcquire(const std::string &path,
                                                                           const std::string &lockDirectory) {
  try {
    return std::unique_ptr<GenericMethodCacheLock>(new GenericMethodCacheLock(path, lockDirectory, TryTag{}));
  } catch (const cache_lock_detail::LockBusy &) {
    return nullptr;
  }
}

std::unique_ptr<GenericMethodCacheLock> makeGenericMethodCacheLock(const std::string &path) {
  return std::make_unique<GenericMethodCacheLock>(path);
}

}  // namespace zolv::compiler
