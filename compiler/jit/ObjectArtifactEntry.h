// The store's record of one object file and the slot protocol that fills it,
// shared by the store and the inspections. Included only by files that drive
// LLVM.
#pragma once

#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/sources/AtomicSnapshot.h"

#include <memory>
#include <mutex>
#include <string>

namespace llvm {
class MemoryBuffer;
}

namespace zolv::compiler::ObjectArtifactStore {

// One object file: its bytes and its three inspections, each a slot that is
// empty or holds a complete, immutable result.
struct ObjectArtifactEntry {
  struct BytesSnapshot {
    std::shared_ptr<llvm::MemoryBuffer> buffer;
  };

  explicit ObjectArtifactEntry(std::string canonicalKey) : key(std::move(canonicalKey)) {}
  ObjectArtifactEntry(const ObjectArtifactEntry &) = delete;
  ObjectArtifactEntry &operator=(const ObjectArtifactEntry &) = delete;

  const std::string key;
  AtomicSnapshot<BytesSnapshot> bytes;
  std::mutex bytesMutex;
  AtomicSnapshot<InspectionData> inspection;
  std::mutex inspectionMutex;
  AtomicSnapshot<InspectionData> sectionInspection;
  std::mutex sectionInspectionMutex;
  AtomicSnapshot<RuntimeManifestData> runtimeManifest;
  std::mutex runtimeManifestMutex;
};

// The entry of a path's canonical key, created on first request; null for an
// empty key.
std::shared_ptr<ObjectArtifactEntry> entryFor(const std::string &objectPath);
// The entry's bytes, read once; null when the file cannot be had.
std::shared_ptr<llvm::MemoryBuffer> bytesOf(const std::shared_ptr<ObjectArtifactEntry> &entry);

// A filled slot is read without a lock; otherwise the slot's mutex is held
// while its result is computed. A null result is returned and not cached.
template <typename T, typename Compute>
std::shared_ptr<const T> fillSlot(AtomicSnapshot<T> &slot, std::mutex &mutex, Compute &&compute) {
  if (std::shared_ptr<const T> filled = slot.load()) return filled;
  const std::lock_guard lock(mutex);
  if (std::shared_ptr<const T> filled = slot.load()) return filled;
  std::shared_ptr<const T> result = compute();
  if (result) slot.store(result);
  return result;
}

} // namespace zolv::compiler::ObjectArtifactStore
