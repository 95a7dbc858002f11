#include "compiler/jit/ObjectArtifactStore.h"

#include "compiler/jit/ObjectArtifactEntry.h"
#include "compiler/jit/ObjectSeal.h"
#include "compiler/sources/SourceManager.h"
#include "platform/FileDescriptor.h"

#include <llvm/Support/MemoryBuffer.h>

#include <shared_mutex>

namespace zolv::compiler::ObjectArtifactStore {
namespace {

// The buffer handed to a JIT: the entry's bytes, shared, under the caller's
// path as identifier.
class SharedObjectMemoryBuffer final : public llvm::MemoryBuffer {
public:
  SharedObjectMemoryBuffer(std::shared_ptr<llvm::MemoryBuffer> owner, std::string identifier)
      : owner_(std::move(owner)), identifier_(std::move(identifier)) {
    init(owner_->getBufferStart(), owner_->getBufferEnd(), /*RequiresNullTerminator=*/false);
  }
  llvm::StringRef getBufferIdentifier() const override { return identifier_; }
  BufferKind getBufferKind() const override { return owner_->getBufferKind(); }

private:
  std::shared_ptr<llvm::MemoryBuffer> owner_;
  std::string identifier_;
};

struct ArtifactStoreState {
  std::shared_mutex lock;
  std::unordered_map<std::string, std::shared_ptr<ObjectArtifactEntry>> entries;
  std::atomic<std::uint64_t> generation{1};
};

// Never destroyed: the bytes and inspections it holds are memory the process
// gives back at its end anyway, and a JIT torn down while the process ends
// may still hold buffers that share them.
ArtifactStoreState &artifactStoreState() {
  static ArtifactStoreState &state = *new ArtifactStoreState;
  return state;
}

// The whole file as it reads now, as a stream (never mapped: no handle or
// mapping stays on the file): one buffer of the size the open file has, then
// a read that must find its end. A file that is no regular file or that grows
// while being read goes the general way, which reads to the end whatever the
// size.
std::unique_ptr<llvm::MemoryBuffer> readObjectFile(const std::string &path) {
  const platform::FileDescriptor file = platform::openForReading(path);
  if (!file) return nullptr;
  const auto readSome = [fd = file.get()](char *into, std::size_t count) { return platform::readSome(fd, into, count); };
  platform::FileStat status;
  if (platform::descriptorStatus(file.get(), status) && status.isRegularFile) {
    const auto size = static_cast<std::size_t>(status.size);
    std::unique_ptr<llvm::WritableMemoryBuffer> buffer = llvm::WritableMemoryBuffer::getNewUninitMemBuffer(size, path);
    if (!buffer) return nullptr;
    std::size_t filled = 0;
    while (filled < size) {
      const std::int64_t got = readSome(buffer->getBufferStart() + filled, size - filled);
      if (got < 0) return nullptr;
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    char extra = 0;
    if (filled == size) {
      const std::int64_t got = readSome(&extra, 1);
      if (got < 0) return nullptr;
      if (got == 0) return buffer;
    } else {
      return llvm::MemoryBuffer::getMemBufferCopy(llvm::StringRef(buffer->getBufferStart(), filled), path);
    }
  }
  auto read = llvm::MemoryBuffer::getFileAsStream(path);
  return read ? std::move(*read) : nullptr;
}

struct ThreadEntryCache {
  std::uint64_t generation = 0;
  std::unordered_map<std::string, std::shared_ptr<ObjectArtifactEntry>> entries;
};

} // namespace

std::shared_ptr<ObjectArtifactEntry> entryFor(const std::string &objectPath) {
  if (objectPath.empty()) return nullptr;
  // What the cache holds is read only from folders and files of this user.
  checkCachedObjectIsPrivate(objectPath);
  std::string key = SourceManager::instance().canonicalPath(objectPath);
  if (key.empty()) return nullptr;
  ArtifactStoreState &store = artifactStoreState();
  thread_local ThreadEntryCache cache;
  const std::uint64_t generation = store.generation.load(std::memory_order_acquire);
  if (cache.generation != generation) {
    cache.entries.clear();
    cache.generation = generation;
  }
  if (const auto hit = cache.entries.find(key); hit != cache.entries.end()) return hit->second;
  {
    const std::shared_lock shared(store.lock);
    if (const auto found = store.entries.find(key); found != store.entries.end()) {
      cache.entries.emplace(key, found->second);
      return found->second;
    }
  }
  const std::unique_lock exclusive(store.lock);
  auto [slot, inserted] = store.entries.try_emplace(key, nullptr);
  if (inserted) slot->second = std::make_shared<ObjectArtifactEntry>(key);
  std::shared_ptr<ObjectArtifactEntry> entry = slot->second;
  cache.entries.emplace(std::move(key), entry);
  return entry;
}

std::shared_ptr<llvm::MemoryBuffer> bytesOf(const std::shared_ptr<ObjectArtifactEntry> &entry) {
  if (!entry) return nullptr;
  const auto snapshot = fillSlot(entry->bytes, entry->bytesMutex,
                                 [&]() -> std::shared_ptr<const ObjectArtifactEntry::BytesSnapshot> {
    const SourceManager::StatusSnapshot status = SourceManager::instance().status(entry->key);
    if (!status.exists || !status.isRegularFile) return nullptr;
    std::unique_ptr<llvm::MemoryBuffer> read = readObjectFile(entry->key);
    if (!read) return nullptr;
    // A cached object is taken only with its seal intact: damaged bytes, or
    // another unit's object in its place, read as no object at all.
    if (const std::string identity = objectSealIdentity(entry->key);
        !identity.empty() && !hasIntactObjectSeal(read->getBuffer(), identity)) {
      return nullptr;
    }
    auto bytes = std::make_shared<ObjectArtifactEntry::BytesSnapshot>();
    bytes->buffer = std::shared_ptr<llvm::MemoryBuffer>(std::move(read));
    return bytes;
  });
  return snapshot ? snapshot->buffer : nullptr;
}

void clear() {
  ArtifactStoreState &store = artifactStoreState();
  const std::unique_lock exclusive(store.lock);
  store.entries.clear();
  store.generation.fetch_add(1, std::memory_order_acq_rel);
}

void invalidate(const std::string &objectPath) {
  const std::shared_ptr<ObjectArtifactEntry> entry = entryFor(objectPath);
  if (!entry) return;
  SourceManager::instance().invalidateEntry(entry->key);
  const auto reset = [](auto &slot, std::mutex &mutex) {
    const std::lock_guard lock(mutex);
    slot.store(nullptr);
  };
  reset(entry->bytes, entry->bytesMutex);
  reset(entry->inspection, entry->inspectionMutex);
  reset(entry->sectionInspection, entry->sectionInspectionMutex);
  reset(entry->runtimeManifest, entry->runtimeManifestMutex);
}

std::shared_ptr<llvm::MemoryBuffer> objectBytes(const std::string &objectPath) {
  return bytesOf(entryFor(objectPath));
}

ObjectByteView objectByteView(const std::string &objectPath) {
  std::shared_ptr<llvm::MemoryBuffer> bytes = bytesOf(entryFor(objectPath));
  if (!bytes) return {};
  const std::string_view view(bytes->getBufferStart(), bytes->getBufferSize());
  return {std::move(bytes), view};
}

std::unique_ptr<llvm::MemoryBuffer> createJitObjectBuffer(const std::string &objectPath) {
  std::shared_ptr<llvm::MemoryBuffer> bytes = bytesOf(entryFor(objectPath));
  if (!bytes || bytes->getBufferSize() == 0) return nullptr;
  return std::make_unique<SharedObjectMemoryBuffer>(std::move(bytes), objectPath);
}

} // namespace zolv::compiler::ObjectArtifactStore
